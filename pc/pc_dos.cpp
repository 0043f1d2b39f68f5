// SPDX-License-Identifier: MIT
// pc_dos.cpp -- what DOS gives the program: int 21h vectors and break flag, files by DOS
// names and the folder each lives in (the current one, the game's data folder or the player's
// folder), the current directory, program start, the printer stream and the far heap.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pc/pc_internal.h"

namespace {

uint8_t dos_break_flag = 0;

// ---------------------------------------------------------------------------------------------
// Far heap: blocks carry their size in a header so the limit can be kept.
// ---------------------------------------------------------------------------------------------
constexpr uint64_t HEAP_DEFAULT = 256ull << 20;
constexpr uint64_t HEAP_MAX = 0xFFFFFFFFull;
struct alignas(16) HeapHeader {
    uint64_t size;
};
uint64_t heap_used = 0;
uint64_t heap_limit = HEAP_DEFAULT;

// differences.md S21.
uint64_t heap_limit_from_env() {
    const char* v = getenv("PENDULIX_FARHEAP");
    if (!v || !*v) return HEAP_DEFAULT;
    char* end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(v, &end, 10);
    bool ok = end != v && errno == 0 && v[0] != '-';
    uint64_t mult = 1;
    if (ok && (*end == 'K' || *end == 'k')) mult = 1024, end++;
    else if (ok && (*end == 'M' || *end == 'm')) mult = 1024 * 1024, end++;
    ok = ok && *end == '\0' && n <= HEAP_MAX / mult;
    if (!ok) {
        fprintf(stderr,
                "pendulix: PENDULIX_FARHEAP=\"%s\" is not a size in bytes (K or M suffix, at most 4 GB); "
                "using %llu\n",
                v, (unsigned long long)HEAP_DEFAULT);
        return HEAP_DEFAULT;
    }
    return n * mult;
}

// ---------------------------------------------------------------------------------------------
// Printer
// ---------------------------------------------------------------------------------------------
FILE* prn_file = nullptr;
pid_t prn_child = -1;
bool prn_failed = false;  // reported once; bytes are dropped from then on

void prn_fail(const char* what, const char* target) {
    if (!prn_failed)
        fprintf(stderr, "pendulix: printer: cannot %s \"%s\": %s; printer output is dropped\n", what, target,
                strerror(errno));
    prn_failed = true;
}

// The printer's file when PENDULIX_PRINTER names none: the PC's own, kept with the player's.
constexpr const char* PRN_FILE = "printer.out";
enum class Use { read, write };
std::string locate(const char* dosname, Use use);

// The file or command PENDULIX_PRINTER names, printer.out among the player's files when it
// names none.
std::string prn_target() {
    const char* v = getenv("PENDULIX_PRINTER");
    return v && *v ? std::string(v) : locate(PRN_FILE, Use::write);
}

void prn_open() {
    if (prn_file || prn_failed) return;
    const std::string target = prn_target();
    const char* v = target.c_str();
    if (v[0] != '|') {
        prn_file = fopen(v, "ab");
        if (!prn_file) prn_fail("open", v);
        return;
    }
    std::vector<std::string> words;
    std::string w;
    for (const char* p = v + 1;; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!w.empty()) words.push_back(w);
            w.clear();
            if (!*p) break;
        } else {
            w += *p;
        }
    }
    if (words.empty()) {
        errno = EINVAL;
        prn_fail("run", v);
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        prn_fail("run", v);
        return;
    }
    std::vector<char*> argv;
    for (auto& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        prn_fail("run", v);
        return;
    }
    if (pid == 0) {
        // differences.md S4: words, no shell.
        dup2(fds[0], 0);
        execvp(argv[0], argv.data());
        fprintf(stderr, "pendulix: printer: cannot run \"%s\": %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    close(fds[0]);
    // A command that ends early must not kill us with SIGPIPE; the write fails instead.
    signal(SIGPIPE, SIG_IGN);
    prn_file = fdopen(fds[1], "wb");
    if (!prn_file) {
        close(fds[1]);
        prn_fail("run", v);
        return;
    }
    prn_child = pid;
}

// ---------------------------------------------------------------------------------------------
// DOS names
// ---------------------------------------------------------------------------------------------
bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name matches `name` ignoring case (the smallest such name, so
// the choice does not depend on the directory's order), or "" for none.
std::string find_nocase(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string best;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || best > e->d_name)) best = e->d_name;
    }
    closedir(d);
    return best;
}

// A DOS name in the host's spelling: no drive letter, slashes for backslashes.
std::string host_spelling(const char* dosname) {
    std::string s = dosname;
    if (s.size() >= 2 && s[1] == ':' && isalpha((unsigned char)s[0])) s.erase(0, 2);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The host file a path names: each component that does not exist as spelled is looked up
// ignoring case.
std::string find_path(const std::string& s) {
    if (s.empty() || exists(s)) return s;
    std::string out = s[0] == '/' ? "/" : "";
    size_t i = s[0] == '/' ? 1 : 0;
    bool first = true;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string comp = s.substr(i, j - i);
        i = j + 1;
        if (comp.empty()) continue;
        std::string dir = out;
        std::string cand = dir + (first || dir == "/" ? "" : "/") + comp;
        if (!exists(cand) && comp != "." && comp != "..") {
            std::string found = find_nocase(dir, comp);
            if (!found.empty()) cand = dir + (first || dir == "/" ? "" : "/") + found;
        }
        out = cand;
        first = false;
    }
    return out;
}

std::string map_dos_name(const char* dosname) { return find_path(host_spelling(dosname)); }

// ---------------------------------------------------------------------------------------------
// Where a name lives. Folder mode: the current folder holds the program's files (its marker),
// and every name is looked up there, as on DOS. Otherwise the program runs installed: the
// player's files (plain names) are in the player's folder, and a relative name read that the
// data folder holds comes from there; everything else stays relative to the current folder.
// A confined run (a replay) keeps every relative name in the current folder.
// ---------------------------------------------------------------------------------------------
const pc_files* described = nullptr;
bool confined = false;
bool marker_reported = false;  // the line naming the folders searched, once a run

const char* marker() { return described ? described->marker : nullptr; }

bool in_list(const char* const* list, const char* name) {
    for (const char* const* p = list; p && *p; p++)
        if (strcasecmp(name, *p) == 0) return true;
    return false;
}

std::string exe_dir() {
    if (described && described->program_dir) return described->program_dir;
    static const std::string dir = [] {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string();
        buf[n] = '\0';
        std::string s = buf;
        size_t slash = s.rfind('/');
        return slash == std::string::npos ? std::string() : s.substr(0, slash == 0 ? 1 : slash);
    }();
    return dir;
}

std::string installed_dir() { return described && described->installed ? described->installed : ""; }

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A folder holds the program's files when it holds the marker (in any case, as DOS would find it).
bool holds_game(const std::string& dir) { return marker() && exists(find_path(join(dir, marker()))); }

bool folder_mode() { return confined || holds_game("."); }

// The data folder of an install moved since it was built (copied to a staging folder, or
// installed under another prefix): where the data folder lies from the program's folder.
std::string data_beside(std::string exe) {
    if (!described || !described->installed_from_bin) return "";
    std::string rel = described->installed_from_bin;
    while (rel.rfind("../", 0) == 0 && exe.size() > 1) {
        size_t slash = exe.rfind('/');
        exe = slash == 0 || slash == std::string::npos ? "/" : exe.substr(0, slash);
        rel.erase(0, 3);
    }
    return join(exe, rel);
}

// The program's read-only files: PENDULIX_DATA when set, else the program's own folder when it
// holds them, else the installed data folder (found from the program's folder when the install
// was moved). `searched` gets the folders in that order.
std::string data_dir(std::vector<std::string>* searched = nullptr) {
    if (const char* d = getenv("PENDULIX_DATA"); d && *d) {
        if (searched) searched->push_back(std::string(d) + " (PENDULIX_DATA)");
        return d;
    }
    const std::string exe = exe_dir(), installed = installed_dir();
    if (!exe.empty()) {
        if (searched) searched->push_back(exe + " (the program's folder)");
        if (holds_game(exe)) return exe;
        const std::string beside = data_beside(exe);
        if (!beside.empty() && beside != installed) {
            if (searched) searched->push_back(beside + " (the data folder beside the program)");
            if (holds_game(beside)) return beside;
        }
    }
    if (installed.empty()) return ".";
    if (searched) searched->push_back(installed + " (the installed data folder)");
    return installed;
}

// The player's folder, and how much of its path must already be there (the rest is made at
// the first write): PENDULIX_HOME, else the program's folder of the player's files under
// $XDG_DATA_HOME, else under ~/.local/share (the current folder for a program that names none).
// A home folder that does not exist is not made.
std::string player_dir(size_t* keep = nullptr) {
    size_t dummy;
    if (!keep) keep = &dummy;
    *keep = 0;
    if (const char* h = getenv("PENDULIX_HOME"); h && *h) return h;
    const char* mine = described ? described->player_folder : nullptr;
    if (!mine || !*mine) return ".";
    if (const char* x = getenv("XDG_DATA_HOME"); x && x[0] == '/') return join(x, mine);
    std::string home;
    if (const char* h = getenv("HOME"); h && *h) {
        home = h;
    } else if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        return "";
    }
    *keep = home.size();
    return join(home, std::string(".local/share/") + mine);
}

std::string folder_failed;  // why the player's folder could not be made, for this locate

// differences.md M57: a player's folder that cannot be made is said once, truly.
// Makes the missing folders of `dir` after its first `keep` characters, mode 0700; when one
// cannot be made, says so once and keeps why in folder_failed.
void make_folders(const std::string& dir, size_t keep) {
    folder_failed.clear();
    for (size_t i = keep + 1; i <= dir.size(); i++) {
        if (i < dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        struct stat st;
        if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            folder_failed = "the player's folder \"" + dir + "\" cannot be made: " + strerror(errno);
            pcl_say_once("pendulix: " + folder_failed + "; nothing is saved this session");
            return;
        }
    }
}

// The player's files, and the printer's file of a program that keeps any.
bool kept_with_players(const char* name) {
    if (pc_host_is_player_file(name)) return true;
    return strcasecmp(name, PRN_FILE) == 0 && described && described->player && described->player[0];
}

// differences.md M44: folder mode, the game's files and the player's own folder.
// The host path of a DOS name, for reading or for writing.
std::string locate(const char* dosname, Use use) {
    folder_failed.clear();
    std::string s = host_spelling(dosname);
    if (s.empty() || s[0] == '/' || folder_mode()) return find_path(s);
    if (s.find('/') == std::string::npos && kept_with_players(s.c_str())) {
        size_t keep = 0;
        std::string dir = player_dir(&keep);
        if (dir.empty()) return "";
        if (use == Use::write) make_folders(dir, keep);
        return find_path(join(dir, s));
    }
    if (use == Use::read) {
        std::vector<std::string> searched;
        std::string in_data = find_path(join(data_dir(&searched), s));
        if (exists(in_data)) return in_data;
        if (marker() && strcasecmp(s.c_str(), marker()) == 0 && !marker_reported) {
            marker_reported = true;
            char cwd[4096];
            std::string line = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + " (the current folder)";
            for (const auto& f : searched) line += ", " + f;
            fprintf(stderr, "pendulix: the game's files (%s) are in none of these folders: %s\n", marker(),
                    line.c_str());
        }
    }
    return find_path(s);
}

std::string fopen_mode(const char* mode) {
    std::string m;
    for (const char* p = mode; *p; p++)
        if (*p != 't') m += *p;  // DOS's text mode is the host's only mode
    return m;
}

}  // namespace

void pc_set_files(const pc_files* files) { described = files; }

const pc_files* pc_host_files() { return described; }

bool pc_host_is_player_file(const char* name) { return described && in_list(described->player, name); }

void pc_host_confine(bool on) { confined = on; }

// ---------------------------------------------------------------------------------------------
// int 21h
// ---------------------------------------------------------------------------------------------
void pcl_int21(pc_regs* r) {
    switch (r->ah()) {
    case 0x25: pc_setvect(r->al(), reinterpret_cast<pc_isr>(r->ptr)); break;
    case 0x35: r->ptr = reinterpret_cast<void*>(pc_getvect(r->al())); break;
    case 0x33:
        if (r->al() == 0x00) r->dx = uint16_t((r->dx & 0xFF00) | dos_break_flag);
        else if (r->al() == 0x01) dos_break_flag = (r->dx & 0xFF) ? 1 : 0;
        break;
    default: break;
    }
}

void pcl_dos_reset() {
    dos_break_flag = 0;
    pc_prn_close();
    prn_failed = false;
    marker_reported = false;
    pcl_file_reset();
    heap_limit = heap_limit_from_env();
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------
bool pc_host_path(const char* dosname, char* out, size_t outsize) {
    if (!dosname || !out || outsize == 0) return false;
    std::string p = locate(dosname, Use::read);
    if (p.size() + 1 > outsize) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, p.c_str(), p.size() + 1);
    return true;
}

FILE* pc_fopen(const char* dosname, const char* mode) {
    if (!dosname || !mode) return nullptr;
    const bool writes = strpbrk(mode, "wa+") != nullptr;
    return pc_fopen_host(locate(dosname, writes ? Use::write : Use::read).c_str(), fopen_mode(mode).c_str());
}
int pc_remove(const char* dosname) { return remove(locate(dosname, Use::write).c_str()); }
int pc_rename(const char* from, const char* to) {
    return rename(locate(from, Use::write).c_str(), locate(to, Use::write).c_str());
}
int pc_replace_file(const char* dosname, const void* data, size_t n, const char** why) {
    if (!dosname || !*dosname || (n && !data)) return -1;
    const std::string path = locate(dosname, Use::write);
    if (!folder_failed.empty()) {  // said already
        if (why) *why = folder_failed.c_str();
        errno = ENOENT;
        return -1;
    }
    return pcl_replace_host(path, data, n, why);
}

// differences.md M53: saves of a player's file take turns.
int pc_lock_file(const char* dosname, const char** why) {
    if (!dosname || !*dosname) return -1;
    const std::string path = locate(dosname, Use::write);
    if (!folder_failed.empty()) {  // said already
        if (why) *why = folder_failed.c_str();
        errno = ENOENT;
        return -1;
    }
    return pcl_lock_host(path, why);
}

void pc_unlock_file(const char* dosname) {
    if (dosname && *dosname) pcl_unlock_host(locate(dosname, Use::write));
}

int pc_host_create_file(const char* dosname, const void* data, size_t n) {
    if (!dosname || !*dosname || (n && !data)) {
        errno = EINVAL;
        return -1;
    }
    return pcl_create_host(locate(dosname, Use::write), data, n);
}

int pc_access(const char* dosname) { return access(locate(dosname, Use::read).c_str(), F_OK) == 0 ? 0 : -1; }
int pc_chdir(const char* dosname) {
    if (!dosname) return -1;
    std::string p = locate(dosname, Use::read);
    return chdir(p.empty() ? "/" : p.c_str()) == 0 ? 0 : -1;
}

int pc_mkdir(const char* dosname) {
    if (!dosname || !*dosname) return -1;
    return mkdir(locate(dosname, Use::write).c_str(), 0777) == 0 ? 0 : -1;
}

int pc_execlp(const char* name) {
    if (!name || !*name) return -1;
    std::string prog = strpbrk(name, "\\/:") ? map_dos_name(name) : std::string(name);
    pc_fflush_stdout();
    pc_prn_flush();
    char* argv[] = {prog.data(), nullptr};
    execvp(prog.c_str(), argv);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Printer stream
// ---------------------------------------------------------------------------------------------
size_t pc_prn_write(const void* data, size_t n) {
    if (!n) return 0;
    prn_open();
    if (!prn_file) return n;  // dropped, as a printer that is off would
    if (fwrite(data, 1, n, prn_file) != n) {
        prn_fail("write to", prn_target().c_str());
        pc_prn_close();
    }
    return n;
}

int pc_prn_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char* s = nullptr;
    int n = vasprintf(&s, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    pc_prn_write(s, size_t(n));
    free(s);
    return n;
}

void pc_prn_flush() {
    if (prn_file && fflush(prn_file) != 0) {
        prn_fail("write to", prn_target().c_str());
        pc_prn_close();
    }
}

void pc_prn_close() {
    if (prn_file) {
        // what was still buffered is written now: a failure here is a lost printout too
        if (fclose(prn_file) != 0) prn_fail("write to", prn_target().c_str());
        prn_file = nullptr;
    }
    if (prn_child > 0) {
        int st;
        while (waitpid(prn_child, &st, 0) < 0 && errno == EINTR) {}
        prn_child = -1;
    }
}

// ---------------------------------------------------------------------------------------------
// Far heap
// ---------------------------------------------------------------------------------------------
void* pc_farmalloc(uint32_t n) {
    if (n == 0 || heap_used + n > heap_limit) return nullptr;
    auto* h = static_cast<HeapHeader*>(malloc(sizeof(HeapHeader) + n));
    if (!h) return nullptr;
    h->size = n;
    heap_used += n;
    return h + 1;
}

void* pc_farcalloc(uint32_t n, uint32_t size) {
    // differences.md S20.
    uint64_t total = uint64_t(n) * size;
    if (total > HEAP_MAX) return nullptr;
    void* p = pc_farmalloc(uint32_t(total));
    if (p) memset(p, 0, size_t(total));
    return p;
}

void pc_farfree(void* p) {
    if (!p) return;
    auto* h = static_cast<HeapHeader*>(p) - 1;
    heap_used -= h->size;
    free(h);
}

void* pc_farrealloc(void* p, uint32_t n) {
    if (!p) return pc_farmalloc(n);
    if (n == 0) {
        pc_farfree(p);
        return nullptr;
    }
    auto* h = static_cast<HeapHeader*>(p) - 1;
    if (heap_used - h->size + n > heap_limit) return nullptr;
    uint64_t old = h->size;
    auto* nh = static_cast<HeapHeader*>(realloc(h, sizeof(HeapHeader) + n));
    if (!nh) return nullptr;
    nh->size = n;
    heap_used = heap_used - old + n;
    return nh + 1;
}

uint32_t pc_farcoreleft() {
    uint64_t left = heap_used >= heap_limit ? 0 : heap_limit - heap_used;
    return left > HEAP_MAX ? uint32_t(HEAP_MAX) : uint32_t(left);
}

void pc_set_farheap_limit(uint32_t bytes) { heap_limit = bytes; }

// SPDX-License-Identifier: MIT
// boot.cpp -- start-up of the emulated PC: pick the host, attach it, and put the host's
// shutdown first on the exit list so that it runs after everything the program adds there.
// pc_run also takes the PC's own options out of the command line: record a session, replay
// one (in the window or headless), export a replay as a GIF and a WAV.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/boot.h"
#include "host/fail.h"
#include "host/headless/headless_host.h"
#include "host/record.h"
#include "host/script.h"
#include "host/settings.h"
#ifdef __EMSCRIPTEN__
#include "host/web/web_host.h"
#include "host/web/web_store.h"
#else
#include "host/sdl/sdl_host.h"
#endif
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "pc/pc_internal.h"

namespace {

constexpr int MAX_SCALE = 8;
constexpr off_t MAX_DATA_FILE = 16 << 20;  // a bigger one is not copied for a replay

bool booted = false;
HostExporter exporter = nullptr;         // registered by a program that links the export
HostSessionPath session_path = nullptr;  // registered by a program that keeps the player's games

// The PC's options, as pc_run found them.
struct BootOptions {
    std::string record, replay, gif, wav;
    bool headless = false;
    bool reset_settings = false;
    int scale = 1;
};
BootOptions opts;
HlScript replay_script;
std::string replay_dir;   // the replay's own folder, removed at the end
std::string session_rec;  // the recording of a window session, removed at the end

void remove_session_rec() {
    if (!session_rec.empty()) remove(session_rec.c_str());
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void remove_replay_dir() {
    if (replay_dir.empty()) return;
    if (chdir("/") != 0) { /* the folder goes all the same */
    }
    nftw(replay_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    replay_dir.clear();
}

// Last on the exit list: the host goes, the printer is closed, a replay's folder is removed,
// and a run ended by a signal dies of that signal so the parent sees the usual status.
void boot_atexit() {
    if (PcHost* h = pc_host()) h->shutdown();
    pc_prn_close();
    remove_replay_dir();
    if (int sig = pcl_exit_signal_pending()) {
        fflush(nullptr);
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

void on_signal(int sig) {
    if (sig == SIGINT) pc_host_interrupt_signal();
    else pc_host_request_exit(0, sig);
}

// Take the PC's options out of argv (argv[0] and the program's own arguments stay, in order).
void take_options(int& argc, char** argv) {
    int out = 1;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc || !*argv[i + 1]) host_fail(a + " needs a file name");
            into = argv[++i];
        };
        if (a == "--") {
            while (i < argc) argv[out++] = argv[i++];
            break;
        }
        if (a == "--record") value(opts.record);
        else if (a == "--replay") value(opts.replay);
        else if (a == "--gif") value(opts.gif);
        else if (a == "--wav") value(opts.wav);
        else if (a == "--headless") opts.headless = true;
        else if (a == "--reset-settings") opts.reset_settings = true;
        else if (a == "--scale") {
            if (i + 1 >= argc) host_fail("--scale needs a number");
            char* end;
            const long n = strtol(argv[++i], &end, 10);
            if (*end || end == argv[i] || n < 1 || n > MAX_SCALE)
                host_fail(std::string("--scale \"") + argv[i] + "\" is not a whole number from 1 to 8");
            opts.scale = int(n);
        } else {
            argv[out++] = argv[i];
        }
    }
    argv[out] = nullptr;
    argc = out;
    if (!opts.record.empty() && !opts.replay.empty()) host_fail("--record and --replay do not go together");
    if ((!opts.gif.empty() || !opts.wav.empty()) && opts.replay.empty())
        host_fail("--gif and --wav export a replay: give it with --replay FILE");
    if (opts.scale != 1 && opts.gif.empty()) host_fail("--scale goes with --gif");
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        host_fail(std::string("cannot tell the current folder: ") + strerror(errno));
    return std::string(cwd) + "/" + path;
}

// Copies a data file for a replay; a missing one is left to the program to miss.
bool copy_file(const std::string& from, const std::string& to) {
    FILE* in = pc_fopen_host(from.c_str(), "rb");
    if (!in) return true;
    struct stat st;
    if (fstat(fileno(in), &st) != 0 || st.st_size > MAX_DATA_FILE) {
        fclose(in);
        return true;
    }
    const size_t slash = to.rfind('/');
    for (size_t i = replay_dir.size() + 1; i < slash; i++)  // the folders of demo/x.gsk
        if (to[i] == '/') mkdir(to.substr(0, i).c_str(), 0700);
    if (slash > replay_dir.size()) mkdir(to.substr(0, slash).c_str(), 0700);
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE* out = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && !out) close(fd);
    bool ok = out != nullptr;
    char buf[65536];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
    ok = ok && !ferror(in);
    fclose(in);
    if (out) ok = fclose(out) == 0 && ok;
    return ok;
}

// differences.md M61: a replay reads and writes nothing but its own folder.
// A replay runs in a fresh folder of its own: copies of the program's data files (from
// wherever the program would read them), and the player's files the recording carries, which
// the host creates there when it starts. The file layer is then confined to that folder: the
// player's folder is never looked up, whatever the data files' modes or where they were.
void enter_replay_folder() {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pendulix-replay-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        host_fail("cannot make a folder for the replay in " + templ + ": " + strerror(errno));
    replay_dir = buf.data();
    const pc_files* files = pc_host_files();
    for (const char* const* d = files ? files->data : nullptr; d && *d; d++) {
        char from[4096];
        if (strstr(*d, "..") || !pc_host_path(*d, from, sizeof from)) continue;
        if (!copy_file(from, replay_dir + "/" + *d)) {
            const int err = errno;
            remove_replay_dir();
            host_fail(std::string("cannot copy ") + *d + " for the replay: " + strerror(err));
        }
    }
    if (chdir(replay_dir.c_str()) != 0) {
        const int err = errno;
        remove_replay_dir();
        host_fail("cannot enter the replay's folder: " + std::string(strerror(err)));
    }
    pc_host_confine(true);
}

std::string read_recording(const std::string& path) {
    std::string text, why;
    switch (hl_read_script(path.c_str(), text, why)) {
    case HlRead::ok: break;
    case HlRead::cannot_read: host_fail("cannot read the recording \"" + path + "\": " + why);
    case HlRead::too_large: host_fail("the recording \"" + path + "\" is larger than 64 MB");
    }
    // Another version may draw a screen differently; the checks will tell where.
    const std::string head = HL_RECORDING_HEAD;
    if (text.compare(0, head.size(), head) == 0) {
        const size_t end = text.find_first_of(" \n", head.size());
        const std::string version =
            text.substr(head.size(), end == std::string::npos ? end : end - head.size());
        // differences.md M66: shown escaped, so it cannot steer the terminal.
        if (version != PENDULIX_VERSION)
            fprintf(stderr, "pendulix: the recording was made by version %s, this is %s\n",
                    hl_printable(version, 40).c_str(), PENDULIX_VERSION);
    }
    // A recording cut by a crash or a kill may end inside a line: replay up to the one before.
    if (!text.empty() && text.back() != '\n') {
        const size_t nl = text.rfind('\n');
        text.erase(nl == std::string::npos ? 0 : nl + 1);
        fprintf(stderr,
                "pendulix: the recording's last line is incomplete; replaying up to the line before\n");
    }
    return text;
}

// differences.md M62: a recording given as a headless script is played in a replay's
// folder too. The script's text when PENDULIX_SCRIPT is a recording ("" otherwise, for the
// headless host to read as usual); its snapshot folder and speaker log are kept where they were
// meant to be, as absolute paths.
std::string script_snapdir, script_soundlog;
std::string recording_as_script() {
    const char* path = getenv("PENDULIX_SCRIPT");
    if (!path || !*path) return "";
    std::string text, why;
    if (hl_read_script(path, text, why) != HlRead::ok || !hl_is_recording(text)) return "";
    std::string err;
    if (!hl_parse_script(text, replay_script, err)) host_fail(err);
    const char* dir = getenv("PENDULIX_SNAPDIR");
    const char* log = getenv("PENDULIX_SOUNDLOG");
    script_snapdir = absolute(dir && *dir ? dir : ".");
    script_soundlog = log && *log ? absolute(log) : "";
    return text;
}

// --reset-settings: the window's settings file holds the defaults again.
void reset_settings() {
    const std::string path = settings_path();
    std::string why;
    if (path.empty())
        host_fail("--reset-settings: neither XDG_CONFIG_HOME nor HOME says where the settings are");
    if (!settings_write(path, HostSettings{}, why)) host_fail("--reset-settings: " + why);
    fprintf(stderr, "pendulix: the settings in %s are the defaults again\n", path.c_str());
}

#ifdef __EMSCRIPTEN__
// In the browser the page is the host; its scripted mode asks for the headless one.
const char* const OWN_HOST = "web";
#else
const char* const OWN_HOST = "sdl";

PcHost* make_sdl_host(const SdlHostRun& run) {
    std::string err;
    PcHost* host = sdl_host_create(err, run);
    if (!host) {
        fprintf(stderr, "%s\n", err.empty() ? "pendulix: no window host available" : err.c_str());
        exit(1);
    }
    return host;
}
#endif

// Which host runs the PC: PENDULIX_HOST, else the edition's own; --headless picks the headless
// one (and so, later, does an export).
std::string choose_host() {
    const char* which = getenv("PENDULIX_HOST");
    std::string name = which && *which ? which : OWN_HOST;
    if (opts.headless) name = "headless";
    if (name != "headless" && name != OWN_HOST)
        host_fail("PENDULIX_HOST=\"" + name + "\" is not a host; use \"" + OWN_HOST + "\" or \"headless\"");
    return name;
}

// The recording --replay names (or PENDULIX_SCRIPT, when it is one, for the headless host),
// read and parsed into replay_script. An export runs on the headless host, its files named from
// the folder it was asked in.
void load_replay(std::string& host_name) {
    if (!opts.replay.empty()) {
        const std::string text = read_recording(opts.replay);
        std::string err;
        if (!hl_parse_script(text, replay_script, err)) host_fail(opts.replay + ": " + err);
        if (!opts.gif.empty() || !opts.wav.empty()) {
            host_name = "headless";
            opts.gif = absolute(opts.gif);
            opts.wav = absolute(opts.wav);
        }
    } else if (host_name == "headless") {
        recording_as_script();
    }
}

// The host, given the replay's script (the window and the page keep their own copy).
PcHost* make_host(const std::string& name, bool sandboxed) {
    if (name == "headless" && !opts.replay.empty()) {
        headless_host_set_replay(true);
        return headless_host_create(std::move(replay_script), ".", "");
    }
    if (name == "headless" && sandboxed)
        return headless_host_create(std::move(replay_script), script_snapdir, script_soundlog);
    if (name == "headless") return headless_host_create();
    HostRun run;
    run.record = !opts.record.empty();
    run.replay = opts.replay.empty() ? nullptr : &replay_script;
#ifdef __EMSCRIPTEN__
    web_store_install();
    PcHost* host = web_host_create(run, opts.record);
#else
    SdlHostRun window;
    static_cast<HostRun&>(window) = run;
    window.settings = settings_path();
    PcHost* host = make_sdl_host(window);
#endif
    replay_script = HlScript{};
    return host;
}

// SIGINT and SIGTERM go to the PC through on_signal.
void catch_signals() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// What watches the attached PC: the recorder (--record) and the export (--gif, --wav) of a
// replay of `replay_ticks` ticks.
void start_watchers(PcHost* host, uint64_t replay_ticks) {
    if (!opts.record.empty()) {
        std::string err;
        if (!session_rec.empty()) {
            atexit(remove_session_rec);  // after the recorder's end
            if (!host_record_start(opts.record, host->start_time(), err)) session_rec.clear();
        } else if (!host_record_start(opts.record, host->start_time(), err)) {
            host_fail(err);
        }
    }
    if (!opts.gif.empty() || !opts.wav.empty()) {
        if (!exporter) host_fail("this program cannot export a replay (--gif, --wav)");
        exporter(opts.gif, opts.wav, opts.scale, replay_ticks);
    }
}

}  // namespace

void host_boot_set_exporter(HostExporter start) { exporter = start; }
void host_boot_set_session_path(HostSessionPath path) { session_path = path; }

void pc_boot() {
    if (booted) return;
    booted = true;
#ifdef __EMSCRIPTEN__
    // Emscripten's C library starts with a umask of 0777, under which every new file would be
    // made unreadable; start as a shell would.
    umask(022);
#endif
    std::string name = choose_host();
    load_replay(name);
    const uint64_t replay_ticks = replay_script.actions.empty() ? 0 : replay_script.actions.back().tick;
#ifndef __EMSCRIPTEN__
    // Every window session is recorded, so that each game can be kept when it ends (the
    // recording of the session itself goes at the end).
    if (opts.record.empty() && opts.replay.empty() && name != "headless" && session_path)
        opts.record = session_rec = session_path();
#endif
    if (!opts.record.empty()) opts.record = absolute(opts.record);
    if (opts.reset_settings) reset_settings();
    atexit(boot_atexit);
    const bool sandboxed = !opts.replay.empty() || !script_snapdir.empty();
    if (sandboxed) enter_replay_folder();
    PcHost* host = make_host(name, sandboxed);
    catch_signals();
    pc_host_attach(host, host->start_time());
    start_watchers(host, replay_ticks);
}

void pc_run(pc_program program, int argc, char** argv) {
    take_options(argc, argv);
    pc_boot();
    exit(program(argc, argv));
}

// SPDX-License-Identifier: MIT
// verify.cpp -- the replay of a submitted recording in a child process (see verify.h).
#include "server/verify.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "game/game.h"
#include "game/game_files.h"
#include "hiscore/hisc.h"
#include "host/export/export.h"
#include "host/script.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

constexpr int SVL_RESULT_FD = 3;  // the child's results, one line each
// Limits what is kept of each pipe, the results as well as standard error.
constexpr size_t SVL_STDERR_KEEP = 1 << 16;
// A bare name: the parent writes it into the child's folder, and the child opens it after changing
// to that folder.
constexpr const char* SVL_RECORDING = "recording.pdr";

// ---- the child -------------------------------------------------------------------------------

std::string svl_pending_name;
int64_t svl_pending_date = 0;
// True from a hall of fame entry until the next game over, which uses it up, so a name cannot
// carry over to a later game.
bool svl_pending = false;

// Writes straight to the descriptor, without a buffer, so lines already sent reach the parent even
// if the child is killed right after. A pipe may take only part of a line, hence the loop.
void svl_say(const std::string& line) {
    const std::string l = line + "\n";
    size_t done = 0;
    while (done < l.size()) {
        const ssize_t n = write(SVL_RESULT_FD, l.data() + done, l.size() - done);
        if (n <= 0) _exit(2);
        done += size_t(n);
    }
}

// The parent reads the name with %s, which stops at a space and cannot match nothing. So "A B"
// travels as 412042, and an empty name as "-".
std::string svl_hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) out += digits[c >> 4], out += digits[c & 15];
    return out.empty() ? "-" : out;
}

std::string svl_unhex(const std::string& s) {
    std::string out;
    if (s == "-") return out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out += char(std::stoi(s.substr(i, 2), nullptr, 16));
    return out;
}

void svl_entry_made(const hisc_entry* e) {
    svl_pending = true;
    // The name field may be full with no terminating zero, so its size limits the search.
    svl_pending_name.assign(e->name, strnlen(e->name, sizeof e->name));
    svl_pending_date = e->time;
}

void svl_game_over() {
    // A game that made no entry in the hall of fame has no date of its own and takes the PC's
    // clock at its end; its name goes out as "-".
    const int64_t date = svl_pending ? svl_pending_date : int64_t(pc_time());
    char line[128];
    // sv_verify reads this line back with a matching sscanf, so the order of score, wave, date,
    // tick and name must change in both places together.
    snprintf(line, sizeof line, "game %llu %d %lld %llu ", (unsigned long long)game_score, int(game_wave),
             (long long)date, (unsigned long long)(pc_clocks() / PC_CLOCKS_PER_TICK));
    svl_say(line + svl_hex(svl_pending ? svl_pending_name : ""));
    svl_pending = false;
    svl_pending_name.clear();
}

// Watches the clock for the start of each game (its first wave): the verification says where
// it is, the preview starts its GIF there.
class SvlGameStart final : public PcHostTap {
public:
    SvlGameStart(uint64_t export_from, const HlScript* script, std::string gif = "")
        : from_(export_from), script_(script), gif_(std::move(gif)) {}
    void tick(uint64_t t) override {
        // Only the step from wave 0 to 1 or more counts as a start. wave_ follows the game back to
        // 0, so a second game in the same recording is noticed too.
        const bool started = wave_ == 0 && game_wave >= 1;
        wave_ = game_wave;
        if (!started) return;
        // Without a script this is the verification, which reports each start. With one it is the
        // preview, which passes over games before from_: with from_ 5000, a game starting at tick
        // 100 does not start the GIF. The script needs at least one action, as the last one's tick
        // is handed to the export; sv_child_main ends its script with a quit line.
        if (!script_) svl_say("start " + std::to_string(t));
        else if (t >= from_)
            host_export_start(gif_, "", 1, script_->actions.back().tick);  // its tap from now on
    }
    void input(uint64_t, const PcInput&) override {}

private:
    uint64_t from_;
    const HlScript* script_;
    std::string gif_;
    int16_t wave_ = 0;
};

int svl_program(int, char**) {
    game_lasttick = tick_now();
    game_init();
    game_main();
}

void svl_limit(int what, rlim_t n) {
    // Sets the soft and the hard limit alike, so an unprivileged child cannot raise it again.
    struct rlimit r = {n, n};
    setrlimit(what, &r);
}

// No network, no new programs, no new processes. Where the kernel has no seccomp, the limits
// on processes and the empty folder still hold, and the child says so on standard error.
void svl_seccomp() {
    // All calls are allowed except those listed, which fail with an error and do not kill the
    // child. execve can be refused because the child is already running this program by now.
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    bool ok = ctx != nullptr;
    for (int sc : {SCMP_SYS(socket), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept),
                   SCMP_SYS(accept4), SCMP_SYS(sendto), SCMP_SYS(sendmsg), SCMP_SYS(execve),
                   SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork)})
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), sc, 0) == 0;
#ifndef __SANITIZE_ADDRESS__  // the leak checker stops the process with a clone of its own, which traces it
    for (int sc : {SCMP_SYS(clone), SCMP_SYS(ptrace)})
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), sc, 0) == 0;
    // clone3 cannot be looked into: "not here" makes the C library fall back on clone.
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
#endif
    ok = ok && seccomp_load(ctx) == 0;
    // Frees only the description used to build the filter; one already loaded stays with the
    // process.
    if (ctx) seccomp_release(ctx);
    if (!ok) fprintf(stderr, "pendulix-server: no seccomp here; the replay runs with its limits only\n");
}

// The child's whole world: its folder, the game's files, nothing of the server's.
void svl_sandbox(const std::string& dir, const std::string& data, int cpu, uint64_t mem, uint64_t fsize) {
    // The later paths are used from inside this folder, so dir and data must be absolute.
    if (chdir(dir.c_str()) != 0) _exit(2);
    // Nothing set for the server reaches the game; the variables below are its whole environment.
    clearenv();
    setenv("PENDULIX_HOST", "headless", 1);
    setenv("PENDULIX_DATA", data.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("PENDULIX_HOME", (dir + "/home").c_str(), 1);
    // The kernel ends a process over its processor time with SIGXCPU or SIGKILL, and sv_verify
    // reads either as "too long".
    svl_limit(RLIMIT_CPU, rlim_t(cpu));
#ifndef __SANITIZE_ADDRESS__  // the sanitizer reserves terabytes of address space
    svl_limit(RLIMIT_AS, rlim_t(mem));
#else
    (void)mem;
#endif
    svl_limit(RLIMIT_FSIZE, rlim_t(fsize));
    svl_limit(RLIMIT_NOFILE, 64);
    svl_limit(RLIMIT_CORE, 0);
    svl_limit(RLIMIT_NPROC, 0);
    svl_seccomp();
}

[[noreturn]] void svl_replay(std::vector<std::string> args) {
    // argv holds pointers into these strings, so both are static, and keep must not change once
    // argv is filled.
    static std::vector<std::string> keep;
    keep = std::move(args);
    static std::vector<char*> argv;
    for (std::string& a : keep) argv.push_back(a.data());
    argv.push_back(nullptr);
    pc_set_files(&game_files);
    pc_run(svl_program, int(keep.size()), argv.data());
    // Reached only if pc_run returns; the parent then reports that the replay failed.
    _exit(2);
}

// ---- the parent ------------------------------------------------------------------------------

int svl_remove(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

struct SvlRun {
    std::string results, err;
    int status = -1;  // the exit status, or -1
    int signal = 0;   // the signal that ended it
    bool timed_out = false;
};

// The folder for one child, with the recording in it; "" when it cannot be made.
std::string svl_folder(const SvLimits& lim, const std::string& recording) {
    std::string templ = lim.work + "/child-XXXXXX";
    // mkdtemp writes the chosen name over the six X characters in templ itself, with access for
    // the owner only.
    if (!mkdtemp(templ.data())) return "";
    FILE* f = fopen((templ + "/" + SVL_RECORDING).c_str(), "wb");
    bool ok = f && fwrite(recording.data(), 1, recording.size(), f) == recording.size();
    // fclose stands first so that the file is closed even after a short write; its own failure,
    // such as a full disk at the last flush, counts too.
    if (f) ok = fclose(f) == 0 && ok;
    if (!ok) {
        nftw(templ.c_str(), svl_remove, 8, FTW_DEPTH | FTW_PHYS);
        return "";
    }
    return templ;
}

// Starts this same program as a child, gathers its results and standard error until both pipes
// close or the wall time runs out, then reaps it. If a pipe or the fork fails, the untouched
// SvlRun with status -1 comes back, which sv_verify reports as a failed replay.
SvlRun svl_spawn(const SvLimits& lim, const char* mode, const std::string& dir, uint64_t start = 0) {
    SvlRun run;
    int res[2], err[2];
    if (pipe2(res, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(res[0]), close(res[1]);
        return run;
    }
    const std::string cpu = std::to_string(lim.cpu_seconds), mem = std::to_string(lim.memory),
                      ticks = std::to_string(strcmp(mode, "--preview-child") == 0 ? lim.preview_ticks
                                                                                  : lim.max_ticks),
                      from = std::to_string(start);
    // Eight arguments in the order sv_child_main reads them. The strings are made before the fork,
    // since a child forked from a process with several threads should not allocate memory before
    // its exec.
    const char* argv[] = {lim.self.c_str(), mode,          dir.c_str(),  lim.data.c_str(), cpu.c_str(),
                          mem.c_str(),      ticks.c_str(), from.c_str(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        // A signal mask survives exec, so signals blocked in the calling thread would stay blocked
        // in the child.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR);
        // Standard output goes to /dev/null and the results have a descriptor of their own, so
        // what the game prints cannot mix with them.
        dup2(null, 0), dup2(null, 1), dup2(err[1], 2), dup2(res[1], SVL_RESULT_FD);
        closefrom(SVL_RESULT_FD + 1);
        execv(lim.self.c_str(), const_cast<char* const*>(argv));
        // _exit leaves out the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or read would never report the end and
    // each run would last until the time limit.
    close(res[1]), close(err[1]);
    if (pid < 0) {
        close(res[0]), close(err[0]);
        return run;
    }
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    struct pollfd fds[2] = {{res[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Counted from the start on a clock that is never set back, so output from the child does
        // not extend the time. With 60 seconds allowed and 12.5 gone, poll waits at most 47500 ms.
        const long left = lim.wall_seconds * 1000L -
                          ((now.tv_sec - t0.tv_sec) * 1000L + (now.tv_nsec - t0.tv_nsec) / 1000000);
        if (left <= 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, int(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            // A closed pipe can show up as POLLHUP without POLLIN, and read must still run to see
            // the end. Finished pipes have fd -1, which poll skips.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
                continue;
            }
            std::string& into = i == 0 ? run.results : run.err;
            // Beyond the limit the bytes are read and dropped; if reading stopped, the child would
            // block on a full pipe. The test comes before the append, so a buffer can pass 65536
            // by less than one read of 8192.
            if (into.size() < SVL_STDERR_KEEP) into.append(buf, size_t(n));
        }
    }
    for (auto& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

// The tick in "... at tick T ..." of the child's standard error.
bool svl_find_tick(const std::string& err, const char* what, unsigned long long& tick) {
    const size_t at = err.find(what);
    return at != std::string::npos && sscanf(err.c_str() + at + strlen(what), "%llu", &tick) == 1;
}

}  // namespace

// Gives the reason for a refusal, or an empty string when the recording may be replayed. The child
// calls it before its replay, so a bad recording costs no playing time.
std::string sv_precheck(const std::string& text, uint64_t max_ticks) {
    // A line beyond the limit makes the recording too long, whatever else is wrong with it.
    for (size_t pos = 0; pos < text.size();) {
        unsigned long long t;
        if (text.compare(pos, 3, "at ") == 0 && sscanf(text.c_str() + pos + 3, "%llu", &t) == 1 &&
            t > max_ticks)
            return "too long";
        const size_t nl = text.find('\n', pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    // The game's player files (pndxhis.dat ...) are the files a recording may carry.
    static const bool described = (pc_set_files(&game_files), true);
    (void)described;
    HlScript script;
    std::string err;
    if (!hl_parse_script(text, script, err)) {
        unsigned long long line = 0;
        if (sscanf(err.c_str(), "script line %llu", &line) == 1)
            return "malformed line " + std::to_string(line);
        return "malformed recording";
    }
    uint64_t last_input = 0, last_check = 0;
    bool input = false;
    for (const HlAction& a : script.actions) {
        if (a.tick > max_ticks) return "too long";
        if (a.kind == HlAction::expect) last_check = a.tick;
        if (a.kind == HlAction::keys || a.kind == HlAction::brk || a.kind == HlAction::mouse ||
            a.kind == HlAction::joy) {
            last_input = a.tick;
            input = true;
        }
    }
    // The last input needs an expect at the same tick or later. With input at 500 and the last
    // expect at 480, the answer is "unchecked input after tick 480".
    if (input && last_input > last_check) return "unchecked input after tick " + std::to_string(last_check);
    return "";
}

SvVerdict sv_verify(const SvLimits& lim, const std::string& recording) {
    SvVerdict v;
    const std::string dir = svl_folder(lim, recording);
    if (dir.empty()) {
        v.reason = "the server cannot replay now";
        return v;
    }
    const SvlRun run = svl_spawn(lim, "--verify-child", dir);
    // All that is needed from the child is in run by now, so the folder goes before the results
    // are read.
    nftw(dir.c_str(), svl_remove, 8, FTW_DEPTH | FTW_PHYS);
    std::string refusal;
    SvGame last;
    uint64_t started = 0;
    bool finished = false;
    size_t pos = 0;
    while (pos < run.results.size()) {
        size_t nl = run.results.find('\n', pos);
        // A last line without its newline was cut off when the child ended, and is not used.
        if (nl == std::string::npos) break;
        const std::string line = run.results.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.rfind("refuse ", 0) == 0) refusal = line.substr(7);
        unsigned long long at;
        if (sscanf(line.c_str(), "start %llu", &at) == 1) started = at;
        unsigned long long score, tick;
        long long date;
        int wave;
        char name[128];
        // All five fields must be there. Each game overwrites the one before, so the last finished
        // game counts. After "start 120", a game line, "start 9000", a game line and "start
        // 20000", the verdict keeps the second game with start 9000.
        if (sscanf(line.c_str(), "game %llu %d %lld %llu %127s", &score, &wave, &date, &tick, name) == 5) {
            last.score = int64_t(score), last.wave = wave, last.date = date, last.tick = tick;
            last.name = svl_unhex(name);
            last.start = started;
            finished = true;
        }
    }
    unsigned long long tick = 0;
    // The refusal comes first: a refusing child exits with 0, which would otherwise read as "no
    // finished game".
    if (!refusal.empty()) v.reason = refusal;
    else if (run.timed_out || run.signal == SIGXCPU || run.signal == SIGKILL) v.reason = "too long";
    else if (run.status == 4 && svl_find_tick(run.err, "diverged at tick ", tick))
        v.reason = "diverged at tick " + std::to_string(tick);
    else if (run.status == 0 || run.status == 3) {
        // An accepted exit status is not enough; at least one complete game line must have come.
        v.ok = finished;
        v.game = last;
        if (!finished) v.reason = "no finished game";
    } else {
        v.reason = "the replay failed";
    }
    return v;
}

std::string sv_preview(const SvLimits& lim, const std::string& recording) {
    // The replay is run again to learn the tick at which the game starts, which the preview child
    // needs. The two children work in separate folders, one after the other.
    const SvVerdict v = sv_verify(lim, recording);
    if (!v.ok) return "";
    const std::string dir = svl_folder(lim, recording);
    if (dir.empty()) return "";
    const SvlRun run = svl_spawn(lim, "--preview-child", dir, v.game.start);
    std::string gif;
    // A GIF is taken only from a child that ended with 0, so one left half written by a killed
    // child is not used. Each failure gives an empty string.
    if (run.status == 0) {
        if (FILE* f = fopen((dir + "/preview.gif").c_str(), "rb")) {
            char buf[65536];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) gif.append(buf, n);
            fclose(f);
        }
    }
    nftw(dir.c_str(), svl_remove, 8, FTW_DEPTH | FTW_PHYS);
    return gif;
}

void sv_child_main(int argc, char** argv) {
    // Must match the number of arguments svl_spawn passes.
    if (argc != 8) _exit(2);
    const std::string mode = argv[1], dir = argv[2], data = argv[3];
    const int cpu = atoi(argv[4]);
    const uint64_t mem = strtoull(argv[5], nullptr, 10), ticks = strtoull(argv[6], nullptr, 10),
                   from = strtoull(argv[7], nullptr, 10);
    const bool preview = mode == "--preview-child";
    if (preview && nice(10) < 0) { /* the preview is made all the same */
    }
    // The limits are in force before the recording is opened, so reading and parsing it fall under
    // them as well. A preview may write files of 32 MiB, a verification 1 MiB.
    svl_sandbox(dir, data, cpu, mem, preview ? 32u << 20 : 1u << 20);
    std::string text, why;
    if (hl_read_script(SVL_RECORDING, text, why) != HlRead::ok) {
        svl_say("refuse too long");
        _exit(0);
    }
    if (preview) {
        // The recording up to `ticks` after the game's start, ending there; the GIF from the start.
        const uint64_t end = from + ticks;
        std::string cut;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) break;
            const std::string line = text.substr(pos, nl + 1 - pos);
            pos = nl + 1;
            unsigned long long t;
            // With from 5000 and ticks 1000, lines at tick 6000 or later go, and "at 6000 quit" is
            // added below. Earlier quit lines go too, as they would end the replay before the GIF
            // is complete. Lines without a tick are kept.
            if (sscanf(line.c_str(), "at %llu", &t) == 1 &&
                (t >= end || line.find(" quit") != std::string::npos))
                continue;
            cut += line;
        }
        cut += "at " + std::to_string(end) + " quit\n";
        // Static because the watch keeps a pointer to it during the whole replay. The text is
        // parsed here for its last tick, and written to preview.pdr for the replay to read.
        static HlScript script;
        std::string err;
        FILE* f = fopen("preview.pdr", "wb");
        if (!f || fwrite(cut.data(), 1, cut.size(), f) != cut.size() || fclose(f) != 0 ||
            !hl_parse_script(cut, script, err))
            _exit(2);
        static SvlGameStart watch(from, &script, dir + "/preview.gif");
        pc_host_set_tap(&watch);
        svl_replay({"pendulix-server", "--replay", "preview.pdr", "--headless"});
    }
    // Runs inside the child, so a recording that makes the parser crash or use up its time ends
    // this process and not the server.
    const std::string refusal = sv_precheck(text, ticks);
    if (!refusal.empty()) {
        svl_say("refuse " + refusal);
        _exit(0);
    }
    // The observers and the tap must be in place before svl_replay, which does not return.
    hisc_entry_observer = svl_entry_made;
    game_over_observer = svl_game_over;
    // No script is given, so this watch sends start lines and makes no GIF.
    static SvlGameStart watch(0, nullptr);
    pc_host_set_tap(&watch);
    svl_replay({"pendulix-server", "--replay", SVL_RECORDING, "--headless"});
}

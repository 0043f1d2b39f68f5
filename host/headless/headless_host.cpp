// headless_host.cpp -- the host for tests and batch runs. A script gives the input, time moves
// only in idle (to the next tick boundary or retrace edge), snapshots and a speaker log are
// written. Same script and files give the same output, byte for byte.
#include "host/headless/headless_host.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/headless/headless_script.h"
#include "host/headless/headless_snap.h"
#include "pc/pc.h"

namespace {

constexpr uint64_t END_AFTER_TICKS = 10000;
constexpr size_t MAX_SCRIPT_BYTES = size_t(64) << 20;

[[noreturn]] void die(int status, const std::string& msg) {
    fprintf(stderr, "pendulix: %s\n", msg.c_str());
    exit(status);
}

class HeadlessHost : public PcHost {
public:
    HeadlessHost(HlScript script, std::string snapdir, std::string soundlog)
        : script_(std::move(script)), snapdir_(std::move(snapdir)) {
        if (snapdir_.empty()) snapdir_ = ".";
        struct stat st;
        if (stat(snapdir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(snapdir_.c_str(), W_OK) != 0)
            die(2, "snapshot folder \"" + snapdir_ + "\" (PENDULIX_SNAPDIR) is missing or not writable");
        if (!soundlog.empty()) {
            log_ = fopen(soundlog.c_str(), "w");
            if (!log_) die(2, "cannot write the speaker log \"" + soundlog + "\": " + strerror(errno));
            logname_ = soundlog;
        }
        last_tick_ = script_.actions.empty() ? 0 : script_.actions.back().tick;
    }
    ~HeadlessHost() override { close_log(); }

    void attached() override {
        next_ = 0;
        tick0_done_ = false;
        stdout_.clear();
        if (script_.has_joy) pc_host_joy_present(true);
    }

    void idle() override {
        uint64_t now = pc_clocks();
        // The clock starts at tick 0, so its lines are played at the first idle, their events
        // deliverable at once.
        if (!tick0_done_) {
            tick0_done_ = true;
            if (run_tick(0, now)) pc_host_release_input();
        }
        uint64_t next = pc_host_next_edge(now);
        if (next == pc_host_next_tick(now)) run_tick(next / PC_CLOCKS_PER_TICK, next);
        pc_host_set_clock(next);
        if (next / PC_CLOCKS_PER_TICK > last_tick_ + END_AFTER_TICKS) {
            fprintf(stderr, "pendulix: the script ended at tick %llu without quit; stopping %llu ticks later\n",
                    (unsigned long long)last_tick_, (unsigned long long)END_AFTER_TICKS);
            exit(3);
        }
    }

    void speaker_tone(uint64_t clock, uint32_t, uint32_t hz) override { log(clock, "tone " + std::to_string(hz)); }
    void speaker_off(uint64_t clock) override { log(clock, "off"); }
    void speaker_level(uint64_t clock, int) override { log(clock, "click"); }

    void stdout_write(const char* s, size_t n) override {
        PcHost::stdout_write(s, n);
        if (stdout_.size() < STDOUT_KEEP) stdout_.append(s, std::min(n, STDOUT_KEEP - stdout_.size()));
    }

    // Last on the exit list. A log that lost lines ends the run with status 2, whatever
    // status the program ended with.
    void shutdown() override {
        close_log();
        if (log_failed_) {
            fflush(nullptr);
            _exit(2);
        }
    }

    time_t start_time() const override { return script_.start; }
    const std::string& captured_stdout() const { return stdout_; }

private:
    static constexpr size_t STDOUT_KEEP = 1 << 20;

    void log(uint64_t clock, const std::string& what) {
        if (!log_) return;
        uint64_t tick = clock / PC_CLOCKS_PER_TICK;
        uint64_t milli = (clock % PC_CLOCKS_PER_TICK) * 1000 / PC_CLOCKS_PER_TICK;
        if (fprintf(log_, "%llu.%03llu %s\n", (unsigned long long)tick, (unsigned long long)milli, what.c_str()) < 0 ||
            fflush(log_) != 0)
            log_lost();
    }

    void close_log() {
        if (log_ && fclose(log_) != 0) {
            log_ = nullptr;
            log_lost();
        }
        log_ = nullptr;
    }

    // A write of the log failed: one line, and the run ends with status 2 at the next poll
    // point (or at the end of the exit list, when it is running already).
    void log_lost() {
        int e = errno;
        if (log_) fclose(log_);
        log_ = nullptr;
        if (log_failed_) return;
        log_failed_ = true;
        fprintf(stderr, "pendulix: cannot write the speaker log \"%s\": %s\n", logname_.c_str(), strerror(e));
        pc_host_request_exit(2, 0);
    }

    // The lines of tick T: the snapshots first (the screen as it is), then the events. True
    // when there were events.
    bool run_tick(uint64_t tick, uint64_t clock) {
        size_t first = next_;
        while (next_ < script_.actions.size() && script_.actions[next_].tick <= tick) next_++;
        for (size_t i = first; i < next_; i++)
            if (script_.actions[i].kind == HlAction::snap)
                hl_snapshot(snapdir_, script_.actions[i].tick, script_.actions[i].name, clock);
        for (size_t i = first; i < next_; i++) {
            const HlAction& a = script_.actions[i];
            switch (a.kind) {
            case HlAction::keys: for (uint8_t b : a.bytes) pc_host_key(b); break;
            case HlAction::mouse:
                pc_host_mouse_pos(int16_t(a.x), int16_t(a.y));
                pc_host_mouse_buttons(a.buttons);
                break;
            case HlAction::joy: pc_host_joy(float(a.fx), float(a.fy), a.buttons); break;
            case HlAction::quit: exit(0);
            case HlAction::snap: break;
            }
        }
        for (size_t i = first; i < next_; i++)
            if (script_.actions[i].kind != HlAction::snap) return true;
        return false;
    }

    HlScript script_;
    std::string snapdir_;
    FILE* log_ = nullptr;
    std::string logname_;
    bool log_failed_ = false;
    size_t next_ = 0;
    bool tick0_done_ = false;
    uint64_t last_tick_ = 0;
    std::string stdout_;
};

// Tests attach a fresh host again and again; a host that is no longer attached is deleted
// when the next one is made, so its log file does not stay open. The list is never freed,
// so the attached host outlives the exit list that shuts it down.
std::vector<HeadlessHost*>* live_hosts = nullptr;

PcHost* keep(HeadlessHost* h) {
    if (!live_hosts) live_hosts = new std::vector<HeadlessHost*>;
    for (auto it = live_hosts->begin(); it != live_hosts->end();) {
        if (*it != pc_host()) {
            delete *it;
            it = live_hosts->erase(it);
        } else {
            ++it;
        }
    }
    live_hosts->push_back(h);
    return h;
}

HlScript parse_or_die(const std::string& text) {
    HlScript s;
    std::string err;
    if (!hl_parse_script(text, s, err)) die(2, err);
    return s;
}

}  // namespace

PcHost* headless_host_create() {
    std::string text;
    if (const char* path = getenv("PENDULIX_SCRIPT"); path && *path) {
        const char* why = nullptr;
        FILE* f = pc_fopen_host(path, "rb", &why);
        if (!f) die(2, std::string("cannot read the script \"") + path + "\": " + why);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= MAX_SCRIPT_BYTES) text.append(buf, n);
        bool bad = ferror(f);
        fclose(f);
        if (bad) die(2, std::string("cannot read the script \"") + path + "\": " + strerror(errno));
        if (text.size() > MAX_SCRIPT_BYTES)
            die(2, std::string("the script \"") + path + "\" is larger than 64 MB");
    }
    const char* dir = getenv("PENDULIX_SNAPDIR");
    const char* log = getenv("PENDULIX_SOUNDLOG");
    return keep(new HeadlessHost(parse_or_die(text), dir ? dir : ".", log ? log : ""));
}

PcHost* headless_host_create(const std::string& script, const std::string& snapdir,
                             const std::string& soundlog) {
    return keep(new HeadlessHost(parse_or_die(script), snapdir, soundlog));
}

const std::string& headless_host_stdout(PcHost* host) {
    static const std::string none;
    auto* h = dynamic_cast<HeadlessHost*>(host);
    return h ? h->captured_stdout() : none;
}

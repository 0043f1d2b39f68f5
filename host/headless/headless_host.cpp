// SPDX-License-Identifier: MIT
// headless_host.cpp -- the host for tests and batch runs. A script gives the input, time moves
// only in idle (to the next tick boundary or retrace edge), snapshots and a speaker log are
// written. Same script and files give the same output, byte for byte.
#include "host/headless/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/fail.h"
#include "host/script_play.h"
#include "host/headless/headless_snap.h"
#include "pc/pc.h"

namespace {

constexpr uint64_t END_AFTER_TICKS = 10000;

bool replay_mode = false;
std::function<void(const SpeakerEdge&)> speaker_sink;

class HeadlessHost : public PcHost {
public:
    HeadlessHost(HlScript script, std::string snapdir, std::string soundlog)
        : player_(std::move(script)), snapdir_(std::move(snapdir)) {
        if (snapdir_.empty()) snapdir_ = ".";
        // differences.md M59: only a script that takes snapshots needs their folder writable.
        const auto& acts = player_.script().actions;
        const bool snaps =
            std::any_of(acts.begin(), acts.end(), [](const HlAction& a) { return a.kind == HlAction::snap; });
        struct stat st;
        if (snaps &&
            (stat(snapdir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(snapdir_.c_str(), W_OK) != 0))
            host_fail("snapshot folder \"" + snapdir_ + "\" (PENDULIX_SNAPDIR) is missing or not writable");
        if (!soundlog.empty()) {
            log_ = fopen(soundlog.c_str(), "w");
            if (!log_) host_fail("cannot write the speaker log \"" + soundlog + "\": " + strerror(errno));
            logname_ = soundlog;
        }
        last_tick_ = player_.last_tick();
        end_after_ = replay_mode ? 0 : END_AFTER_TICKS;
    }
    ~HeadlessHost() override { close_log(); }

    void attached() override {
        player_.rewind();
        tick0_done_ = false;
        stdout_.clear();
        if (player_.script().has_joy) pc_host_joy_present(true);
        player_.write_files();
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
        if (next / PC_CLOCKS_PER_TICK > last_tick_ + end_after_) {
            if (replay_mode)
                fprintf(stderr,
                        "pendulix: the recording ends at tick %llu without quit (cut short?); "
                        "its %zu checks all matched\n",
                        (unsigned long long)last_tick_, player_.checks_passed());
            else
                fprintf(stderr,
                        "pendulix: the script ended at tick %llu without quit; stopping %llu ticks later\n",
                        (unsigned long long)last_tick_, (unsigned long long)end_after_);
            exit(3);
        }
    }

    void speaker_tone(uint64_t clock, uint32_t divisor, uint32_t hz) override {
        if (speaker_sink) speaker_sink({SpeakerEdge::TONE, clock, divisor});
        log(clock, "tone " + std::to_string(hz));
    }
    void speaker_off(uint64_t clock) override {
        if (speaker_sink) speaker_sink({SpeakerEdge::OFF, clock, 0});
        log(clock, "off");
    }
    void speaker_level(uint64_t clock, int level) override {
        if (speaker_sink) speaker_sink({SpeakerEdge::LEVEL, clock, uint32_t(level ? 1 : 0)});
        log(clock, "click");
    }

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

    time_t start_time() const override { return player_.script().start; }
    const std::string& captured_stdout() const { return stdout_; }

private:
    static constexpr size_t STDOUT_KEEP = 1 << 20;

    void log(uint64_t clock, const std::string& what) {
        if (!log_) return;
        uint64_t tick = clock / PC_CLOCKS_PER_TICK;
        uint64_t milli = (clock % PC_CLOCKS_PER_TICK) * 1000 / PC_CLOCKS_PER_TICK;
        if (fprintf(log_, "%llu.%03llu %s\n", (unsigned long long)tick, (unsigned long long)milli,
                    what.c_str()) < 0 ||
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
        // differences.md S42: a lost log or snapshot is an error, not a success.
        fprintf(stderr, "pendulix: cannot write the speaker log \"%s\": %s\n", logname_.c_str(), strerror(e));
        pc_host_request_exit(2, 0);
    }

    // The lines of tick T: the snapshots and checks first (the screen as it is), then the
    // events. True when there were events.
    bool run_tick(uint64_t tick, uint64_t clock) {
        return player_.run_tick(tick, [&](const HlAction& a) {
            hl_snapshot(snapdir_, a.tick, std::string(player_.script().data(a)), clock);
        });
    }

    HlPlayer player_;
    std::string snapdir_;
    FILE* log_ = nullptr;
    std::string logname_;
    bool log_failed_ = false;
    bool tick0_done_ = false;
    uint64_t last_tick_ = 0;
    uint64_t end_after_ = END_AFTER_TICKS;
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
    if (!hl_parse_script(text, s, err)) host_fail(err);
    return s;
}

}  // namespace

PcHost* headless_host_create() {
    std::string text;
    if (const char* path = getenv("PENDULIX_SCRIPT"); path && *path) {
        std::string why;
        switch (hl_read_script(path, text, why)) {
        case HlRead::ok: break;
        case HlRead::cannot_read: host_fail(std::string("cannot read the script \"") + path + "\": " + why);
        case HlRead::too_large: host_fail(std::string("the script \"") + path + "\" is larger than 64 MB");
        }
    }
    const char* dir = getenv("PENDULIX_SNAPDIR");
    const char* log = getenv("PENDULIX_SOUNDLOG");
    return keep(new HeadlessHost(parse_or_die(text), dir ? dir : ".", log ? log : ""));
}

PcHost* headless_host_create(const std::string& script, const std::string& snapdir,
                             const std::string& soundlog) {
    return keep(new HeadlessHost(parse_or_die(script), snapdir, soundlog));
}

PcHost* headless_host_create(HlScript script, const std::string& snapdir, const std::string& soundlog) {
    return keep(new HeadlessHost(std::move(script), snapdir, soundlog));
}

void headless_host_set_replay(bool replay) { replay_mode = replay; }

void headless_host_set_speaker_sink(std::function<void(const SpeakerEdge&)> sink) {
    speaker_sink = std::move(sink);
}

const std::string& headless_host_stdout(PcHost* host) {
    static const std::string none;
    auto* h = dynamic_cast<HeadlessHost*>(host);
    return h ? h->captured_stdout() : none;
}

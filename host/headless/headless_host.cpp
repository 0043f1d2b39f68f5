// SPDX-License-Identifier: MIT
// headless_host.cpp -- the host for tests and batch runs: a platform of the core
// (host/realtime.h) without real time. A script gives the input, time moves only in idle (to
// the next tick boundary or retrace edge, each at once), snapshots and a speaker log are
// written. Same script and files give the same output, byte for byte.
#include "host/headless/headless_host.h"

#include <algorithm>
#include <cerrno>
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
#include "host/headless/headless_snap.h"
#include "host/realtime.h"
#include "pc/pc.h"

namespace {

bool replay_mode = false;
std::function<void(const SpeakerEdge&)> speaker_sink;

class HeadlessHost final : public HostPlatform {
public:
    HeadlessHost(const HlScript& script, std::string snapdir, const std::string& soundlog)
        : snapdir_(std::move(snapdir)) {
        if (snapdir_.empty()) snapdir_ = ".";
        // differences.md M59: only a script that takes snapshots needs their folder writable.
        const auto& acts = script.actions;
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
    }
    ~HeadlessHost() override { close_log(); }

    // Virtual time: the PC's clock is the only one, and nothing is waited for or shown.
    bool real_time() const override { return false; }
    uint64_t now() override { return pc_clocks(); }
    bool wait(int) override { return false; }
    void take_input(bool) override {}
    void feed_sound(uint64_t) override {}
    bool sounding() const override { return false; }
    void present(uint64_t) override {}
    bool picture_changed(uint64_t) override { return false; }
    bool blinks() override { return false; }

    void speaker(const SpeakerEdge& e, uint32_t hz) override {
        if (speaker_sink) speaker_sink(e);
        switch (e.kind) {
        case SpeakerEdge::TONE: log(e.clock, "tone " + std::to_string(hz)); break;
        case SpeakerEdge::OFF: log(e.clock, "off"); break;
        case SpeakerEdge::LEVEL: log(e.clock, "click"); break;
        }
    }

    void snapshot(uint64_t tick, const std::string& name, uint64_t clock) override {
        hl_snapshot(snapdir_, tick, name, clock);
    }

    void attached() override { stdout_.clear(); }
    void program_output(const char* s, size_t n) override {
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

    std::string snapdir_;
    FILE* log_ = nullptr;
    std::string logname_;
    bool log_failed_ = false;
    std::string stdout_;
};

// Tests attach a fresh host again and again; a host that is no longer attached is deleted
// when the next one is made, so its log file does not stay open. The list is never freed,
// so the attached host outlives the exit list that shuts it down.
std::vector<HostRealtime*>* live_hosts = nullptr;

PcHost* keep(HlScript script, const std::string& snapdir, const std::string& soundlog) {
    HostRun run;
    run.replay = &script;
    run.script = !replay_mode;
    auto* h = new HostRealtime(std::make_unique<HeadlessHost>(script, snapdir, soundlog), run, {0, 0});
    if (!live_hosts) live_hosts = new std::vector<HostRealtime*>;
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
    return keep(parse_or_die(text), dir ? dir : ".", log ? log : "");
}

PcHost* headless_host_create(const std::string& script, const std::string& snapdir,
                             const std::string& soundlog) {
    return keep(parse_or_die(script), snapdir, soundlog);
}

PcHost* headless_host_create(HlScript script, const std::string& snapdir, const std::string& soundlog) {
    return keep(std::move(script), snapdir, soundlog);
}

void headless_host_set_replay(bool replay) { replay_mode = replay; }

void headless_host_set_speaker_sink(std::function<void(const SpeakerEdge&)> sink) {
    speaker_sink = std::move(sink);
}

const std::string& headless_host_stdout(PcHost* host) {
    static const std::string none;
    auto* core = dynamic_cast<HostRealtime*>(host);
    auto* h = core ? dynamic_cast<HeadlessHost*>(core->platform()) : nullptr;
    return h ? h->captured_stdout() : none;
}

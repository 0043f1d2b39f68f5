// SPDX-License-Identifier: MIT
// script_play.h -- plays a script by tick: what the headless host does with one, and what the
// window does when it replays a recording.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/script.h"

class HlPlayer {
public:
    explicit HlPlayer(HlScript script) : script_(std::move(script)) {}
    const HlScript& script() const { return script_; }
    // Put the script's files where the program reads the player's files, before it starts.
    // One that cannot be written ends the run with status 2.
    void write_files() const;
    // Start again at tick 0.
    void rewind() { next_ = 0; }
    // The lines of tick T (and any before it not yet played): the snapshots (through `snap`)
    // and the checks first, the screen as it is, then the events, queued for the PC. A check
    // that fails ends the run with status 4; quit ends it with status 0. True when there were
    // events.
    bool run_tick(uint64_t tick, const std::function<void(const HlAction&)>& snap);
    // The tick of the last line (0 for none); true once every line has been played.
    uint64_t last_tick() const { return script_.actions.empty() ? 0 : script_.actions.back().tick; }
    bool done() const { return next_ >= script_.actions.size(); }
    size_t checks_passed() const { return checks_; }

private:
    HlScript script_;
    size_t next_ = 0;
    size_t checks_ = 0;
};

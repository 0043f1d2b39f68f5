// sdl_host.h -- the players' host: a window, the speaker as sound, mouse and gamepad.
#pragma once
#include <string>

#include "host/script.h"
#include "pc/pc_host.h"

// How the window runs the PC. Recording and replaying keep its clock in lockstep with the
// headless host's (see record.h); a replay plays `replay` at its own pace instead of the
// player's input.
struct SdlHostRun {
    bool record = false;
    const HlScript* replay = nullptr;
    std::string settings;  // the player's settings file; "" keeps none
};

// The SDL host, or nullptr with a one-line reason in `err` (no display, no SDL).
PcHost* sdl_host_create(std::string& err, const SdlHostRun& run = {});

// SPDX-License-Identifier: MIT
// sdl_host.h -- the players' host: a window, the speaker as sound, mouse and gamepad.
#pragma once
#include <string>

#include "host/realtime.h"
#include "pc/pc_host.h"

// How the window runs the PC (see HostRun), with the player's settings file ("" keeps none).
struct SdlHostRun : HostRun {
    std::string settings;
};

// The SDL window on the real-time core, or nullptr with a one-line reason in `err` (no
// display, no SDL).
PcHost* sdl_host_create(std::string& err, const SdlHostRun& run = {});

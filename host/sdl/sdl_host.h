// sdl_host.h -- the players' host: a window, the speaker as sound, mouse and gamepad.
#pragma once
#include <string>
#include "pc/pc_host.h"

// The SDL host, or nullptr with a one-line reason in `err` (no display, no SDL).
PcHost* sdl_host_create(std::string& err);

// web_host.h -- the browser's host: the PC's screen on the page's canvas, the speaker through
// Web Audio, the page's keyboard, mouse and gamepad as PC input, and the page's clock as the
// PC clock. Only the browser build has it.
#pragma once
#include "host/script.h"
#include "pc/pc_host.h"

// Recording (the PC clock then moves edge by edge, as a replay will see it) or replaying a
// recording at the pace the page asks for (Module.pendulix.replaySpeed()).
struct WebHostRun {
    bool record = false;
    const HlScript* replay = nullptr;
};

// The host for the page that loaded the program (web_page.js sets up its side).
PcHost* web_host_create(const WebHostRun& run = {});

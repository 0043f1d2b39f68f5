// SPDX-License-Identifier: MIT
// logo.h -- the start-up logo: "orva.lcr" faded in at start-up, kept up while the program
// initialises, faded out again.
//
// In game_init: logo_show() first of all, logo_wait() last. A missing logo file prints a hint
// in text mode, waits for a key and ends the program with status 1 before any mode change.
#pragma once
#include <cstdint>

constexpr const char* LOGO_FILE = "orva.lcr";  // the logo picture
constexpr uint32_t LOGO_MINTICKS = 50;         // keys before this are discarded
constexpr uint32_t LOGO_MAXTICKS = 100;        // the logo goes after this at the latest
constexpr int16_t LOGO_FADESTEPS = 8;

// Tick count (tick_long) at which the logo became fully visible.
extern uint32_t logo_start;

void logo_show();  // draws the whole logo under a black DAC, then fades it in
// Keeps the logo up for at least LOGO_MINTICKS since logo_show (keys discarded meanwhile),
// then until a key (which is swallowed) or LOGO_MAXTICKS; also ends after LOGO_MAXTICKS + 1
// passes of one tick, so a clock that wraps at midnight cannot hold it. Then fades out,
// clears the screen and loads pal_default.
void logo_wait();
void logo_reset();  // back to the state at program start

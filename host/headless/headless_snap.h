// SPDX-License-Identifier: MIT
// headless_snap.h -- snapshots of the PC's screen: snap-TTTTTT[-name].png and .bin.
#pragma once
#include <cstdint>
#include <string>

// Write the screen as it is now into `dir`; `clock` gives the blink and cursor phases of a
// text screen. A file that cannot be written ends the run with status 2.
void hl_snapshot(const std::string& dir, uint64_t tick, const std::string& name, uint64_t clock);

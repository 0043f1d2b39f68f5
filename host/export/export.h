// SPDX-License-Identifier: MIT
// export.h -- a replay turned into an animated GIF and a WAV, as it runs on the headless host.
#pragma once
#include <string>

#include <cstdint>

#include "pc/pc.h"

// Start after pc_host_attach; the files are finished when the run ends (the replay's quit, or
// the program's own end). gif / wav: "" for none. Every screen that differs from the one
// before, looked at at each tick boundary, becomes a frame of 640x400 times `scale` pixels
// (graphics mode at twice its size, text mode as the window draws it), its delay in
// hundredths of a second from the timer clock with the rounding carried, so the frames add up
// to the replay's length; the speaker through the window's synthesiser, 48 kHz 16-bit mono,
// exactly as long. A progress line on standard error counts the ticks against the script's.
// A file that cannot be written ends the run with status 2, and so does a replay of `ticks`
// over HOST_EXPORT_MAX_TICKS (an hour), before anything is written.
constexpr uint64_t HOST_EXPORT_MAX_TICKS = PC_TICKS_PER_DAY / 24;
void host_export_start(const std::string& gif, const std::string& wav, int scale, uint64_t ticks);

// SPDX-License-Identifier: MIT
// record.h -- a session written as it goes, in the headless script language, so that a
// replay (or PENDULIX_SCRIPT) plays it again exactly.
//
// The recorder watches the PC's input queue (pc_host_set_tap): every event as the PC takes it
// at its tick, every 18 ticks and at the end the screen's SHA-256 (`expect`), and at the end
// `quit` with the status in a comment. The host that records must hand in pointer motion
// through the queue (pc_host_mouse_pos_queued) and keep the PC clock moving only in idle, edge
// by edge, as the headless host does.
#pragma once
#include <ctime>
#include <string>

// Start after pc_host_attach: the header, `time start`, the player's files as they are now,
// the stick if one is plugged in. False (and why) when the file cannot be written.
bool host_record_start(const std::string& path, time_t start, std::string& err);
// Recording now.
bool host_recording();
// The recording so far as a whole recording: what is written, a last check of the screen at
// the last tick boundary, and a quit after it. "" when not recording.
std::string host_record_so_far();

// SPDX-License-Identifier: MIT
// pc_internal.h -- state shared by the files of the emulated PC core. Not for program modules.
#pragma once
#include <cstdint>
#include <string>
#include "pc/pc.h"
#include "pc/pc_host.h"

// A poll point: the host's poll, a pending exit request, then the deliverable hardware events
// (when interrupts are enabled and no hardware handler is running).
void pcl_poll();
// The signal a requested exit was for (0 = none); the last exit routine re-raises it.
int pcl_exit_signal_pending();

// Reset of each part of the core (called by pc_host_attach).
void pcl_kbd_reset();
void pcl_video_reset();
void pcl_console_reset();
void pcl_dos_reset();
void pcl_speaker_reset();

// Keyboard controller: the byte port 60h shows.
extern uint8_t pcl_port60;
// Ctrl-Break: vector 1Bh, whose DOS handler at start runs vector 23h.
void pcl_break();
// Ctrl-C typed: DOS sees it and runs vector 23h.
void pcl_ctrl_c();

// Video state kept by the video BIOS.
extern uint8_t pcl_mode;
extern uint16_t pcl_cursor_shape;
extern uint8_t pcl_cursor_col, pcl_cursor_row;
void pcl_int10(pc_regs* r);
void pcl_dac_port_out(uint16_t port, uint8_t v);
uint8_t pcl_dac_port_in(uint16_t port);

// Speaker: timer channel 2 and port 61h.
void pcl_speaker_out(uint16_t port, uint8_t v);
uint8_t pcl_speaker_in(uint16_t port);

// DOS: int 21h.
void pcl_int21(pc_regs* r);

// Files (pc_file.cpp): pc_replace_file, pc_lock_file and pc_unlock_file on a host path.
int pcl_replace_host(const std::string& path, const void* data, size_t n, const char** why = nullptr);
int pcl_lock_host(const std::string& path, const char** why = nullptr);
void pcl_unlock_host(const std::string& path);
// ".NAME." beside the file: the start of its temporary names (and of its lock file's).
std::string pcl_temp_prefix(const std::string& target);
// "the folder "DIR" cannot be written: REASON", said once on standard error.
std::string pcl_folder_error(const std::string& dir, int err);
// A line on standard error, unless this run said the same line already.
void pcl_say_once(const std::string& line);
void pcl_file_reset();  // nothing said yet
// A new file of `n` bytes at `path`, renamed over whatever is there (a link is replaced, not
// followed); -1 with errno on failure, nothing left behind.
int pcl_create_host(const std::string& path, const void* data, size_t n);

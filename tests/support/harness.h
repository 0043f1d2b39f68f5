// SPDX-License-Identifier: MIT
// harness.h -- a headless PC for unit tests, in a few calls.
//
//   harness_start();                 // fresh headless host, fresh snapshot folder, PC reset
//   harness_key(0x1C);               // Enter pressed and released (queued now)
//   harness_ticks(1);                // let a tick pass: the keys reach vector 9
//   EXPECT_EQ(pc_getch(), 13);
//   EXPECT_EQ(harness_text_row(0).substr(0, 5), "Hello");
//
// Input follows the PC's rule: what is queued reaches the program after the next tick
// boundary, at the next poll point with interrupts enabled.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Attach a fresh headless host with `script` (the headless script language; "" = none),
// snapshots and the speaker log ("sound.log") in a new temporary folder, the wall clock at
// tick 0 = `start`. Resets the whole PC. The previous folder is removed.
void harness_start(const std::string& script = "", time_t start = 946684800);

// The folder of this run's snapshots and speaker log.
std::string harness_dir();
// A file of that folder read whole ("" if missing), e.g. harness_file("sound.log").
std::string harness_file(const std::string& name);

// Keyboard: set-1 scan codes; grey = send the E0h prefix (grey arrows, right Ctrl/Alt ...).
void harness_keydown(uint8_t scancode, bool grey = false);
void harness_keyup(uint8_t scancode, bool grey = false);
void harness_key(uint8_t scancode, bool grey = false);  // make then break
void harness_bytes(const std::vector<uint8_t>& bytes);  // raw bytes for port 60h
void harness_type(const std::string& text);             // US layout, Shift where needed

// Idle until n more BIOS ticks have passed, then enter the PC once more so that what became
// deliverable reaches the program.
void harness_ticks(int n);
// Ticks since harness_start (virtual time).
uint64_t harness_elapsed_ticks();

// Row `row` (0..24) of the colour text screen: its 80 characters (attributes left out), and
// the attribute of one cell.
std::string harness_text_row(int row);
uint8_t harness_text_attr(int col, int row);

// What the program wrote to standard output since harness_start.
std::string harness_stdout();

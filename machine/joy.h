// SPDX-License-Identifier: MIT
// joy.h -- the analogue joystick on the game port: sampling by counting port reads, the
// calibration and scaling, and the settings file "joystick.pdx" (read by joy_init, written
// at exit).
//
// The game uses the stick only for its two buttons: while joy_on is set, the hall of fame
// turns a button released between two joy_read calls into a key (bit 4: button 1, bit 5:
// button 2 of joy_buttons, 0 while held).
#pragma once
#include <cstdint>

constexpr uint16_t JOY_PORT = 0x201;   // the game port
constexpr int16_t JOY_TIMEOUT = 5000;  // port reads per sample at most
constexpr uint16_t JOY_BUTTON1 = 0x10, JOY_BUTTON2 = 0x20;
constexpr int16_t JOY_NOFALL = -1;  // raw count of an axis that did not fall
constexpr const char* JOY_FILE = "joystick.pdx";

// Settings (file lines C J P L T R B X Y Z)
extern int16_t joy_calibrated;  // carried through the file unchanged
extern int16_t joy_on;          // nonzero: button releases act as keys in the hall of fame
extern uint16_t joy_port;
extern int16_t joy_left, joy_top, joy_right, joy_bottom;  // raw counts at the ends
extern int16_t joy_xrange, joy_yrange;                    // number of scaled positions
extern int16_t joy_cx, joy_cy;                            // raw counts at the centre
extern int16_t joy_timeout;

// Readings
extern uint16_t joy_buttons, joy_prevbuttons;  // the port byte, this reading and the last
extern int16_t joy_raw[2];                     // X, Y loop counts; JOY_NOFALL if none
extern int16_t joy_x, joy_y;                   // 0 .. range - 1
extern int16_t joy_prevx, joy_prevy;
extern int16_t joy_initialised;  // joy_init has run its first-call part

void joy_init();    // first call: defaults, joy_load, joy_save on the exit list; then 2 reads
void joy_read();    // sample and scale, keeping the previous reading
void joy_sample();  // buttons, then the axis counts with interrupts disabled
void joy_load();    // "joystick.pdx" if it exists, then joy_fix
void joy_save();    // "joystick.pdx" written anew; on failure the old file stays (one line on stderr)
void joy_reset();   // back to the state at program start (the file is not read)
void joy_fix();     // calibration in order, at least 10 counts apart; ranges not 0

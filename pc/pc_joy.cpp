// SPDX-License-Identifier: MIT
// joy.cpp -- the game port at 201h with one analogue stick, over the host's stick or
// controller.
//
// A write fires the one-shots; an axis bit (bit 0 X, bit 1 Y) reads 1 until the program has
// read the port as often as the stick's position asks, then 0. The counts are port reads, not
// time, so a sampling loop gets the same counts on any machine: about 20 at the left or top
// end, 210 at the centre and 400 at the right or bottom end, which the default calibration
// expects. Buttons are bits 4 and 5, 0 while held. Without a stick the port reads FFh: the
// axes never fall and no button is held.
#include <cmath>

#include "pc/pc_devices.h"
#include "pc/pc_host.h"

namespace {

constexpr uint8_t PJL_NOTHING = 0xFF;
constexpr uint8_t PJL_AXIS_X = 0x01, PJL_AXIS_Y = 0x02;
constexpr uint8_t PJL_BUTTON1 = 0x10, PJL_BUTTON2 = 0x20;

// reads until an axis bit falls: at -1, 0 and +1 on the stick
constexpr float PJL_READS_MIN = 20, PJL_READS_CENTRE = 210, PJL_READS_MAX = 400;

struct PjlState {
    bool present = false;
    float x = 0, y = 0;               // -1..1
    uint16_t buttons = 0;             // bit 0 button 1, bit 1 button 2
    bool firing = false;              // the one-shots have been started
    uint32_t reads = 0;               // port reads since they were
    uint32_t fall_x = 0, fall_y = 0;  // reads after which each axis bit falls
};

PjlState pjl;

float pjl_clean(float v) {
    if (std::isnan(v)) return 0;
    return v < -1 ? -1 : (v > 1 ? 1 : v);
}

// Piecewise linear through the three points, so both halves can be tuned on their own.
uint32_t pjl_reads_for(float v) {
    float r = v < 0 ? PJL_READS_CENTRE + v * (PJL_READS_CENTRE - PJL_READS_MIN)
                    : PJL_READS_CENTRE + v * (PJL_READS_MAX - PJL_READS_CENTRE);
    return uint32_t(std::lround(r));
}

}  // namespace

void pc_joy_reset() { pjl = PjlState{}; }

/*
====================
= pc_joy_in: port 201h; every read moves the one-shots on by one count
====================
*/
uint8_t pc_joy_in() {
    if (!pjl.present) return PJL_NOTHING;
    uint8_t v = PJL_NOTHING;
    if (pjl.buttons & 1) v = uint8_t(v & ~PJL_BUTTON1);
    if (pjl.buttons & 2) v = uint8_t(v & ~PJL_BUTTON2);
    // an idle one-shot reads 0; a running one 1 until its count is reached
    bool x_high = pjl.firing && pjl.reads < pjl.fall_x;
    bool y_high = pjl.firing && pjl.reads < pjl.fall_y;
    if (!x_high) v = uint8_t(v & ~PJL_AXIS_X);
    if (!y_high) v = uint8_t(v & ~PJL_AXIS_Y);
    if (pjl.firing) {
        pjl.reads++;
        if (pjl.reads >= pjl.fall_x && pjl.reads >= pjl.fall_y) pjl.firing = false;
    }
    return v;
}

void pc_joy_out(uint8_t) {
    // the position at the moment of firing sets the counts, as a capacitor charged then would
    pjl.firing = true;
    pjl.reads = 0;
    pjl.fall_x = pjl_reads_for(pjl.x);
    pjl.fall_y = pjl_reads_for(pjl.y);
}

void pc_joy_host(float x, float y, uint16_t buttons) {
    pjl.x = pjl_clean(x);
    pjl.y = pjl_clean(y);
    pjl.buttons = uint16_t(buttons & 3);
}

void pc_joy_host_present(bool present) { pjl.present = present; }

bool pc_host_joy_state(float& x, float& y, uint16_t& buttons) {
    x = pjl.x;
    y = pjl.y;
    buttons = pjl.buttons;
    return pjl.present;
}

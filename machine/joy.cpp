// SPDX-License-Identifier: MIT
// joy.cpp -- the analogue joystick on the game port.
//
// A sample fires the port's one-shots and counts the port reads until each axis bit falls,
// with interrupts held off so that no handler stretches the count. The counts are scaled
// through a three-point calibration (end, centre, end) per axis, kept in "joystick.pdx".
//
// Depends on the emulated PC (ports, interrupt flag, files), the keyboard layer (kbd_spin) and
// the exit list.
#include "machine/joy.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/kbd.h"
#include "pc/pc.h"

// =============================================================================================
// Settings and readings
// =============================================================================================

int16_t joy_calibrated = 0;
int16_t joy_on = 0;
uint16_t joy_port = JOY_PORT;
int16_t joy_left = 20, joy_top = 20, joy_right = 400, joy_bottom = 400;
int16_t joy_xrange = 100, joy_yrange = 100;
int16_t joy_cx = 210, joy_cy = 210;
int16_t joy_timeout = JOY_TIMEOUT;

uint16_t joy_buttons, joy_prevbuttons;
int16_t joy_raw[2];
int16_t joy_x, joy_y;
int16_t joy_prevx, joy_prevy;
int16_t joy_initialised;

namespace {

constexpr uint8_t JOYL_FIRE = 0xFF;
constexpr uint8_t JOYL_AXISBIT[2] = {0x01, 0x02};
constexpr int16_t JOYL_SPIN = 12;    // keyboard polls around the file access
constexpr int JOYL_LINECHARS = 98;   // longest line read at once
constexpr int32_t JOYL_MINGAP = 10;  // counts between end and centre at least
constexpr int16_t JOYL_RANGE = 100;

bool joyl_atexit_done;
bool joyl_unreadable;  // the settings file is there but cannot be read: it is never replaced

// atol kept to 16 bits, without atol's undefined overflow: strtol saturates, and the low 16
// bits are kept as a 16-bit DOS program keeps them.
// differences.md S23: strtol, then the low 16 bits
int16_t joyl_number(const char* s) { return int16_t(strtol(s, nullptr, 10)); }

// ---------------------------------------------------------------------------------------------
// Scaling: raw count -> 0 .. range - 1 through end, centre, end
// ---------------------------------------------------------------------------------------------
int16_t joyl_scale(int16_t raw, int16_t lo, int16_t mid, int16_t hi, int16_t range) {
    int32_t r = raw, t;
    if (r < mid) t = (mid == lo) ? 0 : (r - lo) * range / (mid - lo);
    else t = (hi == mid) ? 2 * int32_t(range) : (r - mid) * range / (hi - mid) + range;
    t >>= 1;
    if (t < 0) t = 0;
    if (t >= range) t = range - 1;
    return int16_t(t);
}

// ---------------------------------------------------------------------------------------------
// Normalising one axis: in order, the centre at least 10 counts from each end
// ---------------------------------------------------------------------------------------------
void joyl_swap_up(int16_t& a, int16_t& b) {
    if (a > b) {
        int16_t t = a;
        a = b;
        b = t;
    }
}

// differences.md M14: sums in 32 bits, ends held at 32,767
void joyl_fix_axis(int16_t& lo, int16_t& mid, int16_t& hi) {
    joyl_swap_up(lo, mid);
    joyl_swap_up(mid, hi);
    joyl_swap_up(lo, mid);
    int32_t m = mid, h = hi;
    if (lo + JOYL_MINGAP > m) m = lo + JOYL_MINGAP;
    if (m + JOYL_MINGAP > h) h = m + JOYL_MINGAP;
    // near the top of the 16-bit range the gaps are made downwards instead of wrapping
    if (h > INT16_MAX) {
        h = INT16_MAX;
        if (m > h - JOYL_MINGAP) m = h - JOYL_MINGAP;
        if (lo > m - JOYL_MINGAP) lo = int16_t(m - JOYL_MINGAP);
    }
    mid = int16_t(m);
    hi = int16_t(h);
}

// ---------------------------------------------------------------------------------------------
// Loading: one line
// ---------------------------------------------------------------------------------------------
void joyl_line(const char* line, bool& centre_given) {
    const char* v = line + 1;
    switch (line[0]) {
    case 'B':
    case 'b': joy_bottom = joyl_number(v); break;
    case 'C':
    case 'c': joy_calibrated = joyl_number(v); break;
    case 'J':
    case 'j': joy_on = joyl_number(v); break;
    case 'L':
    case 'l': joy_left = joyl_number(v); break;
    case 'P':
    case 'p': joy_port = uint16_t(strtol(v, nullptr, 16)); break;
    case 'R':
    case 'r': joy_right = joyl_number(v); break;
    case 'T':
    case 't': joy_top = joyl_number(v); break;
    case 'X':
    case 'x': joy_xrange = joyl_number(v); break;
    case 'Y':
    case 'y': joy_yrange = joyl_number(v); break;
    case 'Z':
    case 'z': {
        joy_cx = joyl_number(v);
        if (const char* comma = strchr(v, ',')) {
            joy_cy = joyl_number(comma + 1);
            centre_given = true;
        }
        break;
    }
    default: break;  // comments, empty lines, anything else
    }
}

// ---------------------------------------------------------------------------------------------
// Saving: a new file beside the old, renamed over it once complete
// ---------------------------------------------------------------------------------------------
// The values as a 16-bit program prints them with %u.
unsigned joyl_u(int16_t v) { return uint16_t(v); }

// The settings file's text; its length, or -1 when it does not fit.
int joyl_text(char* buf, size_t size) {
    // DOS text-mode line ends, so the file reads the same on either system
    int n = snprintf(buf, size,
                     "; joystick calib data\r\n\r\n"
                     "C%u\r\nJ%u ; on/off\r\nP%04XH ; portno\r\n"
                     "L%u\r\nT%u\r\nR%u\r\nB%u\r\nX%u\r\nY%u\r\nZ%u,%u\r\n",
                     joyl_u(joy_calibrated), joyl_u(joy_on), unsigned(joy_port), joyl_u(joy_left),
                     joyl_u(joy_top), joyl_u(joy_right), joyl_u(joy_bottom), joyl_u(joy_xrange),
                     joyl_u(joy_yrange), joyl_u(joy_cx), joyl_u(joy_cy));
    return n > 0 && size_t(n) < size ? n : -1;
}

}  // namespace

// =============================================================================================
// Routines
// =============================================================================================

/*
====================
= joy_init: settings from the file once, saved again at exit; two readings every call
====================
*/
void joy_init() {
    if (!joy_initialised) {
        joy_initialised = 1;
        joy_port = JOY_PORT;
        joy_timeout = JOY_TIMEOUT;
        joy_calibrated = 0;
        joy_load();
        if (!joyl_atexit_done) {
            joyl_atexit_done = true;
            atexit(joy_save);
        }
    }
    joy_read();
    joy_read();
}

void joy_read() {
    joy_prevbuttons = joy_buttons;
    joy_prevx = joy_x;
    joy_prevy = joy_y;
    joy_sample();
    joy_x = joyl_scale(joy_raw[0], joy_left, joy_cx, joy_right, joy_xrange);
    joy_y = joyl_scale(joy_raw[1], joy_top, joy_cy, joy_bottom, joy_yrange);
}

/*
====================
= joy_sample: the buttons, then the reads until each axis bit falls, interrupts held off
====================
*/
void joy_sample() {
    if (!joy_initialised) joy_init();
    joy_buttons = pc_inportb(joy_port);

    pc_disable();
    pc_outportb(joy_port, JOYL_FIRE);
    joy_raw[0] = joy_raw[1] = JOY_NOFALL;
    for (int16_t i = 0; i < joy_timeout; i++) {
        uint8_t v = pc_inportb(joy_port);
        bool pending = false;
        for (int a = 0; a < 2; a++) {
            if (joy_raw[a] != JOY_NOFALL) continue;
            if (!(v & JOYL_AXISBIT[a])) joy_raw[a] = i;
            else pending = true;
        }
        if (!pending) break;
    }
    pc_enable();
}

/*
====================
= joy_load: the settings file, when there is one, then joy_fix
====================
*/
void joy_load() {
    kbd_spin(JOYL_SPIN);
    char host[4096];
    const char* why = nullptr;
    const bool named = pc_host_path(JOY_FILE, host, sizeof host);
    FILE* f = named ? pc_fopen_host(host, "r", &why) : nullptr;
    if (!f) {
        const int err = errno;
        // differences.md M54: only a missing file is no file
        if (err != ENOENT && err != ENOTDIR && !joyl_unreadable)
            fprintf(
                stderr,
                "pendulix: \"%s\" cannot be read: %s; it is kept as it is and the settings are not saved\n",
                named ? host : JOY_FILE, why ? why : strerror(err));
        joyl_unreadable = err != ENOENT && err != ENOTDIR;
        return;
    }
    joyl_unreadable = false;

    char line[JOYL_LINECHARS + 2];
    bool centre_given = false;
    while (fgets(line, JOYL_LINECHARS + 1, f)) {
        size_t len = strlen(line);
        // differences.md M16: overlong lines skipped
        // the rest of an overlong line is not a line of its own: skip it
        if (len == JOYL_LINECHARS && line[len - 1] != '\n') {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {}
        }
        joyl_line(line, centre_given);
    }
    if (!centre_given) {
        joy_cx = int16_t((int32_t(joy_left) + joy_right) >> 1);
        joy_cy = int16_t((int32_t(joy_top) + joy_bottom) >> 1);
    }
    kbd_spin(JOYL_SPIN);
    fclose(f);
    joy_fix();
}

/*
====================
= joy_save: the settings written to a new file that replaces the old one only when complete
====================
*/
void joy_save() {
    kbd_spin(JOYL_SPIN);
    char text[256];
    int n = joyl_text(text, sizeof text);
    // differences.md M13: written beside the old file and renamed over it
    if (n > 0 && !joyl_unreadable && pc_lock_file(JOY_FILE) == 0) {
        (void)pc_replace_file(JOY_FILE, text, size_t(n));
        pc_unlock_file(JOY_FILE);
    }
    kbd_spin(JOYL_SPIN);
}

void joy_fix() {
    joyl_fix_axis(joy_left, joy_cx, joy_right);
    joyl_fix_axis(joy_top, joy_cy, joy_bottom);
    if (joy_xrange == 0) joy_xrange = joy_yrange = JOYL_RANGE;
    // no positions at all, or fewer than none, would put every reading below 0
    // differences.md M15: any range below 1 becomes 100
    if (joy_xrange < 1) joy_xrange = JOYL_RANGE;
    if (joy_yrange < 1) joy_yrange = JOYL_RANGE;
}

/*
====================
= joy_reset: the default calibration, no reading, not initialised, as at program start
====================
*/
void joy_reset() {
    joy_calibrated = joy_on = 0;
    joy_port = JOY_PORT;
    joy_left = joy_top = 20;
    joy_right = joy_bottom = 400;
    joy_xrange = joy_yrange = 100;
    joy_cx = joy_cy = 210;
    joy_timeout = JOY_TIMEOUT;
    joy_buttons = joy_prevbuttons = 0;
    joy_raw[0] = joy_raw[1] = 0;
    joy_x = joy_y = joy_prevx = joy_prevy = 0;
    joy_initialised = 0;
    joyl_unreadable = false;
}

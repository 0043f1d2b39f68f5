// SPDX-License-Identifier: MIT
// fuzz_joystick.cpp -- the joystick settings file (joy_load and joy_fix): any file gives
// settings whose ends lie on either side of the centre and whose ranges are positive.
#include <cstdio>
#include <cstdlib>

#include "fuzz_harness.h"
#include "machine/joy.h"

namespace {

bool in_order(int16_t lo, int16_t mid, int16_t hi) { return lo < mid && mid < hi; }

void body() {
    joy_reset();  // the values a program starts with
    joy_load();
    if (!in_order(joy_left, joy_cx, joy_right) || !in_order(joy_top, joy_cy, joy_bottom) || joy_xrange < 1 ||
        joy_yrange < 1) {
        fprintf(stderr, "joystick: settings out of order: %d %d %d / %d %d %d, ranges %d %d\n", joy_left,
                joy_cx, joy_right, joy_top, joy_cy, joy_bottom, joy_xrange, joy_yrange);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    fuzz_file(JOY_FILE, data, size);
    fuzz_run(body, nullptr);
    return 0;
}

// SPDX-License-Identifier: MIT
// graphics_reset.cpp -- graphics/ and machine/ back to program start (see graphics_reset.h).
#include "graphics/graphics_reset.h"

#include "graphics/lcr.h"
#include "graphics/logo.h"
#include "graphics/lzss.h"
#include "graphics/mouse.h"
#include "graphics/rix.h"
#include "graphics/shape.h"
#include "graphics/vga.h"
#include "graphics/vgazip.h"
#include "machine/machine_reset.h"

// Runs the graphics modules' own resets one after another, then hands on to machine_reset for the
// layers below.
void graphics_reset() {
    lcr_reset();
    // Also turns the art list's trimming off, which loadat_close alone leaves as it was.
    loadat_reset();
    logo_reset();
    lzss_reset();
    mouse_vga_reset();
    rix_reset();
    vga_reset();
    vgazip_reset();
    machine_reset();
}

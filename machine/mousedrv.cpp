// SPDX-License-Identifier: MIT
// mousedrv.cpp -- the mouse driver layer over int 33h: detection with a few resets, position,
// buttons, motion, limits and sensitivity. The exit routine's prompt waits on it, so it sits
// with the machine services rather than with the pointer drawn in graphics/.
//
// Depends on the emulated PC (vector 33h, pc_int86) and the exit list.
#include "machine/mousedrv.h"

#include <cstdlib>

#include "pc/pc.h"

// =============================================================================================
// Driver state
// =============================================================================================

uint8_t mouse_drv_tried;
uint8_t mouse_drv_present;
int16_t mouse_drv_x, mouse_drv_y;
uint16_t mouse_drv_buttons;
int16_t mouse_drv_prevx, mouse_drv_prevy;
uint16_t mouse_drv_prevbuttons;
int16_t mouse_drv_motionx, mouse_drv_motiony;
uint16_t mouse_drv_sens[3];
int16_t mouse_drv_minx = 0, mouse_drv_maxx = 640, mouse_drv_miny = 0, mouse_drv_maxy = 480;
int16_t mouse_drv_ptrw = 16, mouse_drv_ptrh = 16;

namespace {

constexpr uint8_t MOUSEL_INT = 0x33;
constexpr int MOUSEL_RESETS = 5;  // some drivers need a few resets before they answer

// driver functions (AX)
constexpr uint16_t MOUSEL_RESET = 0x00, MOUSEL_SHOW = 0x01, MOUSEL_HIDE = 0x02, MOUSEL_GETPOS = 0x03,
                   MOUSEL_SETPOS = 0x04, MOUSEL_XRANGE = 0x07, MOUSEL_YRANGE = 0x08, MOUSEL_MOTION = 0x0B,
                   MOUSEL_HANDLER = 0x0C, MOUSEL_RATIO = 0x0F, MOUSEL_SETSENS = 0x1A, MOUSEL_GETSENS = 0x1B;

uint8_t mousel_atexit_done;

pc_regs mousel_call(uint16_t fn, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc_regs r;
    r.ax = fn;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc_int86(MOUSEL_INT, &r);
    return r;
}

// Detection on first use; true when there is a driver to talk to.
bool mousel_ready() {
    if (!mouse_drv_tried) mouse_drv_init();
    return mouse_drv_present != 0;
}

void mousel_keep_previous() {
    mouse_drv_prevx = mouse_drv_x;
    mouse_drv_prevy = mouse_drv_y;
    mouse_drv_prevbuttons = mouse_drv_buttons;
}

int16_t mousel_clamp(int v, int lo, int hi) {
    if (v >= hi) v = hi;
    if (v < lo) v = lo;
    return int16_t(v);
}

}  // namespace

// =============================================================================================
// Driver layer
// =============================================================================================

/*
====================
= mouse_drv_init: detect and reset the driver, keep its sensitivity
====================
*/
int16_t mouse_drv_init() {
    mouse_drv_tried = 1;
    mouse_drv_present = 0;
    // a null vector or one pointing at an IRET has no driver behind it
    if (!pc_getvect(MOUSEL_INT) || pc_vector_is_iret(MOUSEL_INT)) return 0;

    for (int i = 0; i < MOUSEL_RESETS && !mouse_drv_present; i++)
        mouse_drv_present = mousel_call(MOUSEL_RESET).al();
    if (!mouse_drv_present) {
        mouse_drv_buttons = 0;
        return 0;
    }

    mousel_call(MOUSEL_SETPOS, 0, uint16_t(mouse_drv_x), uint16_t(mouse_drv_y));
    mousel_keep_previous();
    mouse_drv_getsens();

    if (!mousel_atexit_done) {
        atexit(mouse_drv_atexit);
        mousel_atexit_done = 1;
    }
    return mouse_drv_present;
}

void mouse_drv_atexit() {
    if (mousel_ready()) mousel_call(MOUSEL_RESET);
}

void mouse_drv_read() {
    if (!mousel_ready()) return;
    pc_regs r = mousel_call(MOUSEL_GETPOS);
    mousel_keep_previous();
    mouse_drv_x = int16_t(r.cx);
    mouse_drv_y = int16_t(r.dx);
    mouse_drv_buttons = r.bx;
}

void mouse_drv_setpos(int16_t x, int16_t y) {
    if (!mousel_ready()) return;
    mousel_call(MOUSEL_SETPOS, 0, uint16_t(x), uint16_t(y));
    mousel_keep_previous();
    mouse_drv_x = x;
    mouse_drv_y = y;
}

void mouse_drv_motion() {
    if (!mousel_ready()) return;
    pc_regs r = mousel_call(MOUSEL_MOTION);
    mouse_drv_motionx = int16_t(r.cx);
    mouse_drv_motiony = int16_t(r.dx);
}

/*
====================
= mouse_drv_readrel: position from the motion counters, kept inside the bounds less the pointer
====================
*/
void mouse_drv_readrel() {
    if (!mousel_ready()) return;
    mousel_keep_previous();
    mouse_drv_motion();
    mouse_drv_buttons = mousel_call(MOUSEL_GETPOS).bx;
    mouse_drv_x =
        mousel_clamp(mouse_drv_x + mouse_drv_motionx, mouse_drv_minx, mouse_drv_maxx - mouse_drv_ptrw);
    mouse_drv_y =
        mousel_clamp(mouse_drv_y + mouse_drv_motiony, mouse_drv_miny, mouse_drv_maxy - mouse_drv_ptrh);
}

void mouse_drv_setlimits(int16_t x1, int16_t x2, int16_t y1, int16_t y2) {
    if (!mousel_ready()) return;
    mousel_call(MOUSEL_XRANGE, 0, uint16_t(x1), uint16_t(x2));
    mousel_call(MOUSEL_YRANGE, 0, uint16_t(y1), uint16_t(y2));
}

void mouse_drv_setratio(int16_t h, int16_t v) {
    if (!mousel_ready()) return;
    mousel_call(MOUSEL_RATIO, 0, uint16_t(h), uint16_t(v));
}

void mouse_drv_getsens() {
    if (!mousel_ready()) return;
    pc_regs r = mousel_call(MOUSEL_GETSENS);
    mouse_drv_sens[0] = r.bx;
    mouse_drv_sens[1] = r.cx;
    mouse_drv_sens[2] = r.dx;
}

void mouse_drv_setsens() {
    if (!mousel_ready()) return;
    mousel_call(MOUSEL_SETSENS, mouse_drv_sens[0], mouse_drv_sens[1], mouse_drv_sens[2]);
}

void mouse_drv_sethandler(uint16_t mask, mouse_handlerfn routine) {
    if (!mousel_ready()) return;
    pc_regs r;
    r.ax = MOUSEL_HANDLER;
    r.cx = mask;
    r.ptr = reinterpret_cast<void*>(routine);
    pc_int86(MOUSEL_INT, &r);
}

void mouse_drv_show() {
    if (mousel_ready()) mousel_call(MOUSEL_SHOW);
}

void mouse_drv_hide() {
    if (mousel_ready()) mousel_call(MOUSEL_HIDE);
}

/*
====================
= mouse_drv_reset: not yet detected, the driver's defaults, as at program start
====================
*/
void mouse_drv_reset() {
    mouse_drv_tried = mouse_drv_present = 0;
    mouse_drv_x = mouse_drv_y = 0;
    mouse_drv_buttons = 0;
    mouse_drv_prevx = mouse_drv_prevy = 0;
    mouse_drv_prevbuttons = 0;
    mouse_drv_motionx = mouse_drv_motiony = 0;
    for (uint16_t& s : mouse_drv_sens) s = 0;
    mouse_drv_minx = 0;
    mouse_drv_maxx = 640;
    mouse_drv_miny = 0;
    mouse_drv_maxy = 480;
    mouse_drv_ptrw = mouse_drv_ptrh = 16;
}

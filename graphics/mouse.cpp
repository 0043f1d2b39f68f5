// mouse.cpp -- the mouse: driver layer over int 33h and the software pointer drawn into the
// graphics screen, whose clicks become keys.
//
// Depends on the emulated PC (vector 33h, pc_int86, far heap), the exit list, the screen
// descriptor (vga_ptr), the shape record readers, the keyboard layer (kbd_push, kbd_hit) and
// abend.
#include "graphics/mouse.h"

#include <cstdlib>

#include "graphics/shape.h"
#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "machine/pc/pc.h"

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
constexpr uint16_t MOUSEL_RESET = 0x00, MOUSEL_SHOW = 0x01, MOUSEL_HIDE = 0x02,
                   MOUSEL_GETPOS = 0x03, MOUSEL_SETPOS = 0x04, MOUSEL_XRANGE = 0x07,
                   MOUSEL_YRANGE = 0x08, MOUSEL_MOTION = 0x0B, MOUSEL_HANDLER = 0x0C,
                   MOUSEL_RATIO = 0x0F, MOUSEL_SETSENS = 0x1A, MOUSEL_GETSENS = 0x1B;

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
    mouse_drv_x = mousel_clamp(mouse_drv_x + mouse_drv_motionx, mouse_drv_minx,
                               mouse_drv_maxx - mouse_drv_ptrw);
    mouse_drv_y = mousel_clamp(mouse_drv_y + mouse_drv_motiony, mouse_drv_miny,
                               mouse_drv_maxy - mouse_drv_ptrh);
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

// =============================================================================================
// Software pointer
// =============================================================================================

// clang-format off
const uint8_t mouse_vga_arrow[] = {
    8, 0, 9, 0,
    8,  8,  0,  0,  0,  0,  0, 0,
    8, 15,  8,  0,  0,  0,  0, 0,
    8, 15, 15,  8,  0,  0,  0, 0,
    8, 15, 15, 15,  8,  0,  0, 0,
    8, 15, 15, 15, 15,  8,  0, 0,
    8, 15, 15, 15, 15, 15,  8, 0,
    8,  8,  8, 15, 15,  8,  8, 0,
    0,  0,  0,  8, 15, 15,  8, 0,
    0,  0,  0,  0,  8,  8,  8, 8,
};
// clang-format on

uint8_t* mouse_vga_savebuf;
const uint8_t* mouse_vga_shape;
int16_t mouse_vga_hidecount;
int16_t mouse_vga_x, mouse_vga_y;
int16_t mouse_vga_prevx, mouse_vga_prevy;
int16_t mouse_vga_drawnx, mouse_vga_drawny;
uint16_t mouse_vga_moved;
int16_t mouse_vga_leftkey, mouse_vga_rightkey;
int16_t mouse_vga_savedleft, mouse_vga_savedright;

namespace {

constexpr uint16_t MOUSEL_LEFT = 1, MOUSEL_RIGHT = 2;

// The surface byte at (x, y); the offset wraps at 64 KB as the VGA segment does, so a pointer
// pushed off the screen by odd driver limits stays inside video memory.
inline uint8_t& mousel_pixel(int x, int y) { return vga_ptr[uint16_t(y * vga_width + x)]; }

// A button that is down now and was up at the read before.
bool mousel_fresh(uint16_t button) {
    return (mouse_drv_buttons & button) && !(mouse_drv_prevbuttons & button);
}

}  // namespace

/*
====================
= mouse_vga_track: the pointer follows the driver, kept inside the screen's right and bottom
====================
*/
int16_t mouse_vga_track() {
    mouse_vga_prevx = mouse_vga_x;
    mouse_vga_prevy = mouse_vga_y;
    mouse_drv_read();
    mouse_vga_x = int16_t(mouse_drv_x >> 1);
    mouse_vga_y = mouse_drv_y;
    if (mouse_vga_shape) {
        int16_t w = vgashap_w(mouse_vga_shape), h = vgashap_h(mouse_vga_shape);
        if (mouse_vga_x + w >= vga_width) mouse_vga_x = int16_t(vga_width - w);
        if (mouse_vga_y + h >= vga_height) mouse_vga_y = int16_t(vga_height - h);
    }
    mouse_vga_moved = (mouse_vga_x != mouse_vga_prevx || mouse_vga_y != mouse_vga_prevy) ? 1 : 0;
    return int16_t(mouse_vga_moved);
}

/*
====================
= mouse_vga: one show step; at counter 0 the pixels underneath are saved and the shape drawn
====================
*/
void mouse_vga() {
    if (--mouse_vga_hidecount > 0) return;
    mouse_vga_hidecount = 0;
    if (!mouse_vga_savebuf || !mouse_vga_shape) return;

    int16_t w = vgashap_w(mouse_vga_shape), h = vgashap_h(mouse_vga_shape);
    if (int32_t(w) * h > MOUSE_VGA_SAVEBYTES) {
        ab_setclue("mouse_vga: mouse too big");
        abend(AB_GENERIC);
    }
    mouse_vga_drawnx = mouse_vga_x;
    mouse_vga_drawny = mouse_vga_y;
    const uint8_t* pix = mouse_vga_shape + VGASHAP_HEADER;
    uint8_t* save = mouse_vga_savebuf;
    for (int row = 0; row < h; row++) {
        for (int col = 0; col < w; col++) {
            uint8_t& dst = mousel_pixel(mouse_vga_drawnx + col, mouse_vga_drawny + row);
            *save++ = dst;
            if (*pix) dst = *pix;
            pix++;
        }
    }
}

/*
====================
= mouse_vga_hide: one hide step; only the pixels under the shape's opaque ones go back
====================
*/
void mouse_vga_hide() {
    if (mouse_vga_hidecount == 0 && mouse_vga_savebuf && mouse_vga_shape) {
        int16_t w = vgashap_w(mouse_vga_shape), h = vgashap_h(mouse_vga_shape);
        const uint8_t* pix = mouse_vga_shape + VGASHAP_HEADER;
        const uint8_t* save = mouse_vga_savebuf;
        // a shape grown past the buffer since it was drawn was never drawn: nothing to restore
        if (int32_t(w) * h <= MOUSE_VGA_SAVEBYTES) {
            for (int row = 0; row < h; row++)
                for (int col = 0; col < w; col++, pix++, save++)
                    if (*pix) mousel_pixel(mouse_vga_drawnx + col, mouse_vga_drawny + row) = *save;
        }
    }
    mouse_vga_hidecount++;
}

void mouse_vga_on() {
    if (!mouse_drv_tried) mouse_drv_init();
    if (!mouse_vga_savebuf) {
        mouse_vga_savebuf = static_cast<uint8_t*>(pc_farmalloc(MOUSE_VGA_SAVEBYTES));
        if (!mouse_vga_savebuf) {
            ab_setclue("mouse_vga_savebuf");
            abend(AB_NOMEM);
        }
    }
    mouse_vga_savedleft = mouse_vga_leftkey;
    mouse_vga_savedright = mouse_vga_rightkey;
    mouse_vga_leftkey = KEY_ENTER;
    mouse_vga_rightkey = KEY_ESC;
    mouse_vga_shape = mouse_vga_arrow;
    mouse_drv_ptrw = vgashap_w(mouse_vga_arrow);
    mouse_drv_ptrh = vgashap_h(mouse_vga_arrow);
    mouse_vga_hidecount = 1;
    mouse_vga_track();
    mouse_vga();
}

void mouse_vga_off() {
    mouse_vga_hide();
    mouse_vga_leftkey = mouse_vga_savedleft;
    mouse_vga_rightkey = mouse_vga_savedright;
}

void mouse_vga_update() {
    if (mouse_vga_track()) {
        mouse_vga_hide();
        mouse_vga();
    }
}

void mouse_vga_moveto(int16_t x, int16_t y) {
    mouse_drv_setpos(int16_t(x * 2), y);
    mouse_vga_update();
}

void mouse_vga_setshape(const uint8_t* shape) {
    mouse_vga_hide();
    mouse_vga_shape = shape;
    mouse_vga();
}

/*
====================
= mouse_vga_poll: a fresh press becomes a key; left wins when both went down since the last poll
====================
*/
int16_t mouse_vga_poll() {
    mouse_vga_update();
    if (mousel_fresh(MOUSEL_LEFT)) {
        kbd_push(mouse_vga_leftkey);
        return 1;
    }
    if (mousel_fresh(MOUSEL_RIGHT)) {
        kbd_push(mouse_vga_rightkey);
        return 1;
    }
    return kbd_hit();
}

void mouse_vga_setleftkey(int16_t key) { mouse_vga_leftkey = key; }
void mouse_vga_setrightkey(int16_t key) { mouse_vga_rightkey = key; }

// SPDX-License-Identifier: MIT
// mouse.cpp -- the software pointer drawn into the graphics screen, whose clicks become keys,
// over the driver layer of machine/mousedrv.cpp.
//
// Depends on the driver layer, the far heap, the screen descriptor (vga_ptr), the shape record
// readers, the keyboard layer (kbd_push, kbd_hit) and abend.
#include "graphics/mouse.h"

#include "graphics/shape.h"
#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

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
// differences.md S24: the offset wraps at 64 KB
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

/*
====================
= mouse_vga_reset: no pointer, no buffer, no click keys, as at program start
====================
*/
void mouse_vga_reset() {
    pc_farfree(mouse_vga_savebuf);
    mouse_vga_savebuf = nullptr;
    mouse_vga_shape = nullptr;
    mouse_vga_hidecount = 0;
    mouse_vga_x = mouse_vga_y = mouse_vga_prevx = mouse_vga_prevy = 0;
    mouse_vga_drawnx = mouse_vga_drawny = 0;
    mouse_vga_moved = 0;
    mouse_vga_leftkey = mouse_vga_rightkey = 0;
    mouse_vga_savedleft = mouse_vga_savedright = 0;
}

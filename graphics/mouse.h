// SPDX-License-Identifier: MIT
// mouse.h -- the mouse as the screens use it: the software pointer drawn into the graphics
// screen, whose clicks become keys, over the driver layer (machine/mousedrv.h, included here
// so that callers see both).
#pragma once
#include <cstdint>

#include "machine/mousedrv.h"

constexpr int16_t MOUSE_CLICK = 999;  // the key a left click pushes while a dialog waits

// ---------------------------------------------------------------------------------------------
// Software pointer, drawn straight into vga_ptr (the driver's cursor is not used in graphics
// mode). A shape is int16 w, int16 h, then w*h pixels row by row, 0 transparent, w*h <= 400.
// The pointer is on screen only while the hide counter is 0; hides and shows nest. Code that
// draws where the pointer may be brackets its drawing with mouse_vga_hide / mouse_vga.
// ---------------------------------------------------------------------------------------------
constexpr int16_t MOUSE_VGA_SAVEBYTES = 400;  // the largest shape: w * h pixels

extern const uint8_t mouse_vga_arrow[];                // 8 x 9 arrow, hot spot top-left
extern uint8_t* mouse_vga_savebuf;                     // pixels under the drawn pointer; first mouse_vga_on
extern const uint8_t* mouse_vga_shape;                 // current shape, null until enabled
extern int16_t mouse_vga_hidecount;                    // 0 = on screen
extern int16_t mouse_vga_x, mouse_vga_y;               // top-left of the shape, screen pixels
extern int16_t mouse_vga_prevx, mouse_vga_prevy;       // before the last tracking step
extern int16_t mouse_vga_drawnx, mouse_vga_drawny;     // where the save buffer belongs
extern uint16_t mouse_vga_moved;                       // the last tracking step changed x or y
extern int16_t mouse_vga_leftkey, mouse_vga_rightkey;  // pushed on a fresh press
extern int16_t mouse_vga_savedleft, mouse_vga_savedright;  // keys before the last mouse_vga_on

void mouse_vga_on();                            // arrow shape, click keys Enter / Esc, drawn
void mouse_vga_off();                           // hidden, the click keys of before mouse_vga_on back
void mouse_vga();                               // one show step
void mouse_vga_hide();                          // one hide step
int16_t mouse_vga_track();                      // read the driver, new position; nonzero when it moved
void mouse_vga_update();                        // track, and redraw when it moved
void mouse_vga_moveto(int16_t x, int16_t y);    // screen pixels
void mouse_vga_setshape(const uint8_t* shape);  // the pointer's shape (see above), redrawn
// Updates the pointer; a fresh left press pushes mouse_vga_leftkey (kbd_push), else a fresh
// right press mouse_vga_rightkey, result 1; otherwise the result of kbd_hit.
int16_t mouse_vga_poll();
void mouse_vga_setleftkey(int16_t key);   // the key a left press pushes
void mouse_vga_setrightkey(int16_t key);  // the key a right press pushes
void mouse_vga_reset();                   // back to the state at program start

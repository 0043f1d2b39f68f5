// SPDX-License-Identifier: MIT
// mousedrv.h -- the mouse driver layer: a thin layer over the driver on int 33h (detection,
// position, buttons, driver settings). Everything is polled; no driver event handler is
// installed by the game. The software pointer over it is graphics/mouse.h.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Driver layer. Every operation runs mouse_drv_init first when detection has not been tried
// yet, and does nothing further without a driver. Coordinates are the driver's: 0..639
// across in the 320-pixel mode, 0..199 down.
// ---------------------------------------------------------------------------------------------
using mouse_handlerfn = void (*)();  // a driver event handler

extern uint8_t mouse_drv_tried;    // detection has been attempted
extern uint8_t mouse_drv_present;  // nonzero when a driver answered the reset
extern int16_t mouse_drv_x, mouse_drv_y;
extern uint16_t mouse_drv_buttons;                // bit 0 left, bit 1 right
extern int16_t mouse_drv_prevx, mouse_drv_prevy;  // before the last read or position change
extern uint16_t mouse_drv_prevbuttons;
extern int16_t mouse_drv_motionx, mouse_drv_motiony;  // last motion counters
extern uint16_t mouse_drv_sens[3];                    // horizontal, vertical speed, double-speed threshold
// Bounds for mouse_drv_readrel; the pointer size is the software pointer's shape size.
extern int16_t mouse_drv_minx, mouse_drv_maxx, mouse_drv_miny, mouse_drv_maxy;
extern int16_t mouse_drv_ptrw, mouse_drv_ptrh;

int16_t mouse_drv_init();                     // detect and reset; nonzero when a driver is present
void mouse_drv_atexit();                      // reset the driver (on the exit list once one is found)
void mouse_drv_read();                        // position and buttons (function 3)
void mouse_drv_setpos(int16_t x, int16_t y);  // function 4: the driver's position
void mouse_drv_motion();                      // motion counters (function 11)
void mouse_drv_readrel();                     // relative tracking within the bounds above
void mouse_drv_setlimits(int16_t x1, int16_t x2, int16_t y1, int16_t y2);  // functions 7 and 8
void mouse_drv_setratio(int16_t h, int16_t v);                             // mickeys per 8 pixels
void mouse_drv_getsens();  // the driver's sensitivity into mouse_drv_sens
void mouse_drv_setsens();  // puts back the sensitivity saved at detection
void mouse_drv_sethandler(uint16_t mask, mouse_handlerfn routine);  // function 12
void mouse_drv_show();                                              // the driver's own cursor (text mode)
void mouse_drv_hide();                                              // the driver's cursor off
void mouse_drv_reset();  // back to the state at program start (touches no driver)

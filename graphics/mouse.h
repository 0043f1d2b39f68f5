// mouse.h -- the mouse: a thin layer over the mouse driver on int 33h (detection, position,
// buttons, driver settings). Everything is polled; no driver event handler is installed by
// the game.
#pragma once
#include <cstdint>

constexpr int16_t MOUSE_CLICK = 999;  // the key a left click pushes while a dialog waits

// ---------------------------------------------------------------------------------------------
// Driver layer. Every operation runs mouse_drv_init first when detection has not been tried
// yet, and does nothing further without a driver. Coordinates are the driver's: 0..639
// across in the 320-pixel mode, 0..199 down.
// ---------------------------------------------------------------------------------------------
using mouse_handlerfn = void (*)();

extern uint8_t mouse_drv_tried;       // detection has been attempted
extern uint8_t mouse_drv_present;     // nonzero when a driver answered the reset
extern int16_t mouse_drv_x, mouse_drv_y;
extern uint16_t mouse_drv_buttons;    // bit 0 left, bit 1 right
extern int16_t mouse_drv_prevx, mouse_drv_prevy;  // before the last read or position change
extern uint16_t mouse_drv_prevbuttons;
extern int16_t mouse_drv_motionx, mouse_drv_motiony;  // last motion counters
extern uint16_t mouse_drv_sens[3];    // horizontal, vertical speed, double-speed threshold
// Bounds for mouse_drv_readrel; the pointer size is the software pointer's shape size.
extern int16_t mouse_drv_minx, mouse_drv_maxx, mouse_drv_miny, mouse_drv_maxy;
extern int16_t mouse_drv_ptrw, mouse_drv_ptrh;

int16_t mouse_drv_init();        // detect and reset; nonzero when a driver is present
void mouse_drv_atexit();         // reset the driver (on the exit list once one is found)
void mouse_drv_read();           // position and buttons (function 3)
void mouse_drv_setpos(int16_t x, int16_t y);
void mouse_drv_motion();         // motion counters (function 11)
void mouse_drv_readrel();        // relative tracking within the bounds above
void mouse_drv_setlimits(int16_t x1, int16_t x2, int16_t y1, int16_t y2);
void mouse_drv_setratio(int16_t h, int16_t v);  // mickeys per 8 pixels
void mouse_drv_getsens();
void mouse_drv_setsens();        // puts back the sensitivity saved at detection
void mouse_drv_sethandler(uint16_t mask, mouse_handlerfn routine);
void mouse_drv_show();           // the driver's own cursor (text mode)
void mouse_drv_hide();

// ---------------------------------------------------------------------------------------------
// Software pointer, drawn straight into vga_ptr (the driver's cursor is not used in graphics
// mode). A shape is int16 w, int16 h, then w*h pixels row by row, 0 transparent, w*h <= 400.
// The pointer is on screen only while the hide counter is 0; hides and shows nest. Code that
// draws where the pointer may be brackets its drawing with mouse_vga_hide / mouse_vga.
// ---------------------------------------------------------------------------------------------
constexpr int16_t MOUSE_VGA_SAVEBYTES = 400;  // the largest shape: w * h pixels

extern const uint8_t mouse_vga_arrow[];  // 8 x 9 arrow, hot spot top-left
extern uint8_t* mouse_vga_savebuf;       // pixels under the drawn pointer; first mouse_vga_on
extern const uint8_t* mouse_vga_shape;   // current shape, null until enabled
extern int16_t mouse_vga_hidecount;      // 0 = on screen
extern int16_t mouse_vga_x, mouse_vga_y;           // top-left of the shape, screen pixels
extern int16_t mouse_vga_prevx, mouse_vga_prevy;   // before the last tracking step
extern int16_t mouse_vga_drawnx, mouse_vga_drawny; // where the save buffer belongs
extern uint16_t mouse_vga_moved;         // the last tracking step changed x or y
extern int16_t mouse_vga_leftkey, mouse_vga_rightkey;  // pushed on a fresh press
extern int16_t mouse_vga_savedleft, mouse_vga_savedright;  // keys before the last mouse_vga_on

void mouse_vga_on();             // arrow shape, click keys Enter / Esc, drawn
void mouse_vga_off();            // hidden, the click keys of before mouse_vga_on back
void mouse_vga();                // one show step
void mouse_vga_hide();           // one hide step
int16_t mouse_vga_track();       // read the driver, new position; nonzero when it moved
void mouse_vga_update();         // track, and redraw when it moved
void mouse_vga_moveto(int16_t x, int16_t y);  // screen pixels
void mouse_vga_setshape(const uint8_t* shape);
// Updates the pointer; a fresh left press pushes mouse_vga_leftkey (kbd_push), else a fresh
// right press mouse_vga_rightkey, result 1; otherwise the result of kbd_hit.
int16_t mouse_vga_poll();
void mouse_vga_setleftkey(int16_t key);
void mouse_vga_setrightkey(int16_t key);

// SPDX-License-Identifier: MIT
// mouse.cpp -- the mouse driver of the emulated PC (int 33h), a two-button driver with the
// register conventions of the common DOS drivers, over the host's pointer.
//
// The host reports absolute positions in driver coordinates (0..639 across, 0..199 down in
// both the 320-pixel graphics mode and the 80x25 text mode) and the button state. The driver
// keeps the position inside its limits, counts the motion in mickeys, and in text mode shows
// its own cursor by inverting the colours of the cell under it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "pc/pc_devices.h"
#include "pc/pc_host.h"

namespace {

// driver functions (AX)
constexpr uint16_t PML_RESET = 0x00, PML_SHOW = 0x01, PML_HIDE = 0x02, PML_GETPOS = 0x03, PML_SETPOS = 0x04,
                   PML_XRANGE = 0x07, PML_YRANGE = 0x08, PML_MOTION = 0x0B, PML_HANDLER = 0x0C,
                   PML_RATIO = 0x0F, PML_SETSENS = 0x1A, PML_GETSENS = 0x1B;

constexpr uint16_t PML_INSTALLED = 0xFFFF;  // function 0: AX when a driver answers
constexpr uint16_t PML_BUTTONS = 2;
constexpr uint16_t PML_BUTTON_MASK = 0x0003;

constexpr int PML_MAXX = 639, PML_MAXY = 199;  // screen range in both modes
constexpr int PML_TEXT_CELL = 8;               // driver units per text cell
constexpr int PML_TEXT_COLS = 80, PML_TEXT_ROWS = 25;
constexpr int PML_HRATIO = 8, PML_VRATIO = 16;  // mickeys per 8 pixels after a reset
constexpr int PML_MICKEY_UNIT = 8;
constexpr uint16_t PML_SENS_DEFAULT = 50, PML_SENS_MAX = 100;
constexpr uint8_t PML_CURSOR_XOR = 0x77;  // swaps fore- and background colours
constexpr uint8_t PML_MODE_GFX = 0x13;

struct PmlCursor {
    bool drawn = false;
    int cell = 0;            // index of the cell in the text screen
    uint8_t saved = 0;       // its attribute before the cursor went on
    uint8_t shown_attr = 0;  // the attribute the cursor wrote
};

struct PmlState {
    bool present = true;
    int x = 0, y = 0;  // inside the limits
    uint16_t buttons = 0;
    int minx = 0, maxx = PML_MAXX, miny = 0, maxy = PML_MAXY;
    int hratio = PML_HRATIO, vratio = PML_VRATIO;
    int32_t mickx8 = 0, micky8 = 0;  // motion in eighths of a mickey
    bool host_seen = false;
    int host_x = 0, host_y = 0;  // last position the host reported
    int16_t show = -1;           // the driver's cursor shows at 0
    uint16_t sens[3] = {PML_SENS_DEFAULT, PML_SENS_DEFAULT, PML_SENS_DEFAULT};
    uint16_t handler_mask = 0;
    void* handler = nullptr;  // kept for function 0Ch; never called
    PmlCursor cursor;
};

PmlState pml;

int pml_clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool pml_text_mode() { return pc_video_mode() != PML_MODE_GFX; }

// The position as the driver reports it: exact in the 320-pixel mode (a position the program
// sets reads back unchanged), in steps of a cell in text mode.
int pml_report_x() { return pml_text_mode() ? pml.x / PML_TEXT_CELL * PML_TEXT_CELL : pml.x; }
int pml_report_y() { return pml_text_mode() ? pml.y / PML_TEXT_CELL * PML_TEXT_CELL : pml.y; }

// ---------------------------------------------------------------------------------------------
// The driver's text cursor
// ---------------------------------------------------------------------------------------------
void pml_cursor_off() {
    PmlCursor& c = pml.cursor;
    if (!c.drawn) return;
    c.drawn = false;
    // a program that rewrote the cell (or a mode set that cleared it) keeps what it wrote
    uint8_t& attr = pc_color_text[2 * c.cell + 1];
    if (attr == c.shown_attr) attr = c.saved;
}

// Puts the cursor where it belongs now: on the cell under the position while the show counter
// is 0 in text mode, nowhere otherwise.
void pml_cursor_sync() {
    bool want = pml.show == 0 && pml_text_mode();
    int col = pml_clamp(pml.x / PML_TEXT_CELL, 0, PML_TEXT_COLS - 1);
    int row = pml_clamp(pml.y / PML_TEXT_CELL, 0, PML_TEXT_ROWS - 1);
    int cell = row * PML_TEXT_COLS + col;
    PmlCursor& c = pml.cursor;
    if (c.drawn && want && c.cell == cell && pc_color_text[2 * cell + 1] == c.shown_attr) return;
    pml_cursor_off();
    if (!want) return;
    uint8_t& attr = pc_color_text[2 * cell + 1];
    c.cell = cell;
    c.saved = attr;
    attr = uint8_t(attr ^ PML_CURSOR_XOR);
    c.shown_attr = attr;
    c.drawn = true;
}

// ---------------------------------------------------------------------------------------------
// Position
// ---------------------------------------------------------------------------------------------
void pml_place(int x, int y) {
    pml.x = pml_clamp(x, pml.minx, pml.maxx);
    pml.y = pml_clamp(y, pml.miny, pml.maxy);
    pml_cursor_sync();
}

// The program moved the position: the host's pointer follows, and later host reports count
// their motion from there.
void pml_program_moves(int x, int y) {
    pml_place(x, y);
    pml.host_x = pml.x;
    pml.host_y = pml.y;
    pml.host_seen = true;
    if (PcHost* h = pc_host()) h->mouse_moved(int16_t(pml.x), int16_t(pml.y));
}

// Limits in any order, as drivers accept them.
void pml_set_range(int16_t a, int16_t b, int& lo, int& hi) {
    lo = a < b ? a : b;
    hi = a < b ? b : a;
}

// Counters of function 0Bh: whole mickeys, the remainder kept for the next call.
int16_t pml_take_mickeys(int32_t& eighths) {
    int32_t whole = eighths / PML_MICKEY_UNIT;
    eighths -= whole * PML_MICKEY_UNIT;
    return int16_t(pml_clamp(whole, INT16_MIN, INT16_MAX));
}

void pml_driver_reset() {
    pml_cursor_off();
    pml.show = -1;
    pml.minx = 0;
    pml.maxx = PML_MAXX;
    pml.miny = 0;
    pml.maxy = PML_MAXY;
    pml.hratio = PML_HRATIO;
    pml.vratio = PML_VRATIO;
    pml.mickx8 = pml.micky8 = 0;
    pml.handler_mask = 0;
    pml.handler = nullptr;
    pml_program_moves((PML_MAXX + 1) / 2, (PML_MAXY + 1) / 2);
}

// PENDULIX_MOUSE: "off" takes the driver out; anything but "on" is reported once.
// differences.md S25: PENDULIX_MOUSE off, on, or reported
bool pml_wanted() {
    const char* v = getenv("PENDULIX_MOUSE");
    if (!v || !*v || strcasecmp(v, "on") == 0) return true;
    if (strcasecmp(v, "off") == 0) return false;
    static char warned[64];
    if (strncmp(warned, v, sizeof warned - 1) != 0) {
        snprintf(warned, sizeof warned, "%s", v);
        fprintf(stderr,
                "pendulix: PENDULIX_MOUSE=\"%.40s\" is neither on nor off; the mouse driver stays in\n", v);
    }
    return true;
}

}  // namespace

// =============================================================================================
// Device seam
// =============================================================================================

void pc_mouse_reset() {
    pml = PmlState{};
    pml.present = pml_wanted();
}

bool pc_mouse_present() { return pml.present; }

void pc_mouse_host_pos(int16_t x, int16_t y) {
    if (pml.host_seen) {
        pml.mickx8 += int32_t(x - pml.host_x) * pml.hratio;
        pml.micky8 += int32_t(y - pml.host_y) * pml.vratio;
    }
    pml.host_seen = true;
    pml.host_x = x;
    pml.host_y = y;
    pml_place(x, y);
}

void pc_mouse_host_buttons(uint16_t buttons) { pml.buttons = uint16_t(buttons & PML_BUTTON_MASK); }

void pc_mouse_host_at(int16_t& x, int16_t& y) {
    x = int16_t(pml.host_seen ? pml.host_x : pml.x);
    y = int16_t(pml.host_seen ? pml.host_y : pml.y);
}

/*
====================
= pc_mouse_int: int 33h
====================
*/
void pc_mouse_int(pc_regs* r) {
    if (!pml.present) return;
    switch (r->ax) {
    case PML_RESET:
        pml_driver_reset();
        r->ax = PML_INSTALLED;
        r->bx = PML_BUTTONS;
        break;
    case PML_SHOW:
        if (pml.show < 0) pml.show++;
        pml_cursor_sync();
        break;
    case PML_HIDE:
        if (pml.show > INT16_MIN) pml.show--;
        pml_cursor_sync();
        break;
    case PML_GETPOS:
        r->bx = pml.buttons;
        r->cx = uint16_t(pml_report_x());
        r->dx = uint16_t(pml_report_y());
        break;
    case PML_SETPOS: pml_program_moves(int16_t(r->cx), int16_t(r->dx)); break;
    case PML_XRANGE:
        pml_set_range(int16_t(r->cx), int16_t(r->dx), pml.minx, pml.maxx);
        pml_place(pml.x, pml.y);
        break;
    case PML_YRANGE:
        pml_set_range(int16_t(r->cx), int16_t(r->dx), pml.miny, pml.maxy);
        pml_place(pml.x, pml.y);
        break;
    case PML_MOTION:
        r->cx = uint16_t(pml_take_mickeys(pml.mickx8));
        r->dx = uint16_t(pml_take_mickeys(pml.micky8));
        break;
    case PML_HANDLER:
        pml.handler_mask = r->cx;
        pml.handler = r->ptr;
        break;
    case PML_RATIO:
        // a ratio below 1 would stop or reverse the counters: drivers ignore it
        if (int16_t(r->cx) >= 1) pml.hratio = int16_t(r->cx);
        if (int16_t(r->dx) >= 1) pml.vratio = int16_t(r->dx);
        break;
    case PML_SETSENS:
        pml.sens[0] = r->bx > PML_SENS_MAX ? PML_SENS_MAX : r->bx;
        pml.sens[1] = r->cx > PML_SENS_MAX ? PML_SENS_MAX : r->cx;
        pml.sens[2] = r->dx > PML_SENS_MAX ? PML_SENS_MAX : r->dx;
        break;
    case PML_GETSENS:
        r->bx = pml.sens[0];
        r->cx = pml.sens[1];
        r->dx = pml.sens[2];
        break;
    default: break;
    }
}

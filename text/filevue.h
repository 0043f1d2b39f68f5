// SPDX-License-Identifier: MIT
// filevue.h -- the full-screen text-file viewer of the 80x25 colour text mode.
//
// fv_view is the entry the game uses (help on F1): it saves the graphics screen and palette,
// switches to text mode, shows the file with fv_run, and puts mode 13h, pixels and palette back.
// filevue itself takes its key input, screen output, cursor placement and idle work as routine
// pointers; null means the default, which writes straight into B800:0000 and reads keys through
// kbd_getkey / kbd_hit.
//
// Keys while viewing: Enter, Esc, Space, F1, F10 leave; Up, Down, PgUp, PgDn, Home, End, Left,
// Right, Ctrl+Left, Ctrl+Right scroll; P prints the file on the printer stream after a prompt.
#pragma once
#include <cstdint>

using fv_getkeyfn = int16_t (*)();                       // returns a key code (kbd_getkey codes)
using fv_keyhitfn = int16_t (*)();                       // non-zero when a key is ready
using fv_putsfn = void (*)(const char* text);            // writes a text at the cursor, cursor stays
using fv_gotoxyfn = void (*)(int16_t col, int16_t row);  // 1-based cell
using fv_voidfn = void (*)();                            // begin, prewait, idle

// Key codes the viewer acts on beyond those of machine/kbd.h.
constexpr int16_t FV_KEY_CTRLLEFT = 371, FV_KEY_CTRLRIGHT = 372;

constexpr int FV_LINEMAX = 255;    // characters of one piece read from the file
constexpr int FV_BUFSIZE = 257;    // the work buffers: a line with its tabs expanded fits in 256
constexpr int FV_STATUSMAX = 100;  // the default status text's buffer, terminator included

// ---------------------------------------------------------------------------------------------
// State. The lines exist only while filevue runs.
// ---------------------------------------------------------------------------------------------
extern char** fv_textstrs;     // fv_count + 1 line pointers, the last one null
extern int16_t fv_count;       // lines loaded
extern int16_t fv_maxlen;      // longest line, measured before tab expansion
extern int16_t fv_top;         // first line shown
extern int16_t fv_left;        // columns scrolled off to the left
extern const char* fv_status;  // status-line text, null until set (set by the first fv_run)

// Output state of the default routines.
extern int16_t fv_attr;  // attribute byte written with each character
extern int16_t fv_col;   // 1-based cursor of fv_puts
extern int16_t fv_row;

// ---------------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------------

// Shows `name` in text mode and returns to the caller's graphics screen and palette exactly.
void fv_view(const char* name);

// Shows `name` on the current text screen, 80x25, with the status line and default routines.
// The first call fixes the status text "Cursor Up/Down, ESC to Exit, P to Print (File: NAME)".
void fv_run(const char* name);

// The viewer. Width is limited to 256. A missing file shows a yellow-on-red notice and waits
// for one key. Returns without output when its work buffers cannot be had.
void filevue(const char* name, int16_t width, int16_t height, fv_getkeyfn getkey, fv_keyhitfn keyhit,
             fv_putsfn puts, fv_gotoxyfn gotoxy, fv_voidfn begin, fv_voidfn prewait, fv_voidfn idle);

// Reads the file as lines of at most 255 characters with tabs expanded to multiples of 4.
// A missing file gives no lines. Out of memory ends the program (abend 10).
void fv_load(const char* name);
void fv_free();  // the loaded lines freed

// Prints the loaded lines on the printer stream: a heading, each line ended by LF CR, a form feed.
void fv_print();
void fv_setstatus(const char* text);  // the status line text (kept as the pointer)
void fv_reset();                      // back to the state at program start (the text freed)

// The default routines.
void fv_puts(const char* text);            // into B800:0000 at (fv_col, fv_row) with fv_attr, <= 80 cells
void fv_gotoxy(int16_t col, int16_t row);  // sets fv_col and fv_row
void fv_nop();                             // does nothing

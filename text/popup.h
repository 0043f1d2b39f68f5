// SPDX-License-Identifier: MIT
// popup.h -- framed popups over the visible screen and the modal dialogs built on them: a
// yes/no question, a message with Ok, a message left open, a timed notice and the exit
// confirmation.
//
// A popup is a title, text lines and a row of buttons, centred and sized to its texts in cells
// of the 8x8 font it is drawn with, at the magnification current at popup_open. The area under
// it is saved (vgazip) when it is drawn and put back when it is closed. While any popup is open,
// vga_ptr is the visible screen and the keyboard interrupt handler is out (keys come through the
// BIOS). Close popups in the reverse order of opening: each saved area and pushed text state
// belongs to the screen as it was.
//
// Depends on: text/txt.h, graphics/vga.h, graphics/vgazip.h, graphics/mouse.h, machine/kbd.h,
// machine/abend.h, pc/pc.h.
#pragma once
#include <cstdint>

#include "graphics/vga.h"
#include "graphics/vgazip.h"

constexpr int16_t POPUP_MAX = 3;        // popups open at the same time
constexpr int16_t POPUP_MINCELLS = 12;  // narrowest box, in cells

// Colours a fresh record starts with.
constexpr int16_t POPUP_TEXTCOLOR = 14;   // yellow
constexpr int16_t POPUP_BGCOLOR = 1;      // blue
constexpr int16_t POPUP_TITLECOLOR = 12;  // light red
constexpr int16_t POPUP_FRAMECOLOR = 15;  // white
constexpr int16_t POPUP_EXITCOLOR = 4;    // red interior of the exit confirmation

// The help routine F1 runs in the exit confirmation and in the audio panel.
using popup_helpfn = void (*)();

// One popup's record.
struct popup {
    uint8_t inuse;        // record belongs to an open popup
    vgazip_handle saved;  // area under the box; null until drawn
    uint8_t* savedptr;    // vga_ptr at open, back at close
    int16_t fgcolor;      // text lines and button labels
    int16_t bgcolor;      // interior (low byte used)
    int16_t titlecolor;
    int16_t framecolor;    // box and button outlines
    int16_t reqx, reqy;    // top-left in pixels; -1 = centred
    int16_t reqw, reqh;    // size in pixels; 0 = from the texts
    int16_t x, y, w, h;    // the box as laid out
    int16_t textx, texty;  // where the first text line goes
    int16_t textw;         // widest text in pixels
    char* title;           // heap copy, or null
    int16_t nlines;
    char** lines;  // heap copies; a failed copy is a null entry
    int16_t nbuttons;
    char** buttons;        // heap copies of the labels
    rect* rects;           // outline of each button as drawn
    int16_t kbdwas;        // keyboard handler installed at open
    int16_t defbutton;     // where the pointer goes when first drawn; -1 = none
    int16_t pointdefault;  // the pointer has yet to be put on the default button
};

extern popup popup_list[POPUP_MAX];       // the records, by popup number
extern int16_t popup_cellw, popup_cellh;  // cell size taken at the last popup_open
extern popup_helpfn popup_help;           // null = no help

// ---------------------------------------------------------------------------------------------
// Popup records
// ---------------------------------------------------------------------------------------------

// Takes the first free record (abend 105, clue "popup_open", when all three are open), makes
// the visible screen the drawing target, takes the keyboard handler out and pushes the text
// state. Returns the popup number 0..2.
int16_t popup_open();
// Puts back the area under the box, the text state, the keyboard handler and the drawing target
// of popup_open, and frees the texts. A number that is not open: abend 105.
void popup_close(int16_t popno);

// Texts are copied to the heap. The setters take the number of an open popup; a number outside
// 0..2 ends the program (abend 105). No memory for an array: abend 10.
void popup_settitle(int16_t popno, const char* title);                           // null removes the title
char* popup_addline(int16_t popno, const char* line);                            // null adds an empty line
void popup_setlines(int16_t popno, int16_t count, const char* const* lines);     // all the lines
void popup_setbuttons(int16_t popno, int16_t count, const char* const* labels);  // left to right
void popup_setdefault(int16_t popno, int16_t button);  // the button the pointer goes to
void popup_setbgcolor(int16_t popno, int16_t colour);  // the interior

void popup_layout(popup* p);     // x, y, w, h and the text width
void popup_draw(int16_t popno);  // once; a drawn popup is not drawn again
// Outline without its four corner pixels; r (may be null) gets (x, y, x + w - 1, y + h - 1).
void popup_box(int16_t x, int16_t y, int16_t w, int16_t h, int16_t colour, rect* r);
void popup_restore(int16_t popno);  // vgaunzip the saved area and forget it
// Index of the first button whose rect holds the screen point (edges included), -1 if none.
int16_t popup_hitbutton(int16_t popno, int16_t x, int16_t y);
void popup_pointdefault(int16_t popno);  // mouse driver to the default button's centre

// ---------------------------------------------------------------------------------------------
// Dialogs. Texts may be null. A colour of -1 keeps the blue interior.
// ---------------------------------------------------------------------------------------------

// Yes (1) or No (0): Y/y or a click on Yes; N/n, Esc or a click on No.
int16_t popup_yesno(const char* title, const char* line1, const char* line2);
// Draws a message without buttons and returns its number; the caller closes it.
int16_t popup_show(int16_t colour, const char* title, const char* line1, const char* line2);
// A message with an Ok button until Enter, Esc, space or a click.
void popup_ok(int16_t colour, const char* title, const char* line1, const char* line2);
// A message for `ticks` clock ticks; keys typed meanwhile stay for the caller.
void popup_flash(int16_t colour, const char* title, const char* line1, const char* line2, int16_t ticks);
// "Confirm exit to DOS?": Yes ends the program (abend 20); No (N, Esc, F10) returns. F1 runs
// the help routine and the dialog stays.
void popup_confirmexit();
void popup_sethelp(popup_helpfn fn);  // popup_help = fn
void popup_reset();                   // back to the state at program start

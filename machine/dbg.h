// SPDX-License-Identifier: MIT
// dbg.h -- the debug console: a trace window of its own, apart from the game's screen.
//
// "_DEBUG" picks where the text goes: "1" the monochrome text memory, "2" the colour text
// memory, "3" the printer, "4[,port[,baud]]" a terminal on a serial port driven with ANSI
// sequences (the monochrome memory when the port does not exist), "5[,file]" a log file
// ("debug.out"), "6" a 4,000-byte buffer laid out like the text screen (dbg_seg). Unset: off.
// Any other mode number is taken as 1. The console keeps its own cursor, window, colour and tab
// width, scrolls its window, and saves up to 3 states. Every operation initialises it on first
// use and does nothing while it is off, except dbg_window, dbg_fullwindow, dbg_below,
// dbg_bright, dbg_cellinc and dbg_cellget.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int16_t DBG_MONO = 1;          // mode: the monochrome text memory (B000h)
constexpr int16_t DBG_COLOR = 2;         // mode: the colour text memory (B800h)
constexpr int16_t DBG_PRINTER = 3;       // mode: the printer stream
constexpr int16_t DBG_SERIAL = 4;        // mode: an ANSI terminal on a serial port
constexpr int16_t DBG_FILE = 5;          // mode: a log file
constexpr int16_t DBG_BUFFER = 6;        // mode: a buffer laid out like the text screen
constexpr int DBG_STACK = 3;             // saved states
constexpr int DBG_FILENAME_BYTES = 128;  // longer log names are cut

extern uint8_t dbg_on;                                    // the console is on
extern int16_t dbg_mode;                                  // DBG_MONO .. DBG_BUFFER
extern int16_t dbg_x, dbg_y;                              // cursor, 1-based screen column and row
extern uint8_t dbg_attr;                                  // text attribute (7)
extern int16_t dbg_tab;                                   // tab width (4)
extern uint8_t dbg_cursorch;                              // cursor character (219), 0 = no cursor
extern uint8_t* dbg_seg;                                  // text memory of the screen-like modes (B000:0000)
extern int16_t dbg_left, dbg_top, dbg_right, dbg_bottom;  // window, inclusive
extern int16_t dbg_comport;                               // 1..4
extern uint16_t dbg_uart;                                 // I/O base of the serial port
extern uint32_t dbg_baud;                                 // 115,200
extern char dbg_filename[DBG_FILENAME_BYTES];
extern FILE* dbg_file;  // the log, null until opened

void dbg_init();                             // reads "_DEBUG" once and puts dbg_exit on the exit list
void dbg_setmode(int16_t on, int16_t mode);  // on or off, and the mode (others count as 1)
void dbg_putc(char c);                       // one character at the cursor: CR, LF, tab and backspace act
// Formatted text (up to 255 characters) through dbg_putc; the count, 0 while off.
int dbg_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void dbg_type(const char* filename);        // a text file's contents, up to a Ctrl-Z
void dbg_clear();                           // the window blank, the cursor home
void dbg_home();                            // the cursor to the window's top-left
void dbg_scroll();                          // the window one line up
void dbg_gotoxy(int16_t col, int16_t row);  // 1-based screen cell; outside the screen: ignored
// The window text goes to and scrolls in, inclusive, held to the screen.
void dbg_window(int16_t left, int16_t top, int16_t right, int16_t bottom);
void dbg_fullwindow();                          // the window is the whole 80 x 25 screen
void dbg_below(int16_t row);                    // the window's top moves below the row
void dbg_color(int16_t attr);                   // text attribute (a black foreground becomes grey)
void dbg_bright(int16_t flag);                  // intensity bit of the attribute on or off
void dbg_push();                                // saves cursor, window and attribute (3 deep)
void dbg_pop();                                 // puts back the last dbg_push
void dbg_pushscreen();                          // dbg_push with the screen's contents
void dbg_popscreen();                           // dbg_pop with the screen's contents
void dbg_dots();                                // blanks shown as middle dots until a key is pressed
void dbg_cellinc(int16_t col, int16_t row);     // character of a cell + 1 (screen-like modes)
int16_t dbg_cellget(int16_t col, int16_t row);  // character of a cell, signed (else 0)
void dbg_memreport();                           // the program's name and the far heap left
void dbg_exit();                                // on the exit list: cursor off, serial lines down, log closed
void dbg_reset();  // back to the state at program start: not initialised, the log closed

// The pieces the operations are built from.
void dbg_hidecursor();          // hides take nesting counts
void dbg_showcursor();          // shows the cursor character when the hides are undone
void dbg_uart_init();           // programs the serial port (no port: the monochrome memory)
void dbg_uart_putc(uint8_t c);  // one byte to the port, dropped when it stays busy
void dbg_ansi_goto();           // moves the terminal's cursor to the console's

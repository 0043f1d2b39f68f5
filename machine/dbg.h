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

constexpr int16_t DBG_MONO = 1;
constexpr int16_t DBG_COLOR = 2;
constexpr int16_t DBG_PRINTER = 3;
constexpr int16_t DBG_SERIAL = 4;
constexpr int16_t DBG_FILE = 5;
constexpr int16_t DBG_BUFFER = 6;
constexpr int DBG_STACK = 3;             // saved states
constexpr int DBG_FILENAME_BYTES = 128;  // longer log names are cut

extern uint8_t dbg_on;
extern int16_t dbg_mode;
extern int16_t dbg_x, dbg_y;             // cursor, 1-based screen column and row
extern uint8_t dbg_attr;                 // text attribute (7)
extern int16_t dbg_tab;                  // tab width (4)
extern uint8_t dbg_cursorch;             // cursor character (219), 0 = no cursor
extern uint8_t* dbg_seg;                 // text memory of the screen-like modes (B000:0000)
extern int16_t dbg_left, dbg_top, dbg_right, dbg_bottom;  // window, inclusive
extern int16_t dbg_comport;              // 1..4
extern uint16_t dbg_uart;                // I/O base of the serial port
extern uint32_t dbg_baud;                // 115,200
extern char dbg_filename[DBG_FILENAME_BYTES];
extern FILE* dbg_file;                   // the log, null until opened

void dbg_init();
void dbg_setmode(int16_t on, int16_t mode);
void dbg_putc(char c);
int dbg_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void dbg_type(const char* filename);
void dbg_clear();
void dbg_home();
void dbg_scroll();
void dbg_gotoxy(int16_t col, int16_t row);
void dbg_window(int16_t left, int16_t top, int16_t right, int16_t bottom);
void dbg_fullwindow();
void dbg_below(int16_t row);
void dbg_color(int16_t attr);
void dbg_bright(int16_t flag);
void dbg_push();
void dbg_pop();
void dbg_pushscreen();
void dbg_popscreen();
void dbg_dots();
void dbg_cellinc(int16_t col, int16_t row);
int16_t dbg_cellget(int16_t col, int16_t row);
void dbg_memreport();
void dbg_exit();
void dbg_reset();   // back to the state at program start: not initialised, the log closed

// The pieces the operations are built from.
void dbg_hidecursor();
void dbg_showcursor();
void dbg_uart_init();
void dbg_uart_putc(uint8_t c);
void dbg_ansi_goto();

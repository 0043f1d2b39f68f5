// SPDX-License-Identifier: MIT
// dbg.cpp -- the debug console (see dbg.h for the modes).
//
// Depends on the PC for the text memories, the printer stream, the serial port registers and
// files, and on kbd_getkey for dbg_dots. The screen-like modes write cells (character, then
// attribute) at dbg_seg; the serial mode keeps a terminal's cursor in step with ANSI
// sequences; the file mode writes the bytes the way a DOS text-mode stream does (LF as CR LF).
#include "machine/dbg.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "machine/kbd.h"
#include "pc/pc.h"

// =============================================================================================
// Global state
// =============================================================================================

uint8_t dbg_on;
int16_t dbg_mode = DBG_MONO;
int16_t dbg_x = 1, dbg_y = 1;
uint8_t dbg_attr = 7;
int16_t dbg_tab = 4;
uint8_t dbg_cursorch = 219;
uint8_t* dbg_seg = pc_mono_text;
int16_t dbg_left = 1, dbg_top = 1, dbg_right = 80, dbg_bottom = 25;
int16_t dbg_comport = 1;
uint16_t dbg_uart;
uint32_t dbg_baud = 115200;
char dbg_filename[DBG_FILENAME_BYTES] = "debug.out";
FILE* dbg_file;

namespace {

constexpr int COLS = 80, ROWS = 25;
constexpr int ROW_BYTES = COLS * 2;
constexpr uint32_t SCREEN_BYTES = COLS * ROWS * 2;    // 4,000
constexpr uint32_t BUFFER_ALLOC = SCREEN_BYTES + 16;  // as the DOS console allocates it
constexpr uint32_t DEFAULT_BAUD = 115200;
constexpr uint32_t UART_CLOCK_BAUD = 115200;  // baud at divisor 1
constexpr int UART_WAIT_TURNS = 1000;         // a transmitter that never empties
constexpr uint8_t LSR_THRE = 0x20;
constexpr uint8_t DOT = 0xFA;
constexpr char DOS_EOF = 0x1A;

struct dbgl_state {
    int16_t x, y;
    uint8_t attr;
    int16_t tab, mode;
    int16_t left, top, right, bottom;
    uint8_t cursorch;
    uint8_t* seg;
    int16_t comport;
    uint16_t uart;
    uint32_t baud;
    uint8_t* screen;       // copy taken by dbg_pushscreen, or null
    uint8_t* screen_from;  // the memory it was taken from
};

bool dbgl_inited;
bool dbgl_atexit_done;  // dbg_exit is on the exit list (once a process)
dbgl_state dbgl_stack[DBG_STACK];
int dbgl_depth;
int dbgl_hidden;  // cursor-hide nesting count
bool dbgl_drawn;  // the block cursor is in the memory now
uint8_t* dbgl_drawn_at;
uint8_t dbgl_under;                // the character under it
uint8_t* dbgl_buffer;              // mode 6
int16_t dbgl_term_x, dbgl_term_y;  // where the terminal's cursor is; 0 = not known

// =============================================================================================
// Helpers
// =============================================================================================

void dbgl_start() {
    if (!dbgl_inited) dbg_init();
}

int16_t dbgl_clamp(int v, int lo, int hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

// The leading decimal number of `s`, like atol, but saturated instead of overflowing.
long dbgl_number(const char* s) {
    long v = strtol(s, nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return v;
}

// The text after the next comma from `s` on, or null when there is none.
const char* dbgl_field(const char* s) {
    const char* c = s ? strchr(s, ',') : nullptr;
    return c ? c + 1 : nullptr;
}

// A field that holds something (an empty one takes the default).
bool dbgl_given(const char* f) { return f && *f && *f != ','; }

// differences.md S11: cells outside 80x25 are skipped
uint8_t* dbgl_cell(int x, int y) {
    if (!dbg_seg || x < 1 || x > COLS || y < 1 || y > ROWS) return nullptr;
    return dbg_seg + (y - 1) * ROW_BYTES + (x - 1) * 2;
}

bool dbgl_screenlike() { return dbg_mode == DBG_MONO || dbg_mode == DBG_COLOR || dbg_mode == DBG_BUFFER; }

void dbgl_fill_row(int y, int from, int to) {
    for (int x = from; x <= to; x++)
        if (uint8_t* c = dbgl_cell(x, y)) {
            c[0] = ' ';
            c[1] = dbg_attr;
        }
}

// One byte into the log, as a DOS text-mode stream writes it.
void dbgl_log(uint8_t c) {
    if (!dbg_file) dbg_file = pc_fopen(dbg_filename, "wb");
    if (!dbg_file) return;
    if (c == '\n') fputc('\r', dbg_file);
    fputc(c, dbg_file);
}

// A control sequence to the terminal, byte by byte (the caller keeps dbgl_term_x/y right).
void dbgl_send(const char* s) {
    while (*s) dbg_uart_putc(uint8_t(*s++));
}

// Bring the terminal's cursor to ours.
void dbgl_sync() {
    if (dbgl_term_x != dbg_x || dbgl_term_y != dbg_y) dbg_ansi_goto();
}

void dbgl_newline() {
    dbg_y++;
    if (dbg_y > dbg_bottom) {
        dbg_y = dbg_bottom;
        dbg_scroll();
    }
}

void dbgl_save(dbgl_state& s) {
    s = dbgl_state{dbg_x,      dbg_y,        dbg_attr, dbg_tab,     dbg_mode, dbg_left, dbg_top, dbg_right,
                   dbg_bottom, dbg_cursorch, dbg_seg,  dbg_comport, dbg_uart, dbg_baud, nullptr, nullptr};
}

void dbgl_restore(const dbgl_state& s) {
    dbg_x = s.x;
    dbg_y = s.y;
    dbg_attr = s.attr;
    dbg_tab = s.tab;
    dbg_mode = s.mode;
    dbg_left = s.left;
    dbg_top = s.top;
    dbg_right = s.right;
    dbg_bottom = s.bottom;
    dbg_cursorch = s.cursorch;
    dbg_seg = s.seg;
    dbg_comport = s.comport;
    dbg_uart = s.uart;
    dbg_baud = s.baud;
}

// Take the top state off the stack; copy its screen back when asked, free it in any case.
void dbgl_pop(bool screen) {
    dbgl_start();
    if (!dbg_on || dbgl_depth == 0) return;
    dbg_hidecursor();
    dbgl_state& s = dbgl_stack[--dbgl_depth];
    if (s.screen) {
        if (screen) memcpy(s.screen_from, s.screen, SCREEN_BYTES);
        pc_farfree(s.screen);
        s.screen = nullptr;
    }
    dbgl_restore(s);
    dbg_showcursor();
}

void dbgl_push(bool screen) {
    dbgl_start();
    if (!dbg_on || dbgl_depth >= DBG_STACK) return;
    dbgl_state& s = dbgl_stack[dbgl_depth++];
    dbgl_save(s);
    if (screen && dbg_mode == DBG_MONO && dbg_seg) {
        dbg_hidecursor();  // the copy must not hold the cursor block
        s.screen = static_cast<uint8_t*>(pc_farmalloc(SCREEN_BYTES));
        if (s.screen) {
            memcpy(s.screen, dbg_seg, SCREEN_BYTES);
            s.screen_from = dbg_seg;
        }
        dbg_showcursor();
    }
}

}  // namespace

// =============================================================================================
// Set-up
// =============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// dbg_init: once, on the first use of any operation. "_DEBUG" picks the mode.
///////////////////////////////////////////////////////////////////////////////////////////////
// differences.md S10: "_DEBUG" values give a defined console
void dbg_init() {
    if (dbgl_inited) return;
    dbgl_inited = true;
    if (!dbgl_atexit_done) {
        dbgl_atexit_done = true;
        atexit(dbg_exit);
    }
    dbgl_depth = 0;
    dbg_attr = 7;
    dbg_tab = 4;
    dbg_cursorch = 219;
    dbg_seg = pc_mono_text;
    const char* v = getenv("_DEBUG");
    if (!v) {
        dbg_on = 0;
    } else {
        dbg_on = 1;
        long n = dbgl_number(v);
        if (n == DBG_SERIAL) {
            const char* port = dbgl_field(v);
            dbg_comport = dbgl_given(port) ? dbgl_clamp(int(dbgl_number(port)), INT16_MIN, INT16_MAX) : 1;
            const char* baud = dbgl_field(port);
            long b = dbgl_given(baud) ? dbgl_number(baud) : 0;
            dbg_baud = b > 0 ? uint32_t(b) : DEFAULT_BAUD;
        } else if (n == DBG_FILE) {
            const char* name = dbgl_field(v);
            snprintf(dbg_filename, sizeof dbg_filename, "%s", dbgl_given(name) ? name : "debug.out");
        }
        dbg_setmode(1, dbgl_clamp(int(n), INT16_MIN, INT16_MAX));
    }
    dbg_fullwindow();
    dbg_clear();
}

///////////////////////////////////////////////////////////////////////////////////////////////
// dbg_setmode: a mode number the console does not know is taken as the monochrome screen.
///////////////////////////////////////////////////////////////////////////////////////////////
void dbg_setmode(int16_t on, int16_t mode) {
    dbgl_start();
    dbg_hidecursor();
    dbg_on = on ? 1 : 0;
    if (mode < DBG_MONO || mode > DBG_BUFFER) mode = DBG_MONO;
    dbg_mode = mode;
    if (mode == DBG_MONO || mode == DBG_PRINTER) dbg_seg = pc_mono_text;
    if (mode == DBG_COLOR) dbg_seg = pc_color_text;
    if (mode == DBG_BUFFER) {
        if (!dbgl_buffer) dbgl_buffer = static_cast<uint8_t*>(pc_farcalloc(BUFFER_ALLOC, 1));
        if (dbgl_buffer) dbg_seg = dbgl_buffer;
    }
    dbg_uart_init();
    dbg_showcursor();
}

///////////////////////////////////////////////////////////////////////////////////////////////
// dbg_uart_init: in the serial mode, program the port (8N1, DTR and RTS) or fall back to the
// monochrome screen when the BIOS knows no such port.
///////////////////////////////////////////////////////////////////////////////////////////////
void dbg_uart_init() {
    if (dbg_mode != DBG_SERIAL) return;
    dbg_uart = (dbg_comport >= 1 && dbg_comport <= 4) ? pc_bios_word(uint16_t((dbg_comport - 1) * 2)) : 0;
    if (dbg_uart == 0) {
        dbg_mode = DBG_MONO;
        dbg_seg = pc_mono_text;
        return;
    }
    uint32_t divisor = UART_CLOCK_BAUD / (dbg_baud ? dbg_baud : DEFAULT_BAUD);
    if (divisor < 1) divisor = 1;
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    pc_outportb(uint16_t(dbg_uart + 3), 0x80);  // divisor latch
    pc_outportb(uint16_t(dbg_uart + 0), uint8_t(divisor));
    pc_outportb(uint16_t(dbg_uart + 1), uint8_t(divisor >> 8));
    pc_outportb(uint16_t(dbg_uart + 3), 0x03);  // 8 data bits, no parity, 1 stop bit
    pc_outportb(uint16_t(dbg_uart + 4), 0x03);  // DTR and RTS
    pc_inportb(uint16_t(dbg_uart + 6));
    pc_inportb(uint16_t(dbg_uart + 5));
    pc_inportb(uint16_t(dbg_uart + 0));
    pc_inportb(uint16_t(dbg_uart + 0));
    pc_inportb(uint16_t(dbg_uart + 2));
    dbgl_term_x = dbgl_term_y = 0;
}

void dbg_uart_putc(uint8_t c) {
    for (int turn = 0; !(pc_inportb(uint16_t(dbg_uart + 5)) & LSR_THRE); turn++) {
        // differences.md M6: the serial wait gives up
        if (turn == UART_WAIT_TURNS) return;  // the byte is lost rather than the program hung
        pc_idle();
    }
    pc_outportb(dbg_uart, c);
}

void dbg_ansi_goto() {
    char seq[24];
    snprintf(seq, sizeof seq, "\033[%u;%uH", unsigned(dbg_y), unsigned(dbg_x));
    dbgl_send(seq);
    dbgl_term_x = dbg_x;
    dbgl_term_y = dbg_y;
}

void dbg_exit() {
    dbg_hidecursor();
    if (dbg_mode == DBG_SERIAL && dbg_uart) pc_outportb(uint16_t(dbg_uart + 4), 0);  // drop DTR, RTS
    if (dbg_file) fclose(dbg_file);
    dbg_file = nullptr;
}

// =============================================================================================
// Cursor
// =============================================================================================

void dbg_hidecursor() {
    if (dbgl_hidden++ == 0 && dbgl_drawn) {
        *dbgl_drawn_at = dbgl_under;
        dbgl_drawn = false;
    }
}

void dbg_showcursor() {
    if (dbgl_hidden > 0) dbgl_hidden--;
    if (dbgl_hidden > 0 || !dbg_on) return;
    if (dbg_mode == DBG_SERIAL) {
        dbgl_sync();
        return;
    }
    if (!dbg_cursorch || dbgl_drawn) return;
    if (uint8_t* c = dbgl_cell(dbg_x, dbg_y)) {
        dbgl_under = c[0];
        c[0] = dbg_cursorch;
        dbgl_drawn_at = c;
        dbgl_drawn = true;
    }
}

// =============================================================================================
// Writing
// =============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// dbg_putc: one character, with the console's control characters.
///////////////////////////////////////////////////////////////////////////////////////////////
void dbg_putc(char ch) {
    dbgl_start();
    if (!dbg_on) return;
    const uint8_t c = uint8_t(ch);
    if (dbg_mode == DBG_FILE) {
        dbgl_log(c);
        return;
    }
    if (dbg_mode == DBG_PRINTER) {
        // The printer keeps its own column; a tab goes out as it is for the printer to expand.
        if (c == '\r') return;
        if (c == '\n') {
            pc_prn_write("\n\r", 2);
            dbg_hidecursor();
            dbg_x = dbg_left;
            dbg_showcursor();
            return;
        }
        pc_prn_write(&c, 1);
        return;
    }
    dbg_hidecursor();
    switch (c) {
    case '\a': pc_stdout_write("\a", 1); break;
    case '\t': {
        // At most one tab width of spaces, so a one-column window cannot loop for ever.
        // differences.md M5: at most one tab width of spaces
        int tab = dbg_tab > 0 ? dbg_tab : 1;
        for (int i = 0; i < tab; i++) {
            dbg_putc(' ');
            if ((dbg_x - dbg_left - 1) % tab == 0) break;
        }
        break;
    }
    case '\n':
        dbg_x = dbg_left;
        dbgl_newline();
        break;
    case '\f': dbg_clear(); break;
    case '\r':
        if (dbg_x > dbg_left) {
            dbg_x = dbg_left;
            dbgl_newline();
        }
        break;
    default:
        if (dbg_mode == DBG_SERIAL) {
            dbgl_sync();
            dbg_uart_putc(c);
            dbgl_term_x = 0;  // the cursor moves on: the terminal is told where it went
        } else if (uint8_t* cell = dbgl_cell(dbg_x, dbg_y)) {
            cell[0] = c;
            cell[1] = dbg_attr;
        }
        dbg_x++;
        if (dbg_x > dbg_right) {
            dbg_x = dbg_left;
            dbgl_newline();
        }
    }
    dbg_showcursor();
}

int dbg_printf(const char* fmt, ...) {
    dbgl_start();
    if (!dbg_on) return 0;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    for (const char* s = buf; *s; s++) dbg_putc(*s);
    return int(strlen(buf));
}

///////////////////////////////////////////////////////////////////////////////////////////////
// dbg_type: a text file read as DOS text mode reads it (CR LF as LF, Ctrl-Z ends it).
///////////////////////////////////////////////////////////////////////////////////////////////
// differences.md S12: CR LF read as LF, Ctrl-Z ends the text
void dbg_type(const char* filename) {
    dbgl_start();
    if (!dbg_on) return;
    FILE* f = filename ? pc_fopen(filename, "rb") : nullptr;
    if (!f) {
        dbg_printf("can't show file '%s'\n", filename ? filename : "");
        return;
    }
    int c, held = EOF;
    while ((c = fgetc(f)) != EOF && c != DOS_EOF) {
        if (held == '\r' && c != '\n') dbg_putc('\r');
        held = c;
        if (c != '\r') dbg_putc(char(c));
    }
    if (held == '\r') dbg_putc('\r');
    fclose(f);
}

void dbg_clear() {
    dbgl_start();
    if (!dbg_on) return;
    if (dbg_mode == DBG_FILE) {
        dbgl_log('\f');
        return;
    }
    dbg_hidecursor();
    if (dbg_mode == DBG_SERIAL) {
        dbgl_send("\033[2J");
        dbgl_send("\033[0;37;40m");
        dbgl_send("\033[?7h");
    } else {
        for (int y = dbg_top; y <= dbg_bottom; y++) dbgl_fill_row(y, dbg_left, dbg_right);
        dbg_x = dbg_left;
        dbg_y = dbg_top;
    }
    dbg_showcursor();
}

void dbg_home() {
    dbgl_start();
    if (!dbg_on) return;
    if (dbg_mode == DBG_FILE) {
        dbgl_log('\v');
        return;
    }
    dbg_hidecursor();
    dbg_x = dbg_left;
    dbg_y = dbg_top;
    dbg_showcursor();
}

void dbg_scroll() {
    dbgl_start();
    if (!dbg_on) return;
    dbg_hidecursor();
    if (dbg_mode == DBG_SERIAL) {
        dbgl_sync();
        dbg_uart_putc('\n');
        dbgl_term_x = dbgl_term_y = 0;  // whether the terminal adds a CR is its own affair
    } else {
        const int bytes = (dbg_right - dbg_left + 1) * 2;
        for (int y = dbg_top; y < dbg_bottom; y++) {
            uint8_t* to = dbgl_cell(dbg_left, y);
            uint8_t* from = dbgl_cell(dbg_left, y + 1);
            if (to && from && bytes > 0) memmove(to, from, size_t(bytes));
        }
        dbgl_fill_row(dbg_bottom, dbg_left, dbg_right);
    }
    dbg_showcursor();
}

// =============================================================================================
// Cursor, window and colour
// =============================================================================================

void dbg_gotoxy(int16_t col, int16_t row) {
    dbgl_start();
    if (!dbg_on || col < 1 || col > COLS || row < 1 || row > ROWS) return;
    dbg_hidecursor();
    dbg_x = col;
    dbg_y = row;
    dbg_showcursor();
}

void dbg_window(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    dbgl_start();
    dbg_left = dbgl_clamp(left, 1, COLS);
    dbg_top = dbgl_clamp(top, 1, ROWS);
    dbg_right = dbgl_clamp(right, 1, COLS);
    dbg_bottom = dbgl_clamp(bottom, 1, ROWS);
    if (dbg_right < dbg_left) dbg_right = dbg_left;
    if (dbg_bottom < dbg_top) dbg_bottom = dbg_top;
}

void dbg_fullwindow() { dbg_window(1, 1, COLS, ROWS); }

void dbg_below(int16_t row) {
    dbgl_start();
    dbg_window(dbg_left, dbgl_clamp(row + 1, 1, ROWS), dbg_right, dbg_bottom);
}

void dbg_color(int16_t attr) {
    dbgl_start();
    if (!dbg_on) return;
    uint8_t a = uint8_t(attr);
    if ((a & 7) == 0) a |= 7;  // black on anything would be invisible
    dbg_attr = a;
}

void dbg_bright(int16_t flag) {
    dbgl_start();
    dbg_attr = flag ? uint8_t(dbg_attr | 0x08) : uint8_t(dbg_attr & ~0x08);
}

// =============================================================================================
// Saved states
// =============================================================================================

void dbg_push() { dbgl_push(false); }
void dbg_pop() { dbgl_pop(false); }
void dbg_pushscreen() { dbgl_push(true); }
void dbg_popscreen() { dbgl_pop(true); }

// =============================================================================================
// Inspection
// =============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// dbg_dots: show the blanks of the screen as middle dots until a key is pressed.
///////////////////////////////////////////////////////////////////////////////////////////////
void dbg_dots() {
    dbgl_start();
    if (!dbg_on) return;
    uint8_t* copy = dbg_seg ? static_cast<uint8_t*>(pc_farmalloc(SCREEN_BYTES)) : nullptr;
    if (copy) {
        memcpy(copy, dbg_seg, SCREEN_BYTES);
        for (uint32_t i = 0; i < SCREEN_BYTES; i += 2)
            if (dbg_seg[i] == ' ' || dbg_seg[i] == 0) dbg_seg[i] = DOT;
    }
    kbd_getkey();
    if (copy) {
        memcpy(dbg_seg, copy, SCREEN_BYTES);
        pc_farfree(copy);
    }
}

void dbg_cellinc(int16_t col, int16_t row) {
    dbgl_start();
    if (!dbgl_screenlike()) return;
    dbg_hidecursor();
    if (uint8_t* c = dbgl_cell(col, row)) c[0] = uint8_t(c[0] + 1);
    dbg_showcursor();
}

int16_t dbg_cellget(int16_t col, int16_t row) {
    dbgl_start();
    if (!dbgl_screenlike()) return 0;
    dbg_hidecursor();
    uint8_t* c = dbgl_cell(col, row);
    int16_t v = c ? int16_t(int8_t(c[0])) : 0;
    dbg_showcursor();
    return v;
}

void dbg_memreport() {
    dbgl_start();
    if (!dbg_on) return;
    dbg_printf("%s\n\n(%lu)\n", program_invocation_name, (unsigned long)pc_farcoreleft());
}

///////////////////////////////////////////////////////////////////////////////////////////////
// dbg_reset: back to the state at program start. Saved screens and the buffer go back to the
// far heap and the log is closed; the text memories are the PC's and stay as they are.
///////////////////////////////////////////////////////////////////////////////////////////////
void dbg_reset() {
    for (dbgl_state& s : dbgl_stack) {
        pc_farfree(s.screen);
        s = dbgl_state{};
    }
    pc_farfree(dbgl_buffer);
    dbgl_buffer = nullptr;
    if (dbg_file) fclose(dbg_file);
    dbg_file = nullptr;
    dbgl_inited = false;
    dbgl_depth = dbgl_hidden = 0;
    dbgl_drawn = false;
    dbgl_drawn_at = nullptr;
    dbgl_under = 0;
    dbgl_term_x = dbgl_term_y = 0;
    dbg_on = 0;
    dbg_mode = DBG_MONO;
    dbg_x = dbg_y = 1;
    dbg_attr = 7;
    dbg_tab = 4;
    dbg_cursorch = 219;
    dbg_seg = pc_mono_text;
    dbg_left = dbg_top = 1;
    dbg_right = COLS;
    dbg_bottom = ROWS;
    dbg_comport = 1;
    dbg_uart = 0;
    dbg_baud = DEFAULT_BAUD;
    snprintf(dbg_filename, sizeof dbg_filename, "%s", "debug.out");
}

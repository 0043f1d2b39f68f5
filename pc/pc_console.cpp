// SPDX-License-Identifier: MIT
// pc_console.cpp -- the console: conio-style output with an attribute at the BIOS cursor, and
// DOS standard output, which in text mode also lands on the text screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/pc_internal.h"

namespace {

constexpr int COLS = 80, ROWS = 25;
// The row that a scroll brings in takes this attribute, whatever pc_textattr has set.
constexpr uint8_t SCROLL_ATTR = 0x07;
constexpr int TAB_STOP = 8;
uint8_t conl_attr = 0x07;

// Takes 0-based positions and checks no range. The BIOS data area's copy at 50h/51h changes
// together with the shared cursor variables.
void conl_set_cursor(int col, int row) {
    pcl_cursor_col = uint8_t(col);
    pcl_cursor_row = uint8_t(row);
    pc_bios_data[0x50] = pcl_cursor_col;
    pc_bios_data[0x51] = pcl_cursor_row;
}

void conl_scroll_up() {
    memmove(pc_color_text, pc_color_text + 2 * COLS, 2 * COLS * (ROWS - 1));
    uint8_t* last = pc_color_text + 2 * COLS * (ROWS - 1);
    for (int c = 0; c < COLS; c++) {
        last[2 * c] = ' ';
        last[2 * c + 1] = SCROLL_ATTR;
    }
}

// Leaves the column alone, so a bare LF moves straight down. On the bottom row the screen scrolls
// and the row stays 24.
void conl_line_feed(int& row) {
    if (++row >= ROWS) {
        conl_scroll_up();
        row = ROWS - 1;
    }
}

// One character at the cursor. `keep_attr`: DOS output leaves the cell's attribute as it is.
void conl_put_cell(char ch, bool keep_attr) {
    int col = pcl_cursor_col, row = pcl_cursor_row;
    // Clamping keeps the cell offset inside text memory: row 24, column 79 gives 3998, the last
    // cell.
    if (col >= COLS) col = COLS - 1;
    if (row >= ROWS) row = ROWS - 1;
    switch (ch) {
    case '\r': col = 0; break;
    case '\n': conl_line_feed(row); break;
    case '\b':
        if (col > 0) col--;
        break;
    case '\a': break;
    default: {
        uint8_t* cell = pc_color_text + 2 * (row * COLS + col);
        cell[0] = uint8_t(ch);
        if (!keep_attr) cell[1] = conl_attr;
        // The wrap comes at once, not with the next character, so filling the bottom right cell
        // scrolls the screen.
        if (++col >= COLS) {
            col = 0;
            conl_line_feed(row);
        }
        break;
    }
    }
    conl_set_cursor(col, row);
}

}  // namespace

void pcl_console_reset() { conl_attr = 0x07; }

void pc_textattr(uint8_t attr) {
    pcl_poll();
    conl_attr = attr;
}

void pc_gotoxy(int col, int row) {
    pcl_poll();
    if (col < 1 || col > COLS || row < 1 || row > ROWS) return;  // conio ignores such moves
    conl_set_cursor(col - 1, row - 1);
}

void pc_clrscr() {
    pcl_poll();
    for (uint32_t i = 0; i < PC_TEXT_BYTES; i += 2) {
        pc_color_text[i] = ' ';
        pc_color_text[i + 1] = conl_attr;
    }
    conl_set_cursor(0, 0);
}

void pc_putch(char c) {
    pcl_poll();
    conl_put_cell(c, false);
}

void pc_cputs(const char* s) {
    // One poll serves the whole string; no pending handler runs between its characters.
    pcl_poll();
    if (!s) return;
    for (; *s; s++) conl_put_cell(*s, false);
}

void pc_stdout_write(const char* s, size_t n) {
    pcl_poll();
    if (!s || !n) return;
    if (pcl_mode == 0x03)
        for (size_t i = 0; i < n; i++) {
            if (s[i] == '\t') {  // DOS expands tabs on console output
                // Writes at least one space: column 5 takes three, column 8 takes eight. From
                // column 79 the wrap to column 0 ends the loop too.
                do conl_put_cell(' ', true);
                while (pcl_cursor_col % TAB_STOP != 0);
                continue;
            }
            // Only the screen gets the added CR; the host receives the bytes unchanged below.
            if (s[i] == '\n') conl_put_cell('\r', true);
            conl_put_cell(s[i], true);
        }
    if (PcHost* h = pc_host()) h->stdout_write(s, n);
    else fwrite(s, 1, n, stdout);
}

int pc_printf(const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    // n leaves out the terminating null, so 511 characters still fit and 512 take the heap path.
    if (size_t(n) < sizeof small) {
        pc_stdout_write(small, size_t(n));
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started afresh.
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    pc_stdout_write(big.data(), size_t(n));
    return n;
}

// Empties the C library's buffer, which pc_stdout_write fills when no host is attached.
void pc_fflush_stdout() { fflush(stdout); }

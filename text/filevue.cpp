// SPDX-License-Identifier: MIT
// filevue.cpp -- the text-file viewer: loading, the scrolling window, the print prompt and
// printout, and the switch from the graphics screen to text mode and back.
//
// Depends on: pc/pc.h (B800:0000, video BIOS, files, printer stream, far heap, idle),
// machine/kbd.h (console keys), machine/abend.h (out of memory), graphics/vgazip.h (the
// graphics screen kept while text mode is up).
#include "text/filevue.h"

#include <cstdio>
#include <cstring>

#include "graphics/vgazip.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

// =============================================================================================
// Global state
// =============================================================================================

char** fv_textstrs = nullptr;
int16_t fv_count = 0;
int16_t fv_maxlen = 0;
int16_t fv_top = 0;
int16_t fv_left = 0;
const char* fv_status = nullptr;

int16_t fv_attr = 0x1E;
int16_t fv_col = 1;
int16_t fv_row = 1;

// =============================================================================================
// Local state
// =============================================================================================

static const int16_t fv_width = 80;
static const int16_t fv_height = 25;
static const int16_t fv_textattr = 0x1E;    // yellow on blue
static const int16_t fv_statusattr = 0x2F;  // white on green

static const int16_t FVL_NOTFOUNDATTR = 0x4E;  // yellow on red
static const int16_t FVL_PROMPTATTR = 0x4F;    // white on red
static const int16_t FVL_MAXWIDTH = 256;
static const int16_t FVL_TABSTOP = 4;
static const int16_t FVL_SCREENCELLS = 80;  // fv_puts writes at most one screen row's worth
static const int16_t FVL_MAXLINES = 32766;  // fv_count and fv_count + 1 stay 16-bit
// The bytes that many pieces can take, CR LF pairs counted twice: what is read of a file at most.
static const long FVL_MAXBYTES = long(FVL_MAXLINES) * FV_LINEMAX * 2;
static const int FVL_CHAR_EOF = 0x1A;  // DOS text mode: Ctrl-Z ends the file

static char fvl_statusbuf[FV_STATUSMAX];
// Longest line as shown (after tab expansion): the scroll limit, so that text a tab pushed
// past fv_maxlen can still be scrolled into view.
static int16_t fvl_showlen = 0;

// =============================================================================================
// Default routines
// =============================================================================================

/*
====================
= fv_puts: cells of B800:0000 from (fv_col, fv_row); tabs to multiples of 4 of this text
====================
*/
void fv_puts(const char* text) {
    if (!text) return;
    long cell = (long(fv_row) - 1) * 80 + (long(fv_col) - 1);
    int16_t written = 0;
    auto put = [&](char c) {
        // differences.md S28: cells outside 80x25 are skipped
        // cells off the text memory are skipped, never written
        if (cell >= 0 && cell < long(PC_TEXT_BYTES / 2)) {
            pc_color_text[cell * 2] = uint8_t(c);
            pc_color_text[cell * 2 + 1] = uint8_t(fv_attr);
        }
        cell++;
        written++;
    };
    for (const char* p = text; *p && written < FVL_SCREENCELLS; p++) {
        if (*p != '\t') {
            put(*p);
            continue;
        }
        do {
            put(' ');
        } while (written % FVL_TABSTOP != 0 && written < FVL_SCREENCELLS);
    }
}

void fv_gotoxy(int16_t col, int16_t row) {
    fv_col = col;
    fv_row = row;
}

void fv_nop() {}

void fv_setstatus(const char* text) { fv_status = text; }

// =============================================================================================
// Loading
// =============================================================================================

/*
====================
= fvl_gets: fgets of a DOS text-mode stream: CR LF arrives as LF, a 1Ah byte ends the file
= (it stays ended), and so does the end of `budget` bytes. At most size - 1 bytes; null at the
= end with nothing read.
====================
*/
static char* fvl_gets(char* buf, int size, FILE* f, bool* ended, long* budget) {
    int n = 0;
    while (n < size - 1 && !*ended) {
        // differences.md M71: no more of the file is read than the viewer can hold.
        if (--*budget < 0) {
            *ended = true;
            break;
        }
        int c = getc(f);
        if (c == EOF || c == FVL_CHAR_EOF) {
            *ended = true;
            break;
        }
        if (c == '\r') {
            int next = getc(f);
            if (next == '\n') c = '\n';
            else if (next != EOF) ungetc(next, f);
        }
        buf[n++] = char(c);
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return n ? buf : nullptr;
}

/*
====================
= fvl_expandtabs: each tab becomes spaces up to the next multiple of 4 (at least one); the
= result is cut at 256 characters, the most the work buffers hold
====================
*/
// differences.md S26: expanded lines cut at 256
static void fvl_expandtabs(char* line) {
    char rest[FV_BUFSIZE];
    const size_t cap = FV_BUFSIZE - 1;
    while (char* tab = strchr(line, '\t')) {
        snprintf(rest, sizeof rest, "%s", tab + 1);
        size_t len = size_t(tab - line);
        do {
            if (len < cap) line[len++] = ' ';
        } while (len % FVL_TABSTOP != 0 && len < cap);
        line[len] = '\0';
        size_t room = cap - len;
        size_t restlen = strlen(rest);
        if (restlen > room) restlen = room;
        memcpy(line + len, rest, restlen);
        line[len + restlen] = '\0';
    }
}

/*
====================
= fv_load
====================
*/
void fv_load(const char* name) {
    char* oneline = static_cast<char*>(pc_farmalloc(FV_BUFSIZE));
    if (!oneline) {
        ab_setclue("filevue: oneline");
        abend(AB_NOMEM);
    }
    fv_count = 0;
    fv_maxlen = 0;
    fvl_showlen = 0;
    FILE* f = name ? pc_fopen(name, "rt") : nullptr;
    if (!f) {
        pc_farfree(oneline);
        return;
    }

    // pass 1: count the pieces
    bool ended = false;
    long budget = FVL_MAXBYTES;
    // differences.md S27: at most 32,766 pieces
    while (fv_count < FVL_MAXLINES && fvl_gets(oneline, FV_LINEMAX + 1, f, &ended, &budget))
        if (oneline[0] != '\0') fv_count++;

    fv_textstrs = static_cast<char**>(pc_farcalloc(uint32_t(fv_count) + 1, sizeof(char*)));
    if (!fv_textstrs) {
        ab_setclue("fv_textstrs");
        abend(AB_NOMEM);
    }

    // pass 2: store them
    rewind(f);
    ended = false;
    budget = FVL_MAXBYTES;
    int16_t stored = 0;
    while (stored < fv_count && fvl_gets(oneline, FV_LINEMAX + 1, f, &ended, &budget)) {
        if (oneline[0] == '\0') continue;
        oneline[strcspn(oneline, "\n")] = '\0';
        oneline[strcspn(oneline, "\r")] = '\0';
        int16_t len = int16_t(strlen(oneline));
        if (len > fv_maxlen) fv_maxlen = len;
        fvl_expandtabs(oneline);
        len = int16_t(strlen(oneline));
        // differences.md M25: the scroll limit is the longest line as shown
        if (len > fvl_showlen) fvl_showlen = len;

        char* copy = static_cast<char*>(pc_farmalloc(uint32_t(len) + 1));
        if (!copy) {
            ab_setclue("fv: textstrs");
            abend(AB_NOMEM);
        }
        memcpy(copy, oneline, size_t(len) + 1);
        fv_textstrs[stored++] = copy;
    }
    // a file that shrank between the passes leaves no null line inside the table
    // differences.md M26: the lines stored, none null
    fv_count = stored;

    fclose(f);
    pc_farfree(oneline);
}

/*
====================
= fv_free
====================
*/
void fv_free() {
    if (fv_textstrs) {
        for (char** p = fv_textstrs; *p; p++) pc_farfree(*p);
        pc_farfree(fv_textstrs);
    }
    fv_textstrs = nullptr;
}

// =============================================================================================
// Printing
// =============================================================================================

static void fvl_prn_puts(const char* s) { pc_prn_write(s, strlen(s)); }

/*
====================
= fv_print: heading, each line with LF CR, one form feed
====================
*/
void fv_print() {
    fvl_prn_puts("*** filevue printout ***\n\r");
    for (int16_t i = 0; fv_textstrs && i < fv_count; i++) {
        fvl_prn_puts(fv_textstrs[i]);
        fvl_prn_puts("\n\r");
    }
    fvl_prn_puts("\f");
    pc_prn_flush();
}

// =============================================================================================
// The viewer
// =============================================================================================

static fv_getkeyfn fvl_getkey;
static fv_keyhitfn fvl_keyhit;
static fv_putsfn fvl_puts;
static fv_gotoxyfn fvl_gotoxy;

static int16_t fvl_default_getkey() { return kbd_getkey(); }
static int16_t fvl_default_keyhit() { return kbd_hit(); }

/*
====================
= fvl_putfield: text padded with spaces or cut to exactly `width`, at column 1 of `row`
====================
*/
static void fvl_putfield(char* buf, int16_t width, int16_t row, const char* text) {
    snprintf(buf, FV_BUFSIZE, "%-*.*s", int(width), int(width), text);
    fvl_gotoxy(1, row);
    fvl_puts(buf);
}

/*
====================
= fvl_draw: the text window; stops early, still marked, when a key is ready
====================
*/
static bool fvl_draw(char* buf, int16_t width, int16_t height) {
    for (int16_t r = 1; r <= height; r++) {
        int idx = int(fv_top) + r - 1;
        const char* text = "<<EOF>>";
        if (idx >= 0 && idx < fv_count) {
            const char* line = fv_textstrs[idx];
            text = fv_left >= int16_t(strlen(line)) ? "" : line + fv_left;
        }
        fvl_putfield(buf, width, r, text);
        if (fvl_keyhit()) return true;
    }
    return false;
}

/*
====================
= fvl_prompt: the print prompt; Enter or P prints, Esc does not
====================
*/
static void fvl_prompt(char* buf) {
    static const char* const rows[] = {"", "   Ready printer and press [Enter], ",
                                       "   or Press [Esc] to cancel Print.  ", ""};
    int16_t saved = fv_attr;
    fv_attr = FVL_PROMPTATTR;
    for (int16_t i = 0; i < 4; i++) {
        snprintf(buf, FV_BUFSIZE, "%-40.40s", rows[i]);
        fvl_gotoxy(21, int16_t(10 + i));
        fvl_puts(buf);
    }
    fv_attr = saved;
    for (;;) {
        int16_t key = fvl_getkey();
        if (key == KEY_ENTER || key == 'P' || key == 'p') {
            fv_print();
            return;
        }
        if (key == KEY_ESC) return;
    }
}

static int16_t fvl_clamp(int v, int lo, int hi) { return int16_t(v < lo ? lo : (v > hi ? hi : v)); }
static int16_t fvl_atleast0(int v) { return int16_t(v < 0 ? 0 : v); }

/*
====================
= fvl_key: acts on one key; false when it leaves the viewer
====================
*/
static bool fvl_key(int16_t key, int16_t w, int16_t h, char* buf, bool* redraw) {
    const int step = w / 3 - 1;
    switch (key) {
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_SPACE:
    case KEY_F1:
    case KEY_F10: return false;
    case KEY_UP:
        if (fv_top > 0) fv_top--;
        break;
    case KEY_DOWN:
        if (fv_top + h < fv_count) fv_top++;
        break;
    case KEY_PGUP: fv_top = fvl_atleast0(fv_top - (h - 1)); break;
    case KEY_PGDN: {
        int top = fv_top + (h - 1);
        if (top >= fv_count - h) top = fv_count - h;
        fv_top = fvl_atleast0(top);
        break;
    }
    case KEY_END: fv_top = fvl_atleast0(fv_count - h); break;
    case KEY_HOME:
        if (fv_left > 0) fv_left = 0;
        else fv_top = 0;
        break;
    case KEY_LEFT:
        if (fv_left > 0) fv_left--;
        break;
    case KEY_RIGHT:
        if (fv_left + w < fvl_showlen) fv_left++;
        break;
    case FV_KEY_CTRLLEFT: fv_left = fvl_atleast0(fv_left - step); break;
    case FV_KEY_CTRLRIGHT: {
        int left = fv_left + step;
        if (left > fvl_showlen - w) left = fvl_showlen - w;
        fv_left = fvl_atleast0(left);
        break;
    }
    case 'P':
    case 'p': fvl_prompt(buf); break;
    default: return true;
    }
    *redraw = true;
    return true;
}

/*
====================
= filevue
====================
*/
void filevue(const char* name, int16_t width, int16_t height, fv_getkeyfn getkey, fv_keyhitfn keyhit,
             fv_putsfn puts, fv_gotoxyfn gotoxy, fv_voidfn begin, fv_voidfn prewait, fv_voidfn idle) {
    fvl_getkey = getkey ? getkey : fvl_default_getkey;
    fvl_keyhit = keyhit ? keyhit : fvl_default_keyhit;
    fvl_puts = puts ? puts : fv_puts;
    fvl_gotoxy = gotoxy ? gotoxy : fv_gotoxy;
    if (!begin) begin = fv_nop;
    if (!prewait) prewait = fv_nop;
    if (!idle) idle = fv_nop;
    if (!name) name = "";

    char* buf = static_cast<char*>(pc_farmalloc(FV_BUFSIZE));
    char* fmt = static_cast<char*>(pc_farmalloc(FV_BUFSIZE));
    if (!buf || !fmt) {
        pc_farfree(buf);
        pc_farfree(fmt);
        return;
    }
    // differences.md S30: width held to 1..256
    width = fvl_clamp(width, 1, FVL_MAXWIDTH);

    if (FILE* f = pc_fopen(name, "rt")) {
        fclose(f);
        fv_load(name);
    } else {
        fv_attr = FVL_NOTFOUNDATTR;
        snprintf(buf, FV_BUFSIZE, "filevue: file '%s' not found", name);
        fvl_gotoxy(1, 1);
        fvl_puts(buf);
        fvl_gotoxy(1, 2);
        fvl_puts("Press any key...");
        fvl_getkey();
        pc_farfree(buf);
        pc_farfree(fmt);
        return;
    }

    begin();
    fv_top = 0;
    bool redraw = true;
    if (fv_status) {
        fv_attr = fv_statusattr;
        fvl_putfield(fmt, width, height, fv_status);
        height--;
    }
    fv_attr = fv_textattr;
    fv_left = 0;

    for (;;) {
        if (redraw) redraw = fvl_draw(fmt, width, height);
        if (!fvl_keyhit()) {
            prewait();
            while (!fvl_keyhit()) {
                idle();
                pc_idle();
            }
        }
        if (!fvl_key(fvl_getkey(), width, height, buf, &redraw)) break;
    }

    fv_free();
    pc_farfree(buf);
    pc_farfree(fmt);
}

/*
====================
= fv_run
====================
*/
void fv_run(const char* name) {
    if (!name) name = "";
    if (!fv_status) {
        // a long name is cut, the closing parenthesis kept
        static const char prefix[] = "Cursor Up/Down, ESC to Exit, P to Print (File: ";
        int room = int(sizeof fvl_statusbuf) - int(sizeof prefix - 1) - 2;
        // differences.md S29: formatted with bounds
        snprintf(fvl_statusbuf, sizeof fvl_statusbuf, "%s%.*s)", prefix, room, name);
        fv_setstatus(fvl_statusbuf);
    }
    filevue(name, fv_width, fv_height, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

/*
====================
= fv_view: graphics screen and palette kept across the text-mode visit
====================
*/
void fv_view(const char* name) {
    auto saved = vgazip(0, 0, 320, 200);
    pc_regs r;
    r.ax = 0x0003;
    pc_int86(0x10, &r);
    fv_run(name);
    r = pc_regs();
    r.ax = 0x0013;
    pc_int86(0x10, &r);
    vgaunzip(saved);
}

/*
====================
= fv_reset: no text loaded, the default places and routines, as at program start
====================
*/
void fv_reset() {
    fv_free();
    fv_count = fv_maxlen = 0;
    fv_top = fv_left = 0;
    fv_status = nullptr;
    fv_attr = fv_textattr;
    fv_col = fv_row = 1;
    memset(fvl_statusbuf, 0, sizeof fvl_statusbuf);
    fvl_showlen = 0;
    fvl_getkey = nullptr;
    fvl_keyhit = nullptr;
    fvl_puts = nullptr;
    fvl_gotoxy = nullptr;
}

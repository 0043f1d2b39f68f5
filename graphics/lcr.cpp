// SPDX-License-Identifier: MIT
// lcr.cpp -- the LCR picture reader (see lcr.h).
//
// Depends on the emulated PC (files, far heap), the LZSS codec, the shape record layout and the
// exit routine.
#include "graphics/lcr.h"

#include <cstdio>
#include <cstring>

#include "graphics/lzss.h"
#include "graphics/shape.h"
#include "machine/abend.h"
#include "pc/pc.h"

namespace {

// =============================================================================================
// Reader state (one open file at a time)
// =============================================================================================

FILE* lcrl_file;
uint16_t lcrl_linelen;
uint16_t lcrl_lines;
uint8_t lcrl_compressed;
uint32_t* llutable;  // lines + 1 file offsets
uint8_t* oneline;    // the most recently decoded line
int16_t lcrl_lastline = -1;
char lcrl_name[80];  // for the clues of a corrupt file

constexpr uint8_t LCRL_EOFBYTE = 255;  // what a read past the end of an uncompressed file gives

enum lcrl_caller { LCRL_PIXEL, LCRL_RECT };

uint16_t lcrl_word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t lcrl_long(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void lcrl_corrupt(const char* what) {
    char text[160];
    snprintf(text, sizeof text, "%s: %s", lcrl_name, what);
    lcr_close();
    lcr_fail(AB_GENERIC, text);
}

/*
====================
= lcrl_decode: line y into oneline, unless it is the one already there
====================
*/
void lcrl_decode(int16_t y, lcrl_caller caller) {
    if (y == lcrl_lastline) return;
    lcrl_lastline = y;
    uint32_t len = llutable[y + 1] - llutable[y];  // lcr_open made sure it is in the file
    auto* buf = static_cast<uint8_t*>(pc_farmalloc(len ? len : 1));
    if (!buf) {
        if (caller == LCRL_PIXEL) lcr_fail(AB_NOMEM, "getpixel");
        ab_setclue("rixfile: input");
        ab_setcluenum(int16_t(len));
        abend(AB_NOMEM);
    }
    fseek(lcrl_file, long(llutable[y]), SEEK_SET);
    size_t got = fread(buf, 1, len, lcrl_file);
    lzss_decode_buf(buf, int32_t(got), oneline, lcrl_linelen, nullptr);
    pc_farfree(buf);
}

// Row `line` of a compressed file, w bytes from x; zeros below the last line and past its end.
void lcrl_row(int16_t x, int16_t line, int16_t w, uint8_t* dst, lcrl_caller caller) {
    if (w <= 0) return;
    memset(dst, 0, size_t(w));
    // differences.md M33: pixels past a line's end come out 0
    if (line < 0 || uint16_t(line) >= lcrl_lines || x < 0 || uint16_t(x) >= lcrl_linelen) return;
    lcrl_decode(line, caller);
    int32_t n = lcrl_linelen - x;
    memcpy(dst, oneline + x, size_t(n < w ? n : w));
}

// w bytes from the current position of an uncompressed file, 255 for each one past its end.
void lcrl_read(uint8_t* dst, int16_t w) {
    if (w <= 0) return;
    size_t got = fread(dst, 1, size_t(w), lcrl_file);
    memset(dst + got, LCRL_EOFBYTE, size_t(w) - got);
}

long lcrl_offset(int16_t x, int16_t y) { return long(LCR_TABLEOFS) + long(y) * lcrl_linelen + x; }

}  // namespace

// =============================================================================================
// Checks
// =============================================================================================

uint32_t lcr_maxline(uint16_t n) { return uint32_t(n) + (uint32_t(n) + 7) / 8; }

const char* lcr_check_table(const uint32_t* table, uint16_t lines, uint16_t linelen, uint32_t filesize) {
    uint64_t first = uint64_t(LCR_TABLEOFS) + 4ull * (uint32_t(lines) + 1);
    if (table[0] < first) return "line data overlaps the line table";
    for (uint32_t y = 0; y < lines; y++)
        if (table[y + 1] < table[y]) return "line offsets go backwards";
    if (table[lines] > filesize) return "line data runs past the end of the file";
    for (uint32_t y = 0; y < lines; y++)
        if (table[y + 1] - table[y] > lcr_maxline(linelen)) return "a line is longer than any line can be";
    return nullptr;
}

[[noreturn]] void lcr_fail(int16_t code, const char* text) {
    char clue[200];
    snprintf(clue, sizeof clue, "rixfile: %s", text);
    ab_setclue(clue);
    abend(code);
}

// =============================================================================================
// The reader
// =============================================================================================

/*
====================
= lcr_open: header, and for a compressed file its line table, all checked against the file
====================
*/
// differences.md M32: header, palette and line table checked against the file
void lcr_open(const char* name) {
    // differences.md M34: an open file is closed first
    lcr_close();
    FILE* f = pc_fopen(name, "rb");
    if (!f) lcr_fail(AB_NOTFOUND, name);
    lcrl_file = f;
    snprintf(lcrl_name, sizeof lcrl_name, "%s", name);

    uint8_t hdr[LCR_HDRBYTES];
    if (fread(hdr, 1, sizeof hdr, f) != sizeof hdr) lcrl_corrupt("header cut short");
    lcrl_linelen = lcrl_word(hdr + 4);
    lcrl_lines = lcrl_word(hdr + 6);
    lcrl_compressed = 0;
    if (lcrl_linelen == 0 || lcrl_lines == 0) lcrl_corrupt("picture width or height is 0");
    if (fseek(f, 0, SEEK_END) != 0) lcrl_corrupt("cannot seek");
    long filesize = ftell(f);
    if (filesize < long(LCR_TABLEOFS)) lcrl_corrupt("palette cut short");

    if (memcmp(hdr, "LCR", 3) != 0) {
        if (filesize < lcrl_offset(0, 0) + long(lcrl_linelen) * lcrl_lines) lcrl_corrupt("pixels cut short");
        return;
    }

    lcrl_lastline = -1;
    lcrl_compressed = 1;
    uint32_t entries = uint32_t(lcrl_lines) + 1;
    if (filesize < long(LCR_TABLEOFS + 4 * entries)) lcrl_corrupt("line table cut short");
    llutable = static_cast<uint32_t*>(pc_farcalloc(entries, 4));
    oneline = static_cast<uint8_t*>(pc_farcalloc(lcrl_linelen, 1));
    if (!llutable || !oneline) lcr_fail(AB_NOMEM, "llutable/oneline");
    fseek(f, long(LCR_TABLEOFS), SEEK_SET);
    uint8_t raw[4];
    for (uint32_t i = 0; i < entries; i++) {
        if (fread(raw, 1, 4, f) != 4) lcrl_corrupt("line table cut short");
        llutable[i] = lcrl_long(raw);
    }
    if (const char* bad = lcr_check_table(llutable, lcrl_lines, lcrl_linelen, uint32_t(filesize)))
        lcrl_corrupt(bad);
}

int16_t lcr_palette(uint8_t* dst) {
    if (!lcrl_file) return 0;
    fseek(lcrl_file, long(LCR_PALOFS), SEEK_SET);
    size_t got = fread(dst, 1, LCR_PALBYTES, lcrl_file);
    memset(dst + got, 0, LCR_PALBYTES - got);
    return 1;
}

int16_t getpixel(int16_t x, int16_t y) {
    if (!lcrl_file) return 0;
    uint8_t c;
    if (lcrl_compressed) {
        lcrl_row(x, y, 1, &c, LCRL_PIXEL);
        return c;
    }
    fseek(lcrl_file, lcrl_offset(x, y), SEEK_SET);
    lcrl_read(&c, 1);
    return c;
}

void lcr_getrect(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t* dst) {
    if (!lcrl_file) return;
    if (lcrl_compressed) {
        for (int16_t i = 0; i<h; i++, dst += w> 0 ? w : 0) lcrl_row(x, int16_t(y + i), w, dst, LCRL_RECT);
        return;
    }
    fseek(lcrl_file, lcrl_offset(x, y), SEEK_SET);
    for (int16_t i = 0; i<h; i++, dst += w> 0 ? w : 0) {
        lcrl_read(dst, w);
        fseek(lcrl_file, long(lcrl_linelen) - w, SEEK_CUR);
    }
}

void lcr_getshape(int16_t x, int16_t y, int16_t w, int16_t h, void* shape) {
    auto* p = static_cast<uint8_t*>(shape);
    vgashap_setsize(p, w, h);
    lcr_getrect(x, y, w, h, p + VGASHAP_HEADER);
}

void lcr_close() {
    if (!lcrl_file) return;
    fclose(lcrl_file);
    lcrl_file = nullptr;
    if (llutable) pc_farfree(llutable);
    if (oneline) pc_farfree(oneline);
    llutable = nullptr;
    oneline = nullptr;
    lcrl_lastline = -1;
}

/*
====================
= lcr_reset: no picture open, as at program start
====================
*/
void lcr_reset() {
    if (lcrl_file) fclose(lcrl_file);
    lcrl_file = nullptr;
    pc_farfree(llutable);
    pc_farfree(oneline);
    llutable = nullptr;
    oneline = nullptr;
    lcrl_linelen = lcrl_lines = 0;
    lcrl_compressed = 0;
    lcrl_lastline = -1;
    memset(lcrl_name, 0, sizeof lcrl_name);
}

// SPDX-License-Identifier: MIT
// txt.cpp -- the text renderer: text state, glyph drawing with its control bytes, strings,
// formatted print, the text-state stack and vga_clear.
//
// Depends on graphics/vga.h (drawing surface), graphics/shape.h (font-file glyphs are shape
// records), machine/kbd.h (kbd_hit while clearing), machine/abend.h (a font-file record nobody
// can load) and pc_rand for the random colours.
#include "text/txt.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/shape.h"
#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

// =============================================================================================
// Global text state
// =============================================================================================
int16_t txt_x = 0, txt_y = 0;
int16_t txt_color = 0;
int16_t txt_bgcolor = 0;
int16_t txt_dotcolor = 0;
int16_t txt_randlo = 0, txt_randhi = 0;
int16_t txt_dropcolor = 0;
uint8_t txt_opaque = 0;
const uint8_t* txt_bgimage = nullptr;
uint8_t txt_propwidth = 0;
int16_t txt_xscale = 0, txt_yscale = 0;
uint16_t txt_controls = 1;
uint16_t txt_fontkind = 1;
txt_builtin* txt_font = nullptr;
txt_fontrec* txt_filefont = nullptr;
int16_t txt_cellw = 0, txt_cellh = 0;
int16_t txt_first = 0, txt_count = 0;
uint16_t txt_upper = 0;
txt_glyphfn_t txt_glyphfn = txt_putc;
int16_t txt_pending = 0;
int16_t txt_prevch = 32;
int16_t txt_cutlen = 0;
uint8_t txt_colormap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
int16_t txt_depth = 0;

txt_loadfn txt_fontloader = nullptr;

// =============================================================================================
// Private state and constants
// =============================================================================================
namespace {

constexpr int16_t TXTL_CTL_COLOR = 1, TXTL_CTL_BGCOLOR = 2, TXTL_CTL_OPAQUE = 3, TXTL_CTL_GOTO = 4,
                  TXTL_CTL_BACKSPACE = 8, TXTL_CTL_GOTOROW = 9;
constexpr int16_t TXTL_CTL_LIMIT = 9;  // bytes 0..8 are control codes
constexpr int16_t TXTL_LF = 10, TXTL_CR = 13;
constexpr uint8_t TXTL_BLANK = 0, TXTL_INK = 1, TXTL_SHADE = 2;
constexpr int TXTL_CLEAR_CHUNKS = 10;
constexpr int TXTL_CLEAR_CHUNK = 6400;
constexpr uint32_t TXTL_SCREEN_BYTES = TXTL_CLEAR_CHUNKS * TXTL_CLEAR_CHUNK;  // 320 x 200
constexpr int TXTL_COLORMAP = 16;

struct txtl_slot {
    uint16_t fontkind;
    int16_t x, y, xscale, yscale;
    uint16_t controls;
    int16_t dotcolor, color, bgcolor;
    uint8_t opaque;
    const uint8_t* bgimage;
    uint8_t propwidth;
    int16_t randlo, randhi;
    txt_glyphfn_t glyphfn;
    txt_builtin* font;
    txt_fontrec* filefont;
};
txtl_slot txtl_stack[TXT_STACKDEPTH];

// ---------------------------------------------------------------------------------------------
// Decimal text of a font header entry; a missing entry reads as 0.
// ---------------------------------------------------------------------------------------------
int16_t txtl_number(const char* s) {
    if (!s) return 0;
    long v = std::strtol(s, nullptr, 10);
    if (v < INT16_MIN) v = INT16_MIN;
    if (v > INT16_MAX) v = INT16_MAX;
    return int16_t(v);
}

void txtl_resetcolors() {
    txt_bgcolor = 0;
    txt_color = 15;
    txt_dotcolor = 8;
    txt_randlo = 7;
    txt_randhi = 8;
    txt_opaque = 0;
}

// ---------------------------------------------------------------------------------------------
// Ink of one character: the low byte of txt_color, or a random pick in txt_randlo..txt_randhi.
// ---------------------------------------------------------------------------------------------
uint8_t txtl_ink() {
    if (txt_color != -1) return uint8_t(txt_color);
    int32_t range = int32_t(txt_randhi) - txt_randlo + 1;
    if (range < 1) range = 1;
    return uint8_t(txt_randlo + (range * int32_t(pc_rand())) / 32768);
}

// 16-bit offset of surface pixel (x, y), as the real-mode code computes it.
uint16_t txtl_offset(int32_t x, int32_t y) { return uint16_t(y * vga_width + x); }

// Blank pixel in opaque mode: from the background image where it covers the offset.
uint8_t txtl_background(uint16_t off, uint8_t fallback) {
    // differences.md S15: no read past the image
    if (txt_bgimage && off < TXTL_SCREEN_BYTES) return txt_bgimage[off];
    return fallback;
}

void txtl_advance(int16_t width) { txt_x = int16_t(txt_x + width * txt_xscale); }

// ---------------------------------------------------------------------------------------------
// A built-in glyph: every glyph pixel a txt_xscale x txt_yscale block.
// ---------------------------------------------------------------------------------------------
void txtl_drawbuiltin(int16_t index) {
    const char* glyph = txt_font ? txt_font[TXT_FONT_HEADER + index] : nullptr;
    if (glyph) {
        uint8_t ink = txtl_ink();
        uint8_t dots = uint8_t(txt_dotcolor);
        uint8_t bg = uint8_t(txt_bgcolor);
        for (int32_t i = 0; i < txt_cellh; i++) {
            for (int32_t j = 0; j < txt_cellw; j++) {
                uint8_t p = uint8_t(glyph[i * txt_cellw + j]);
                if (p == TXTL_BLANK && !txt_opaque) continue;
                for (int32_t yy = 0; yy < txt_yscale; yy++) {
                    for (int32_t xx = 0; xx < txt_xscale; xx++) {
                        uint16_t off = txtl_offset(txt_x + j * txt_xscale + xx, txt_y + i * txt_yscale + yy);
                        uint8_t c;
                        if (p == TXTL_BLANK) c = txtl_background(off, bg);
                        else if (p == TXTL_SHADE && !txt_opaque) c = dots;
                        else c = ink;
                        vga_ptr[off] = c;
                    }
                }
            }
        }
    }
    txtl_advance(txt_cellw);
}

// ---------------------------------------------------------------------------------------------
// A font-file glyph: its own size, no magnification while drawing, colours from txt_colormap.
// ---------------------------------------------------------------------------------------------
void txtl_drawfile(int16_t index) {
    const txt_fontrec* f = txt_filefont;
    const uint8_t* glyph = (f && f->shapes && index < f->count) ? f->shapes[index] : nullptr;
    if (!glyph) {
        txtl_advance(txt_cellw);
        return;
    }
    int16_t w = vgashap_w(glyph), h = vgashap_h(glyph);
    const uint8_t* pix = glyph + VGASHAP_HEADER;
    for (int32_t i = 0; i < h; i++) {
        for (int32_t j = 0; j < w; j++) {
            uint8_t p = pix[i * w + j];
            uint16_t off = txtl_offset(txt_x + j, txt_y + i);
            // Values past the map's 16 entries are colours of their own rather than reads
            // beyond the table.
            // differences.md S17: pixels above 15 drawn as themselves
            uint8_t c = p < TXTL_COLORMAP ? txt_colormap[p] : p;
            if (p == 0) {
                if (!txt_opaque) continue;
                if (txt_bgimage) c = txtl_background(off, c);
            }
            vga_ptr[off] = c;
        }
    }
    txtl_advance(txt_propwidth && w > 0 ? w : txt_cellw);
}

// Takes ch as the argument of the pending control code.
void txtl_takeargument(int16_t ch) {
    int16_t code = txt_pending;
    txt_pending = 0;
    switch (code) {
    case TXTL_CTL_COLOR: txt_color = ch; break;
    case TXTL_CTL_BGCOLOR: txt_bgcolor = ch; break;
    case TXTL_CTL_OPAQUE: txt_opaque = uint8_t(ch); break;
    case TXTL_CTL_GOTO:
        txt_x = int16_t(ch * txt_cellw);
        txt_pending = TXTL_CTL_GOTOROW;
        break;
    case TXTL_CTL_GOTOROW: txt_y = int16_t(ch * txt_cellh); break;
    default: break;  // 5..8 take their byte and ignore it
    }
}

// Whether txt_putc would take ch as (or for) a control code instead of drawing it.
bool txtl_iscontrol(int16_t ch) {
    return txt_controls && (txt_pending != 0 || (ch >= 0 && ch < TXTL_CTL_LIMIT));
}

}  // namespace

// =============================================================================================
// Font selection
// =============================================================================================

/////////////////////////////////////////////////////////////////////////////////////////////////
// Convert glyph strings to pixel bytes in place. A glyph shorter than its cell is dropped (its
// entry becomes null) so that drawing never reads past it.
/////////////////////////////////////////////////////////////////////////////////////////////////
void txt_parseglyphs(txt_builtin* font, int16_t cellw, int16_t cellh, int16_t count) {
    if (!font || cellw < 1 || cellh < 1) return;
    size_t len = size_t(cellw) * size_t(cellh);
    for (int16_t g = 0; g < count; g++) {
        char*& glyph = font[TXT_FONT_HEADER + g];
        if (!glyph) continue;
        // differences.md S16: a short glyph is dropped
        if (strnlen(glyph, len) < len) {
            glyph = nullptr;
            continue;
        }
        for (size_t k = 0; k < len; k++) {
            if (glyph[k] == ' ') glyph[k] = char(TXTL_BLANK);
            else if (glyph[k] == '*') glyph[k] = char(TXTL_INK);
            else if (glyph[k] == '.') glyph[k] = char(TXTL_SHADE);
        }
    }
}

/////////////////////////////////////////////////////////////////////////////////////////////////
// Select a built-in font. The status entry marks the conversion, so a font is converted once.
/////////////////////////////////////////////////////////////////////////////////////////////////
void txt_setfont(txt_builtin* font) {
    if (!font || !font[0]) return;  // without a status entry the conversion can't be marked
    txt_fontkind = 1;
    if (txt_xscale == 0) txt_xscale = txt_yscale = 1;
    txt_font = font;
    txt_filefont = nullptr;
    txt_cellw = txtl_number(font[1]);
    txt_cellh = txtl_number(font[2]);
    txt_first = txtl_number(font[3]);
    txt_count = txtl_number(font[4]);
    if (txt_cellw < 1 || txt_cellh < 1 || txt_count < 0) txt_count = 0;  // a font with no cells
    txt_upper = font[5] && std::strchr(font[5], 'U') ? 1 : 0;
    txtl_resetcolors();
    if (font[0][0] == 'I') return;
    font[0][0] = 'I';
    txt_parseglyphs(font, txt_cellw, txt_cellh, txt_count);
}

/////////////////////////////////////////////////////////////////////////////////////////////////
// Select a font-file font, loading it first if need be.
/////////////////////////////////////////////////////////////////////////////////////////////////
void txt_setfontfile(txt_fontrec* font, const char* name) {
    if (!font) return;
    if (!font->loaded) {
        if (!txt_fontloader) {
            ab_setclue("txt_setfontfile");
            abend(AB_GENERIC);
        }
        txt_fontloader(font, name);
    }
    txt_fontkind = 2;
    txt_font = nullptr;
    txt_filefont = font;
    txt_cellw = font->width;
    txt_cellh = font->height;
    txt_count = font->count < 0 ? 0 : font->count;
    txt_first = font->first;
    txt_upper = font->upper ? 1 : 0;
    txtl_resetcolors();
}

void txt_initfonts() {
    txt_setfont(txt_font6x8);
    txt_setfont(txt_font8x8);
}

// =============================================================================================
// Drawing
// =============================================================================================

/////////////////////////////////////////////////////////////////////////////////////////////////
// One character at the cursor, or a control byte / control argument. A character without a
// glyph draws nothing but still takes one cell, so text measured with txt_strlen stays aligned.
/////////////////////////////////////////////////////////////////////////////////////////////////
void txt_putc(int16_t ch) {
    if (txtl_iscontrol(ch)) {
        if (txt_pending != 0) txtl_takeargument(ch);
        else txt_pending = ch;
        return;
    }
    if (txt_upper && ch >= 'a' && ch <= 'z') ch = int16_t(ch - 'a' + 'A');
    int32_t index = int32_t(ch) - txt_first;
    if (index < 0 || index >= txt_count) {
        txtl_advance(txt_cellw);
        return;
    }
    if (txt_fontkind == 2) txtl_drawfile(int16_t(index));
    else txtl_drawbuiltin(int16_t(index));
}

void txt_setglyphfn(txt_glyphfn_t fn) { txt_glyphfn = fn ? fn : txt_putc; }

/////////////////////////////////////////////////////////////////////////////////////////////////
// A string through txt_glyphfn. The byte after a control byte 1..7 is its argument and is passed
// on unexamined; backspace, CR and LF are handled here.
/////////////////////////////////////////////////////////////////////////////////////////////////
void txt_puts(const char* s) {
    if (!s) return;
    for (; *s; s++) {
        int16_t ch = int16_t(int8_t(*s));
        bool argument = txt_prevch >= TXTL_CTL_COLOR && txt_prevch < TXTL_CTL_BACKSPACE;
        if (!txt_controls || argument) {
            txt_glyphfn(ch);
        } else if (ch == TXTL_CTL_BACKSPACE) {
            if (txt_x != 0) {
                int16_t step = int16_t(txt_cellw * txt_xscale);
                txt_x = int16_t(txt_x - step);
                txt_glyphfn(' ');
                txt_x = int16_t(txt_x - step);
            }
        } else if (ch == TXTL_CR || ch == TXTL_LF) {
            txt_x = 0;
            txt_y = int16_t(txt_y + txt_cellh * txt_yscale);
        } else {
            txt_glyphfn(ch);
        }
        txt_prevch = ch;
    }
}

void txt_printf(const char* fmt, ...) {
    char buf[TXT_PRINTBUF];
    va_list ap;
    va_start(ap, fmt);
    // differences.md S14: formatted with a bound
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);  // longer text is cut at 255
    va_end(ap);
    if (n < 0) buf[0] = 0;
    if (txt_cutlen != 0) {
        if (txt_cutlen > 0 && txt_cutlen < TXT_PRINTBUF) buf[txt_cutlen] = 0;
        txt_cutlen = 0;
    }
    txt_puts(buf);
}

void txt_gotoxy(int16_t col, int16_t row) {
    if (col < 1) col = 1;
    if (row < 1) row = 1;
    txt_x = int16_t((col - 1) * txt_cellw);
    txt_y = int16_t((row - 1) * txt_cellh);
}

/////////////////////////////////////////////////////////////////////////////////////////////////
// Visible characters: 1..3 hide themselves and one argument, 4 itself and two.
/////////////////////////////////////////////////////////////////////////////////////////////////
// differences.md S18: nothing past the terminator is read
int16_t txt_strlen(const char* s) {
    if (!s) return 0;
    if (!txt_controls) return int16_t(std::strlen(s));
    int16_t n = 0;
    while (*s) {
        int skip = 0;
        if (*s >= TXTL_CTL_COLOR && *s <= TXTL_CTL_OPAQUE) skip = 1;
        else if (*s == TXTL_CTL_GOTO) skip = 2;
        else n++;
        s++;
        for (; skip > 0 && *s; skip--) s++;  // an argument cut off by the end is no byte
    }
    return n;
}

void txt_center(const char* s) {
    txt_x = int16_t(txt_x - (txt_strlen(s) * txt_cellw) / 2);
    txt_printf("%s", s ? s : "");
}

void txt_fill(int16_t col, int16_t row, int16_t cols, int16_t rows, int16_t ch) {
    for (int16_t i = 0; i < rows; i++) {
        txt_gotoxy(col, int16_t(row + i));
        for (int16_t k = 0; k < cols; k++) txt_glyphfn(ch);
    }
}

void txt_setscale(int16_t xscale, int16_t yscale) {
    txt_xscale = xscale < 1 ? 1 : xscale;
    txt_yscale = yscale < 1 ? 1 : yscale;
}

/////////////////////////////////////////////////////////////////////////////////////////////////
// Character, drop shadow one pixel right and down, character again on top. A control byte or
// its argument goes to txt_putc once: three passes would take it as three bytes.
/////////////////////////////////////////////////////////////////////////////////////////////////
// differences.md M7: a control byte goes to txt_putc once
void txt_shadowglyph(int16_t ch) {
    if (txtl_iscontrol(ch)) {
        txt_putc(ch);
        return;
    }
    int16_t x = txt_x, y = txt_y, color = txt_color;
    uint8_t opaque = txt_opaque;
    txt_putc(ch);
    int16_t next = txt_x;
    txt_x = int16_t(x + 1);
    txt_y = int16_t(y + 1);
    txt_color = txt_dropcolor;
    txt_putc(ch);
    txt_x = x;
    txt_y = y;
    txt_color = color;
    txt_opaque = 0;
    txt_putc(ch);
    txt_opaque = opaque;
    txt_x = next;
}

void txt_shadow_on() { txt_setglyphfn(txt_shadowglyph); }
void txt_shadow_off() { txt_setglyphfn(nullptr); }

// =============================================================================================
// Text-state stack
// =============================================================================================
void txt_push() {
    if (txt_depth >= TXT_STACKDEPTH) return;
    txtl_stack[txt_depth] =
        txtl_slot{txt_fontkind, txt_x,      txt_y,       txt_xscale, txt_yscale,  txt_controls,
                  txt_dotcolor, txt_color,  txt_bgcolor, txt_opaque, txt_bgimage, txt_propwidth,
                  txt_randlo,   txt_randhi, txt_glyphfn, txt_font,   txt_filefont};
    txt_depth++;
}

void txt_pop() {
    if (txt_depth <= 0) {
        txt_depth = 0;
        return;
    }
    const txtl_slot& s = txtl_stack[--txt_depth];
    if (s.fontkind == 2) txt_setfontfile(s.filefont, nullptr);
    else txt_setfont(s.font);
    txt_fontkind = s.fontkind;
    txt_x = s.x;
    txt_y = s.y;
    txt_xscale = s.xscale;
    txt_yscale = s.yscale;
    txt_controls = s.controls;
    txt_dotcolor = s.dotcolor;
    txt_color = s.color;
    txt_bgcolor = s.bgcolor;
    txt_opaque = s.opaque;
    txt_bgimage = s.bgimage;
    txt_propwidth = s.propwidth;
    txt_randlo = s.randlo;
    txt_randhi = s.randhi;
    txt_glyphfn = s.glyphfn;
    txt_font = s.font;
    txt_filefont = s.filefont;
}

// =============================================================================================
// Screen
// =============================================================================================

/////////////////////////////////////////////////////////////////////////////////////////////////
// Clear in chunks, letting polled input sources run between them.
/////////////////////////////////////////////////////////////////////////////////////////////////
void vga_clear(int16_t colour) {
    for (int k = 0; k < TXTL_CLEAR_CHUNKS; k++) {
        std::memset(vga_ptr + k * TXTL_CLEAR_CHUNK, uint8_t(colour), TXTL_CLEAR_CHUNK);
        kbd_hit();
    }
    txt_x = txt_y = 0;
    txt_bgcolor = colour;
}

/////////////////////////////////////////////////////////////////////////////////////////////////
// Back to the state at program start: no font, no scale, the stack empty. A built-in font that
// was converted stays converted; it draws the same either way.
/////////////////////////////////////////////////////////////////////////////////////////////////
void txt_reset() {
    txt_x = txt_y = 0;
    txt_color = txt_bgcolor = txt_dotcolor = 0;
    txt_randlo = txt_randhi = 0;
    txt_dropcolor = 0;
    txt_opaque = 0;
    txt_bgimage = nullptr;
    txt_propwidth = 0;
    txt_xscale = txt_yscale = 0;
    txt_controls = 1;
    txt_fontkind = 1;
    txt_font = nullptr;
    txt_filefont = nullptr;
    txt_cellw = txt_cellh = 0;
    txt_first = txt_count = 0;
    txt_upper = 0;
    txt_glyphfn = txt_putc;
    txt_pending = 0;
    txt_prevch = 32;
    txt_cutlen = 0;
    for (int i = 0; i < TXTL_COLORMAP; i++) txt_colormap[i] = uint8_t(i);
    txt_depth = 0;
    for (txtl_slot& s : txtl_stack) s = txtl_slot{};
    txt_fontloader = nullptr;
}

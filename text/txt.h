// SPDX-License-Identifier: MIT
// txt.h -- text on the 320x200 graphics screen: the text state, the two built-in bitmap fonts,
// the per-character routine with its in-band control bytes, string and formatted printing, a
// five-deep stack of text states, and vga_clear.
//
// Draws through vga_ptr / vga_width (graphics/vga.h). Nothing clips: callers keep every cell on
// the surface.
//
// Control bytes inside drawn strings (while txt_controls is on):
//   1 c   txt_color = c (255 = random colour)     2 c   txt_bgcolor = c
//   3 f   txt_opaque = f                          4 x y cursor to 0-based cell (x, y)
//   5..7  take one byte and ignore it             8     backspace (in txt_puts)
//   10/13 line break to the left edge of the surface (in txt_puts)
// A control byte at the end of a string stays pending for the next byte drawn.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Font records
// ---------------------------------------------------------------------------------------------

// A built-in font: 10 + N pointers to writable zero-terminated strings. Entry 0 status ("." or
// "I" once converted), 1 cell width, 2 cell height, 3 first code, 4 glyph count N (decimal
// text), 5 flags ('U' = fold to upper case), 6 name, 7-9 unused, 10.. one glyph per code: width
// x height characters row by row, '*' ink, ' ' blank, '.' shade. The first selection converts
// the glyphs in place to bytes 1, 0 and 2.
using txt_builtin = char*;
constexpr int TXT_FONT_HEADER = 10;     // entries before the first glyph
constexpr int TXT_BUILTIN_GLYPHS = 96;  // codes 32..127 in both built-in fonts

extern txt_builtin txt_font6x8[TXT_FONT_HEADER + TXT_BUILTIN_GLYPHS];  // "TRS-80 Model 100"
extern txt_builtin txt_font8x8[TXT_FONT_HEADER + TXT_BUILTIN_GLYPHS];  // "Vic-20", the main font

// A font-file font, filled by the font-file loader. A glyph is a heap block: little-endian
// 16-bit width w, 16-bit height h, then w x h pixel bytes row by row; pixel 0 is blank, 1..15
// are drawn as txt_colormap[pixel]. A null glyph draws nothing.
struct txt_fontrec {
    uint8_t loaded;  // 0 = not loaded yet
    int16_t width;   // cell size
    int16_t height;
    int16_t count;     // entries in shapes
    int16_t first;     // code of entry 0
    int16_t upper;     // nonzero: fold to upper case before the lookup
    uint8_t** shapes;  // count glyph pointers
};

// Loads a font-file record by name (no extension). txt_setfontfile calls it for a record whose
// loaded flag is 0; the font-file module puts its vgaprn_font_load here. While it is null such a
// record ends the program (abend 105, clue "txt_setfontfile").
using txt_loadfn = void (*)(txt_fontrec* font, const char* name);
extern txt_loadfn txt_fontloader;  // the loader, null = none

// The per-character routine that txt_puts and txt_fill call.
using txt_glyphfn_t = void (*)(int16_t ch);

// ---------------------------------------------------------------------------------------------
// Text state (callers set colours and the cursor directly)
// ---------------------------------------------------------------------------------------------
extern int16_t txt_x, txt_y;  // cursor in pixels: top-left of the next cell
extern int16_t txt_color;     // ink colour (low byte); -1 = random in txt_randlo..txt_randhi
extern int16_t txt_bgcolor;   // blank pixels in opaque mode
extern int16_t txt_dotcolor;  // '.' pixels of built-in glyphs in transparent mode
extern int16_t txt_randlo, txt_randhi;
extern int16_t txt_dropcolor;           // drop shadow of txt_shadowglyph (black)
extern uint8_t txt_opaque;              // 0 transparent, else the whole cell is painted
extern const uint8_t* txt_bgimage;      // opaque mode: blank pixels copied from this 320x200 image
extern uint8_t txt_propwidth;           // font-file fonts: advance by the glyph's own width
extern int16_t txt_xscale, txt_yscale;  // magnification of built-in glyphs
extern uint16_t txt_controls;           // control bytes interpreted (1) or drawn (0)
extern uint16_t txt_fontkind;           // 1 built-in, 2 font file
extern txt_builtin* txt_font;           // current built-in font, or null
extern txt_fontrec* txt_filefont;       // current font-file font, or null
extern int16_t txt_cellw, txt_cellh;
extern int16_t txt_first, txt_count;
extern uint16_t txt_upper;
extern txt_glyphfn_t txt_glyphfn;  // txt_putc unless changed
extern int16_t txt_pending;        // control byte waiting for its argument (9 = row of code 4)
extern int16_t txt_prevch;         // last byte txt_puts handled, sign-extended
extern int16_t txt_cutlen;         // one-shot: txt_printf cuts its text at this length
extern uint8_t txt_colormap[16];   // font-file pixel colours
extern int16_t txt_depth;          // saved states on the stack, 0..5

constexpr int16_t TXT_STACKDEPTH = 5;  // text states txt_push saves
constexpr int TXT_PRINTBUF = 256;      // txt_printf's buffer; longer text is cut at 255

// ---------------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------------

// Selects a built-in font (converting it on first use) and resets the colours: ink 15, dots 8,
// background 0, random range 7..8, transparent. Null does nothing.
void txt_setfont(txt_builtin* font);
// Selects a font-file font, loading it through txt_fontloader if it is not loaded yet; resets
// the colours like txt_setfont. `name` may be null for a record that is already loaded.
void txt_setfontfile(txt_fontrec* font, const char* name);
// Converts both built-in fonts and selects the 8x8 one.
void txt_initfonts();
// Converts glyph entries 10 .. 9 + count of a built-in font in place (' ' 0, '*' 1, '.' 2).
void txt_parseglyphs(txt_builtin* font, int16_t cellw, int16_t cellh, int16_t count);

void txt_putc(int16_t ch);              // one character or control byte; the default glyph routine
void txt_setglyphfn(txt_glyphfn_t fn);  // null = txt_putc
void txt_puts(const char* s);           // handles backspace, CR and LF
// Formatted text through txt_puts (cut to TXT_PRINTBUF - 1 characters, or to txt_cutlen).
void txt_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void txt_gotoxy(int16_t col, int16_t row);  // 1-based cells (values below 1 count as 1)
int16_t txt_strlen(const char* s);          // visible characters
void txt_center(const char* s);             // centred on txt_x, then printed
// The block of cols x rows cells from 1-based cell (col, row) drawn with ch.
void txt_fill(int16_t col, int16_t row, int16_t cols, int16_t rows, int16_t ch);
void txt_setscale(int16_t xscale, int16_t yscale);  // each at least 1
void txt_shadowglyph(int16_t ch);                   // glyph with a one-pixel drop shadow in txt_dropcolor
void txt_shadow_on();                               // txt_shadowglyph becomes the glyph routine
void txt_shadow_off();                              // txt_putc again
void txt_push();                                    // a sixth push saves nothing
void txt_pop();                                     // on an empty stack does nothing
void txt_reset();                                   // back to the state at program start

// Fills the whole screen with the colour (polling kbd_hit between chunks), homes the cursor and
// makes the colour the text background.
void vga_clear(int16_t colour);

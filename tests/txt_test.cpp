// SPDX-License-Identifier: MIT
// The text renderer: fonts, glyph pixels, control bytes, strings, the state stack, vga_clear.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/vga.h"
#include "host/headless/headless_host.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "text/text_reset.h"
#include "text/txt.h"

namespace {

constexpr uint8_t FILL = 77;  // what the surface holds before a test draws

// Each test starts from the same state: a new headless host, mode 13h, a surface full of FILL,
// reset text state, scale 1 and the 8x8 font. The text state lives in globals, so without this a
// colour, position or pending code from one test would leak into the next.
class Txt : public ::testing::Test {
protected:
    void SetUp() override {
        pc_host_attach(headless_host_create("", "", ""), 946684800);
        pc_regs r;
        // AH 0 sets the mode and AL 13h picks 320x200 with one byte per pixel, the layout behind
        // the 64000 bytes here and the offsets in px. The memset comes after the call because a
        // mode set normally clears video memory and would wipe the FILL pattern.
        r.ax = 0x0013;
        pc_int86(0x10, &r);
        std::memset(pc_vga_mem, FILL, 64000);
        text_reset();
        txt_setscale(1, 1);
        txt_initfonts();
    }
};

// Coordinates are not checked: x must stay in 0..319 and y in 0..199, or the read lands on another
// row or beyond the screen.
uint8_t px(int x, int y) { return pc_vga_mem[y * 320 + x]; }

// The w x h block at (x, y) as rows: '*' where the pixel is `ink`, ' ' where it is `blank`,
// '?' for anything else.
std::vector<std::string> cells(int x, int y, int w, int h, uint8_t ink, uint8_t blank) {
    std::vector<std::string> rows;
    for (int i = 0; i < h; i++) {
        std::string row;
        for (int j = 0; j < w; j++) {
            uint8_t p = px(x + j, y + i);
            // Ink is tested first, so callers need different values for ink and blank; with equal
            // ones the whole block would read as '*'.
            row += p == ink ? '*' : p == blank ? ' ' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Whether every pixel of the block still holds `v`.
bool untouched(int x, int y, int w, int h, uint8_t v = FILL) {
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++)
            if (px(x + j, y + i) != v) return false;
    return true;
}

// The 8x8 font's 'A' as cells() returns it, eight rows of eight. It is also indexed as
// [row][column] to work out expected pixels, so it must match the built-in glyph exactly.
const std::vector<std::string> LETTER_A = {"  ***   ", " ** **  ", "**   ** ", "******* ",
                                           "**   ** ", "**   ** ", "**   ** ", "        "};

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, FontHeadersAndSelection) {
    struct Case {
        txt_builtin* font;
        int16_t w;
        const char* name;
    } cases[] = {{txt_font6x8, 6, "TRS-80 Model 100"}, {txt_font8x8, 8, "Vic-20"}};
    for (const Case& c : cases) {
        // Values unlike the defaults go in first, so the checks below prove that selecting the
        // font reset them and not that they were never changed.
        txt_color = 3;
        txt_opaque = 1;
        txt_setfont(c.font);
        EXPECT_EQ(txt_cellw, c.w);
        EXPECT_EQ(txt_cellh, 8);
        EXPECT_EQ(txt_first, 32);
        EXPECT_EQ(txt_count, 96);
        EXPECT_EQ(txt_upper, 0);
        EXPECT_STREQ(c.font[6], c.name);
        EXPECT_EQ(c.font[0][0], 'I');
        EXPECT_EQ(txt_font, c.font);
        // every selection resets the colours
        EXPECT_EQ(txt_color, 15);
        EXPECT_EQ(txt_dotcolor, 8);
        EXPECT_EQ(txt_bgcolor, 0);
        EXPECT_EQ(txt_randlo, 7);
        EXPECT_EQ(txt_randhi, 8);
        EXPECT_EQ(txt_opaque, 0);
    }
    txt_setfont(nullptr);  // keeps the current font
    EXPECT_EQ(txt_font, txt_font8x8);
}

// Both fonts are converted to ink and blank only; the right column stays blank (but for the
// 8x8 '_') and only descenders reach the bottom row.
TEST_F(Txt, FontCellRules) {
    // bottom and right list the characters allowed ink in the last row or column. They are
    // exemptions, not demands: a listed glyph that leaves the edge blank passes too.
    struct Case {
        txt_builtin* font;
        int w;
        std::string bottom;
        std::string right;
    } cases[] = {{txt_font6x8, 6, ",;gjpqy", ""}, {txt_font8x8, 8, ",gjpqy", "_"}};
    for (const Case& c : cases) {
        for (int code = 32; code < 128; code++) {
            SCOPED_TRACE(std::string(c.font[6]) + " code " + std::to_string(code));
            // Glyph strings follow the header strings, one per code from 32 up, stored row by row.
            // In the 6-wide font byte 13 is column 1 of row 2 (13 % 6 and 13 / 6).
            const char* g = c.font[TXT_FONT_HEADER + code - 32];
            ASSERT_NE(g, nullptr);
            bool inked = false;
            for (int k = 0; k < c.w * 8; k++) {
                ASSERT_TRUE(g[k] == 0 || g[k] == 1) << "byte " << k;
                inked |= g[k] == 1;
                int col = k % c.w, row = k / c.w;
                if (col == c.w - 1 && c.right.find(char(code)) == std::string::npos) {
                    EXPECT_EQ(g[k], 0) << "right column, row " << row;
                }
                if (row == 7 && c.bottom.find(char(code)) == std::string::npos) {
                    EXPECT_EQ(g[k], 0) << "bottom row, column " << col;
                }
            }
            EXPECT_EQ(inked, code != ' ');
        }
    }
}

// A converted font stays converted: a second selection must not rewrite the glyph bytes.
TEST_F(Txt, ConversionHappensOnce) {
    // Conversion writes into the glyph string itself, so it has to be a writable array; a string
    // literal must not be modified. This font is one glyph of 2 x 1 pixels for code 65, with the
    // 'U' flag that sets txt_upper.
    static char status[] = ".", w[] = "2", h[] = "1", first[] = "65", count[] = "1", flags[] = "U",
                none[] = "", glyph[] = "*.";
    txt_builtin font[TXT_FONT_HEADER + 1] = {status, w,    h,    first, count, flags,
                                             none,   none, none, none,  glyph};
    txt_setfont(font);
    EXPECT_EQ(glyph[0], 1);
    EXPECT_EQ(glyph[1], 2);
    EXPECT_EQ(txt_upper, 1);
    glyph[1] = '*';  // would become 1 if converted again
    txt_setfont(font);
    EXPECT_EQ(glyph[1], '*');
    // '*' was never converted, so it is drawn as ink; 'a' folds to 'A'
    txt_color = 4;
    // The shade colour differs from the ink, so the second pixel tells the cases apart: 4 means
    // the byte was left as '*', 9 would mean it had been converted back to a shade pixel.
    txt_dotcolor = 9;
    txt_putc('a');
    EXPECT_EQ(px(0, 0), 4);
    EXPECT_EQ(px(1, 0), 4);
    EXPECT_EQ(txt_x, 2);
    // txt_font points at the local array, which ends with this test, so a built-in font is
    // selected before returning.
    txt_setfont(txt_font8x8);
}

// A glyph string shorter than its cell is dropped instead of being read past its end.
TEST_F(Txt, ShortGlyphIsDropped) {
    // The header promises 8 x 8 = 64 pixels but the string holds 3. Selection replaces the glyph
    // pointer with null, and drawing then leaves the surface alone yet still advances a full cell.
    static char status[] = ".", w[] = "8", h[] = "8", first[] = "65", count[] = "1", none[] = "",
                glyph[] = "***";
    txt_builtin font[TXT_FONT_HEADER + 1] = {status, w, h, first, count, none, none, none, none, none, glyph};
    txt_setfont(font);
    EXPECT_EQ(font[TXT_FONT_HEADER], nullptr);
    txt_putc('A');
    EXPECT_TRUE(untouched(0, 0, 8, 8));
    EXPECT_EQ(txt_x, 8);
    txt_setfont(txt_font8x8);
}

// ---------------------------------------------------------------------------------------------
// Glyph pixels
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, LetterAInTransparentAndOpaqueMode) {
    txt_color = 14;
    // Columns and rows count from 1: (3 - 1) * 8 = 16 and (2 - 1) * 8 = 8, the corner where the
    // block is read back.
    txt_gotoxy(3, 2);
    txt_putc('A');
    EXPECT_EQ(cells(16, 8, 8, 8, 14, FILL), LETTER_A);
    EXPECT_EQ(txt_x, 24);
    EXPECT_EQ(txt_y, 8);

    txt_opaque = 1;
    txt_bgcolor = 3;
    txt_putc('A');
    EXPECT_EQ(cells(24, 8, 8, 8, 14, 3), LETTER_A);
    EXPECT_TRUE(untouched(32, 8, 8, 8));
}

TEST_F(Txt, EveryGlyphMatchesItsTable) {
    for (txt_builtin* font : {txt_font6x8, txt_font8x8}) {
        txt_setfont(font);
        // With ink 1 and background 0 each pixel must equal its glyph byte, so the table serves
        // directly as the expected picture. The colours are set after txt_setfont because that
        // call resets them.
        txt_color = 1;
        txt_opaque = 1;
        txt_bgcolor = 0;
        for (int code = 32; code < 128; code++) {
            txt_x = txt_y = 0;
            txt_putc(int16_t(code));
            const char* g = font[TXT_FONT_HEADER + code - 32];
            for (int k = 0; k < txt_cellw * 8; k++)
                ASSERT_EQ(px(k % txt_cellw, k / txt_cellw), uint8_t(g[k]))
                    << font[6] << " code " << code << " pixel " << k;
        }
    }
}

TEST_F(Txt, MagnifiedGlyph) {
    // Each glyph pixel becomes a block 2 wide and 3 high, so screen pixel (j, i) comes from row i
    // / 3, column j / 2. For example j = 5, i = 7 reads LETTER_A[2][2], a blank, and must still
    // hold FILL.
    txt_setscale(2, 3);
    txt_color = 6;
    txt_x = 10;
    txt_y = 20;
    txt_putc('A');
    for (int i = 0; i < 24; i++)
        for (int j = 0; j < 16; j++)
            ASSERT_EQ(px(10 + j, 20 + i), LETTER_A[i / 3][j / 2] == '*' ? 6 : FILL) << j << "," << i;
    EXPECT_EQ(txt_x, 10 + 16);
    txt_gotoxy(2, 2);  // cells are not magnified
    EXPECT_EQ(txt_x, 8);
    EXPECT_EQ(txt_y, 8);
    // Factors below 1 are raised to 1.
    txt_setscale(0, -4);
    EXPECT_EQ(txt_xscale, 1);
    EXPECT_EQ(txt_yscale, 1);
}

TEST_F(Txt, ShadePixels) {
    // One pixel of each kind: '*' is ink, '.' is shade and a space is blank. Shade takes
    // txt_dotcolor only in transparent mode.
    static char status[] = ".", w[] = "3", h[] = "1", first[] = "65", count[] = "1", none[] = "",
                glyph[] = "*. ";
    txt_builtin font[TXT_FONT_HEADER + 1] = {status, w, h, first, count, none, none, none, none, none, glyph};
    txt_setfont(font);
    txt_color = 4;
    txt_dotcolor = 9;
    txt_bgcolor = 2;
    txt_puts("A");
    EXPECT_EQ(px(0, 0), 4);
    EXPECT_EQ(px(1, 0), 9);
    EXPECT_EQ(px(2, 0), FILL);
    txt_opaque = 1;
    txt_puts("A");
    EXPECT_EQ(px(3, 0), 4);
    EXPECT_EQ(px(4, 0), 4);  // opaque: shade pixels take the ink
    EXPECT_EQ(px(5, 0), 2);
    txt_setfont(txt_font8x8);
}

TEST_F(Txt, OpaqueBlankFromBackgroundImage) {
    std::vector<uint8_t> image(64000);
    // Values run from 100 to 149, clear of both the ink 14 and FILL. As 320 is not a multiple of
    // 50, neighbouring rows differ, so reading the image from the wrong row shows up.
    for (size_t k = 0; k < image.size(); k++) image[k] = uint8_t(100 + k % 50);
    txt_bgimage = image.data();
    txt_opaque = 1;
    txt_color = 14;
    txt_x = 40;
    txt_y = 100;
    txt_putc('A');
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) {
            // The image is indexed by screen position, not from the glyph's corner. The first
            // pixel is offset 32040, whose image value is 100 + 40 = 140.
            int off = (100 + i) * 320 + 40 + j;
            ASSERT_EQ(px(40 + j, 100 + i), LETTER_A[i][j] == '*' ? 14 : image[off]) << j << "," << i;
        }
}

TEST_F(Txt, SpaceAndMissingGlyphsAdvanceWithoutDrawing) {
    txt_puts(" ");
    EXPECT_EQ(txt_x, 8);
    txt_controls = 0;
    txt_puts("\x01\x7f\x80");  // 1 and 128 have no glyph; 127 has one
    EXPECT_EQ(txt_x, 8 + 3 * 8);
    // Cells 0 and 1 are the space and code 1, and cell 3 is code 128. Cell 2, at x 16 to 23, is
    // left out because code 127 may draw there.
    EXPECT_TRUE(untouched(0, 0, 16, 8));
    EXPECT_TRUE(untouched(24, 0, 8, 8));
}

TEST_F(Txt, RandomColourPerCharacter) {
    pc_srand(12345);
    uint32_t next = 12345;  // the program's generator, replayed here
    // A negative colour asks for a random one from txt_randlo to txt_randhi, here the defaults 7
    // and 8.
    txt_color = -1;
    for (int k = 0; k < 24; k++) {
        // The replay steps once per character, so txt_putc must draw exactly one number for each;
        // an extra draw would put the two sequences out of step. The first step gives r = 21468,
        // and 7 + 42936 / 32768 = 8.
        next = next * 1103515245u + 12345u;
        int r = int((next / 65536) % 32768);
        uint8_t want = uint8_t(7 + (2 * r) / 32768);
        int x = txt_x;
        txt_putc('H');
        std::vector<std::string> got = cells(x, 0, 8, 8, want, FILL);
        for (const std::string& row : got) ASSERT_EQ(row.find('?'), std::string::npos) << k;
        EXPECT_EQ(got[3], "******* ") << k;
    }
    // an empty range counts as one colour
    txt_randlo = 20;
    txt_randhi = 10;
    txt_x = 0;
    txt_y = 8;
    txt_putc('H');
    EXPECT_EQ(px(0, 8), 20);
}

// ---------------------------------------------------------------------------------------------
// Control bytes
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, ColourCodeInsideAString) {
    // The bytes are listed one by one because in a literal "\x0cB" the B would be read as another
    // hex digit. Code 1 takes the 12 as its colour, and neither byte moves the cursor or counts in
    // txt_strlen.
    const char s[] = {'A', 1, 12, 'B', 0};
    txt_color = 14;
    txt_puts(s);
    EXPECT_EQ(px(2, 0), 14);  // top of A
    EXPECT_EQ(px(8, 0), 12);  // top-left of B
    EXPECT_EQ(txt_x, 16);
    EXPECT_EQ(txt_color, 12);
    EXPECT_EQ(txt_strlen(s), 2);
}

TEST_F(Txt, PendingCodeCarriesOverToTheNextString) {
    // The string ends before code 1 gets its argument, so txt_pending keeps the code and the first
    // byte of the next string completes it.
    txt_puts("X\x01");
    EXPECT_EQ(txt_pending, 1);
    txt_puts("\x05Y");  // 5 is the colour, not a code of its own
    EXPECT_EQ(txt_color, 5);
    EXPECT_EQ(txt_pending, 0);
    EXPECT_EQ(txt_x, 16);
    EXPECT_EQ(px(9, 0), 5);  // top of Y
}

TEST_F(Txt, CodesSetStateWithoutDrawing) {
    // Code 2 sets the background to 9, code 3 the opaque flag to 1, and code 4 moves to column 3,
    // row 2. These positions count from 0, giving (24, 16), whereas txt_gotoxy(3, 2) counts from 1
    // and gives (16, 8).
    const char s[] = {2, 9, 3, 1, 4, 3, 2, 0};
    txt_puts(s);
    EXPECT_EQ(txt_bgcolor, 9);
    EXPECT_EQ(txt_opaque, 1);
    EXPECT_EQ(txt_x, 3 * 8);
    EXPECT_EQ(txt_y, 2 * 8);
    EXPECT_EQ(txt_pending, 0);
    EXPECT_TRUE(untouched(0, 0, 320, 200));
    // The 8 is taken as the argument of 7, not as a backspace, so x stays at 24 instead of
    // dropping to 16.
    txt_puts("\x06Q\x07\x08");  // 6 and 7 swallow one byte each
    EXPECT_EQ(txt_x, 3 * 8);
    EXPECT_TRUE(untouched(0, 0, 320, 200));
}

// A row argument that is itself a line break is taken as one; the row stays pending.
TEST_F(Txt, GotoRowArgumentIsExaminedAfterALargeColumn) {
    // Code 4 takes the first 10 as its column. The second acts as a line feed, so x returns to 0
    // and y goes from 16 to 24, while txt_pending 9 keeps waiting for the row. The later 5
    // supplies it: 5 * 8 = 40.
    const char s[] = {4, 10, 10, 0};
    txt_y = 16;
    txt_puts(s);
    EXPECT_EQ(txt_x, 0);
    EXPECT_EQ(txt_y, 24);
    EXPECT_EQ(txt_pending, 9);
    txt_puts("\x05");
    EXPECT_EQ(txt_y, 40);
    EXPECT_EQ(txt_pending, 0);
}

TEST_F(Txt, ControlsOffDrawsEveryByte) {
    // With controls off, bytes 1 and 12 are ordinary characters: four cells make 32 pixels, the
    // colour stays 15, and txt_strlen follows the same flag and counts 4.
    txt_controls = 0;
    const char s[] = {'A', 1, 12, 'B', 0};
    txt_puts(s);
    EXPECT_EQ(txt_x, 32);
    EXPECT_EQ(txt_color, 15);
    EXPECT_EQ(txt_strlen(s), 4);
}

TEST_F(Txt, VisibleLength) {
    // Codes 1 to 3 take one argument byte and code 4 takes two; none of these count. An argument
    // list cut short by the terminator must end the scan there, not run past it.
    struct Case {
        std::string s;
        int16_t want;
    } cases[] = {
        {"", 0},
        {"Score", 5},
        {std::string("\x01\x0f") + "ab", 2},
        {std::string("\x04\x0a\x02") + "abc", 3},
        {std::string("a\x05\x06\x07\x08"), 5},  // 5..8 count as characters
        {std::string("ab\x04\x0a"), 2},         // argument cut off by the end
        {std::string("ab\x01"), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(txt_strlen(c.s.c_str()), c.want) << c.s;
}

// ---------------------------------------------------------------------------------------------
// Cursor movement in strings
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, Backspace) {
    // At the left edge a backspace stays put, so x does not go negative.
    txt_puts("\x08");
    EXPECT_EQ(txt_x, 0);
    EXPECT_TRUE(untouched(0, 0, 16, 8));

    txt_puts("AB\x08");  // transparent: only moves back
    EXPECT_EQ(txt_x, 8);
    EXPECT_EQ(cells(8, 0, 8, 8, 15, FILL)[3], "******  ");

    txt_opaque = 1;
    txt_bgcolor = 4;
    txt_puts("\x08");  // opaque: blanks the A
    EXPECT_EQ(txt_x, 0);
    EXPECT_TRUE(untouched(0, 0, 8, 8, 4));
}

TEST_F(Txt, LineBreaksGoToTheLeftEdge) {
    txt_x = 80;
    txt_y = 8;
    // Both '\r' and '\n' move down a line, so the pair moves down 16 pixels, from 8 to 24, and 'c'
    // starts at x 0.
    txt_puts("ab\r\nc");
    EXPECT_EQ(txt_x, 8);
    EXPECT_EQ(txt_y, 8 + 16);
    EXPECT_EQ(cells(0, 24, 8, 8, 15, FILL)[3], "**      ");  // c
    // The line step follows the vertical scale: 8 * 2 = 16.
    txt_setscale(1, 2);
    txt_puts("\n");
    EXPECT_EQ(txt_y, 24 + 16);
}

TEST_F(Txt, GotoxyTable) {
    struct Case {
        // Columns below 1 count as 1, so -5 still gives x 0. The last case is the bottom-right 8x8
        // cell: 39 * 8 = 312 and 24 * 8 = 192.
        int16_t col, row, x, y;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {-5, 3, 0, 16}, {40, 25, 312, 192}};
    for (const Case& c : cases) {
        txt_gotoxy(c.col, c.row);
        EXPECT_EQ(txt_x, c.x);
        EXPECT_EQ(txt_y, c.y);
    }
    txt_setfont(txt_font6x8);
    txt_gotoxy(53, 2);
    EXPECT_EQ(txt_x, 312);
    txt_setfont(txt_font8x8);
}

TEST_F(Txt, CenterAndFill) {
    txt_x = 160;
    txt_center("abc");  // 3 cells: 12 pixels to the left
    EXPECT_EQ(txt_x, 148 + 24);

    // The glyph function is a plain function pointer, so the lambda cannot capture and records
    // into a static. Statics outlive one run, hence the clear.
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    txt_setglyphfn([](int16_t ch) {
        calls.push_back({txt_x, txt_y});
        EXPECT_EQ(ch, '#');
        // A replacement glyph function must advance txt_x itself; without this each row would
        // report the same x three times.
        txt_x = int16_t(txt_x + txt_cellw);
    });
    // Column 2, row 3, counted from 1, is pixel (8, 16). The fill goes row by row and returns to
    // column 2 for the second row.
    txt_fill(2, 3, 3, 2, '#');
    std::vector<std::pair<int, int>> want = {{8, 16}, {16, 16}, {24, 16}, {8, 24}, {16, 24}, {24, 24}};
    EXPECT_EQ(calls, want);
    txt_setglyphfn(nullptr);
    EXPECT_EQ(txt_glyphfn, txt_putc);
}

// ---------------------------------------------------------------------------------------------
// Formatted print
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, PrintfFormatsAndCuts) {
    txt_printf("%d-%s", 42, "x");
    EXPECT_EQ(txt_x, 4 * 8);
    txt_x = 0;
    txt_cutlen = 2;
    txt_printf("%s", "    ");
    EXPECT_EQ(txt_x, 2 * 8);
    EXPECT_EQ(txt_cutlen, 0);  // one shot
    txt_printf("  ");
    EXPECT_EQ(txt_x, 4 * 8);
}

TEST_F(Txt, LongTextIsCutToTheBuffer) {
    // Spaces draw nothing in transparent mode, so x can run far past the right edge and simply
    // counts the characters printed. One buffer place goes to the terminator, hence TXT_PRINTBUF -
    // 1.
    std::string spaces(1000, ' ');
    txt_printf("%s", spaces.c_str());
    EXPECT_EQ(txt_x, (TXT_PRINTBUF - 1) * 8);
    txt_x = 0;
    txt_cutlen = 300;  // beyond the buffer: ignored
    txt_printf("%s", spaces.c_str());
    EXPECT_EQ(txt_x, (TXT_PRINTBUF - 1) * 8);
    EXPECT_EQ(txt_cutlen, 0);
}

// ---------------------------------------------------------------------------------------------
// Shadow
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, ShadowedGlyph) {
    // The surface is zeroed so that want, which starts at 0, also describes the margin around the
    // cell and its shadow.
    std::memset(pc_vga_mem, 0, 64000);
    txt_dropcolor = 0;
    txt_color = 14;
    txt_opaque = 1;
    txt_bgcolor = 3;
    txt_x = 8;
    txt_y = 8;
    txt_shadow_on();
    txt_puts("A");
    // expected: the cell opaque in 14 on 3, the cell again one pixel right and down (still
    // opaque) in 0 on 3, then the glyph alone in 14
    std::vector<std::vector<uint8_t>> want(10, std::vector<uint8_t>(10, 0));
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) want[i][j] = LETTER_A[i][j] == '*' ? 14 : 3;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) want[i + 1][j + 1] = LETTER_A[i][j] == '*' ? 0 : 3;
    // The shadow cell is opaque and covers part of the first drawing, so the glyph has to be drawn
    // again. Pixel (1, 2) is ink, but the shifted cell sets it to 3 from its blank at (0, 1), and
    // this pass puts the 14 back.
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            if (LETTER_A[i][j] == '*') want[i][j] = 14;
    for (int i = 0; i < 10; i++)
        for (int j = 0; j < 10; j++) ASSERT_EQ(px(8 + j, 8 + i), want[i][j]) << j << "," << i;
    EXPECT_EQ(txt_x, 16);
    EXPECT_EQ(txt_y, 8);
    EXPECT_EQ(txt_color, 14);
    EXPECT_EQ(txt_opaque, 1);
    // control bytes still work through the shadow routine
    const char s[] = {1, 9, 0};
    txt_puts(s);
    EXPECT_EQ(txt_color, 9);
    EXPECT_EQ(txt_x, 16);
    txt_shadow_off();
    EXPECT_EQ(txt_glyphfn, txt_putc);
}

// ---------------------------------------------------------------------------------------------
// Stack
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, PopRestoresColoursAfterTheFontReset) {
    txt_setfont(txt_font6x8);
    txt_color = 11;
    txt_opaque = 1;
    txt_bgcolor = 5;
    txt_x = 30;
    txt_y = 40;
    txt_setscale(2, 2);
    txt_push();
    // Every saved value is changed before the pop so a missed restore shows. The pop must select
    // the font before restoring the colours, since the selection resets them to the defaults.
    txt_setfont(txt_font8x8);
    txt_color = 1;
    txt_opaque = 0;
    txt_x = txt_y = 0;
    txt_setscale(1, 1);
    txt_cutlen = 7;
    txt_pop();
    EXPECT_EQ(txt_depth, 0);
    EXPECT_EQ(txt_font, txt_font6x8);
    EXPECT_EQ(txt_cellw, 6);
    EXPECT_EQ(txt_color, 11);
    EXPECT_EQ(txt_opaque, 1);
    EXPECT_EQ(txt_bgcolor, 5);
    EXPECT_EQ(txt_x, 30);
    EXPECT_EQ(txt_y, 40);
    EXPECT_EQ(txt_xscale, 2);
    EXPECT_EQ(txt_cutlen, 7);  // not part of the saved state
    txt_cutlen = 0;
}

TEST_F(Txt, StackIsFiveDeep) {
    // The sixth push finds the stack full and is ignored, so the first pop returns 5, not 6.
    for (int16_t k = 1; k <= 6; k++) {
        txt_color = k;
        txt_push();
    }
    EXPECT_EQ(txt_depth, 5);
    for (int16_t k = 5; k >= 1; k--) {
        txt_pop();
        EXPECT_EQ(txt_color, k);  // the sixth push saved nothing
    }
    EXPECT_EQ(txt_depth, 0);
    // A pop on an empty stack leaves both the depth and the current state as they were.
    txt_color = 42;
    txt_pop();
    EXPECT_EQ(txt_depth, 0);
    EXPECT_EQ(txt_color, 42);
}

// ---------------------------------------------------------------------------------------------
// Font-file fonts
// ---------------------------------------------------------------------------------------------

class TxtFile : public Txt {
protected:
    // glyph for 'A': 3 x 2, pixels 1 0 2 / 0 3 0; no glyph for 'B'
    uint8_t glyph_a[4 + 6] = {3, 0, 2, 0, 1, 0, 2, 0, 3, 0};
    uint8_t* shapes[2] = {glyph_a, nullptr};
    txt_fontrec rec{1, 5, 4, 2, 'A', 1, shapes};
    void SetUp() override {
        Txt::SetUp();
        // An identity map with two exceptions: glyph pixel 1 shows as 40 and 0 as 41, so a drawn
        // pixel reveals whether it went through the map.
        for (int k = 0; k < 16; k++) txt_colormap[k] = uint8_t(k);
        txt_colormap[1] = 40;
        txt_colormap[0] = 41;
        txt_setfontfile(&rec, nullptr);
    }
    void TearDown() override {
        for (int k = 0; k < 16; k++) txt_colormap[k] = uint8_t(k);
        // rec, shapes and glyph_a end with the fixture object, so a built-in font is selected
        // while they still exist.
        txt_setfont(txt_font8x8);
    }
};

TEST_F(TxtFile, DrawModes) {
    EXPECT_EQ(txt_fontkind, 2);
    EXPECT_EQ(txt_cellw, 5);
    EXPECT_EQ(txt_cellh, 4);
    EXPECT_EQ(txt_font, nullptr);
    std::vector<uint8_t> image(64000, 99);
    struct Case {
        uint8_t opaque;
        const uint8_t* image;
        // What a 0 pixel becomes: left alone when transparent, the raw image byte when opaque with
        // an image, or txt_colormap[0] = 41 when opaque without one. txt_bgcolor plays no part.
        uint8_t blank;
    } cases[] = {{0, nullptr, FILL}, {1, image.data(), 99}, {1, nullptr, 41}};
    for (const Case& c : cases) {
        std::memset(pc_vga_mem, FILL, 64000);
        txt_opaque = c.opaque;
        txt_bgimage = c.image;
        txt_x = txt_y = 0;
        txt_color = 7;  // plays no part
        txt_putc('a');  // folded to upper case
        uint8_t want[2][3] = {{40, c.blank, 2}, {c.blank, 3, c.blank}};
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++) EXPECT_EQ(px(j, i), want[i][j]) << j << "," << i;
        // The cell is 5 wide but the glyph only 3, and opaque mode blanks no further right than
        // the glyph itself.
        EXPECT_TRUE(untouched(3, 0, 5, 4)) << int(c.opaque);
        EXPECT_EQ(txt_x, 5);
    }
}

TEST_F(TxtFile, Advance) {
    // The cursor goes 0, 10, 16, 26: a cell of 5 * 2, a glyph of 3 * 2, then a full cell again,
    // because a null glyph has no width of its own even with txt_propwidth set.
    txt_setscale(2, 2);
    txt_putc('A');
    EXPECT_EQ(txt_x, 10);  // cell width, magnified
    txt_propwidth = 1;
    txt_putc('A');
    EXPECT_EQ(txt_x, 16);  // glyph width, magnified
    txt_putc('B');         // null glyph: nothing drawn, one cell
    EXPECT_EQ(txt_x, 26);
    EXPECT_TRUE(untouched(16, 0, 10, 4));
    EXPECT_EQ(px(10, 0), 40);  // magnification does not apply to the drawing
    EXPECT_EQ(px(11, 0), FILL);
}

TEST_F(TxtFile, PopReselectsTheFileFont) {
    txt_color = 3;
    txt_push();
    txt_setfont(txt_font8x8);
    txt_pop();
    EXPECT_EQ(txt_fontkind, 2);
    EXPECT_EQ(txt_filefont, &rec);
    EXPECT_EQ(txt_cellw, 5);
    EXPECT_EQ(txt_color, 3);
}

// Globals, because the loader is a plain function pointer and its lambda cannot capture locals.
txt_fontrec* loaded_rec;
std::string loaded_name;

TEST_F(TxtFile, UnloadedRecordGoesToTheLoader) {
    txt_fontrec fresh{};
    txt_fontloader = nullptr;  // a program without the font-file module
    // EXPECT_EXIT runs the call in a child process, so the exit with status 105 leaves this test
    // running.
    EXPECT_EXIT(txt_setfontfile(&fresh, "big"), ::testing::ExitedWithCode(105), "");
    txt_fontloader = [](txt_fontrec* f, const char* name) {
        loaded_rec = f;
        loaded_name = name;
        // The loader fills in the record, and the cell size is taken from it afterwards: the
        // zeroed width and height must come out as 9 and 12.
        f->loaded = 1;
        f->width = 9;
        f->height = 12;
    };
    txt_setfontfile(&fresh, "big");
    txt_fontloader = nullptr;
    EXPECT_EQ(loaded_rec, &fresh);
    EXPECT_EQ(loaded_name, "big");
    EXPECT_EQ(txt_cellw, 9);
    EXPECT_EQ(txt_cellh, 12);
    // A null record keeps the current file font.
    txt_setfontfile(nullptr, "x");
    EXPECT_EQ(txt_filefont, &fresh);
}

// ---------------------------------------------------------------------------------------------
// vga_clear
// ---------------------------------------------------------------------------------------------

TEST_F(Txt, ClearFillsTheScreenAndHomesTheCursor) {
    txt_x = 100;
    txt_y = 50;
    // Offset 64000 is the first byte after 320 * 200 pixels, so it catches a clear that runs too
    // long.
    pc_vga_mem[64000] = 200;  // beyond the screen: stays
    vga_clear(5);
    EXPECT_TRUE(untouched(0, 0, 320, 200, 5));
    EXPECT_EQ(pc_vga_mem[64000], 200);
    EXPECT_EQ(txt_x, 0);
    EXPECT_EQ(txt_y, 0);
    EXPECT_EQ(txt_bgcolor, 5);
}

}  // namespace

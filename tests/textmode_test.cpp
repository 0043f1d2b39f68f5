// SPDX-License-Identifier: MIT
// Text-mode rendering: glyph cells in their colours, blinking attribute bit 7, the hardware
// cursor from its shape, the blink and cursor phases in timer clocks, and the monochrome
// screen's attributes in its phosphor shades.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/textmode.h"
#include "pc/pc.h"

namespace {

struct Screen {
    uint8_t text[4000];
    std::vector<uint32_t> rgb = std::vector<uint32_t>(TEXTMODE_W * TEXTMODE_H, 0x123456);
    Screen() {
        for (int i = 0; i < 2000; i++) {
            text[2 * i] = ' ';
            text[2 * i + 1] = 0x07;
        }
    }
    void put(int col, int row, uint8_t ch, uint8_t attr) {
        text[(row * 80 + col) * 2] = ch;
        text[(row * 80 + col) * 2 + 1] = attr;
    }
    void render(bool blink, bool cursor, int col = 0, int row = 0, uint16_t shape = 0x0D0E) {
        host_render_text(rgb.data(), text, blink, cursor, col, row, shape);
    }
    uint32_t at(int col, int row, int x, int y) const {
        return rgb[(row * 16 + y) * TEXTMODE_W + col * 8 + x];
    }
};

TEST(TextFont, PrintableGlyphsAreDrawnAndDistinct) {
    std::set<std::vector<uint8_t>> seen;
    std::vector<int> codes;
    for (int c = 33; c <= 126; c++) codes.push_back(c);
    codes.push_back(0xFA);  // middle dot
    codes.push_back(0xDB);  // full block
    for (int c : codes) {
        std::vector<uint8_t> g(host_font8x16[c], host_font8x16[c] + 16);
        bool lit = false;
        for (uint8_t b : g) lit |= b != 0;
        EXPECT_TRUE(lit) << "code " << c << " is blank";
        EXPECT_TRUE(seen.insert(g).second) << "code " << c << " looks like another glyph";
    }
    for (int y = 0; y < 16; y++) {
        EXPECT_EQ(host_font8x16[' '][y], 0);
        EXPECT_EQ(host_font8x16[0xDB][y], 0xFF);
    }
}

TEST(TextRender, CellShowsGlyphInForegroundOnBackground) {
    struct Case {
        uint8_t ch, attr;
    };
    const Case cases[] = {{'A', 0x1E}, {'g', 0x4F}, {'#', 0x70}, {0xFA, 0x0A}, {'W', 0xF1}};
    for (const Case& c : cases) {
        Screen s;
        s.put(37, 12, c.ch, c.attr);
        s.render(true, false);
        const uint32_t fg = host_text_colors[c.attr & 15], bg = host_text_colors[(c.attr >> 4) & 7];
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 8; x++) {
                const bool on = host_font8x16[c.ch][y] & (0x80 >> x);
                ASSERT_EQ(s.at(37, 12, x, y), on ? fg : bg) << int(c.ch) << " at " << x << "," << y;
            }
        // Neighbours untouched by the cell: grey-on-black blanks.
        EXPECT_EQ(s.at(36, 12, 7, 8), 0x000000u);
        EXPECT_EQ(s.at(38, 12, 0, 8), 0x000000u);
    }
    EXPECT_EQ(host_text_colors[14], 0xFFFF55u);
    EXPECT_EQ(host_text_colors[6], 0xAA5500u);
}

TEST(TextRender, BlinkOffPhaseHidesOnlyBlinkingForeground) {
    Screen s;
    s.put(0, 0, 0xDB, 0x9C);  // blinking light red block on blue
    s.put(1, 0, 0xDB, 0x1C);  // the same, steady
    s.render(false, false);
    for (int y = 0; y < 16; y++) {
        EXPECT_EQ(s.at(0, 0, 3, y), host_text_colors[1]);
        EXPECT_EQ(s.at(1, 0, 3, y), host_text_colors[12]);
    }
    s.render(true, false);
    EXPECT_EQ(s.at(0, 0, 3, 5), host_text_colors[12]);
}

TEST(TextRender, CursorLinesFollowTheShape) {
    struct Case {
        uint16_t shape;
        int first, last;
    };  // last < first: no cursor
    const Case cases[] = {
        {0x0D0E, 13, 14}, {0x000F, 0, 15}, {0x0707, 7, 7},
        {0x0C1F, 12, 15}, {0x2D0E, 1, 0},  // bit 5 of the start: hidden
        {0x0E0D, 1, 0},                    // start past the end: hidden
    };
    for (const Case& c : cases) {
        Screen s;
        s.put(10, 24, ' ', 0x1B);
        s.render(true, true, 10, 24, c.shape);
        for (int y = 0; y < 16; y++) {
            const bool on = y >= c.first && y <= c.last;
            EXPECT_EQ(s.at(10, 24, 4, y), on ? host_text_colors[11] : host_text_colors[1])
                << std::hex << c.shape << " line " << y;
        }
        s.render(true, false, 10, 24, c.shape);  // the off phase
        for (int y = 0; y < 16; y++) EXPECT_EQ(s.at(10, 24, 4, y), host_text_colors[1]);
    }
}

TEST(TextRender, CursorOffScreenIsIgnored) {
    Screen s;
    s.render(true, true, 80, 25, 0x000F);
    s.render(true, true, -1, 3, 0x000F);
    for (uint32_t p : s.rgb) ASSERT_EQ(p, 0u);
}

TEST(MonoRender, AttributesShowAsOnAMonochromeAdapter) {
    constexpr uint8_t K = HOST_MONO_DARK, N = HOST_MONO_NORMAL, B = HOST_MONO_BRIGHT;
    struct Case {
        uint8_t attr;
        bool blink_on;
        uint8_t fg, bg;
        bool underline;
    };
    const Case cases[] = {
        {0x00, true, K, K, false},  {0x08, true, K, K, false},  // blank
        {0x80, true, K, K, false},  {0x88, false, K, K, false},
        {0x70, true, K, N, false},  {0x78, true, K, N, false},  // reverse
        {0xF0, true, K, N, false},  {0xF8, true, K, N, false},
        {0x01, true, N, K, true},   {0x09, true, B, K, true},    // underline, bright underline
        {0x07, true, N, K, false},  {0x0F, true, B, K, false},   // normal, bright
        {0x17, true, N, K, false},  {0x47, true, N, K, false},   // other values: normal
        {0x87, true, N, K, false},  {0x07, false, N, K, false},  // blink on; steady in off phase
        {0x87, false, K, K, false}, {0x8F, false, K, K, false},  // blink off: background only
        {0x81, false, K, K, false},                              // the underline blinks too
        {0xF0, false, N, N, false},                              // reverse: all lit
    };
    for (const Case& c : cases) {
        Screen s;
        for (int i = 0; i < 2000; i++) s.text[2 * i + 1] = 0;  // an unused monochrome screen
        s.put(41, 7, 'M', c.attr);
        host_render_mono(s.rgb.data(), s.text, c.blink_on);
        const uint32_t fg = host_mono_colors[c.fg], bg = host_mono_colors[c.bg];
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 8; x++) {
                const bool on = (host_font8x16['M'][y] & (0x80 >> x)) || (c.underline && y == 15);
                ASSERT_EQ(s.at(41, 7, x, y), on ? fg : bg)
                    << std::hex << int(c.attr) << (c.blink_on ? " on" : " off") << " at " << x << "," << y;
            }
        EXPECT_EQ(s.at(40, 7, 7, 15), 0u);  // neighbours stay dark
        EXPECT_EQ(s.at(42, 7, 0, 0), 0u);
    }
    // One phosphor: black, and two shades of the same hue.
    EXPECT_EQ(host_mono_colors[K], 0u);
    EXPECT_NE(host_mono_colors[N], host_mono_colors[B]);
}

TEST(TextPhases, CursorAndBlinkFollowVgaFrames) {
    // One VGA frame is PC_TIMER_HZ / 70.086 timer clocks; the cursor changes every 16 frames, the
    // blink every 32.
    auto frame_clock = [](uint64_t frames) {  // first clock at or after `frames` frames
        return (frames * PC_TIMER_HZ * 1000ull + 70085) / 70086;
    };
    struct Case {
        uint64_t frames;
        bool cursor, blink;
    };
    const Case cases[] = {{0, true, true},   {15, true, true},   {16, false, true}, {31, false, true},
                          {32, true, false}, {48, false, false}, {64, true, true},  {1000000, true, true}};
    for (const Case& c : cases) {
        const uint64_t t = frame_clock(c.frames);
        EXPECT_EQ(host_cursor_phase(t), c.cursor) << c.frames;
        EXPECT_EQ(host_blink_phase(t), c.blink) << c.frames;
        if (c.frames % 16 == 0 && c.frames > 0) {  // the change falls exactly on the edge
            EXPECT_NE(host_cursor_phase(t - 1), c.cursor) << c.frames;
        }
    }
    // Far into a long run the arithmetic still holds (no overflow).
    const uint64_t year_frames = 70086ull * 3600 * 24 * 365 / 1000 / 32 * 32;
    EXPECT_TRUE(host_cursor_phase(frame_clock(year_frames)));
    EXPECT_FALSE(host_cursor_phase(frame_clock(year_frames + 16)));
}

}  // namespace

// textmode.h -- how both hosts turn the PC's screen into pixels.
#pragma once
#include <cstdint>

constexpr int TEXTMODE_W = 640;  // 80 cells of 8 pixels
constexpr int TEXTMODE_H = 400;  // 25 rows of 16 pixels

// Our 8x16 glyphs for the whole code page (rows top to bottom, bit 7 the leftmost pixel).
extern const uint8_t host_font8x16[256][16];

// The 16 text colours as 0xRRGGBB.
extern const uint32_t host_text_colors[16];

// 6-bit DAC value widened to 8 bits the one way we do it everywhere.
inline uint8_t host_dac8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Render 80x25 text memory into `rgb` (TEXTMODE_W * TEXTMODE_H pixels, 0xRRGGBB).
// blink_on: the phase of blinking attribute bit 7 (false = blinking text hidden);
// cursor_on: draw the hardware cursor at (col, row) with the shape's start/end lines.
void host_render_text(uint32_t* rgb, const uint8_t* text, bool blink_on, bool cursor_on,
                      int cursor_col, int cursor_row, uint16_t cursor_shape);

// The phases of the text blink and the cursor at a time in timer clocks since start
// (VGA: the cursor toggles every 16 frames, blinking text every 32).
bool host_blink_phase(uint64_t clocks);
bool host_cursor_phase(uint64_t clocks);

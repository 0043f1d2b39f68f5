// SPDX-License-Identifier: MIT
// textmode.h -- how both hosts turn the PC's screens into pixels: the colour text screen and
// the monochrome screen of a second adapter.
#pragma once
#include <cstdint>

#include "pc/pc.h"

constexpr int TEXTMODE_W = PC_TEXT_COLS * 8;  // cells of 8 x 16 pixels
constexpr int TEXTMODE_H = PC_TEXT_ROWS * 16;

// Our 8x16 glyphs for the whole code page (rows top to bottom, bit 7 the leftmost pixel).
extern const uint8_t host_font8x16[256][16];

// The 16 text colours as 0xRRGGBB.
extern const uint32_t host_text_colors[16];

// 6-bit DAC value widened to 8 bits the one way we do it everywhere.
inline uint8_t host_dac8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Render 80x25 text memory into `rgb` (TEXTMODE_W * TEXTMODE_H pixels, 0xRRGGBB).
// blink_on: the phase of blinking attribute bit 7 (false = blinking text hidden);
// cursor_on: draw the hardware cursor at (col, row) with the shape's start/end lines.
void host_render_text(uint32_t* rgb, const uint8_t* text, bool blink_on, bool cursor_on, int cursor_col,
                      int cursor_row, uint16_t cursor_shape);

// What decides the look of each of the 80x25 cells, TEXTMODE_CELL_BYTES per cell in memory
// order: equal signatures draw equal pixels, so comparing two of them finds the cells to redraw.
constexpr int TEXTMODE_COLS = PC_TEXT_COLS;
constexpr int TEXTMODE_ROWS = PC_TEXT_ROWS;
constexpr int TEXTMODE_CELL_W = 8;
constexpr int TEXTMODE_CELL_H = 16;
constexpr int TEXTMODE_CELL_BYTES = 4;
constexpr int TEXTMODE_SIG_BYTES = TEXTMODE_COLS * TEXTMODE_ROWS * TEXTMODE_CELL_BYTES;
void host_text_signature(uint8_t* sig, const uint8_t* text, bool blink_on, bool cursor_on, int cursor_col,
                         int cursor_row, uint16_t cursor_shape);
// Draw cells [col0, col1) x [row0, row1) of a signature into `px` (TEXTMODE_W pixels a row),
// with `colors` standing for the 16 text colours (in whatever pixel format the caller needs).
void host_render_text_cells(uint32_t* px, const uint8_t* sig, const uint32_t colors[16], int col0, int row0,
                            int col1, int row1);

// The phases of the text blink and the cursor at a time in timer clocks since start
// (VGA: the cursor toggles every 16 frames, blinking text every 32).
bool host_blink_phase(uint64_t clocks);
bool host_cursor_phase(uint64_t clocks);
// The first clock after `clocks` at which either phase changes.
uint64_t host_text_next_phase_change(uint64_t clocks);

// The monochrome screen (B000h) as a monochrome adapter shows it, in one phosphor colour, a
// soft green: the shades a cell can show, as 0xRRGGBB.
enum HostMonoShade : uint8_t { HOST_MONO_DARK, HOST_MONO_NORMAL, HOST_MONO_BRIGHT, HOST_MONO_SHADES };
extern const uint32_t host_mono_colors[HOST_MONO_SHADES];

// The monochrome memory's cells as a text signature whose colour numbers are HostMonoShade
// values, to be drawn by host_render_text_cells with those shades in colours 0-2. Attributes:
// 00h, 08h, 80h, 88h blank; 70h, 78h, F0h, F8h reverse (dark on normal); foreground 1
// underlined on the cell's last line; bit 3 bright; bit 7 blinks in the colour screen's phase
// (blink_on false: the cell shows only its background); anything else normal on dark.
void host_mono_signature(uint8_t* sig, const uint8_t* mono, bool blink_on);
// Render the 4,000 bytes of monochrome memory into `rgb` (TEXTMODE_W * TEXTMODE_H pixels).
void host_render_mono(uint32_t* rgb, const uint8_t* mono, bool blink_on);

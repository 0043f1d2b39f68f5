// SPDX-License-Identifier: MIT
// icicle.h -- the sixteen icicle columns: growth, melting under the craft, the fill patterns.
//
// Column i covers x = 20 * i + 6 .. + 11. A column is a stack of 12x10 blocks; fill step j
// puts one pixel of block j / 40 in the order of the column's pattern. At most 19 blocks
// (steps 0..759) fit above row 190.
#pragma once
#include <cstdint>

constexpr int16_t ICICLE_COLUMNS = 16;
constexpr int16_t ICICLE_PATTERNS = 8;
constexpr int16_t ICICLE_BLOCKCELLS = 40;  // fill steps per block
constexpr int16_t ICICLE_BLOCKW = 12, ICICLE_BLOCKH = 10;

struct icicle_column {
    int16_t length;   // fill steps done; steps 0 .. length are on the screen
    int16_t pattern;  // 0..7
};
extern icicle_column icicle[ICICLE_COLUMNS];

// The order in which each pattern fills the 40 cells (row * 12 + column) of a block.
extern const uint8_t icicle_cells[ICICLE_PATTERNS][ICICLE_BLOCKCELLS];

int16_t icicle_colx(int16_t i);             // left x of column i
void icicle_reset();                        // all columns empty, patterns drawn afresh
void icicle_zero();                         // the columns as at program start (no pattern drawn)
void icicle_grow();                         // one frame of growth, columns 0..15
void icicle_melt();                         // one frame of melting under the craft; scores it
void icicle_drawart(int16_t x, int16_t y);  // the first stored pattern's picture in colour 44

// Screen position of fill step j of column i with pattern p.
void icicle_steppos(int16_t i, int16_t p, int16_t j, int16_t* x, int16_t* y);

// SPDX-License-Identifier: MIT
// icicle.cpp -- icicle columns: per-frame growth, melting under the craft, fill patterns.
#include "game/icicle.h"

#include "game/craft.h"
#include "game/game.h"
#include "game/wave.h"
#include "graphics/vga.h"

icicle_column icicle[ICICLE_COLUMNS];

// Cell orders by pattern number (cell = row * 12 + column inside the 12x10 block).
const uint8_t icicle_cells[ICICLE_PATTERNS][ICICLE_BLOCKCELLS] = {
    {0,  1,  12, 13, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 46, 47, 58,  59,
     70, 71, 83, 82, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 97, 96, 108, 109},
    {0,  1,  12, 13, 25, 37, 38, 50, 51, 63, 64, 76, 77, 89, 90, 91, 92, 80, 81,  69,
     70, 58, 57, 45, 44, 32, 31, 30, 29, 41, 40, 52, 62, 74, 73, 85, 97, 96, 108, 109},
    {5,  6,  17, 18, 30,  29,  31, 28, 32, 27, 33, 26, 34, 25, 36, 47, 48,  59,  61,  70,
     74, 81, 87, 92, 100, 103, 37, 46, 49, 58, 62, 69, 75, 80, 88, 91, 101, 102, 113, 114},
    {4,  5,  6,  7,  15, 20, 16, 19, 26, 33, 27, 32, 37, 46,  38,  45,  48,  59,  49,  58,
     60, 71, 61, 70, 73, 82, 74, 81, 86, 93, 87, 92, 99, 104, 100, 103, 112, 115, 113, 114},
    {0,  12, 24, 36, 48, 60, 61, 50, 38, 26, 14, 15, 16, 29,  41,  53,  66, 67,  56,  44,
     32, 20, 21, 22, 35, 47, 59, 71, 83, 94, 93, 92, 91, 102, 101, 100, 99, 110, 109, 108},
    {0,  3,  6,  9,  12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42,  45,  48,  51,  54,  57,
     60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90, 93, 96, 99, 102, 105, 108, 111, 114, 117},
    {0,  1,  14, 15, 28, 29, 41,  53,  54,  42,  30, 31, 20, 21, 10, 11, 23, 35, 47, 59,
     71, 70, 81, 80, 91, 90, 102, 114, 113, 101, 89, 88, 75, 74, 61, 60, 72, 84, 96, 108},
    {13, 25, 37, 49,  61, 73, 85, 97, 16, 28, 40, 52,  64, 76, 88, 100, 19, 31, 43, 55,
     67, 79, 91, 103, 22, 34, 46, 58, 70, 82, 94, 106, 24, 38, 39, 53,  54, 68, 69, 83},
};

// The stored table starts with the record of pattern 1; icicle_drawart shows that one.
constexpr int16_t ICICLEL_FIRSTRECORD = 1;
constexpr uint8_t ICICLEL_ARTCOLOUR = 44;
constexpr int16_t ICICLEL_MAXROW = 189;  // a block whose top row reaches this is not drawn

static inline void iciclel_plot(int16_t x, int16_t y, uint8_t c) { vga_ptr[int32_t(y) * vga_width + x] = c; }

/* ------------------------------------------------------------------ icicle_colx */
int16_t icicle_colx(int16_t i) { return int16_t(20 * i + 6); }

/* ------------------------------------------------------------------ icicle_steppos */
void icicle_steppos(int16_t i, int16_t p, int16_t j, int16_t* x, int16_t* y) {
    uint16_t b = uint16_t(j) / ICICLE_BLOCKCELLS;
    uint16_t k = uint16_t(j) % ICICLE_BLOCKCELLS;
    uint8_t c = icicle_cells[p][k];
    *x = int16_t(icicle_colx(i) + c % ICICLE_BLOCKW);
    *y = int16_t(ICICLE_BLOCKH * b + c / ICICLE_BLOCKW);
}

/* ------------------------------------------------------------------ iciclel_colour */
// Colour of the pixel of step j in pattern p, drawn when the pixel is drawn.
static uint8_t iciclel_colour(int16_t p, int16_t j) {
    switch (p) {
    case 0: return 34;
    case 1: return uint8_t(40 + game_rand(4));
    case 2: return uint8_t(32 + game_rand(32));
    case 3: return uint8_t(44 + game_rand(5));
    case 4: return (j & 1) ? 52 : 39;
    case 5: return uint8_t(32 + 4 * (j % 4));
    case 6: return uint8_t(32 + 8 * ((j / ICICLE_BLOCKCELLS) % 4));
    default: return 100;
    }
}

/* ------------------------------------------------------------------ icicle_reset */
void icicle_reset() {
    for (auto& col : icicle) {
        col.length = 0;
        col.pattern = game_rand(ICICLE_PATTERNS);
    }
}

/* ------------------------------------------------------------------ icicle_grow */
// The tip step is drawn again each frame (new colour in patterns 1-3). When the lowest block
// is full the frame's growth is cut: what was drawn stays, the length keeps its old value.
void icicle_grow() {
    for (int16_t i = 0; i < ICICLE_COLUMNS; i++) {
        icicle_column& col = icicle[i];
        int16_t saved = col.length;
        col.length = int16_t(col.length + wave_growth);
        for (int16_t j = saved; j <= col.length; j++) {
            if (ICICLE_BLOCKH * (uint16_t(j) / ICICLE_BLOCKCELLS) >= ICICLEL_MAXROW) {
                col.length = saved;
                break;
            }
            int16_t x, y;
            icicle_steppos(i, col.pattern, j, &x, &y);
            iciclel_plot(x, y, iciclel_colour(col.pattern, j));
        }
    }
}

/* ------------------------------------------------------------------ icicle_melt */
// The column under the craft's middle retracts from its tip, whatever the craft's height.
// Scores every frame, 0 points included, which keeps the status line fresh.
void icicle_melt() {
    int16_t e = int16_t((craft_x + 10) / 20);
    if (e < 0) e = 0;
    if (e > ICICLE_COLUMNS - 1) e = ICICLE_COLUMNS - 1;
    icicle_column& col = icicle[e];

    int16_t old = col.length;
    col.length = int16_t(old - wave_melt);
    if (col.length < 0) col.length = 0;
    score_add(int32_t(old / 100 + (old - col.length)));

    for (int16_t j = old; j >= col.length; j--) {
        int16_t x, y;
        icicle_steppos(e, col.pattern, j, &x, &y);
        iciclel_plot(x, y, 0);
    }
    if (col.length <= 0) {
        col.length = 0;
        col.pattern = game_rand(ICICLE_PATTERNS);
    }
}

/* ------------------------------------------------------------------ icicle_drawart */
void icicle_drawart(int16_t x, int16_t y) {
    for (uint8_t c : icicle_cells[ICICLEL_FIRSTRECORD])
        iciclel_plot(int16_t(x + c % ICICLE_BLOCKW), int16_t(y + c / ICICLE_BLOCKW), ICICLEL_ARTCOLOUR);
}

/* ------------------------------------------------------------------ icicle_zero */
// Not icicle_reset, which starts a game's columns: this is the state at program start.
void icicle_zero() {
    for (auto& col : icicle) col = icicle_column{};
}

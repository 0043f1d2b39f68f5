// SPDX-License-Identifier: MIT
// ball.cpp -- the bouncing balls.
#include "game/ball.h"

#include <cstdlib>

#include "game/craft.h"
#include "game/game.h"
#include "game/wave.h"
#include "graphics/vga.h"
#include "pc/pc.h"
#include "text/audio.h"

// Only active decides whether ball_update touches a slot; the other fields of a free slot may hold
// stale values until ball_add sets the position and speed again.
ball_slot ball[BALL_SLOTS];

const int8_t ball_shape[BALL_PIXELS][2] = {
    {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2},
};

constexpr uint8_t BALLL_KEEPLO = 32, BALLL_KEEPHI = 128;  // icicles and most debris
constexpr int32_t BALLL_BONUS = 1000;

/* ------------------------------------------------------------------ ball_clear */
void ball_clear() {
    for (auto& b : ball) b = ball_slot{};
}

/* ------------------------------------------------------------------ ball_add */
void ball_add() {
    // When all 25 slots are active the loop runs out and no ball is added.
    for (auto& b : ball) {
        if (b.active) continue;
        b.active = 1;
        b.x = 0;
        b.y = BALL_YMIN;
        // Gives 6 to 9 pixels a frame. With vy 0 the ball runs along row 30 until the right wall,
        // where ball_newvel first gives it a vertical speed.
        b.vx = int16_t(6 + game_rand(4));
        b.vy = 0;
        return;
    }
}

/* ------------------------------------------------------------------ ball_plot */
// Paints over (or erases) everything but the icicle band, balls and craft included.
int16_t ball_plot(int16_t x, int16_t y, int16_t draw) {
    int16_t hit = 0;
    for (const auto& o : ball_shape) {
        uint8_t& p = vga_ptr[int32_t(y + o[1]) * vga_width + (x + o[0])];
        // Tested before the write, since colour 13 lies outside the kept band and is painted over.
        // The loop does not stop at a hit, so the remaining pixels are handled too.
        if (p == CRAFT_BEAMCOLOUR) hit = 1;
        if (p < BALLL_KEEPLO || p > BALLL_KEEPHI)
            p = draw ? uint8_t(BALL_FIRSTCOLOUR + BALL_COLOURS - 1 - game_rand(BALL_COLOURS)) : 0;
    }
    return hit;
}

/* ------------------------------------------------------------------ ball_newvel */
void ball_newvel(int16_t slot) {
    ball_slot& b = ball[slot];
    do b.vx = int16_t(game_rand(11) - 5);
    while (b.vx == 0);
    do b.vy = int16_t(game_rand(7) - 3);
    while (b.vy == 0);
}

/* ------------------------------------------------------------------ ball_recolour */
// Works in entries 0..7 of the working palette and loads them into DAC 24..31, brightest
// first.
void ball_recolour() {
    int16_t k = game_rand(7);
    for (int16_t i = 0; i < BALL_COLOURS; i++) {
        uint8_t* e = &palette[i * 3];
        e[0] = e[1] = e[2] = 20;
        // Falls from 63 at i = 0 to 35 at i = 7; channels whose mask bit is clear stay at 20.
        uint8_t v = uint8_t(63 - 4 * i);
        for (int16_t c = 0; c < 3; c++)
            if (wave_huemask[k] & (1 << c)) e[c] = v;
    }
    pal_set(palette, BALL_COLOURS, BALL_FIRSTCOLOUR);
}

/* ------------------------------------------------------------------ balll_bounce */
static void balll_bounce(int16_t slot) {
    if (!game_dying && snd_mode != 0) pc_sound(BALL_BOUNCEHZ);
    ball_recolour();
    // Both speeds come back with random signs, so the caller must turn vx away from the wall
    // afterwards.
    ball_newvel(slot);
}

/* ------------------------------------------------------------------ ball_update */
void ball_update() {
    for (int16_t s = 0; s < BALL_SLOTS; s++) {
        ball_slot& b = ball[s];
        if (!b.active) continue;
        int16_t nx = int16_t(b.x + b.vx);
        int16_t ny = int16_t(b.y + b.vy);
        // From x 3 with vx -5, nx is -2: the ball is put at 0, and a new vx of -4 becomes 4.
        if (nx < 0) {
            balll_bounce(s);
            nx = 0;
            b.vx = int16_t(std::abs(b.vx));
        }
        if (nx > BALL_XMAX) {
            balll_bounce(s);
            nx = BALL_XMAX;
            b.vx = int16_t(-std::abs(b.vx));
        }
        if (ny < BALL_YMIN) {
            ny = BALL_YMIN;
            b.vy = int16_t(std::abs(b.vy));
        }
        if (ny > BALL_YMAX) {
            ny = BALL_YMAX;
            b.vy = int16_t(-std::abs(b.vy));
        }

        // Erasing comes first because the old and new boxes may overlap. It also finds a beam that
        // craft_update painted over the ball after the last ball_update.
        int16_t hit = ball_plot(b.x, b.y, 0);
        if (!hit) {
            hit = ball_plot(nx, ny, 1);
            // The slot is about to be freed, so no later frame would erase these pixels.
            if (hit) ball_plot(nx, ny, 0);
        }
        if (!hit) {
            b.x = nx;
            b.y = ny;
            continue;
        }
        score_add(int32_t(game_wave) * BALLL_BONUS);
        game_tune = WAVE_TUNENOTES;
        b.active = 0;
    }
}

/* ------------------------------------------------------------------ ball_reset */
void ball_reset() {
    for (ball_slot& b : ball) b = ball_slot{};
}

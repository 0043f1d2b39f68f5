// SPDX-License-Identifier: MIT
// ball.h -- the bouncing balls: 25 slots, 4x4 balls without corners in colours 24..31.
//
// Balls pass through icicles (colours 32..128 are never painted over nor erased), crash the
// craft by being drawn over it, and die on the beam (colour 13) for wave * 1000 points.
#pragma once
#include <cstdint>

constexpr int16_t BALL_SLOTS = 25;
constexpr int16_t BALL_XMAX = 315, BALL_YMIN = 30, BALL_YMAX = 187;
constexpr uint8_t BALL_FIRSTCOLOUR = 24, BALL_COLOURS = 8;
constexpr int16_t BALL_PIXELS = 12;
constexpr unsigned BALL_BOUNCEHZ = 5000;

struct ball_slot {
    int16_t active;  // 1 in play, 0 free
    int16_t x, y;    // top-left of the 4x4 box
    int16_t vx, vy;  // pixels per frame
    int16_t timer;   // not used by the game
};
extern ball_slot ball[BALL_SLOTS];

// Offsets (dx, dy) of the 12 pixels inside the box, in drawing order.
extern const int8_t ball_shape[BALL_PIXELS][2];

void ball_add();                                        // first free slot enters at (0, 30) moving right
void ball_update();                                     // one frame for every active slot
int16_t ball_plot(int16_t x, int16_t y, int16_t draw);  // 1 if a beam pixel was under it
void ball_newvel(int16_t slot);                         // random vx -5..5 and vy -3..3, neither 0
void ball_recolour();                                   // a new hue for DAC 24..31
void ball_clear();                                      // every slot free
void ball_reset();                                      // the slots as at program start

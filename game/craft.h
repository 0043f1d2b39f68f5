// SPDX-License-Identifier: MIT
// craft.h -- the player's craft, its beam and boundary dots, and the debris of a crash.
//
// The craft is a 20x7 bar in colour 9 inside the band between the dotted rows 99 and 181. A
// crash is found by reading pixels back: anything not 9 under the old craft, or not 0 under
// the new one.
#pragma once
#include <cstdint>

constexpr int16_t CRAFT_W = 20, CRAFT_H = 7;
constexpr int16_t CRAFT_XMIN = 0, CRAFT_XMAX = 300, CRAFT_YMIN = 100, CRAFT_YMAX = 174;
constexpr int16_t CRAFT_BEAMTOP = 12, CRAFT_BEAMH = 3;  // rows craft_y + 12 .. + 14
constexpr int16_t CRAFT_BEAMFRAMES = 144;               // beam on in a wave's last frames
constexpr uint8_t CRAFT_COLOUR = 9, CRAFT_BEAMCOLOUR = 13, CRAFT_DOTCOLOUR = 8;
constexpr int16_t CRAFT_DOTROW1 = 99, CRAFT_DOTROW2 = 181;

extern int16_t craft_x, craft_y;  // top-left; 160, 150 at new game
extern int16_t craft_speedidx;    // 3 while Ctrl is held, else 0
extern const int16_t craft_speeds[4];
extern int16_t craft_beam;  // the beam is on the screen
extern int16_t craft_dotx;  // x of the next boundary dot (never reset)

// A particle: positions and speeds in 1/64 pixel; x == 0 means dead.
struct debris_particle {
    int16_t x, y, vx, vy, delay;
};
static_assert(sizeof(debris_particle) == 10, "five 16-bit words");
constexpr int16_t DEBRIS_UNIT = 64;  // one pixel in particle units
constexpr int16_t DEBRIS_XMAX = 319 * DEBRIS_UNIT, DEBRIS_YMAX = 199 * DEBRIS_UNIT;

extern debris_particle* debris;            // allocated once at start-up, zero-filled
extern int16_t debris_count;               // 0, 100, ..., 900
extern int16_t debris_ready;               // this crash's particles exist (cleared by game_new)
extern int16_t debris_hue, debris_huedir;  // 32, +1 at program start

void craft_update();  // one frame: dots, keys, crash tests, beam, melting or the debris
void debris_init();
void debris_update();
// Allocate the debris array: the largest of 100, 200, ..., 900 particles the far heap gives.
void debris_alloc();
void craft_reset();  // the craft and the debris as at program start (the array freed)

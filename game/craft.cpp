// SPDX-License-Identifier: MIT
// craft.cpp -- the craft: movement, crash tests, beam, boundary dots; the debris of a crash.
#include "game/craft.h"

#include "game/game.h"
#include "game/icicle.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "text/audio.h"

int16_t craft_x = 160, craft_y = 150;
int16_t craft_speedidx = 0;
const int16_t craft_speeds[4] = {6, 10, 15, 20};
int16_t craft_beam = 0;
int16_t craft_dotx = 0;

debris_particle* debris = nullptr;
int16_t debris_count = 0;
int16_t debris_ready = 0;
int16_t debris_hue = 32, debris_huedir = 1;

constexpr int16_t CRAFTL_FASTIDX = 3;
constexpr int16_t CRAFTL_VSPEED = 4;
constexpr int16_t CRAFTL_DOTS = 20, CRAFTL_DOTSTEP = 7;
constexpr int16_t DEBRISL_STEP = 100, DEBRISL_MAX = 900;
constexpr int16_t DEBRISL_TRIES = 20;
constexpr int16_t DEBRISL_HUELO = 32, DEBRISL_HUEHI = 48;
constexpr uint8_t DEBRISL_WHITE = 15;
constexpr int16_t DEBRISL_GRAVITY = 5;

// There is no bounds check: callers must pass a position on the screen.
static inline uint8_t& craftl_pix(int16_t x, int16_t y) { return vga_ptr[int32_t(y) * vga_width + x]; }

static inline bool craftl_held(uint8_t sc1, uint8_t sc2) {
    return ((kbd_state[sc1] | kbd_state[sc2]) & KBD_HELD) != 0;
}

// Only sets the state; the caller's loop runs on. game_frame counts game_dyingcount down and ends
// the game when it reaches 0.
static void craftl_crash() {
    game_dying = 1;
    game_dyingcount = GAME_DYINGFRAMES;
}

// Works from the current craft_x and craft_y, so an old beam has to be erased before the craft
// moves.
static void craftl_fillbeam(uint8_t colour) {
    for (int16_t r = 0; r < CRAFT_BEAMH; r++)
        for (int16_t c = 0; c < CRAFT_W; c++)
            craftl_pix(int16_t(craft_x + c), int16_t(craft_y + CRAFT_BEAMTOP + r)) = colour;
}

static int16_t craftl_clamp(int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

/* ------------------------------------------------------------------ craft_update */
void craft_update() {
    // The dotted lines are repainted a little every frame, wherever something erased them.
    for (int16_t n = 0; n < CRAFTL_DOTS; n++) {
        // Rows 99 and 181 lie just outside the craft's reach (rows 100 to 174 + 6 = 180), so the
        // crash tests never read a dot. Steps of 7 visit all columns of a 320-pixel row, which
        // takes 16 frames at 20 dots each.
        craftl_pix(craft_dotx, CRAFT_DOTROW1) = CRAFT_DOTCOLOUR;
        craftl_pix(craft_dotx, CRAFT_DOTROW2) = CRAFT_DOTCOLOUR;
        craft_dotx = int16_t((craft_dotx + CRAFTL_DOTSTEP) % vga_width);
    }

    // Both stay 0 while dying, so the craft's position holds still for debris_init.
    int16_t dx = 0, dy = 0;
    if (!game_dying) {
        craft_speedidx = (kbd_state[SC_CTRL] & KBD_HELD) ? CRAFTL_FASTIDX : 0;
        int16_t s = craft_speeds[craft_speedidx];
        if (craftl_held(SC_LEFT, SC_K)) dx = int16_t(-s);
        // Tested after left, so right wins when both are held; down wins over up in the same way.
        if (craftl_held(SC_RIGHT, SC_L)) dx = s;
        if (craftl_held(SC_UP, SC_A)) dy = -CRAFTL_VSPEED;
        if (craftl_held(SC_DOWN, SC_Z)) dy = CRAFTL_VSPEED;
    }
    int16_t nx = craftl_clamp(int16_t(craft_x + dx), CRAFT_XMIN, CRAFT_XMAX);
    int16_t ny = craftl_clamp(int16_t(craft_y + dy), CRAFT_YMIN, CRAFT_YMAX);

    // Erase pass: whatever was painted over the craft since the last frame crashes it.
    if (!game_dying) {
        for (int16_t r = 0; r < CRAFT_H; r++)
            for (int16_t c = 0; c < CRAFT_W; c++) {
                uint8_t& p = craftl_pix(int16_t(craft_x + c), int16_t(craft_y + r));
                // gamel_figures sets game_grace for the first frame, when no craft has been drawn
                // yet and its box would not read as colour 9.
                if (p != CRAFT_COLOUR && !game_grace) craftl_crash();
                p = 0;
            }
    }
    // Runs on dying frames too, so that the beam does not outlive the craft.
    if (craft_beam) craftl_fillbeam(0);

    game_grace = 0;
    craft_x = nx;
    craft_y = ny;
    // A crash found by the erase pass starts the debris in this same frame, with the craft already
    // wiped; one found by the draw pass starts it in the next frame.
    if (game_dying) {
        debris_update();
        return;
    }

    // Draw pass: the craft is drawn whole even on the frame something in its way crashes it.
    for (int16_t r = 0; r < CRAFT_H; r++)
        for (int16_t c = 0; c < CRAFT_W; c++) {
            uint8_t& p = craftl_pix(int16_t(craft_x + c), int16_t(craft_y + r));
            // The erase pass has already cleared the old box. Without that, a craft moving 6
            // pixels would meet 14 of its own columns and crash into itself.
            if (p != 0 && !game_dying) craftl_crash();
            p = CRAFT_COLOUR;
        }

    craft_beam = 0;
    // Wave 1 lasts 540 frames, so the beam is on from frame 397, when 143 are left. It is painted
    // after the balls have moved, and the next ball_update finds it.
    if (int16_t(wave_length(game_wave) - wave_frame) < CRAFT_BEAMFRAMES) {
        craft_beam = 1;
        craftl_fillbeam(CRAFT_BEAMCOLOUR);
    }
    if (game_dying) return;
    icicle_melt();
}

/* ------------------------------------------------------------------ debris_init */
void debris_init() {
    for (int16_t i = 0; i < debris_count; i++) {
        debris_particle& d = debris[i];
        // Positions are scaled to 1/64 pixel; the largest, 319 * 64 = 20416, still fits 16 bits.
        // Speeds come to at most 5 pixels a frame sideways and just under 10 upwards, and the
        // start is delayed by 0 to 19 frames.
        d.x = int16_t((craft_x + game_rand(CRAFT_W)) * DEBRIS_UNIT);
        d.y = int16_t((craft_y + game_rand(CRAFT_H)) * DEBRIS_UNIT);
        d.vx = int16_t(game_rand(640) - 320);
        d.vy = int16_t(-game_rand(640));
        d.delay = game_rand(20);
    }
}

/* ------------------------------------------------------------------ debrisl_respawn */
// A particle that left the screen takes the place and speed of a live one, slightly varied.
static void debrisl_respawn(int16_t i) {
    // Random picks may hit dead particles or i itself, so the tries are limited; if all 20 fail,
    // the particle stays dead.
    for (int16_t t = 0; t < DEBRISL_TRIES; t++) {
        int16_t k = game_rand(debris_count);
        if (k == i || debris[k].x == 0) continue;
        debris[i].x = debris[k].x;
        debris[i].y = debris[k].y;
        debris[i].vx = int16_t(debris[k].vx + game_rand(28) - 14);
        debris[i].vy = int16_t(debris[k].vy + game_rand(28) - 14);
        return;
    }
}

/* ------------------------------------------------------------------ debris_update */
void debris_update() {
    debris_hue = int16_t(debris_hue + debris_huedir);
    if (debris_hue < DEBRISL_HUELO) {
        debris_hue = DEBRISL_HUELO;
        debris_huedir = 1;
    }
    if (debris_hue > DEBRISL_HUEHI) {
        debris_hue = DEBRISL_HUEHI;
        debris_huedir = -1;
    }
    // The particles are made on the first debris frame of a crash; game_new clears the flag for
    // the next game.
    if (!debris_ready) {
        debris_init();
        debris_ready = 1;
    }

    for (int16_t i = 0; i < debris_count; i++) {
        debris_particle& d = debris[i];
        if (d.x == 0) continue;
        if (d.delay != 0) {
            d.delay--;
            continue;
        }
        int16_t nx = int16_t(d.x + d.vx);
        int16_t ny = int16_t(d.y + d.vy);
        craftl_pix(int16_t(d.x / DEBRIS_UNIT), int16_t(d.y / DEBRIS_UNIT)) = 0;
        if (nx < 0 || nx > DEBRIS_XMAX || ny < 0 || ny > DEBRIS_YMAX) {
            // Marks the particle dead before the respawn, which overwrites x only if it finds a
            // live one to copy.
            d.x = 0;
            debrisl_respawn(i);
            continue;
        }
        uint8_t colour = game_rand(15) == 0 ? DEBRISL_WHITE : uint8_t(debris_hue + game_rand(4));
        craftl_pix(int16_t(nx / DEBRIS_UNIT), int16_t(ny / DEBRIS_UNIT)) = colour;
        // The chance follows the countdown: with 30 frames left about half the moving particles
        // click, and the crackle thins out towards the end.
        if (game_rand(60) < game_dyingcount && snd_mode != 0) game_click();
        d.x = nx;
        d.y = ny;
        // Gravity bends the path downwards: a particle starting at vy -320 stops rising after 64
        // frames.
        d.vy = int16_t(d.vy + DEBRISL_GRAVITY);
    }
}

/* ------------------------------------------------------------------ debris_alloc */
// Trial blocks are freed at once; the array itself is never freed.
void debris_alloc() {
    int16_t best = 0;
    // Tries growing sizes and stops at the first refusal: if 400 particles fit and 500 do not,
    // best is 400.
    for (int16_t n = DEBRISL_STEP; n <= DEBRISL_MAX; n = int16_t(n + DEBRISL_STEP)) {
        void* p = pc_farcalloc(uint32_t(n), sizeof(debris_particle));
        if (!p) break;
        pc_farfree(p);
        best = n;
    }
    // If no block can be had, the count stays 0 and the debris loops do nothing, so a crash simply
    // shows no particles.
    debris = nullptr;
    debris_count = 0;
    if (best > 0) {
        debris = static_cast<debris_particle*>(pc_farcalloc(uint32_t(best), sizeof(debris_particle)));
        if (debris) debris_count = best;
    }
}

/* ------------------------------------------------------------------ craft_reset */
// The craft and the debris as at program start: the array goes back to the far heap.
void craft_reset() {
    craft_x = 160;
    craft_y = 150;
    craft_speedidx = 0;
    craft_beam = 0;
    craft_dotx = 0;
    // The pointer and the count must be cleared together with the block, as the debris loops trust
    // debris_count. Particles appear again only after another debris_alloc.
    pc_farfree(debris);
    debris = nullptr;
    debris_count = 0;
    debris_ready = 0;
    debris_hue = 32;
    debris_huedir = 1;
}

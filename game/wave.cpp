// SPDX-License-Identifier: MIT
// wave.cpp -- waves, background tint, score and status line, the tune and the sweep.
#include "game/wave.h"

#include "game/ball.h"
#include "game/game.h"
#include "game/icicle.h"
#include "graphics/vga.h"
#include "pc/pc.h"
#include "text/audio.h"
#include "text/txt.h"

const uint8_t wave_huemask[7] = {1, 2, 4, 1 | 4, 1 | 2, 2 | 4, 1 | 2 | 4};
const uint16_t wave_tune[WAVE_TUNENOTES] = {2000, 2500, 2000, 2500, 4000};

constexpr int16_t WAVEL_MELTFACTOR = 17;
constexpr uint8_t WAVEL_BGDIM = 2, WAVEL_BGLIT = 10;
constexpr int16_t WAVEL_SWEEPBASE = 2000, WAVEL_SWEEPSTEP = 45;
constexpr int16_t WAVEL_STATUSROW = 25, WAVEL_SCORECOL = 1, WAVEL_WAVECOL = 30;

/* ------------------------------------------------------------------ wave_next */
void wave_next() {
    game_sweep = WAVE_SWEEPFRAMES;
    game_wave = int16_t(game_wave + 1);
    for (int16_t n = 0; n < game_wave + 1; n++) ball_add();
    wave_growth = int16_t(wave_growth + 1);
    wave_melt = int16_t(WAVEL_MELTFACTOR * wave_growth);
    wave_frame = 0;
    icicle_reset();
    game_grace = 1;
    vga_clear(0);  // balls come back where they move next
    wave_setbg();
}

/* ------------------------------------------------------------------ wave_setbg */
void wave_setbg() {
    uint8_t mask = wave_huemask[game_wave % 7];
    for (int16_t c = 0; c < 3; c++) palette[c] = (mask & (1 << c)) ? WAVEL_BGLIT : WAVEL_BGDIM;
    pal_set(palette, 1, 0);
}

/* ------------------------------------------------------------------ score_add */
// Called every living frame by the melting, so the score is reprinted every frame; the wave
// only when it changed.
void score_add(int32_t points) {
    if (game_dying) return;
    game_score += uint32_t(points);
    txt_opaque = 1;
    txt_gotoxy(WAVEL_SCORECOL, WAVEL_STATUSROW);
    txt_color = WAVE_STATUSCOLOUR;
    txt_printf("Score: %8lu", (unsigned long)game_score);
    if (game_wave != wave_shown) {
        wave_shown = game_wave;
        txt_gotoxy(WAVEL_WAVECOL, WAVEL_STATUSROW);
        txt_color = WAVE_STATUSCOLOUR;
        txt_printf("Wave: %u", (unsigned)uint16_t(game_wave));
    }
}

/* ------------------------------------------------------------------ game_sound */
// The tune holds the sweep while it plays; with sound off the tune still counts down but the
// sweep waits.
void game_sound() {
    if (game_dying) return;
    if (game_tune != 0) {
        if (snd_mode != 0) pc_sound(wave_tune[WAVE_TUNENOTES - game_tune]);
        game_tune = int16_t(game_tune - 1);
    } else if (game_sweep != 0 && snd_mode != 0) {
        pc_sound(unsigned(WAVEL_SWEEPBASE - WAVEL_SWEEPSTEP * game_sweep));
        game_sweep = int16_t(game_sweep - 1);
    }
}

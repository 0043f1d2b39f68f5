// SPDX-License-Identifier: MIT
// wave.h -- wave starts, the background tint, the score and its status line, event sounds.
#pragma once
#include <cstdint>

constexpr int16_t WAVE_SWEEPFRAMES = 36;
constexpr uint8_t WAVE_STATUSCOLOUR = 14;

// Colour components (bit 0 red, 1 green, 2 blue) that a selector 0..6 lights: shared by the
// background of wave w (selector w mod 7) and the ball hues.
extern const uint8_t wave_huemask[7];
// The notes of the ball-destroyed tune, in hertz; game_tune counts them down.
constexpr int16_t WAVE_TUNENOTES = 5;
extern const uint16_t wave_tune[WAVE_TUNENOTES];

void wave_next();                // the next wave: balls, speeds, a cleared field, the sweep
void wave_setbg();               // DAC 0 from wave mod 7
void score_add(int32_t points);  // adds (unless dying) and reprints the status line
void game_sound();               // one frame of the tune or the sweep

// SPDX-License-Identifier: MIT
// game.h -- the game's state, start-up, one game of frames and the pause.
//
// Depends on the key table and clock (machine/kbd.h), the screen (graphics/vga.h), the text
// renderer (text/txt.h) and the sound setting (text/audio.h). Everything is global: the frame
// routines of icicle, ball, craft and wave read and write these variables directly.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Game state; the values after game_new are given on the right
// ---------------------------------------------------------------------------------------------
extern uint32_t game_score;      // 0; kept after the game for the title and the hall of fame
extern int16_t game_wave;        // 0
extern int16_t wave_frame;       // 360, the length of wave 0, so the first frame starts wave 1
extern int16_t wave_growth;      // 0; icicle fill steps per frame
extern int16_t wave_melt;        // 0; fill steps melted per frame under the craft
extern int16_t wave_shown;       // -1; wave number last printed on the status line
extern int16_t game_grace;       // 1; skip the craft's colour test once
extern int16_t game_dying;       // 0; the craft has crashed
extern int16_t game_dyingcount;  // 0; frames left after a crash
extern int16_t game_sweep;       // 0; frames left of the wave-start sweep
extern int16_t game_tune;        // 0; notes left of the ball-destroyed tune

// The tick the pacing of dying frames compares with. Set once before game_init and then only
// by dying frames, so the first dying frame of a game never waits.
extern uint16_t game_lasttick;

constexpr int16_t GAME_DYINGFRAMES = 60;

// pc_rand() scaled to 0..n-1: r * n / 32768 in 32-bit arithmetic.
int16_t game_rand(int16_t n);

// Length of wave w in frames: w * 180 + 360 (16-bit).
int16_t wave_length(int16_t w);

void game_init();        // one-time start-up: mode 13h, seed, font, debris array, sound mode
void game_new();         // resets the state above, clears the screen, loads pal_default
void game_reset();       // the state above as at program start (touches no screen)
void game_help();        // the help text (keyboard handler out, speaker off)
void game_exitdialog();  // speaker off, then the exit dialog (Yes ends the program)
// The keys every console screen of the game knows: Esc the exit dialog, F1 the help text,
// F2 the hall of fame, F5 the audio panel; others do nothing.
void game_screenkey(int16_t k);

// One frame of play. Returns 1 when the game has ended (crash count run out, F10, or F10
// in the pause), else 0.
int16_t game_frame();
// The pause entered with P; returns 1 when F10 ended the game from it.
int16_t game_pause();
// Everything before a game's first frame: game_new, fresh icicles, the game's keyboard
// handler in, the first wave's tint.
void game_start();
// One game: game_start, the frames, and the game end up to handing the score and wave to the
// hall of fame.
void game_round();
// game_round, then the hall of fame's game-over step and its listing.
void game_play();
// Called (when set) once a game is over and the hall of fame has taken it (any name entered),
// before the listing: game_score and wave still hold the game's figures. Null by default.
extern void (*game_over_observer)();
// The endless title / game / hall-of-fame cycle after game_init (never returns).
[[noreturn]] void game_main();

// Speaker data bit (port 61h bit 1), toggled for clicks.
void game_click();

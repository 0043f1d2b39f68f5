// SPDX-License-Identifier: MIT
// audio.h -- the sound setting every sound effect of the game consults, the audio panel in
// which the player turns sound off or on, and a simple tune player for the PC speaker.
//
// snd_mode: 0 = silence, any other value = effects on the PC speaker. Set once at start-up
// from the environment variable "ZEBSOUND" by snd_init; only the panel changes it later.
//
// Depends on: text/txt.h, text/txtinput.h (the blinking prompt), text/popup.h (the help
// routine and the outline), graphics/vgazip.h, machine/kbd.h, pc/pc.h.
#pragma once
#include <cstdint>

extern int16_t snd_mode;     // 0 silence, else the speaker (see above)
extern int16_t snd_confirm;  // the panel's confirmation tones are allowed

// The panel's rows, above its prompt "  Select:".
extern const char* const audio_options[3];

// One note of a tune; a note of frequency 0 ends the tune.
struct snd_note {
    uint16_t hz;     // frequency; 0 ends the tune
    uint16_t ticks;  // clock ticks
};
// Asked once a tick while a tune plays; non-zero stops it at the end of the current note.
using snd_stopfn = int16_t (*)();

// snd_mode = 1 and snd_confirm = 1; then, if "ZEBSOUND" is set, snd_mode = its leading
// decimal integer (0 when it has no digits).
void snd_init();
void snd_reset();  // back to the state at program start

// The panel over the middle of the visible screen until Enter, Esc, space, '0' (silence) or '1'
// (speaker); F1 runs the help routine and the panel stays. The screen, text state, drawing
// target and keyboard handler are as before when it returns.
void audio_select();
// audio_select, then three short confirmation tones unless the player chose silence; the
// speaker ends off.
void audio_menu();
// Plays a tune (null plays nothing), in silence but with the same timing while snd_mode is 0.
// stop may be null. The speaker ends off.
void snd_playtune(const snd_note* tune, snd_stopfn stop);

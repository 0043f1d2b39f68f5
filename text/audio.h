// audio.h -- the sound setting every sound effect of the game consults.
//
// snd_mode: 0 = silence, any other value = effects on the PC speaker. Set once at start-up
// from the environment variable "ZEBSOUND" by snd_init.
#pragma once
#include <cstdint>

extern int16_t snd_mode;
extern int16_t snd_confirm;   // the panel's confirmation tones are allowed

// snd_mode = 1 and snd_confirm = 1; then, if "ZEBSOUND" is set, snd_mode = its leading
// decimal integer (0 when it has no digits).
void snd_init();

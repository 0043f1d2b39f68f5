// sdl_keys.h -- SDL key events as the bytes a PC keyboard (scan code set 1) sends.
#pragma once
#include <SDL_scancode.h>
#include <cstdint>

// The bytes for a key going down (make; SDL repeat events repeat it, as typematic does) or up
// (break = make | 80h), with the E0h prefix for the grey keys; Print Screen and Pause send
// their long sequences, Ctrl+Pause the Break sequence. Returns the count (0: no PC key).
int sdl_key_bytes(SDL_Scancode sc, bool down, bool ctrl_held, uint8_t out[8]);

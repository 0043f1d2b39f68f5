// SPDX-License-Identifier: MIT
// sdl_mono.h -- when the window host shows its second window, the monochrome screen of a
// second display adapter (B000h). Pure, no SDL.
#pragma once

struct SdlMonoWindow {
    bool shown = false;      // the window is on screen
    bool dismissed = false;  // closed by the player: it stays away until the memory changes
};

enum class SdlMonoAction { NONE, SHOW, HIDE };

// One look at the monochrome memory: `in_use` when any byte of it is non-zero, `changed` when
// it differs from the previous look. The window appears when the memory comes into use and
// goes when it is all zeros again; after the player closed it, only a change brings it back.
SdlMonoAction sdl_mono_decide(SdlMonoWindow& w, bool in_use, bool changed);

// The player closed the window (the host hides it; the program goes on).
void sdl_mono_dismiss(SdlMonoWindow& w);

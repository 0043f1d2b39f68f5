// SPDX-License-Identifier: MIT
// title.h -- the screen before every game: the title picture "pndxttl.crx", the maker's notice,
// the last game's score and the prompt, with the keys of the title's own loop.
//
// Depends on the picture services (graphics/rix.h), the screen and palette (graphics/vga.h),
// the text renderer and blinking cursor (text/txt.h, text/txtinput.h), the key routines
// (machine/kbd.h), and the screens it opens: help, hall of fame, audio panel, exit dialog.
#pragma once

constexpr const char* TITLE_PICTURE = "pndxttl";  // the picture services add ".crx"
// Row 23 of the title, 40 cells at most.
constexpr const char* TITLE_NOTICE = "(c)2026 Orva  F1 Help F2 Scores F5 Sound";

// Shows the title and returns when Enter or Space starts a game (the screen is cleared then).
// Esc or Alt-X open the exit dialog, F1 the help text, F2 the hall of fame, F5 the audio
// panel; every other key is ignored. The game's keyboard handler is out while it runs.
void title_show();
void title_reset();  // back to the state at program start

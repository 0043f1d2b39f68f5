// SPDX-License-Identifier: MIT
// hisc_show.h -- the hall-of-fame screens: the listing, the game-over step with its savings
// screen, the name entry, the key loop of the listing and the two printouts.
//
// hisc_show (declared in hisc.h with its modes) is the one entry point. The game sets
// hisc_lastscore and hisc_lastwave, then calls hisc_show(HISC_GAMEOVER) and
// hisc_show(HISC_LIST); the title screen and F2 call hisc_show(HISC_LIST). Every outermost call
// saves the whole screen with its palette and puts it back before it returns.
//
// Depends on: hiscore/hisc.h (the table and file), text/txt.h and text/txtinput.h (drawing,
// cursor wait, line editor), graphics/vgazip.h, graphics/mouse.h, machine/joy.h,
// machine/kbd.h, pc/pc.h (printer stream, time, rand).
#pragma once
#include <cstdint>

#include "hiscore/hisc.h"

// ---------------------------------------------------------------------------------------------
// Layout of the listing (txt_font6x8: 53 x 25 cells)
// ---------------------------------------------------------------------------------------------
constexpr int16_t HISC_LINES = 18;           // entry lines on the listing, rows 4..21
constexpr int16_t HISC_PAGE = 17;            // PgUp / PgDn step
constexpr int16_t HISC_MAXTOP = 82;          // hisc_top of the last page (ranks 83..100)
constexpr int32_t HISC_MAXSCORE = 99999999;  // larger last scores are cut to this
constexpr uint16_t HISC_DEPT = 4417;         // department number of the Ctrl+K note
constexpr int16_t HISC_DEFNAMES = 12;        // default names
constexpr int16_t HISC_DEFPICKS = 25;        // picks before a repeated default name is kept
constexpr int16_t HISC_UNIQUE = 18;          // a default name is not repeated among these entries

// ---------------------------------------------------------------------------------------------
// State (zero at program start; kept between visits)
// ---------------------------------------------------------------------------------------------
extern int16_t hisc_depth;     // nesting depth of hisc_show
extern int16_t hisc_top;       // first entry on the listing, 0..HISC_MAXTOP; 0 after a game
extern int16_t hisc_showtime;  // listing shows the time of day instead of the date
extern int16_t hisc_showid;    // listing lays the login name over the start of the name column
extern int16_t hisc_rank;      // rank 1..100 the new score takes
extern int16_t hisc_opread;    // the operator level has been read from "ZEB" (or set)

// Names given to a player who types none (Esc, or only spaces).
extern const char* const hisc_defnames[HISC_DEFNAMES];

// ---------------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------------
// The operator level: on the first call the decimal value of "ZEB" (kept to 16 bits), 0 when
// it is not set; later calls return the stored level. Non-zero turns the operator keys on.
int16_t hisc_oplevel();
void hisc_setoplevel(int16_t level);

// Poll routines of the screens (non-zero when a key is ready). With joy_on set, releasing
// joystick button 1 pushes Enter and button 2 pushes Esc. Otherwise hisc_pollmouse reports
// mouse_vga_poll (a click becomes a key) and hisc_pollkey reports kbd_hit.
int16_t hisc_pollmouse();
int16_t hisc_pollkey();

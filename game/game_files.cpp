// SPDX-License-Identifier: MIT
// game_files.cpp -- the game's files (see game_files.h).
#include "game/game_files.h"

#include "graphics/logo.h"
#include "machine/joy.h"

#ifndef PENDULIX_DATADIR
#define PENDULIX_DATADIR "/usr/local/share/pendulix"
#endif
#ifndef PENDULIX_DATADIR_FROM_BIN
// Relative to the program's own folder: from /usr/local/bin it leads to /usr/local/share/pendulix,
// the default above, so a build that changes one path should keep the other in step.
#define PENDULIX_DATADIR_FROM_BIN "../share/pendulix"
#endif

namespace {
// The null ends the list, as no count goes with it; main.cpp and title.h spell the picture's name
// out again.
const char* const gamel_data[] = {LOGO_FILE, "pndxttl.crx", "readme.pdx", nullptr};
const char* const gamel_player[] = {"pndxhis.dat", JOY_FILE, nullptr};
}  // namespace

// main hands this over before reading the options, since --help already looks up paths.
const pc_files game_files = {
    .marker = LOGO_FILE,
    .data = gamel_data,
    .player = gamel_player,
    .player_folder = "pendulix",
    .installed = PENDULIX_DATADIR,
    .installed_from_bin = PENDULIX_DATADIR_FROM_BIN,
    .carried = "the whole hall of fame, with every entry's name and login name, and the joystick settings",
};

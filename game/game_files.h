// SPDX-License-Identifier: MIT
// game_files.h -- the game's files as it describes them to the PC: the logo marks its data
// folder, the title picture and the help text go with it, and the hall of fame and the stick
// settings are the player's.
#pragma once
#include "pc/pc.h"

extern const pc_files game_files;

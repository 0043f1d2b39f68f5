// SPDX-License-Identifier: MIT
// game_reset.h -- the whole program back to its state at program start: every module of game/
// and of the layers below, for tests (the rules are machine/machine_reset.h's).
#pragma once

void game_reset_all();

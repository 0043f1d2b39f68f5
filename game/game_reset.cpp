// SPDX-License-Identifier: MIT
// game_reset.cpp -- the whole program back to program start (see game_reset.h).
#include "game/game_reset.h"

#include "game/ball.h"
#include "game/craft.h"
#include "game/game.h"
#include "game/icicle.h"
#include "game/title.h"
#include "hiscore/hiscore_reset.h"

void game_reset_all() {
    ball_reset();
    craft_reset();
    game_reset();
    icicle_zero();
    title_reset();
    hiscore_reset();
}

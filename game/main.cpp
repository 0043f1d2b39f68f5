// main.cpp -- Pendulix: boot the PC, start up once, then title / game / hall of fame forever.
#include "game/game.h"
#include "machine/kbd.h"
#include "pc/pc.h"

namespace {

int pendulix_main(int, char**) {
    game_lasttick = tick_now();
    game_init();
    game_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { pc_run(pendulix_main, argc, argv); }

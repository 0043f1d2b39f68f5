// main.cpp -- Pendulix: boot the PC, start up once, then title / game / hall of fame forever.
#include "game/game.h"
#include "machine/kbd.h"
#include "pc/pc.h"

int main() {
    pc_boot();
    game_lasttick = tick_now();
    game_init();
    game_main();
}

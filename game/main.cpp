// main.cpp -- placeholder until the game loop is written.
#include "machine/pc/pc.h"
int main() { pc_boot(); return 0; }

// SPDX-License-Identifier: MIT
// program_module.cpp -- built as a module of the program (it links the machine services, as
// the game does): it reaches the PC through pc.h, which builds.
#include "pc/pc.h"

int layering_program_module() { return PC_GFX_W; }

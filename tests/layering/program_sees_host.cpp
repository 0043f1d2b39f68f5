// SPDX-License-Identifier: MIT
// program_sees_host.cpp -- built as a module of the program, it includes the PC's host side,
// which a program's module cannot reach: this file must fail to build.
#include "pc/pc.h"
#include "pc/pc_host.h"

int layering_program_sees_host() { return PC_GFX_W; }

// SPDX-License-Identifier: MIT
// graphics_reset.h -- every module of graphics/ and of the layers below back to its state at
// program start, for tests (the rules are machine/machine_reset.h's).
#pragma once

void graphics_reset();  // graphics/ and machine/ back to their state at program start

// SPDX-License-Identifier: MIT
// text_reset.h -- every module of text/ and of the layers below back to its state at program
// start, for tests (the rules are machine/machine_reset.h's).
#pragma once

void text_reset();  // text/, graphics/ and machine/ back to their state at program start

// SPDX-License-Identifier: MIT
// machine_reset.h -- one call that puts every module of machine/ back to its state at program
// start, for tests that run many programs in one process.
//
// Each layer has one such call and it resets the layers below it too: machine_reset,
// graphics_reset, text_reset, hiscore_reset, game_reset_all. Call it right after a fresh PC
// (pc_host_attach, or harness_start in the tests): it sets the modules' own variables, gives
// their far-heap blocks back and closes their files, and touches no vector, port or screen.
// The exit list is the process's: what a module put on it stays there, once.
#pragma once

void machine_reset();  // every module of machine/ back to its state at program start

// SPDX-License-Identifier: MIT
// game_fixture.h -- a headless PC in mode 13h with a fresh game, for the game's own tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "game/ball.h"
#include "game/craft.h"
#include "game/game.h"
#include "game/game_reset.h"
#include "game/icicle.h"
#include "game/wave.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "text/audio.h"
#include "text/txt.h"

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override { boot(""); }

    // A new headless PC fed by the script (speaker log in harness_file("sound.log")), in mode
    // 13h, with a game as the main loop starts one, before its first frame.
    static void boot(const std::string& script) {
        harness_start(script);
        game_reset_all();  // the program's state outlives a PC reset
        tick_last = tick_now();
        pc_regs r;
        r.ax = 0x13;
        pc_int86(0x10, &r);
        pc_srand(12345);
        txt_setfont(txt_font8x8);
        debris_alloc();
        game_new();
        icicle_reset();
        wave_setbg();
    }

    static uint8_t pix(int x, int y) { return pc_vga_mem[y * 320 + x]; }
    static void setpix(int x, int y, uint8_t c) { pc_vga_mem[y * 320 + x] = c; }
    static void clear_screen() { std::fill(pc_vga_mem, pc_vga_mem + 64000, uint8_t(0)); }
    static int count_colour_in(int x1, int y1, int x2, int y2, uint8_t c) {
        int n = 0;
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) n += pix(x, y) == c;
        return n;
    }
    static void release_all_keys() {
        for (auto& b : kbd_state) b = 0;
    }
};

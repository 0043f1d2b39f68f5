// SPDX-License-Identifier: MIT
// The sound setting from "ZEBSOUND".
#include <gtest/gtest.h>

#include <cstdlib>

#include "text/audio.h"

namespace {

// Each row sets or unsets ZEBSOUND, runs snd_init and checks the resulting mode: unset gives 1,
// text with no leading number gives 0, trailing letters are dropped, and overflow is held to the
// int16_t limits.
TEST(SoundMode, ReadFromZebsound) {
    struct Case {
        const char* value;
        int16_t mode;
    };
    const Case cases[] = {
        {nullptr, 1},
        {"0", 0},
        {"1", 1},
        {"3", 3},
        {"", 0},
        {"off", 0},
        {"12abc", 12},
        {" 7", 7},
        {"-2", -2},
        {"00", 0},
        {"32767", 32767},
        {"99999999999999999999", 32767},  // held to the 16-bit range: still "on"
        {"-99999999999999999999", -32768},
    };
    for (const Case& k : cases) {
        if (k.value) setenv("ZEBSOUND", k.value, 1);
        else unsetenv("ZEBSOUND");
        // Neither value is expected by a row, so a snd_init that left either variable alone would
        // fail.
        snd_mode = 55;
        snd_confirm = 0;
        snd_init();
        EXPECT_EQ(snd_mode, k.mode) << (k.value ? k.value : "(unset)");
        EXPECT_EQ(snd_confirm, 1) << (k.value ? k.value : "(unset)");
    }
    unsetenv("ZEBSOUND");
}

}  // namespace

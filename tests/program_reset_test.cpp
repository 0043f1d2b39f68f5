// SPDX-License-Identifier: MIT
// The program's reset: after game_reset_all a second program in the same process starts as a
// fresh one would, whatever the first left behind, so the same input plays the same game.
#include "game_fixture.h"

#include <string>
#include <vector>

#include "graphics/mouse.h"
#include "hiscore/hisc.h"
#include "machine/joy.h"
#include "text/popup.h"

namespace {

// A game steered left and up under the icicles until the craft crashes; the hall of fame
// times out by itself. Pictures of the play, the crash and the hall of fame.
const char* const kScript =
    "at 10 key down Ctrl\nat 10 key down Left\nat 20 key up Left\nat 20 key up Ctrl\n"
    "at 22 key down Up\nat 40 key up Up\n"
    "at 45 key down Right\nat 46 key up Right\nat 48 key down Right\nat 49 key up Right\n"
    "at 60 snap a\nat 150 snap b\nat 230 snap c\nat 330 snap d\n";
const char* const kSnaps[] = {"snap-000060-a.bin", "snap-000150-b.bin", "snap-000230-c.bin",
                              "snap-000330-d.bin"};

struct Outcome {
    std::vector<std::string> snaps;
    std::vector<uint8_t> screen, dac;
    std::string sound;
    int32_t score;
    uint16_t wave;
    uint64_t ticks;
    bool operator==(const Outcome&) const = default;
};

class ProgramReset : public GameFixture {
protected:
    static Outcome play() {
        boot(kScript);
        game_round();
        Outcome o;
        for (const char* s : kSnaps) o.snaps.push_back(harness_file(s));
        o.screen.assign(pc_vga_mem, pc_vga_mem + 64000);
        for (const auto& c : pc_dac) o.dac.insert(o.dac.end(), c, c + 3);
        o.sound = harness_file("sound.log");
        o.score = hisc_lastscore;
        o.wave = hisc_lastwave;
        o.ticks = harness_elapsed_ticks();
        return o;
    }
    // What a program may leave behind when it is cut short: a dialog open, the pointer on,
    // the text state pushed and scaled, hooks in, the stick and the sound changed.
    static void leave_a_mess() {
        static std::vector<uint8_t> offscreen(64000);
        kbd_addhook([] { pc_vga_mem[0] = 99; });
        tick_idlehook = [] { pc_vga_mem[1] = 99; };
        pal_dac_hook = [] { pc_vga_mem[2] = 99; };
        mouse_vga_on();
        popup_open();
        txt_push();
        txt_setscale(3, 2);
        txt_color = 7;
        vga_ptr = offscreen.data();
        joy_on = 1;
        snd_mode = 0;
        hisc_start = 5;
        craft_x = 3;
        wave_shown = 4;
        kbd_install();
    }
};

TEST_F(ProgramReset, ASecondProgramPlaysTheSameGame) {
    Outcome first = play();
    ASSERT_GT(first.score, 0) << "the game was played";
    for (const std::string& s : first.snaps) ASSERT_EQ(s.size(), 64000u + 768u) << "a snapshot";
    leave_a_mess();
    Outcome second = play();
    EXPECT_EQ(second.score, first.score);
    EXPECT_EQ(second.wave, first.wave);
    EXPECT_EQ(second.ticks, first.ticks);
    EXPECT_EQ(second.sound, first.sound);
    for (size_t i = 0; i < first.snaps.size(); i++)
        EXPECT_TRUE(second.snaps[i] == first.snaps[i]) << kSnaps[i] << " differs";
    EXPECT_TRUE(second.screen == first.screen) << "the last screens differ";
    EXPECT_TRUE(second.dac == first.dac) << "the last palettes differ";
}

}  // namespace

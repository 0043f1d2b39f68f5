// SPDX-License-Identifier: MIT
// The audio panel: its keys and the sound setting, the confirmation tones on the speaker, what
// it draws and what it gives back when it closes, help on F1; and the tune player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "machine/kbd.h"
#include "text/audio.h"
#include "text/popup.h"
#include "text/txt.h"

using namespace dialog;

namespace {

class Audio : public DialogTest {
protected:
    void TearDown() override { unsetenv("ZEBSOUND"); }
};

// The panel: 21 x 8 cells of 8 pixels, centred: (76, 68) to (243, 131).
constexpr int PX = 76, PY = 68;
constexpr uint8_t GREEN = 2;

bool panel_drawn() { return pc_vga_mem[(PY + 1) * W + PX + 1] == GREEN; }

// Ticks at which the confirmation starts: 5000 Hz, then 2000 Hz and 4000 Hz a tick apart, and
// the speaker off one tick after the last.
std::vector<long> confirmations() {
    std::vector<std::string> ev = speaker_events();
    std::vector<long> starts;
    auto tick = [](const std::string& e) { return std::stol(e.substr(0, e.find(' '))); };
    auto what = [](const std::string& e) { return e.substr(e.find(' ') + 1); };
    for (size_t i = 0; i + 3 < ev.size(); i++) {
        long t = tick(ev[i]);
        if (what(ev[i]) == "tone 5000" && what(ev[i + 1]) == "tone 2000" && tick(ev[i + 1]) == t + 1 &&
            what(ev[i + 2]) == "tone 4000" && tick(ev[i + 2]) == t + 2 && what(ev[i + 3]) == "off" &&
            tick(ev[i + 3]) == t + 3)
            starts.push_back(t);
    }
    return starts;
}

// Each case: "ZEBSOUND", the keys (script), how many times the menu is opened, then the
// setting and the confirmations heard (tick of each 5000 Hz start).
TEST_F(Audio, PanelKeysSettingAndConfirmationTones) {
    struct Case {
        const char* zeb;
        const char* script;
        int visits;
        int16_t mode, confirm;
        std::vector<long> tones;
        const char* what;
    } cases[] = {
        {"0",
         "at 2 key down Enter\nat 2 key up Enter\n",
         1,
         0,
         1,
         {3},
         "silent from the start, still confirmed"},
        {"1", "at 2 type 0\n", 1, 0, 0, {}, "silence chosen: no tones"},
        {"1", "at 2 type 0\nat 10 type 1\n", 2, 1, 0, {11}, "'1' after '0' sounds again"},
        {"0",
         "at 2 type 0\nat 10 key down Esc\nat 10 key up Esc\n",
         2,
         0,
         0,
         {},
         "closing keys change nothing"},
        {"3", "at 2 key down Space\nat 2 key up Space\n", 1, 3, 1, {3}, "3 is on like 1"},
        {nullptr,
         "at 2 type 2\nat 3 type 3\nat 4 type x\nat 6 type 1\n",
         1,
         1,
         1,
         {7},
         "other keys leave the panel open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.zeb) setenv("ZEBSOUND", c.zeb, 1);
        else unsetenv("ZEBSOUND");
        start(c.script);
        snd_init();
        for (int i = 0; i < c.visits; i++) audio_menu();
        EXPECT_EQ(snd_mode, c.mode);
        EXPECT_EQ(snd_confirm, c.confirm);
        EXPECT_EQ(confirmations(), c.tones);
        std::vector<std::string> ev = speaker_events();
        if (!ev.empty()) {
            EXPECT_EQ(ev.back().substr(ev.back().find(' ') + 1), "off");
        }
        EXPECT_EQ(screen(), patterned());
    }
}

// What the panel shows, and everything back as it was when it closes: pixels, drawing target,
// text state, keyboard handler.
TEST_F(Audio, PanelDrawnThenScreenAndStateGiveBack) {
    start("at 3 key down Esc\nat 3 key up Esc\n");
    watch(panel_drawn);
    set_caller_state();
    uint8_t dac[256][3];
    std::memcpy(dac, pc_dac, sizeof dac);

    audio_select();

    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(outline_faults(shot, rect{PX, PY, PX + 167, PY + 63}, 15, UNDER).empty());
    EXPECT_EQ(shot[(PY + 62) * W + PX + 166], GREEN);
    EXPECT_TRUE(shows_text(shot, PX + 8, PY + 16, "Audio Status:", 14, GREEN));
    EXPECT_TRUE(shows_text(shot, PX + 8, PY + 24, " 0) Silence", 14, GREEN));
    EXPECT_TRUE(shows_text(shot, PX + 8, PY + 32, " 1) PC Spkr.", 14, GREEN));
    EXPECT_TRUE(shows_text(shot, PX + 8, PY + 40, "  Select:", 14, GREEN));

    EXPECT_EQ(screen(), patterned());
    EXPECT_EQ(std::memcmp(dac, pc_dac, sizeof dac), 0);
    expect_caller_state();
}

// F1 runs the help routine and the panel stays, redrawn, with the keyboard handler out again
// even when the help put it back.
int help_calls = 0;
int16_t installed_after_help = -1;
void help_installs_keyboard() {
    help_calls++;
    for (int x = 0; x < W; x++) pc_vga_mem[100 * W + x] = 0;  // the help draws over everything
    pc_vga_mem[(PY + 1) * W + PX + 1] = 0;                    // so the panel is drawn anew
    kbd_install();
}
void check_after_help() {
    if (help_calls == 1 && installed_after_help == -1 && panel_drawn()) installed_after_help = kbd_installed;
}

TEST_F(Audio, F1RunsHelpAndThePanelStays) {
    struct Case {
        bool help;
        int calls;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases) {
        start("at 2 key down F1\nat 2 key up F1\nat 5 type 1\n");
        help_calls = 0;
        installed_after_help = -1;
        popup_sethelp(c.help ? help_installs_keyboard : nullptr);
        kbd_addhook(check_after_help);
        audio_select();
        EXPECT_EQ(help_calls, c.calls);
        EXPECT_EQ(snd_mode, 1);
        EXPECT_EQ(harness_elapsed_ticks(), 5u) << "the panel stayed until '1'";
        if (c.help) {
            EXPECT_EQ(installed_after_help, 0);
        }
        Screen want = patterned();
        if (c.help)  // the help's row outside the panel stays; under the panel it comes back
            for (int x = 0; x < W; x++)
                if (x < PX || x >= PX + 168) want[100 * W + x] = 0;
        EXPECT_EQ(screen(), want);
    }
}

// A tune: the tone changes at each note without a gap, the whole tune keeps its time in
// silence, and the stop routine's latest answer at the end of a note ends it.
int stop_calls = 0;
int16_t stop_first_only() { return int16_t(++stop_calls == 1); }
int16_t stop_from_second() { return int16_t(++stop_calls >= 2); }

TEST_F(Audio, TunePlaysNoteByNote) {
    const snd_note tune[] = {{440, 2}, {880, 3}, {0, 0}};
    struct Case {
        int16_t mode;
        snd_stopfn stop;
        std::vector<std::string> events;  // relative ticks
        long ticks;
    } cases[] = {
        {1, nullptr, {"1 tone 440", "3 tone 880", "6 off"}, 6},
        {0, nullptr, {}, 6},
        {1, stop_first_only, {"1 tone 440", "3 tone 880", "6 off"}, 6},  // answer of tick 2 is 0
        {1, stop_from_second, {"1 tone 440", "3 off"}, 3},
    };
    for (const Case& c : cases) {
        start();
        snd_mode = c.mode;
        stop_calls = 0;
        tick_last = tick_now();  // the tune starts at the next tick
        long t0 = long(harness_elapsed_ticks());
        snd_playtune(tune, c.stop);
        EXPECT_EQ(long(harness_elapsed_ticks()) - t0, c.ticks);
        std::vector<std::string> got;
        for (const std::string& e : speaker_events()) {
            long t = std::stol(e.substr(0, e.find(' '))) - t0;
            got.push_back(std::to_string(t) + e.substr(e.find(' ')));
        }
        EXPECT_EQ(got, c.events) << "mode " << c.mode;
    }
}

}  // namespace

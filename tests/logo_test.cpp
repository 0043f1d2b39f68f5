// SPDX-License-Identifier: MIT
// The start-up logo: drawn under a black DAC and faded in, the 50- and 100-tick rules of the
// wait on the headless clock (also across midnight), the fade out, and the hint when the
// logo file is missing.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics_reset.h"
#include "graphics/logo.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "pic_fixture.h"

namespace {

const pic_image logo_pic = pic_sample(320, 200, 21);

std::vector<std::vector<uint8_t>> dac_steps;
uint64_t first_step_tick;  // when the first DAC load of a fade came
void record_dac() {
    const uint8_t* d = &pc_dac[0][0];
    if (dac_steps.empty()) first_step_tick = harness_elapsed_ticks();
    dac_steps.emplace_back(d, d + 768);
}
std::vector<uint8_t> dac_now() { return {&pc_dac[0][0], &pc_dac[0][0] + 768}; }

// Ticks counted from the moment the logo is fully visible.
struct LogoCase {
    const char* what;
    int key_at;                // Enter pressed then (0 = no key)
    bool before_midnight;      // start at 23:59:58
    int init_ticks;            // the rest of the start-up between logo_show and logo_wait
    int min_ticks, max_ticks;  // when the fade out starts: the pass that ends the wait
                               // reads the clock, then waits one more tick
};

// Local 23:59:58 of the default day: the BIOS count wraps about 36 ticks into the logo.
time_t just_before_midnight() {
    time_t t = 946684800;
    struct tm lt;
    localtime_r(&t, &lt);
    lt.tm_hour = 23;
    lt.tm_min = 59;
    lt.tm_sec = 58;
    return mktime(&lt);
}

class Logo : public ::testing::Test {
protected:
    void start(const std::string& script, time_t when = 946684800) {
        GTEST_FLAG_SET(death_test_style, "fast");
        harness_start(script, when);
        graphics_reset();
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
    }
    void TearDown() override { graphics_reset(); }
};

TEST_F(Logo, ShowDrawsUnderBlackThenFadesIn) {
    start("");
    pic_put(LOGO_FILE, pic_bytes(logo_pic, PIC_LCR));
    dac_steps.clear();
    pal_dac_hook = record_dac;
    logo_show();
    EXPECT_EQ(pc_video_mode(), 0x13);
    EXPECT_EQ(0, memcmp(pc_vga_mem, logo_pic.pixels.data(), 64000));
    EXPECT_EQ(dac_now(), std::vector<uint8_t>(logo_pic.palette, logo_pic.palette + 768));
    ASSERT_GE(dac_steps.size(), size_t(LOGO_FADESTEPS));
    EXPECT_EQ(dac_steps.front(), std::vector<uint8_t>(768, 0)) << "the fade starts from black";
    EXPECT_EQ(logo_start, tick_long()) << "the logo's time starts when the fade in is done";
}

TEST_F(Logo, WaitRules) {
    // how long drawing and fading in takes on the headless clock (the DAC loads wait for retrace)
    start("");
    pic_put(LOGO_FILE, pic_bytes(logo_pic, PIC_LCR));
    logo_show();
    const int shown = int(harness_elapsed_ticks());

    const LogoCase cases[] = {
        {"no key: 100 ticks", 0, false, 0, 100, 101},
        {"key in the first 50 ticks is discarded", 10, false, 0, 100, 101},
        {"key after 50 ticks ends it", 60, false, 0, 60, 61},
        {"start-up took 150 ticks: one tick", 0, false, 150, 150, 151},
        {"start-up took 70 ticks, key waiting", 65, false, 70, 70, 71},
        {"start-up took 30 ticks, key at 40 discarded", 40, false, 30, 101, 102},
        {"clock wraps at midnight: the pass bound", 0, true, 0, 100, 101},
        {"clock wraps at midnight, key after 50 passes", 60, true, 0, 60, 61},
    };
    for (const LogoCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script;
        if (c.key_at) {
            int at = shown + c.key_at;
            script = "at " + std::to_string(at) + " key down Enter\nat " + std::to_string(at + 1) +
                     " key up Enter\n";
        }
        start(script, c.before_midnight ? just_before_midnight() : 946684800);
        pic_put(LOGO_FILE, pic_bytes(logo_pic, PIC_LCR));
        if (c.before_midnight) {
            ASSERT_GT(tick_long(), PC_TICKS_PER_DAY - 50);
        }
        logo_show();
        ASSERT_EQ(int(harness_elapsed_ticks()), shown);
        harness_ticks(c.init_ticks);
        memset(palette, 0x21, sizeof palette);
        dac_steps.clear();
        pal_dac_hook = record_dac;
        logo_wait();
        pal_dac_hook = nullptr;
        ASSERT_FALSE(dac_steps.empty());
        int took = int(first_step_tick) - shown;
        EXPECT_GE(took, c.min_ticks);
        EXPECT_LE(took, c.max_ticks);
        EXPECT_EQ(kbd_hit(), 0) << "the key that ends the logo is not passed on";

        // faded from the logo to black, then cleared and the game palette loaded
        EXPECT_EQ(dac_steps.front(), std::vector<uint8_t>(logo_pic.palette, logo_pic.palette + 768));
        EXPECT_EQ(dac_steps.back(), std::vector<uint8_t>(768, 0));
        EXPECT_EQ(dac_now(), std::vector<uint8_t>(pal_default, pal_default + 768));
        EXPECT_EQ(std::vector<uint8_t>(palette, palette + 768), std::vector<uint8_t>(768, 0x21))
            << "the game palette goes to the DAC only";
        EXPECT_EQ(std::vector<uint8_t>(pc_vga_mem, pc_vga_mem + 64000), std::vector<uint8_t>(64000, 0));
    }
}

TEST_F(Logo, MissingLogoPrintsTheHintAndExits1InTextMode) {
    start("at 5 key down Space\nat 6 key up Space\n");
    const std::string hint =
        "\n\nProblem!  Unable to access file 'orva.lcr'.\n\n"
        "Hint:  be sure to use the EXTRACT feature of WinZip first to extract all\n"
        "game files to a new folder before running this program.\n\n"
        "For more hints please visit our website at:\n\n\t";
    EXPECT_EXIT(
        {
            pic_dump_at_exit();
            logo_show();
            exit(99);
        },
        ::testing::ExitedWithCode(1),
        "\\[mode 03\\]\n" + pic_regex_quote(hint) + "[^\n]+\n\nWinzip is available free at:\n\n\t[^\n]+\n\n" +
            pic_regex_quote("Thank you!! (Press Any Key)\n"));
}

TEST_F(Logo, CorruptLogoEndsThroughTheReader) {
    start("");
    std::vector<uint8_t> f = pic_bytes(logo_pic, PIC_LCR);
    f.resize(2000);
    pic_put(LOGO_FILE, f);
    EXPECT_EXIT(
        {
            pic_dump_at_exit();
            logo_show();
            exit(99);
        },
        ::testing::ExitedWithCode(105), "\\[mode 03\\](.|\n)*clue:'rixfile: orva\\.lcr: ");
}

}  // namespace

// SPDX-License-Identifier: MIT
// The joystick: the settings file read, normalised and written back, the scaling of the
// game port's counts, and the stick end to end from the headless script.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "machine/joy.h"
#include "machine/machine_reset.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

// Every setting, in file order: C J P L T R B X Y Zx Zy.
std::vector<int> settings() {
    return {joy_calibrated, joy_on,     joy_port,   joy_left, joy_top, joy_right,
            joy_bottom,     joy_xrange, joy_yrange, joy_cx,   joy_cy};
}
const std::vector<int> DEFAULTS = {0, 0, 0x201, 20, 20, 400, 400, 100, 100, 210, 210};

void write_file(const std::string& name, const std::string& text) {
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string read_file(const std::string& name) {
    std::string out;
    FILE* f = fopen(name.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(char(c));
    fclose(f);
    return out;
}

class Joy : public ::testing::Test {
protected:
    void start(const std::string& script = "") {
        harness_start(script);
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);  // the settings file lives in the current directory
        machine_reset();
    }
    // The leftovers of a save: every name in the folder but those given.
    std::vector<std::string> other_files(const std::vector<std::string>& expected) {
        std::vector<std::string> extra;
        DIR* d = opendir(harness_dir().c_str());
        if (!d) return {"(no folder)"};
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            bool known = n == "." || n == ".." || n == "sound.log";
            for (const auto& x : expected) known = known || n == x;
            if (!known) extra.push_back(n);
        }
        closedir(d);
        return extra;
    }
};

TEST_F(Joy, SettingsFileCases) {
    const std::string long_comment = ";" + std::string(97, 'x') + "L5 the tail of a long line\n";
    struct {
        const char* name;
        std::string text;
        std::vector<int> want;
    } cases[] = {
        {"only J1: centres from the ends", "J1\n", {0, 1, 0x201, 20, 20, 400, 400, 100, 100, 210, 210}},
        {"ends swapped into order",
         "L500\nR100\nZ300,210\n",
         {0, 0, 0x201, 100, 20, 500, 400, 100, 100, 300, 210}},
        {"gaps of at least 10",
         "L100\nZ105,210\nR108\n",
         {0, 0, 0x201, 100, 20, 120, 400, 100, 100, 110, 210}},
        {"port in hex", "P0200H ; portno\n", {0, 0, 0x200, 20, 20, 400, 400, 100, 100, 210, 210}},
        {"lower case", "p0200h\nj1\nz250,260\n", {0, 1, 0x200, 20, 20, 400, 400, 100, 100, 250, 260}},
        {"X0 sets both ranges", "X0\nY50\n", {0, 0, 0x201, 20, 20, 400, 400, 100, 100, 210, 210}},
        {"Z without a comma", "L40\nR240\nZ77\n", {0, 0, 0x201, 40, 20, 240, 400, 100, 100, 140, 210}},
        {"DOS line ends and comments",
         "; joystick calib data\r\n\r\nC3\r\nX80 ; x\r\nZ300,310\r\n",
         {3, 0, 0x201, 20, 20, 400, 400, 80, 100, 300, 310}},
        {"junk reads as 0",
         "\x01\x7f?\nLxyz\nQ12\n  R1\n",
         {0, 0, 0x201, 0, 20, 400, 400, 100, 100, 200, 210}},
        {"16 bits kept", "L65556\nR-65136\n", {0, 0, 0x201, 20, 20, 400, 400, 100, 100, 210, 210}},
        {"top of the range",
         "L32767\nR32767\nZ32767,0\n",
         {0, 0, 0x201, 32747, 0, 32767, 400, 100, 100, 32757, 20}},
        {"huge numbers",
         "C99999999999999999999999\nT-99999999999999999999\nP123456789ABCDEF012\n",
         {-1, 0, 0xFFFF, 20, 0, 400, 400, 100, 100, 210, 200}},
        {"no positions", "X-5\nY0\n", {0, 0, 0x201, 20, 20, 400, 400, 100, 100, 210, 210}},
        {"a long line is one line", long_comment, DEFAULTS},
        {"empty file", "", DEFAULTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        write_file("joystick.pdx", c.text);
        joy_load();
        EXPECT_EQ(settings(), c.want);
    }
}

TEST_F(Joy, NoFileLeavesTheDefaultsUnnormalised) {
    start();
    joy_xrange = 0;  // joy_fix would make it 100
    joy_load();
    std::vector<int> want = DEFAULTS;
    want[7] = 0;
    EXPECT_EQ(settings(), want);
}

TEST_F(Joy, SavedInTheDosFormatAndReadBack) {
    start();
    joy_save();
    EXPECT_EQ(read_file("joystick.pdx"),
              "; joystick calib data\r\n\r\nC0\r\nJ0 ; on/off\r\nP0201H ; portno\r\nL20\r\nT20\r\n"
              "R400\r\nB400\r\nX100\r\nY100\r\nZ210,210\r\n");

    joy_calibrated = -1;  // as a 16-bit program prints it, and so read back
    joy_on = 1;
    joy_port = 0x20F;
    joy_left = 5;
    joy_cx = 250;
    joy_cy = 180;
    joy_bottom = 1234;
    std::vector<int> saved = settings();
    joy_save();
    EXPECT_NE(read_file("joystick.pdx").find("C65535\r\n"), std::string::npos);
    joy_reset();  // as a new run would start
    joy_load();
    EXPECT_EQ(settings(), saved);
    EXPECT_EQ(other_files({"joystick.pdx", ".joystick.pdx.lock"}), std::vector<std::string>{});
}

TEST_F(Joy, AFailedSaveLeavesWhatWasThere) {
    start();
    ASSERT_EQ(mkdir("joystick.pdx", 0700), 0);  // cannot be replaced by a file
    write_file("joystick.pdx/keep", "x");
    joy_save();
    EXPECT_EQ(read_file("joystick.pdx/keep"), "x");
    EXPECT_EQ(other_files({"joystick.pdx", ".joystick.pdx.lock"}),
              std::vector<std::string>{});  // no temporary file left
}

TEST_F(Joy, InitLoadsOnceAndSavesAtExit) {
    start();
    write_file("joystick.pdx", "J1\nL500\nR100\nZ300,210\n");
    auto run = [] {
        joy_init();
        joy_on = 2;  // changed during the run: the exit writes what is in memory
        joy_init();  // a second call does not load again
        exit(joy_on == 2 ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    joy_load();
    EXPECT_EQ(settings(), (std::vector<int>{0, 2, 0x201, 100, 20, 500, 400, 100, 100, 300, 210}));
}

// A stick at (x, y) on a fresh PC, sampled without a settings file.
void stick_at(float x, float y) {
    pc_host_joy_present(true);
    pc_host_joy(x, y, 0);
    harness_ticks(1);
    joy_initialised = 1;
}

TEST_F(Joy, StickScaledThroughTheCalibration) {
    struct {
        float x, y;
        int raw_x, raw_y, want_x, want_y;
    } cases[] = {
        {-1, 1, 20, 400, 0, 99},   // the ends: first and last position
        {0, 0, 210, 210, 50, 50},  // the centre: half the range
        {0.5f, -0.5f, 305, 115, 75, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        start();
        stick_at(c.x, c.y);
        joy_read();
        EXPECT_EQ((std::vector<int>{joy_raw[0], joy_raw[1], joy_x, joy_y}),
                  (std::vector<int>{c.raw_x, c.raw_y, c.want_x, c.want_y}));
    }

    start();  // beyond the calibrated end: the last position
    stick_at(1, 0);
    joy_right = 300;
    joy_read();
    EXPECT_EQ(joy_x, 99);

    start();  // no stick: the full timeout, nothing fell, position 0, no button
    joy_initialised = 1;
    joy_read();
    EXPECT_EQ((std::vector<int>{joy_raw[0], joy_raw[1], joy_x, joy_y, joy_buttons}),
              (std::vector<int>{-1, -1, 0, 0, 0xFF}));
    EXPECT_TRUE(pc_interrupts_enabled());
}

TEST_F(Joy, ScriptedStickAndButtonsEndToEnd) {
    start("at 1 joy 1.0 -1.0 1\nat 2 joy 0 0 0\n");
    joy_init();  // no file: the defaults
    EXPECT_EQ((std::vector<int>{joy_x, joy_y, joy_buttons & 0x30}), (std::vector<int>{50, 50, 0x30}));
    harness_ticks(1);
    joy_read();
    EXPECT_EQ((std::vector<int>{joy_x, joy_y, joy_buttons & 0x30, joy_prevbuttons & 0x30}),
              (std::vector<int>{99, 0, 0x20, 0x30}));
    harness_ticks(1);
    joy_read();  // button 1 released since the last reading: bit 4 went from 0 to 1
    EXPECT_EQ((std::vector<int>{joy_prevx, joy_x, joy_buttons & 0x30, joy_prevbuttons & 0x30}),
              (std::vector<int>{99, 50, 0x30, 0x20}));
}

}  // namespace

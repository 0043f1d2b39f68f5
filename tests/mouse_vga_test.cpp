// SPDX-License-Identifier: MIT
// The software pointer: where it is drawn, what it saves and restores, hide/show nesting, and
// clicks turned into keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "graphics/graphics_reset.h"
#include "graphics/mouse.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

// The arrow as it is drawn, row by row ('.' transparent, 'o' outline 8, '#' fill 15).
const char* const ARROW[9] = {
    "oo......", "o#o.....", "o##o....", "o###o...", "o####o..",
    "o#####o.", "ooo##oo.", "...o##o.", "....oooo",
};

uint8_t background(int x, int y) { return uint8_t(32 + (x * 7 + y * 3) % 90); }

class MouseVga : public ::testing::Test {
protected:
    void start(const std::string& script = "") {
        harness_start(script);
        pc_regs r;
        r.ax = 0x13;
        pc_int86(0x10, &r);
        graphics_reset();  // each case starts as a fresh program, without a buffer
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) pc_vga_mem[y * 320 + x] = background(x, y);
    }
    void TearDown() override { unsetenv("PENDULIX_MOUSE"); }
};

uint8_t pixel(int x, int y) { return pc_vga_mem[y * 320 + x]; }

// Cells of the 8x9 box at (x0, y0) that differ from what the arrow there should show.
std::vector<std::string> arrow_faults(int x0, int y0) {
    std::vector<std::string> faults;
    for (int row = 0; row < 9; row++) {
        for (int col = 0; col < 8; col++) {
            char c = ARROW[row][col];
            int want = c == 'o' ? 8 : c == '#' ? 15 : background(x0 + col, y0 + row);
            if (pixel(x0 + col, y0 + row) != want)
                faults.push_back(std::to_string(col) + "," + std::to_string(row));
        }
    }
    return faults;
}

// Pixels of the whole screen that differ from the background.
int changed_pixels() {
    int n = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) n += pixel(x, y) != background(x, y);
    return n;
}

constexpr int ARROW_OPAQUE = 42;  // non-transparent pixels of the arrow

TEST_F(MouseVga, DrawnWhereTheDriverSaysKeptInsideTheScreen) {
    struct {
        int16_t dx, dy;
        int x, y;
    } cases[] = {
        {639, 199, 312, 191},  // right and bottom edges: the whole arrow stays on screen
        {200, 50, 100, 50},
        {0, 0, 0, 0},
        {623, 190, 311, 190},  // x + 8 = 319: not yet at the edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "driver " << c.dx << "," << c.dy);
        start();
        pc_host_mouse_pos(c.dx, c.dy);
        mouse_drv_init();  // detection puts the driver at 0, 0; the user then moves it
        pc_host_mouse_pos(c.dx, c.dy);
        mouse_vga_on();
        EXPECT_EQ(mouse_vga_x, c.x);
        EXPECT_EQ(mouse_vga_y, c.y);
        EXPECT_EQ(arrow_faults(c.x, c.y), std::vector<std::string>{});
        EXPECT_EQ(changed_pixels(), ARROW_OPAQUE);
    }
}

TEST_F(MouseVga, MovingRestoresOnlyWhatWasUnderTheOpaquePixels) {
    start();
    mouse_vga_on();
    ASSERT_EQ(arrow_faults(0, 0), std::vector<std::string>{});
    // the program draws beside the arrow's outline, under transparent pixels, while it is on
    pc_vga_mem[0 * 320 + 5] = 1;
    pc_vga_mem[8 * 320 + 0] = 2;
    pc_host_mouse_pos(100, 40);
    mouse_vga_update();
    EXPECT_EQ(pixel(5, 0), 1);
    EXPECT_EQ(pixel(0, 8), 2);
    EXPECT_EQ(arrow_faults(50, 40), std::vector<std::string>{});
    pc_vga_mem[0 * 320 + 5] = background(5, 0);
    pc_vga_mem[8 * 320 + 0] = background(0, 8);
    EXPECT_EQ(changed_pixels(), ARROW_OPAQUE);

    mouse_vga_off();
    EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(MouseVga, HidesAndShowsNest) {
    start();
    mouse_vga_hide();  // before the first mouse_vga_on: only counts
    EXPECT_EQ(mouse_vga_hidecount, 1);
    EXPECT_EQ(changed_pixels(), 0);
    mouse_vga_on();  // forces the counter to 1 and shows
    EXPECT_EQ(mouse_vga_hidecount, 0);
    EXPECT_EQ(changed_pixels(), ARROW_OPAQUE);

    mouse_vga_hide();
    mouse_vga_hide();
    EXPECT_EQ(changed_pixels(), 0);
    mouse_vga();
    EXPECT_EQ(changed_pixels(), 0);
    mouse_vga();
    EXPECT_EQ(changed_pixels(), ARROW_OPAQUE);
    mouse_vga();  // an extra show stays at 0 (it draws again, over the arrow itself)
    EXPECT_EQ(mouse_vga_hidecount, 0);

    mouse_vga_off();
    EXPECT_EQ(mouse_vga_hidecount, 1);
    mouse_vga();  // a later show brings the arrow back
    EXPECT_EQ(arrow_faults(0, 0), std::vector<std::string>{});
}

TEST_F(MouseVga, MovetoPutsDriverAtTwiceX) {
    start();
    mouse_vga_on();
    mouse_vga_moveto(100, 50);
    EXPECT_EQ(mouse_drv_x, 200);
    EXPECT_EQ(mouse_drv_y, 50);
    EXPECT_EQ(mouse_vga_x, 100);
    EXPECT_EQ(mouse_vga_y, 50);
    EXPECT_EQ(arrow_faults(100, 50), std::vector<std::string>{});
    EXPECT_EQ(changed_pixels(), ARROW_OPAQUE);
}

TEST_F(MouseVga, ClickKeysOnePerPressLeftBeforeRight) {
    // buttons per tick: left held 3 ticks, released, pressed again, both at once, right alone
    start(
        "at 1 mouse 0 0 1\nat 4 mouse 0 0 0\nat 5 mouse 0 0 1\nat 6 mouse 0 0 0\n"
        "at 7 mouse 0 0 3\nat 8 mouse 0 0 0\nat 9 mouse 0 0 2\n");
    mouse_vga_on();
    mouse_vga_setleftkey(MOUSE_CLICK);
    std::vector<int> keys;
    for (int t = 1; t <= 10; t++) {
        harness_ticks(1);
        keys.push_back(mouse_vga_poll() ? kbd_getkey() : 0);
    }
    EXPECT_EQ(keys, (std::vector<int>{999, 0, 0, 0, 999, 0, 999, 0, 27, 0}));
}

TEST_F(MouseVga, OnAndOffPutTheClickKeysBack) {
    start();
    mouse_vga_setleftkey(65);
    mouse_vga_setrightkey(66);
    mouse_vga_on();
    EXPECT_EQ(mouse_vga_leftkey, 13);
    EXPECT_EQ(mouse_vga_rightkey, 27);
    mouse_vga_off();
    EXPECT_EQ(mouse_vga_leftkey, 65);
    EXPECT_EQ(mouse_vga_rightkey, 66);
}

TEST_F(MouseVga, WithoutADriverAStillArrow) {
    setenv("PENDULIX_MOUSE", "off", 1);
    start("at 1 mouse 400 100 1\n");
    mouse_vga_on();
    harness_ticks(2);
    EXPECT_EQ(mouse_vga_poll(), 0);
    EXPECT_EQ(arrow_faults(0, 0), std::vector<std::string>{});
    EXPECT_EQ(changed_pixels(), ARROW_OPAQUE);
}

TEST_F(MouseVga, ASquareShapeReplacesTheArrow) {
    start();
    mouse_vga_on();
    std::vector<uint8_t> square = {3, 0, 2, 0, 9, 9, 9, 9, 0, 9};
    mouse_vga_setshape(square.data());
    EXPECT_EQ(changed_pixels(), 5);
    EXPECT_EQ(pixel(1, 1), background(1, 1));
    EXPECT_EQ(pixel(2, 1), 9);
    mouse_vga_hide();
    EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(MouseVga, FatalPaths) {
    auto too_big = [this] {
        dup2(2, 1);  // the fatal message goes to standard output: let the death test see it
        start();
        mouse_vga_on();
        static uint8_t big[4 + 401] = {1, 0, 145, 1};  // 1 x 401
        mouse_vga_setshape(big);
    };
    EXPECT_EXIT(too_big(), testing::ExitedWithCode(105), "mouse too big");
    auto no_memory = [this] {
        dup2(2, 1);
        start();
        pc_set_farheap_limit(100);
        mouse_vga_on();
    };
    EXPECT_EXIT(no_memory(), testing::ExitedWithCode(10), "mouse_vga_savebuf");
}

}  // namespace

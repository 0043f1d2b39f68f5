// SPDX-License-Identifier: MIT
// The mouse driver layer: detection, position and buttons, moving the driver, no driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "graphics/mouse.h"
#include "machine/machine_reset.h"
#include "pc/pc.h"
#include "pc/pc_devices.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

void set_mode(uint8_t mode) {
    pc_regs r;
    r.ax = mode;
    pc_int86(0x10, &r);
}

class MouseDrv : public ::testing::Test {
protected:
    void start(const char* script) {
        harness_start(script);
        set_mode(0x13);  // the 320-pixel mode: one pixel is two units across
        machine_reset();
    }
    // For the tests that need the emulated driver on int 33h.
    bool driver_fitted() { return pc_mouse_present(); }
    void TearDown() override { unsetenv("PENDULIX_MOUSE"); }
};

std::vector<int> now() { return {mouse_drv_x, mouse_drv_y, mouse_drv_buttons}; }
std::vector<int> before() { return {mouse_drv_prevx, mouse_drv_prevy, mouse_drv_prevbuttons}; }

TEST_F(MouseDrv, ReadsPositionAndButtonsKeepingThePrevious) {
    start("at 2 mouse 358 111 1\nat 4 mouse 600 10 2\n");
    if (!driver_fitted()) GTEST_SKIP() << "this PC has no mouse driver fitted";
    EXPECT_NE(mouse_drv_init(), 0);
    EXPECT_EQ(mouse_drv_tried, 1);
    EXPECT_EQ(now(), (std::vector<int>{0, 0, 0}));

    harness_ticks(3);
    mouse_drv_read();
    EXPECT_EQ(now(), (std::vector<int>{358, 111, 1}));
    EXPECT_EQ(before(), (std::vector<int>{0, 0, 0}));

    harness_ticks(2);
    mouse_drv_read();
    EXPECT_EQ(now(), (std::vector<int>{600, 10, 2}));
    EXPECT_EQ(before(), (std::vector<int>{358, 111, 1}));

    mouse_drv_setpos(200, 50);  // the driver moves; the buttons are kept as they were read
    EXPECT_EQ(now(), (std::vector<int>{200, 50, 2}));
    EXPECT_EQ(before(), (std::vector<int>{600, 10, 2}));
    mouse_drv_read();
    EXPECT_EQ(now(), (std::vector<int>{200, 50, 2}));
}

TEST_F(MouseDrv, FirstUseDetects) {
    start("at 1 mouse 40 30 1\nat 3 mouse 80 60 0\n");
    if (!driver_fitted()) GTEST_SKIP() << "this PC has no mouse driver fitted";
    harness_ticks(2);
    mouse_drv_read();  // no explicit init: detection happens here, and puts the driver at 0, 0
    EXPECT_EQ(mouse_drv_tried, 1);
    EXPECT_NE(mouse_drv_present, 0);
    EXPECT_EQ(now(), (std::vector<int>{0, 0, 1}));
    harness_ticks(2);
    mouse_drv_read();
    EXPECT_EQ(now(), (std::vector<int>{80, 60, 0}));
}

TEST_F(MouseDrv, WithoutADriverNothingHappens) {
    struct {
        const char* name;
        void (*prepare)();
    } cases[] = {
        {"driver off", [] { setenv("PENDULIX_MOUSE", "off", 1); }},
        {"vector at an IRET", [] {}},
        {"null vector", [] {}},
    };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(cases[i].name);
        cases[i].prepare();
        start("at 1 mouse 300 100 3\n");
        if (i == 1) pc_setvect(0x33, pc_iret);
        if (i == 2) pc_setvect(0x33, nullptr);
        EXPECT_EQ(mouse_drv_init(), 0);
        harness_ticks(2);
        mouse_drv_read();
        mouse_drv_setpos(10, 10);
        mouse_drv_show();
        EXPECT_EQ(now(), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(mouse_drv_present, 0);
        unsetenv("PENDULIX_MOUSE");
    }
}

TEST_F(MouseDrv, RelativeTrackingStaysInsideTheBounds) {
    start("at 2 mouse 639 199 0\nat 4 mouse 0 0 1\n");
    if (!driver_fitted()) GTEST_SKIP() << "this PC has no mouse driver fitted";
    mouse_drv_init();
    mouse_drv_motion();  // start the counters from here
    mouse_drv_x = mouse_drv_y = 0;
    harness_ticks(3);
    mouse_drv_readrel();
    EXPECT_GT(mouse_drv_x, 0);
    EXPECT_LE(mouse_drv_x, mouse_drv_maxx - mouse_drv_ptrw);
    EXPECT_LE(mouse_drv_y, mouse_drv_maxy - mouse_drv_ptrh);
    harness_ticks(2);
    mouse_drv_readrel();
    EXPECT_EQ(now(), (std::vector<int>{0, 0, 1}));  // moved back past the top-left corner
}

TEST_F(MouseDrv, SettingsReachTheDriverInItsRegisters) {
    start("");
    if (!driver_fitted()) GTEST_SKIP() << "this PC has no mouse driver fitted";
    mouse_drv_init();
    mouse_drv_setlimits(100, 400, 20, 150);
    pc_host_mouse_pos(639, 199);
    mouse_drv_read();
    EXPECT_EQ(now(), (std::vector<int>{400, 150, 0}));

    pc_host_mouse_pos(300, 100);
    mouse_drv_motion();
    mouse_drv_setratio(16, 4);
    pc_host_mouse_pos(280, 84);  // 20 left, 16 up
    mouse_drv_motion();
    EXPECT_EQ((std::vector<int>{mouse_drv_motionx, mouse_drv_motiony}), (std::vector<int>{-40, -8}));

    pc_regs r;
    r.ax = 0x1A;  // someone else changes the speeds; the layer puts back those found at detection
    r.bx = r.cx = r.dx = 7;
    pc_int86(0x33, &r);
    mouse_drv_setsens();
    mouse_drv_sens[0] = mouse_drv_sens[1] = mouse_drv_sens[2] = 0;
    mouse_drv_getsens();
    EXPECT_EQ((std::vector<int>{mouse_drv_sens[0], mouse_drv_sens[1], mouse_drv_sens[2]}),
              (std::vector<int>{50, 50, 50}));

    mouse_drv_atexit();  // the reset at exit gives the whole screen back
    pc_host_mouse_pos(639, 199);
    mouse_drv_read();
    EXPECT_EQ(now(), (std::vector<int>{639, 199, 0}));
}

}  // namespace

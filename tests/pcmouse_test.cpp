// SPDX-License-Identifier: MIT
// The PC's pointing devices: the mouse driver on int 33h and the game port at 201h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/pc_devices.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

pc_regs mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc_regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc_int86(0x33, &r);
    return r;
}

void set_mode(uint8_t mode) {
    pc_regs r;
    r.ax = mode;
    pc_int86(0x10, &r);
}

std::vector<int> position() {
    pc_regs r = mouse(3);
    return {r.cx, r.dx, r.bx};
}

// A host that remembers where the program moved the driver, to see the window's pointer follow.
class RecordingHost : public PcHost {
public:
    void idle() override { pc_host_set_clock(pc_host_next_edge(pc_clocks())); }
    void speaker_tone(uint64_t, uint32_t, uint32_t) override {}
    void speaker_off(uint64_t) override {}
    void speaker_level(uint64_t, int) override {}
    void mouse_moved(int16_t x, int16_t y) override { moves.push_back({x, y}); }
    std::vector<std::vector<int>> moves;
};

class PcMouse : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("PENDULIX_MOUSE"); }
};

TEST_F(PcMouse, ResetAnswersWithTwoButtonsAndCentres) {
    harness_start();
    set_mode(0x13);
    pc_regs r = mouse(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(position(), (std::vector<int>{320, 100, 0}));
    r = mouse(0x1B);  // sensitivity after a reset, then as set (at most 100)
    EXPECT_EQ((std::vector<int>{r.bx, r.cx, r.dx}), (std::vector<int>{50, 50, 50}));
    mouse(0x1A, 30, 70, 500);
    r = mouse(0x1B);
    EXPECT_EQ((std::vector<int>{r.bx, r.cx, r.dx}), (std::vector<int>{30, 70, 100}));
}

TEST_F(PcMouse, HostPositionInTheModesGranularityAndButtonsAtTheTick) {
    struct {
        uint8_t mode;
        int16_t hx, hy;
        std::vector<int> want;
    } cases[] = {
        {0x13, 359, 111, {359, 111}},  // exact: a set position reads back unchanged
        {0x13, 639, 199, {639, 199}}, {0x03, 359, 111, {352, 104}},  // text mode: whole cells of 8
        {0x03, 639, 199, {632, 192}}, {0x13, 900, -40, {639, 0}},    // beyond the screen: held at the limits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " at " << c.hx << "," << c.hy);
        harness_start();
        set_mode(c.mode);
        mouse(0);
        pc_host_mouse_pos(c.hx, c.hy);
        pc_host_mouse_buttons(3);
        std::vector<int> want = c.want;
        want.push_back(0);  // the buttons wait for the next tick
        EXPECT_EQ(position(), want);
        harness_ticks(1);
        want.back() = 3;
        EXPECT_EQ(position(), want);
    }
}

TEST_F(PcMouse, ScriptLineMovesAndPresses) {
    harness_start("at 2 mouse 200 50 1\nat 3 mouse 210 60 2\n");
    set_mode(0x13);
    mouse(0);
    harness_ticks(2);
    EXPECT_EQ(position(), (std::vector<int>{200, 50, 1}));
    harness_ticks(1);
    EXPECT_EQ(position(), (std::vector<int>{210, 60, 2}));
}

TEST_F(PcMouse, LimitsInEitherOrderHoldThePosition) {
    harness_start();
    set_mode(0x13);
    mouse(0);
    mouse(7, 0, 400, 100);  // reversed: 100..400
    mouse(8, 0, 20, 150);
    EXPECT_EQ(position(), (std::vector<int>{320, 100, 0}));
    pc_host_mouse_pos(639, 199);
    EXPECT_EQ(position(), (std::vector<int>{400, 150, 0}));
    pc_host_mouse_pos(0, 0);
    EXPECT_EQ(position(), (std::vector<int>{100, 20, 0}));
    mouse(4, 0, 1000, 5);  // setting the position obeys them too
    EXPECT_EQ(position(), (std::vector<int>{400, 20, 0}));
    mouse(7, 0, 500, 600);  // narrowing pulls the position in at once
    EXPECT_EQ(position(), (std::vector<int>{500, 20, 0}));
    mouse(0);  // a reset gives the whole screen back
    pc_host_mouse_pos(639, 199);
    EXPECT_EQ(position(), (std::vector<int>{639, 199, 0}));
}

TEST_F(PcMouse, MotionCountersInMickeysSinceTheLastCall) {
    harness_start();
    set_mode(0x13);
    mouse(0);
    pc_host_mouse_pos(100, 100);
    mouse(0x0B);                  // from here
    pc_host_mouse_pos(116, 108);  // 8 mickeys per 8 across, 16 per 8 down after a reset
    pc_host_mouse_pos(120, 104);
    pc_regs r = mouse(0x0B);
    EXPECT_EQ(int16_t(r.cx), 20);
    EXPECT_EQ(int16_t(r.dx), 8);
    r = mouse(0x0B);
    EXPECT_EQ((std::vector<int>{r.cx, r.dx}), (std::vector<int>{0, 0}));

    mouse(0x0F, 0, 16, 4);        // 16 across, 4 down per 8 pixels
    mouse(4, 0, 300, 150);        // the program's own move is no motion
    pc_host_mouse_pos(290, 140);  // counted from where the program put it
    r = mouse(0x0B);
    EXPECT_EQ(int16_t(r.cx), -20);
    EXPECT_EQ(int16_t(r.dx), -5);
    pc_host_mouse_pos(290, 142);  // the half mickey left over is not lost
    r = mouse(0x0B);
    EXPECT_EQ(int16_t(r.dx), 1);
}

TEST_F(PcMouse, SettingThePositionMovesTheHostsPointer) {
    RecordingHost host;
    pc_host_attach(&host, 946684800);
    set_mode(0x13);
    mouse(0);
    host.moves.clear();
    mouse(4, 0, 200, 50);
    EXPECT_EQ(host.moves, (std::vector<std::vector<int>>{{200, 50}}));
    EXPECT_EQ(position(), (std::vector<int>{200, 50, 0}));
    harness_start();  // leave a host the other tests know
}

TEST_F(PcMouse, TextCursorInvertsTheCellUnderItAndNests) {
    harness_start();
    set_mode(0x03);
    mouse(0);
    auto attr = [](int col, int row) { return int(pc_color_text[2 * (row * 80 + col) + 1]); };
    pc_color_text[2 * (12 * 80 + 40) + 1] = 0x1E;  // under the centre (320, 100)
    pc_color_text[2 * (0 * 80 + 0) + 1] = 0x07;

    EXPECT_EQ(attr(40, 12), 0x1E);  // hidden after a reset
    mouse(1);
    EXPECT_EQ(attr(40, 12), 0x69);  // colours swapped: 0x1E ^ 0x77
    pc_host_mouse_pos(3, 5);        // moves with the host: old cell back, new one inverted
    EXPECT_EQ(attr(40, 12), 0x1E);
    EXPECT_EQ(attr(0, 0), 0x70);
    mouse(1);  // a second show while shown changes nothing
    mouse(2);
    EXPECT_EQ(attr(0, 0), 0x07);
    mouse(2);
    mouse(1);  // two hides need two shows
    EXPECT_EQ(attr(0, 0), 0x07);
    mouse(1);
    EXPECT_EQ(attr(0, 0), 0x70);

    pc_color_text[1] = 0x4F;  // the program writes the cell under the cursor
    pc_color_text[2 * 2 + 1] = 0x2A;
    pc_host_mouse_pos(16, 0);
    EXPECT_EQ(attr(0, 0), 0x4F);  // its colours stay
    EXPECT_EQ(attr(2, 0), 0x5D);
    mouse(2);
    EXPECT_EQ(attr(2, 0), 0x2A);

    set_mode(0x13);  // no text cursor in graphics mode
    mouse(0);
    mouse(1);
    EXPECT_EQ(pc_vga_mem[100 * 320 + 160], 0);
}

TEST_F(PcMouse, EnvironmentTakesTheDriverOutOrWarns) {
    struct {
        const char* value;
        bool present;
        bool warns;
    } cases[] = {
        {"off", false, false}, {"OFF", false, false}, {"on", true, false},
        {"", true, false},     {"maybe", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("PENDULIX_MOUSE", c.value, 1);
        testing::internal::CaptureStderr();
        harness_start();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pc_getvect(0x33) != nullptr, c.present);
        EXPECT_EQ(mouse(0).ax, c.present ? 0xFFFF : 0);
        if (c.warns) {
            EXPECT_NE(err.find("PENDULIX_MOUSE"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
        } else {
            EXPECT_EQ(err.find("PENDULIX_MOUSE"), std::string::npos) << err;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Game port
// ---------------------------------------------------------------------------------------------

// Port reads after a write until each axis bit reads 0 (as a sampling loop counts them), and
// the button bits seen first.
struct PortSample {
    int x = -1, y = -1;
    uint8_t first = 0;
};
PortSample sample_port(int limit = 5000) {
    PortSample s;
    pc_outportb(0x201, 0xFF);
    for (int i = 0; i < limit && (s.x < 0 || s.y < 0); i++) {
        uint8_t v = pc_inportb(0x201);
        if (i == 0) s.first = v;
        if (s.x < 0 && !(v & 1)) s.x = i;
        if (s.y < 0 && !(v & 2)) s.y = i;
    }
    return s;
}

TEST(GamePort, AxisBitsFallAfterReadsThatFollowTheStick) {
    struct {
        float x, y;
        int want_x, want_y;
    } cases[] = {
        {-1, 1, 20, 400},        {0, 0, 210, 210}, {1, -1, 400, 20},
        {0.5f, -0.5f, 305, 115}, {3, -7, 400, 20},  // beyond the ends: the ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        harness_start();
        pc_host_joy_present(true);
        pc_host_joy(c.x, c.y, 0);
        harness_ticks(1);
        PortSample s = sample_port();
        EXPECT_EQ(s.x, c.want_x);
        EXPECT_EQ(s.y, c.want_y);
        s = sample_port();  // every write starts again
        EXPECT_EQ(s.x, c.want_x);
    }
}

TEST(GamePort, ButtonsReadZeroWhileHeldAndNoStickReadsAllOnes) {
    harness_start("at 1 joy 0 0 1\nat 2 joy 0 0 2\nat 3 joy 0 0 3\n");
    std::vector<int> seen;
    for (int t = 0; t < 4; t++) {
        seen.push_back(pc_inportb(0x201) & 0x30);
        harness_ticks(1);
    }
    EXPECT_EQ(seen, (std::vector<int>{0x30, 0x20, 0x10, 0x00}));

    harness_start();  // no joy line: no stick on the port
    PortSample s = sample_port();
    EXPECT_EQ(s.x, -1);
    EXPECT_EQ(s.y, -1);
    EXPECT_EQ(s.first, 0xFF);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The window host itself, run on SDL's dummy video and audio drivers: presses shorter than a
// tick still reach the program, a pause holds the clock, the close request while it is held,
// graphics and text in the same rectangle, full screen and back, and a controller through
// SDL's virtual joystick.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/realtime.h"
#include "host/sdl/sdl_host.h"
#include "host/view.h"
#include "machine/joy.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class SdlWindow : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The dummy driver's window never has the keyboard focus, without which SDL holds back
        // a stick's moves.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        std::string err;
        host_ = sdl_host_create(err);
        ASSERT_NE(host_, nullptr) << err;
        pc_host_attach(host_, host_->start_time());
        for (uint32_t id = 1; id < 1000 && !win_; id++) win_ = SDL_GetWindowFromID(id);
        ASSERT_NE(win_, nullptr);
    }
    void TearDown() override {
        if (host_) {
            host_->shutdown();
            delete host_;
        }
        harness_start();  // the PC on a host that lives on, for the exit list
    }
    // Let the program wait in the PC for `ms` of real time, calling `look` after every idle.
    template <class F>
    void run_ms(int ms, F look) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pc_idle();
            look();
        }
    }
    void run_ms(int ms) {
        run_ms(ms, [] {});
    }
    void push(Uint32 type, auto fill) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        fill(e);
        SDL_PushEvent(&e);
    }
    void key(bool down, SDL_Scancode sc, Uint16 mod = 0) {
        push(down ? SDL_KEYDOWN : SDL_KEYUP, [&](SDL_Event& e) {
            e.key.windowID = SDL_GetWindowID(win_);
            e.key.keysym.scancode = sc;
            e.key.keysym.mod = mod;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        });
    }
    // Wait in the PC until the window's lit part is `want` (a present may take a while on a
    // busy machine), at most 3 s; returns what it was last.
    HostRect lit_when(const HostRect& want) {
        HostRect r{0, 0, 0, 0};
        for (int i = 0; i < 60; i++) {
            run_ms(50);
            r = lit();
            if (r.x == want.x && r.y == want.y && r.w == want.w && r.h == want.h) break;
        }
        return r;
    }
    // The bounding box of the window's pixels that are not black.
    HostRect lit() {
        SDL_Surface* s = SDL_GetWindowSurface(win_);
        if (!s) return {0, 0, 0, 0};
        int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; y++)
            for (int x = 0; x < s->w; x++) {
                uint32_t p;
                std::memcpy(&p,
                            static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                            s->format->BytesPerPixel);
                uint8_t r, g, b;
                SDL_GetRGB(p, s->format, &r, &g, &b);
                if (r | g | b) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        SDL_UnlockSurface(s);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    static void graphics_all_white() {
        pc_regs r;
        r.ax = 0x13;
        pc_int86(0x10, &r);
        std::memset(pc_vga_mem, 15, PC_GFX_PIXELS);
        pc_outportb(0x3C8, 15);
        for (int i = 0; i < 3; i++) pc_outportb(0x3C9, 63);
    }
    static void text_all_white() {
        pc_regs r;
        r.ax = 0x03;
        pc_int86(0x10, &r);
        for (uint32_t i = 0; i < PC_TEXT_BYTES; i += 2) {
            pc_color_text[i] = 0xDB;  // a full block
            pc_color_text[i + 1] = 0x0F;
        }
    }

    PcHost* host_ = nullptr;
    SDL_Window* win_ = nullptr;
};

// A click of 10 ms, within one tick: the program reading the buttons sees it pressed, every
// time in 20.
TEST_F(SdlWindow, ShortClickIsSeenEveryTime) {
    pc_regs r;
    r.ax = 0;
    pc_int86(0x33, &r);
    int seen = 0;
    for (int i = 0; i < 20; i++) {
        run_ms(20);  // somewhere in a tick
        for (bool down : {true, false}) {
            push(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, [&](SDL_Event& e) {
                e.button.windowID = SDL_GetWindowID(win_);
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            });
            if (down) sleep_ms(10);
        }
        bool pressed = false;
        run_ms(150, [&] {
            pc_regs q;
            q.ax = 3;
            pc_int86(0x33, &q);
            pressed |= (q.bx & 1) != 0;
        });
        seen += pressed;
        pc_regs q;
        q.ax = 3;
        pc_int86(0x33, &q);
        EXPECT_EQ(q.bx & 1, 0) << "the release came through too";
    }
    EXPECT_EQ(seen, 20);
}

// A key tapped within one tick is down for a tick: a program's own keyboard handler, sampled
// by the program once a tick, sees the key held.
volatile bool g_key_down = false;
void key_isr() {
    const uint8_t b = pc_inportb(0x60);
    if ((b & 0x7F) == 0x1E) g_key_down = !(b & 0x80);
    pc_outportb(0x20, 0x20);
}

TEST_F(SdlWindow, ShortKeyTapIsDownForATick) {
    const pc_isr old = pc_getvect(9);
    pc_setvect(9, key_isr);
    int seen = 0;
    for (int i = 0; i < 10; i++) {
        run_ms(20);
        key(true, SDL_SCANCODE_A);
        sleep_ms(10);
        key(false, SDL_SCANCODE_A);
        bool down = false;
        run_ms(150, [&] { down |= g_key_down; });
        seen += down;
        EXPECT_FALSE(g_key_down);
    }
    pc_setvect(9, old);
    EXPECT_EQ(seen, 10);
}

// Paused, the PC clock stops short of the next tick and the time held never reaches the
// program: after it, the clock runs on at real time from where it stood.
TEST_F(SdlWindow, PauseHoldsTheClock) {
    auto* core = static_cast<HostRealtime*>(host_);
    run_ms(100);
    core->pause(true);
    const uint64_t held = pc_clocks();
    run_ms(400);
    EXPECT_TRUE(core->paused());
    EXPECT_LT(pc_clocks() - held, uint64_t(PC_CLOCKS_PER_TICK));  // 400 ms would be 7 ticks
    core->pause(false);
    const auto start = std::chrono::steady_clock::now();
    run_ms(300);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // About 300 ms of clock, never the 400 ms held as well.
    const double clock = double(pc_clocks() - held) / PC_TIMER_HZ;
    EXPECT_GT(clock, ran - 0.1);
    EXPECT_LT(clock, ran + 0.1);
}

// A close while the program holds it only becomes pending; letting go ends the program.
TEST_F(SdlWindow, HeldCloseWaitsForTheProgram) {
    EXPECT_EXIT(
        {
            pc_hold_close(true);
            push(SDL_QUIT, [](SDL_Event&) {});
            bool pending = false;
            run_ms(100, [&] { pending |= pc_close_pending(); });
            if (!pending) std::_Exit(5);
            pc_hold_close(false);
            run_ms(100);
            std::_Exit(6);  // should not get here
        },
        testing::ExitedWithCode(0), "");
}

// Graphics and text fill the same 4:3 rectangle of a 1000x800 window.
TEST_F(SdlWindow, TextAndGraphicsFillTheSameRectangle) {
    SDL_SetWindowSize(win_, 1000, 800);
    const HostRect want = host_view_rect(1000, 800);
    graphics_all_white();
    const HostRect g = lit_when(want);
    text_all_white();
    const HostRect t = lit_when(want);
    for (const HostRect& r : {g, t}) {
        EXPECT_EQ(r.x, want.x);
        EXPECT_EQ(r.y, want.y);
        EXPECT_EQ(r.w, want.w);
        EXPECT_EQ(r.h, want.h);
    }
}

// Alt+Enter to full screen and back: the picture fills the window each time.
TEST_F(SdlWindow, FullScreenAndBackFillTheWindow) {
    graphics_all_white();
    run_ms(100);
    for (int i = 0; i < 2; i++) {
        key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
        key(false, SDL_SCANCODE_RETURN, KMOD_LALT);
        run_ms(150);
        SDL_Surface* s = SDL_GetWindowSurface(win_);
        ASSERT_NE(s, nullptr);
        const HostRect want = host_view_rect(s->w, s->h);
        const HostRect r = lit_when(want);
        EXPECT_EQ(r.x, want.x) << "toggle " << i;
        EXPECT_EQ(r.y, want.y) << "toggle " << i;
        EXPECT_EQ(r.w, want.w) << "toggle " << i;
        EXPECT_EQ(r.h, want.h) << "toggle " << i;
    }
}

// A controller on SDL's virtual joystick: its stick moves the game port's one-shots and its
// buttons the port's button bits, as the joystick module reads them.
TEST_F(SdlWindow, VirtualStickReachesTheGamePort) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The host sees it arrive and opens it.
    SDL_Joystick* j = nullptr;
    for (int i = 0; i < 60 && !j; i++) {
        run_ms(50);
        j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    }
    ASSERT_NE(j, nullptr) << "the host did not open the stick";
    joy_initialised = 1;  // no settings file written at exit
    joy_port = JOY_PORT;
    joy_timeout = JOY_TIMEOUT;
    struct Case {
        Sint16 x, y;
        bool button1;
    };
    const Case cases[] = {{-32768, 32767, false}, {32767, -32768, true}, {0, 0, false}};
    int16_t raw_x[3], raw_y[3];
    for (int i = 0; i < 3; i++) {
        const Case& c = cases[i];
        SDL_JoystickSetVirtualAxis(j, 0, c.x);
        SDL_JoystickSetVirtualAxis(j, 1, c.y);
        SDL_JoystickSetVirtualButton(j, 0, c.button1 ? SDL_PRESSED : SDL_RELEASED);
        run_ms(300);
        joy_sample();
        raw_x[i] = joy_raw[0];
        raw_y[i] = joy_raw[1];
        EXPECT_NE(raw_x[i], JOY_NOFALL);
        EXPECT_NE(raw_y[i], JOY_NOFALL);
        EXPECT_EQ((joy_buttons & JOY_BUTTON1) == 0, c.button1) << "case " << i;
    }
    // Full left is the shortest count and full right the longest; the centre between them.
    EXPECT_LT(raw_x[0], raw_x[2]);
    EXPECT_LT(raw_x[2], raw_x[1]);
    EXPECT_GT(raw_y[0], raw_y[2]);
    EXPECT_GT(raw_y[2], raw_y[1]);
    SDL_JoystickDetachVirtual(index);
}

}  // namespace

// SPDX-License-Identifier: MIT
// dialog_fixture.h -- a headless PC in mode 13h with a patterned screen, and fresh keyboard,
// mouse, text and popup state, for the tests of the popups and the audio panel.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/mouse.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "support/harness.h"
#include "text/popup.h"
#include "text/text_reset.h"
#include "text/txt.h"

namespace dialog {

constexpr int W = 320, H = 200;

// Distinct colours everywhere, none of them a popup colour, so any stray pixel shows.
inline uint8_t background(int x, int y) { return uint8_t(32 + (x * 7 + y * 3) % 90); }

inline uint8_t pixel(int x, int y) { return pc_vga_mem[y * W + x]; }

using Screen = std::vector<uint8_t>;
inline Screen screen() { return Screen(pc_vga_mem, pc_vga_mem + W * H); }

// A poll hook that keeps one picture of the screen without the software pointer, taken at the
// first poll where shot_when says so (by default: once popup 0 has been drawn).
inline Screen shot;
inline bool popup0_drawn() { return popup_list[0].saved != nullptr; }
inline bool (*shot_when)() = popup0_drawn;
inline int16_t shot_mousex = -1, shot_mousey = -1;  // the driver's position
inline int16_t shot_pointerx = -1;                  // the pointer's screen column
inline void take_shot() {
    if (!shot.empty()) return;
    if (!shot_when()) return;
    mouse_vga_hide();
    shot = screen();
    mouse_vga();
    shot_mousex = mouse_drv_x;
    shot_mousey = mouse_drv_y;
    shot_pointerx = mouse_vga_x;
}

// The text as the renderer draws it transparently in `colour` over `bg`, as w x 8 pixels.
inline std::vector<uint8_t> rendered(const std::string& text, int16_t colour, uint8_t bg) {
    std::vector<uint8_t> scratch(W * H, 0);
    uint8_t* oldptr = vga_ptr;
    txt_push();
    vga_ptr = scratch.data();
    txt_setfont(txt_font8x8);
    txt_color = colour;
    txt_opaque = 0;
    txt_x = txt_y = 0;
    txt_printf("%s", text.c_str());
    txt_pop();
    vga_ptr = oldptr;
    std::vector<uint8_t> out;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < int(text.size()) * 8; x++) {
            uint8_t p = scratch[y * W + x];
            out.push_back(p ? p : bg);
        }
    return out;
}

// Whether `pic` shows the text at (x, y) in `colour` over a plain `bg`.
inline bool shows_text(const Screen& pic, int x0, int y0, const std::string& text, int16_t colour,
                       uint8_t bg) {
    std::vector<uint8_t> want = rendered(text, colour, bg), got;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < int(text.size()) * 8; x++) got.push_back(pic[(y0 + y) * W + x0 + x]);
    return got == want;
}

// The patterned screen every test starts from.
inline Screen patterned() {
    Screen s(W * H);
    for (int i = 0; i < W * H; i++) s[i] = background(i % W, i / W);
    return s;
}

constexpr int UNDER = -1;  // corner colour: the patterned background at that place

// Places of an outline of r in `pic` that are wrong: the four sides in `colour` without the
// corners, which must still be `corner` (UNDER: the patterned background).
inline std::vector<std::string> outline_faults(const Screen& pic, rect r, uint8_t colour, int corner) {
    std::vector<std::string> faults;
    auto at = [&](int x, int y) { return pic[y * W + x]; };
    auto check = [&](int x, int y, uint8_t want) {
        if (at(x, y) != want) faults.push_back(std::to_string(x) + "," + std::to_string(y));
    };
    for (int x = r.x1 + 1; x < r.x2; x++) {
        check(x, r.y1, colour);
        check(x, r.y2, colour);
    }
    for (int y = r.y1 + 1; y < r.y2; y++) {
        check(r.x1, y, colour);
        check(r.x2, y, colour);
    }
    auto corner_at = [&](int x, int y) { return corner == UNDER ? background(x, y) : uint8_t(corner); };
    for (int x : {int(r.x1), int(r.x2)})
        for (int y : {int(r.y1), int(r.y2)}) check(x, y, corner_at(x, y));
    return faults;
}

// Speaker log events "TICK tone HZ" / "TICK off", whole ticks, the last line of each instant.
inline std::vector<std::string> speaker_events() {
    std::vector<std::string> out;
    std::istringstream in(harness_file("sound.log"));
    std::string last_time;
    for (std::string line; std::getline(in, line);) {
        std::string time = line.substr(0, line.find(' '));
        std::string what = line.substr(line.find(' ') + 1);
        if (time == last_time && !out.empty()) out.pop_back();
        out.push_back(time.substr(0, time.find('.')) + " " + what);
        last_time = time;
    }
    return out;
}

class DialogTest : public ::testing::Test {
protected:
    // A fresh PC running `script`, mode 13h, the patterned screen, and every module the
    // dialogs use back at its start-up state.
    void start(const std::string& script = "") {
        harness_start(script);
        pc_regs r;
        r.ax = 0x13;
        pc_int86(0x10, &r);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) pc_vga_mem[y * W + x] = background(x, y);

        text_reset();
        txt_setscale(1, 1);
        txt_setfont(txt_font8x8);

        shot.clear();
        shot_mousex = shot_mousey = shot_pointerx = -1;
    }
    // A caller's state that every dialog must give back: an off-screen drawing target, the 6x8
    // font with its own colours and cursor, the keyboard handler in.
    std::vector<uint8_t> offscreen;
    void set_caller_state() {
        kbd_install();
        offscreen.assign(W * H, 7);
        vga_ptr = offscreen.data();
        txt_setfont(txt_font6x8);
        txt_color = 3;
        txt_bgcolor = 5;
        txt_opaque = 1;
        txt_x = 17;
        txt_y = 33;
    }
    void expect_caller_state() {
        EXPECT_EQ(offscreen, std::vector<uint8_t>(W * H, 7)) << "dialogs draw on the visible screen";
        EXPECT_EQ(vga_ptr, offscreen.data());
        EXPECT_EQ(txt_font, txt_font6x8);
        EXPECT_EQ(txt_cellw, 6);
        EXPECT_EQ(txt_color, 3);
        EXPECT_EQ(txt_bgcolor, 5);
        EXPECT_EQ(txt_opaque, 1);
        EXPECT_EQ(txt_x, 17);
        EXPECT_EQ(txt_y, 33);
        EXPECT_EQ(txt_depth, 0);
        EXPECT_EQ(kbd_installed, 1);
        kbd_remove();
    }
    void watch(bool (*when)() = popup0_drawn) {
        shot_when = when;
        kbd_addhook(take_shot);
    }
};

}  // namespace dialog

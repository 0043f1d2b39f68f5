// SPDX-License-Identifier: MIT
// web_input_test.cpp -- the browser host's input mapping: KeyboardEvent.code names through the
// shared key table to the bytes a PC keyboard sends, and canvas positions to driver coordinates.
#include <gtest/gtest.h>

#include <vector>

#include "host/hid_keys.h"
#include "host/view.h"
#include "host/web/web_input.h"

namespace {

std::vector<uint8_t> make_of(const char* code) {
    uint8_t out[8];
    const int n = hid_key_bytes(web_hid_usage(code), true, false, out);
    return std::vector<uint8_t>(out, out + n);
}

TEST(WebInput, KeyCodesGiveThePcKeyboardsBytes) {
    struct Case {
        const char* code;
        std::vector<uint8_t> make;
    } cases[] = {
        {"KeyA", {0x1E}},
        {"KeyZ", {0x2C}},
        {"Digit1", {0x02}},
        {"Digit0", {0x0B}},
        {"F1", {0x3B}},
        {"F10", {0x44}},
        {"F11", {0x57}},
        {"F12", {0x58}},
        {"Enter", {0x1C}},
        {"Escape", {0x01}},
        {"Space", {0x39}},
        {"Backspace", {0x0E}},
        {"ControlLeft", {0x1D}},
        {"ControlRight", {0xE0, 0x1D}},
        {"ShiftLeft", {0x2A}},
        {"ShiftRight", {0x36}},
        {"AltLeft", {0x38}},
        {"ArrowLeft", {0xE0, 0x4B}},
        {"ArrowRight", {0xE0, 0x4D}},
        {"ArrowUp", {0xE0, 0x48}},
        {"ArrowDown", {0xE0, 0x50}},
        {"PageDown", {0xE0, 0x51}},
        {"Home", {0xE0, 0x47}},
        {"Numpad4", {0x4B}},
        {"NumpadEnter", {0xE0, 0x1C}},
        {"NumpadDivide", {0xE0, 0x35}},
        {"Quote", {0x28}},
        {"Backquote", {0x29}},
        // Not keys of the PC keyboard, or not key codes at all.
        {"F13", {}},
        {"F0", {}},
        {"F1x", {}},
        {"Key", {}},
        {"Keya", {}},
        {"KeyAB", {}},
        {"Digit", {}},
        {"", {}},
        {"Unidentified", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(make_of(c.code), c.make) << '"' << c.code << '"';
    EXPECT_EQ(web_hid_usage(nullptr), 0);
}

TEST(WebInput, CanvasPositionsInDriverCoordinates) {
    struct Case {
        uint8_t mode;
        double fx, fy;
        int16_t x, y;
    } cases[] = {
        // Mode 13h: pixel x doubled, pixel y as it is.
        {0x13, 0.0, 0.0, 0, 0},
        {0x13, 179.5 / 320, 111.5 / 200, 358, 111},
        {0x13, 0.999999, 0.999999, 638, 199},
        {0x13, 1.0, 1.0, 638, 199},  // the far edge is the last pixel
        {0x13, -0.2, 1.7, 0, 199},   // dragged past the edges
        // Text mode: the cell's corner, 8 units a cell.
        {0x03, 0.0, 0.0, 0, 0},
        {0x03, 10.5 / 80, 3.9 / 25, 80, 24},
        {0x03, 1.0, 1.0, 632, 192},
    };
    for (const Case& c : cases) {
        int16_t x = -1, y = -1;
        host_view_pointer_fraction(c.mode, c.fx, c.fy, x, y);
        EXPECT_EQ(x, c.x) << "mode " << int(c.mode) << " at " << c.fx << ", " << c.fy;
        EXPECT_EQ(y, c.y) << "mode " << int(c.mode) << " at " << c.fx << ", " << c.fy;
    }
    int16_t x = -1, y = -1;
    host_view_pointer_fraction(0x13, 0.0 / 0.0, 0.5, x, y);  // no number: the edge
    EXPECT_EQ(x, 0);
}

}  // namespace

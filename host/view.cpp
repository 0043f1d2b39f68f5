// SPDX-License-Identifier: MIT
// view.cpp -- the picture's rectangle and the pointer mapping of the real-time hosts.
#include "host/view.h"

#include <algorithm>
#include <cstring>

#include "host/textmode.h"
#include "pc/pc.h"

// Fits a 4:3 picture into a window and converts pointer positions between window pixels, source
// picture pixels and a 640x200 driver grid. The pointer functions all go through the two driver
// conversions, which clamp, so a pointer in the borders lands on the nearest edge. No state is
// kept between calls. The scaler parser leaves `out` untouched on a null or unknown name.
bool host_scaler_parse(const char* s, HostScaler& out) {
    if (!s) return false;
    if (!strcmp(s, "sharp")) out = HostScaler::SHARP;
    else if (!strcmp(s, "nearest")) out = HostScaler::NEAREST;
    else if (!strcmp(s, "integer")) out = HostScaler::INTEGER;
    else return false;
    return true;
}

HostRect host_view_rect(int win_w, int win_h, bool integer) {
    if (win_w <= 0 || win_h <= 0) return {0, 0, 0, 0};
    const int scale = std::min(win_w / 320, win_h / 240);
    int w, h;
    // A window under 320x240 has scale 0 and falls through to the plain fit. At 1920x1080 the
    // scale is min(6, 4) = 4, giving 1280x960; the plain fit gives 1440x1080.
    if (integer && scale >= 1) {
        w = 320 * scale;
        h = 240 * scale;
    } else if (int64_t(win_w) * 3 <= int64_t(win_h) * 4) {
        w = win_w;
        h = win_w * 3 / 4;
    } else {
        h = win_h;
        w = win_h * 4 / 3;
    }
    return {(win_w - w) / 2, (win_h - h) / 2, w, h};
}

void host_view_to_driver(uint8_t mode, int src_x, int src_y, int16_t& x, int16_t& y) {
    if (mode == 0x13) {
        x = int16_t(std::clamp(src_x, 0, 319) * 2);
        y = int16_t(std::clamp(src_y, 0, 199));
    } else {
        // Text positions snap to the cell's top left corner: source (639, 399) is cell (79, 24),
        // so driver (632, 192).
        x = int16_t(std::clamp(src_x / 8, 0, 79) * 8);
        y = int16_t(std::clamp(src_y / 16, 0, 24) * 8);
    }
}

void host_view_from_driver(uint8_t mode, int16_t x, int16_t y, int& src_x, int& src_y) {
    if (mode == 0x13) {
        src_x = std::clamp(int(x), 0, 639) / 2;
        src_y = std::clamp(int(y), 0, 199);
    } else {  // the middle of the cell
        src_x = std::clamp(int(x), 0, 639) / 8 * 8 + 4;
        src_y = std::clamp(int(y), 0, 199) / 8 * 16 + 8;
    }
}

namespace {
// The source picture's size in `mode`: 320x200 graphics, or the 640x400 text screen.
int viewl_src_w(uint8_t mode) { return mode == 0x13 ? PC_GFX_W : TEXTMODE_W; }
int viewl_src_h(uint8_t mode) { return mode == 0x13 ? PC_GFX_H : TEXTMODE_H; }
}  // namespace

void host_view_pointer(uint8_t mode, const HostRect& view, int64_t px, int64_t py, int16_t& x, int16_t& y) {
    px -= view.x;
    py -= view.y;
    // `view` must not be empty, since its width and height are divisors here.
    host_view_to_driver(mode, int(px * viewl_src_w(mode) / view.w), int(py * viewl_src_h(mode) / view.h), x,
                        y);
}

void host_view_pointer_pixel(uint8_t mode, const HostRect& view, int16_t x, int16_t y, int64_t& px,
                             int64_t& py) {
    int sx, sy;
    host_view_from_driver(mode, x, y, sx, sy);
    const int src_w = viewl_src_w(mode), src_h = viewl_src_h(mode);
    // Half a scaled source pixel is added to aim at its middle, so that rounding down on the way
    // back finds the same pixel.
    px = view.x + int64_t(sx) * view.w / src_w + view.w / src_w / 2;
    py = view.y + int64_t(sy) * view.h / src_h + view.h / src_h / 2;
}

void host_view_pointer_fraction(uint8_t mode, double fx, double fy, int16_t& x, int16_t& y) {
    auto part = [](double f, int n) {
        // Written as a negation so that NaN also gives 0.
        if (!(f > 0)) return 0;
        return std::min(int(f * n), n - 1);
    };
    host_view_to_driver(mode, part(fx, viewl_src_w(mode)), part(fy, viewl_src_h(mode)), x, y);
}

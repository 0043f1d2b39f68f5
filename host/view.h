// SPDX-License-Identifier: MIT
// view.h -- where the PC's picture goes in a window or on a page, and the pointer mapped
// through it both ways.
#pragma once
#include <cstdint>

struct HostRect {
    int x, y, w, h;
};

// How the window shows the picture (PENDULIX_SCALER): sharp (the default) and nearest fill the
// largest 4:3 rectangle that fits; integer keeps to the largest whole multiple of 320x240 that
// fits, with borders. Graphics and text fill the same rectangle.
enum class HostScaler : uint8_t { SHARP, NEAREST, INTEGER };
// The scaler a PENDULIX_SCALER value names; false for anything else.
bool host_scaler_parse(const char* s, HostScaler& out);

// The picture's rectangle in a drawable of win_w x win_h pixels, centred, the rest black bars:
// the largest 4:3 rectangle that fits, or with `integer` the largest whole multiple of 320x240
// that fits (the largest 4:3 fit when even 1x does not).
HostRect host_view_rect(int win_w, int win_h, bool integer = false);

// Mouse driver coordinates (x 0..639, y 0..199) for a pixel of the source picture, and back:
// mode 13h pixels are doubled in x; text cells are 8 driver units each way.
void host_view_to_driver(uint8_t mode, int src_x, int src_y, int16_t& x, int16_t& y);
void host_view_from_driver(uint8_t mode, int16_t x, int16_t y, int& src_x, int& src_y);

// The driver position under drawable pixel (px, py) when the picture of `mode` is shown at
// `view`; and the drawable pixel in the middle of the source pixel that driver position (x, y)
// shows.
void host_view_pointer(uint8_t mode, const HostRect& view, int64_t px, int64_t py, int16_t& x, int16_t& y);
void host_view_pointer_pixel(uint8_t mode, const HostRect& view, int16_t x, int16_t y, int64_t& px,
                             int64_t& py);
// The driver position at (fx, fy), fractions of the picture's width and height (a page's
// canvas); out of range or not a number: the nearest edge.
void host_view_pointer_fraction(uint8_t mode, double fx, double fy, int16_t& x, int16_t& y);

// sdl_view.h -- where the PC's picture goes in the window, and pointer mapping both ways.
#pragma once
#include <cstdint>

struct HostRect {
    int x, y, w, h;
};

// The picture's rectangle in a drawable of win_w x win_h pixels for a source src_w pixels wide:
// shown at 4:3, at the largest integer multiple of the source width that fits (height = 3/4 of
// the width), else the largest 4:3 rectangle that fits; centred, the rest black bars.
HostRect sdl_view_rect(int win_w, int win_h, int src_w);

// Mouse driver coordinates (x 0..639, y 0..199) for a pixel of the source picture, and back:
// mode 13h pixels are doubled in x; text cells are 8 driver units each way.
void sdl_view_to_driver(uint8_t mode, int src_x, int src_y, int16_t& x, int16_t& y);
void sdl_view_from_driver(uint8_t mode, int16_t x, int16_t y, int& src_x, int& src_y);

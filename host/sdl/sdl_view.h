// sdl_view.h -- where the PC's picture goes in the window, and pointer mapping both ways.
#pragma once
#include <cstdint>

struct HostRect {
    int x, y, w, h;
};

// How the window shows the picture (PENDULIX_SCALER): sharp (the default) and nearest fill the
// largest 4:3 rectangle that fits; integer keeps to the largest whole multiple of 320x240 that
// fits, with borders. Graphics and text fill the same rectangle.
enum class SdlScaler : uint8_t { SHARP, NEAREST, INTEGER };
// The scaler a PENDULIX_SCALER value names; false for anything else.
bool sdl_scaler_parse(const char* s, SdlScaler& out);

// The picture's rectangle in a drawable of win_w x win_h pixels, centred, the rest black bars:
// the largest 4:3 rectangle that fits, or with `integer` the largest whole multiple of 320x240
// that fits (the largest 4:3 fit when even 1x does not).
HostRect sdl_view_rect(int win_w, int win_h, bool integer = false);

// Mouse driver coordinates (x 0..639, y 0..199) for a pixel of the source picture, and back:
// mode 13h pixels are doubled in x; text cells are 8 driver units each way.
void sdl_view_to_driver(uint8_t mode, int src_x, int src_y, int16_t& x, int16_t& y);
void sdl_view_from_driver(uint8_t mode, int16_t x, int16_t y, int& src_x, int& src_y);

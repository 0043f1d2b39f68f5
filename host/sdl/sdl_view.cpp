// sdl_view.cpp -- the on-screen rectangle and the pointer mapping of the window host.
#include "host/sdl/sdl_view.h"

#include <algorithm>
#include <cstring>

// Parses the scaler's name, fits the picture into the window and converts pointer positions
// between picture pixels and mouse driver units. Each function works from its arguments alone; a
// name that doesn't match leaves the output unchanged.
bool sdl_scaler_parse(const char* s, SdlScaler& out) {
    if (!s) return false;
    if (!strcmp(s, "sharp")) out = SdlScaler::SHARP;
    else if (!strcmp(s, "nearest")) out = SdlScaler::NEAREST;
    else if (!strcmp(s, "integer")) out = SdlScaler::INTEGER;
    else return false;
    return true;
}

HostRect sdl_view_rect(int win_w, int win_h, bool integer) {
    if (win_w <= 0 || win_h <= 0) return {0, 0, 0, 0};
    const int scale = std::min(win_w / 320, win_h / 240);
    int w, h;
    // A window below 320x240 gives scale 0 and falls through to the 4:3 fit.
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

void sdl_view_to_driver(uint8_t mode, int src_x, int src_y, int16_t& x, int16_t& y) {
    if (mode == 0x13) {
        x = int16_t(std::clamp(src_x, 0, 319) * 2);
        y = int16_t(std::clamp(src_y, 0, 199));
    } else {
        // An 8x16 pixel cell becomes 8x8 units, snapped to its corner: pixel (100, 50) gives (96,
        // 24).
        x = int16_t(std::clamp(src_x / 8, 0, 79) * 8);
        y = int16_t(std::clamp(src_y / 16, 0, 24) * 8);
    }
}

void sdl_view_from_driver(uint8_t mode, int16_t x, int16_t y, int& src_x, int& src_y) {
    if (mode == 0x13) {
        src_x = std::clamp(int(x), 0, 639) / 2;
        src_y = std::clamp(int(y), 0, 199);
    } else {  // the middle of the cell
        // Driver (96, 24) comes back as pixel (100, 56), which maps to the same cell again.
        src_x = std::clamp(int(x), 0, 639) / 8 * 8 + 4;
        src_y = std::clamp(int(y), 0, 199) / 8 * 16 + 8;
    }
}

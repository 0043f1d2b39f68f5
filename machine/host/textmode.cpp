// textmode.cpp -- placeholder glyphs until the text-mode font is drawn.
#include "machine/host/textmode.h"

const uint8_t host_font8x16[256][16] = {};
// Index bits 0, 1 and 2 add blue, green and red, and bit 3 adds 0x55 to each; entry 6 halves
// green.
const uint32_t host_text_colors[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Blackens 640 * 400 = 256,000 pixels whatever the other arguments, so rgb must hold that many.
void host_render_text(uint32_t* rgb, const uint8_t*, bool, bool, int, int, uint16_t) {
    for (int i = 0; i < TEXTMODE_W * TEXTMODE_H; i++) rgb[i] = 0;
}
bool host_blink_phase(uint64_t) { return true; }
bool host_cursor_phase(uint64_t) { return true; }

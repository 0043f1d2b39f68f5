// SPDX-License-Identifier: MIT
// pc_video.cpp -- the VGA and its BIOS: mode set and read, the text cursor, the DAC through its
// ports (3C7h-3C9h) and through the BIOS block calls (int 10h AX=1012h/1017h).
#include <cstring>

#include "pc/pc_internal.h"

uint8_t pc_dac[256][3];
uint8_t pcl_mode = 0x03;
uint16_t pcl_cursor_shape = 0x0607;
uint8_t pcl_cursor_col = 0, pcl_cursor_row = 0;

namespace {

constexpr uint16_t CURSOR_TEXT = 0x0607;
constexpr uint8_t TEXT_BLANK_ATTR = 0x07;
constexpr int TEXT_COLS = 80, TEXT_ROWS = 25;
constexpr uint32_t VGA_PIXELS = 64000;

// DAC port state: the index each side uses and where in the red-green-blue triple it is.
uint8_t vidl_dac_write_index = 0, vidl_dac_read_index = 0;
int vidl_dac_write_part = 0, vidl_dac_read_part = 0;
uint8_t vidl_dac_pending[3];
uint8_t vidl_dac_state = 0;  // 3C7h read: 0 = the last index written was for writing, 3 = reading

// The 16 text colours of the EGA/VGA.
constexpr uint8_t VIDL_TEXT16[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
constexpr uint8_t VIDL_GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// One block of 24 hues around the colour wheel (blue, magenta, red, yellow, green, cyan and
// back) between a low and a high level; the steps between are rounded half down like the
// BIOS table.
void vidl_hue_block(uint8_t (*out)[3], int lo, int hi) {
    int level[5];
    for (int k = 0; k <= 4; k++) level[k] = lo + (2 * (hi - lo) * k + 3) / 8;
    for (int s = 0; s < 24; s++) {
        int seg = s / 4, k = s % 4;
        int up = level[k], down = level[4 - k];
        int r, g, b;
        switch (seg) {
        case 0:
            r = up;
            g = lo;
            b = hi;
            break;  // blue -> magenta
        case 1:
            r = hi;
            g = lo;
            b = down;
            break;  // magenta -> red
        case 2:
            r = hi;
            g = up;
            b = lo;
            break;  // red -> yellow
        case 3:
            r = down;
            g = hi;
            b = lo;
            break;  // yellow -> green
        case 4:
            r = lo;
            g = hi;
            b = up;
            break;  // green -> cyan
        default:
            r = lo;
            g = down;
            b = hi;
            break;  // cyan -> blue
        }
        out[s][0] = uint8_t(r);
        out[s][1] = uint8_t(g);
        out[s][2] = uint8_t(b);
    }
}

void vidl_dac_default_256() {
    memset(pc_dac, 0, sizeof pc_dac);
    memcpy(pc_dac, VIDL_TEXT16, sizeof VIDL_TEXT16);
    for (int i = 0; i < 16; i++) pc_dac[16 + i][0] = pc_dac[16 + i][1] = pc_dac[16 + i][2] = VIDL_GREYS[i];
    static constexpr int kBlocks[9][2] = {{0, 63},  {31, 63}, {45, 63}, {0, 28}, {14, 28},
                                          {20, 28}, {0, 16},  {8, 16},  {11, 16}};
    for (int i = 0; i < 9; i++) vidl_hue_block(pc_dac + 32 + 24 * i, kBlocks[i][0], kBlocks[i][1]);
    // 248..255 stay black
}

// Text modes load the 64 EGA colours (rgbRGB) into the first entries.
void vidl_dac_default_text() {
    memset(pc_dac, 0, sizeof pc_dac);
    for (int i = 0; i < 64; i++) {
        auto level = [i](int hi_bit, int lo_bit) {
            return uint8_t(((i >> hi_bit) & 1) * 42 + ((i >> lo_bit) & 1) * 21);
        };
        pc_dac[i][0] = level(2, 5);
        pc_dac[i][1] = level(1, 4);
        pc_dac[i][2] = level(0, 3);
    }
}

void vidl_set_mode(uint8_t al) {
    const bool keep = al & 0x80;
    const uint8_t mode = al & 0x7F;
    if (mode == 0x13) {
        pcl_mode = 0x13;
        if (!keep) memset(pc_vga_mem, 0, VGA_PIXELS);
        vidl_dac_default_256();
    } else if (mode == 0x03 || mode == 0x02) {
        pcl_mode = 0x03;
        if (!keep)
            for (uint32_t i = 0; i < PC_TEXT_BYTES; i += 2) {
                pc_color_text[i] = ' ';
                pc_color_text[i + 1] = TEXT_BLANK_ATTR;
            }
        vidl_dac_default_text();
        pcl_cursor_shape = CURSOR_TEXT;
    } else {
        return;  // a mode this VGA does not offer: nothing changes
    }
    pcl_cursor_col = pcl_cursor_row = 0;
    pc_bios_data[0x49] = pcl_mode;
    pc_bios_data[0x4A] = pcl_mode == 0x13 ? 40 : 80;
    pc_bios_data[0x50] = pc_bios_data[0x51] = 0;
    vidl_dac_write_part = vidl_dac_read_part = 0;
}

}  // namespace

uint8_t pc_video_mode() { return pcl_mode; }

void pcl_video_reset() {
    vidl_dac_write_index = vidl_dac_read_index = 0;
    vidl_dac_state = 0;
    vidl_set_mode(0x03);
}

void pcl_int10(pc_regs* r) {
    switch (r->ah()) {
    case 0x00: vidl_set_mode(r->al()); break;
    case 0x01: pcl_cursor_shape = r->cx; break;
    case 0x02:
        if ((r->dx & 0xFF) < TEXT_COLS && (r->dx >> 8) < TEXT_ROWS) {
            pcl_cursor_col = uint8_t(r->dx);
            pcl_cursor_row = uint8_t(r->dx >> 8);
            pc_bios_data[0x50] = pcl_cursor_col;
            pc_bios_data[0x51] = pcl_cursor_row;
        }
        break;
    case 0x03:
        r->dx = uint16_t(pcl_cursor_row << 8 | pcl_cursor_col);
        r->cx = pcl_cursor_shape;
        break;
    case 0x0F:
        r->ax = uint16_t((pcl_mode == 0x13 ? 40 : 80) << 8 | pcl_mode);
        r->bx = uint16_t(r->bx & 0x00FF);  // page 0
        break;
    case 0x10: {
        if (!r->ptr) break;
        auto* table = static_cast<uint8_t*>(r->ptr);
        uint32_t first = r->bx, count = r->cx;
        if (r->al() == 0x12) {
            for (uint32_t i = 0; i < count && first + i < 256; i++)
                for (int c = 0; c < 3; c++) pc_dac[first + i][c] = table[3 * i + c] & 0x3F;
        } else if (r->al() == 0x17) {
            for (uint32_t i = 0; i < count && first + i < 256; i++)
                for (int c = 0; c < 3; c++) table[3 * i + c] = pc_dac[first + i][c];
        }
        break;
    }
    default: break;
    }
}

void pcl_dac_port_out(uint16_t port, uint8_t v) {
    switch (port) {
    case 0x3C7:
        vidl_dac_read_index = v;
        vidl_dac_read_part = 0;
        vidl_dac_state = 3;
        break;
    case 0x3C8:
        vidl_dac_write_index = v;
        vidl_dac_write_part = 0;
        vidl_dac_state = 0;
        break;
    case 0x3C9:
        vidl_dac_pending[vidl_dac_write_part++] = v & 0x3F;
        if (vidl_dac_write_part == 3) {
            memcpy(pc_dac[vidl_dac_write_index], vidl_dac_pending, 3);
            vidl_dac_write_index++;
            vidl_dac_write_part = 0;
        }
        break;
    default: break;
    }
}

uint8_t pcl_dac_port_in(uint16_t port) {
    switch (port) {
    case 0x3C7: return vidl_dac_state;
    case 0x3C8: return vidl_dac_write_index;
    case 0x3C9: {
        uint8_t v = pc_dac[vidl_dac_read_index][vidl_dac_read_part++];
        if (vidl_dac_read_part == 3) {
            vidl_dac_read_part = 0;
            vidl_dac_read_index++;
        }
        return v;
    }
    default: return 0xFF;
    }
}

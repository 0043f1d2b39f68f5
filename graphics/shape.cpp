// SPDX-License-Identifier: MIT
// shape.cpp -- the shape routines: drawing shapes on the screen, grabbing, copying, trimming
// and drawing one shape into another.
//
// Depends on the drawing surface (graphics/vga.h), the far heap and abend.
#include "graphics/shape.h"

#include <cstdio>
#include <cstring>

#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

namespace {

constexpr uint16_t VSL_ROW = 320;  // the screen routines' fixed row length

// Pixel bytes of a w x h record, in 32 bits; a negative side holds no pixel.
uint32_t vsl_pixelbytes(int16_t w, int16_t h) {
    if (w <= 0 || h <= 0) return 0;
    return uint32_t(w) * uint32_t(h);
}

// The screen byte at a 16-bit offset: the segment wraps instead of running past it.
inline uint8_t& vsl_screen(uint16_t off) { return vga_ptr[off]; }

enum class vsl_mode { copy, masked, erase };

void vsl_draw(int16_t x, int16_t y, const uint8_t* shape, vsl_mode mode) {
    int16_t w = vgashap_w(shape), h = vgashap_h(shape);
    if (w <= 0 || h <= 0) return;
    const uint8_t* src = shape + VGASHAP_HEADER;
    uint16_t off = uint16_t(x + y * VSL_ROW);
    for (int16_t i = 0; i < h; i++) {
        for (int16_t j = 0; j < w; j++, off++) {
            uint8_t p = *src++;
            switch (mode) {
            case vsl_mode::copy: vsl_screen(off) = p; break;
            case vsl_mode::masked:
                if (p) vsl_screen(off) = p;
                break;
            case vsl_mode::erase:
                if (p) vsl_screen(off) = 0;
                break;
            }
        }
        off = uint16_t(off + VSL_ROW - w);
    }
}

// differences.md M37: the block sized in 32 bits
uint8_t* vsl_newblock(const uint8_t* shape, const char* clue) {
    uint32_t bytes = VGASHAP_HEADER + vsl_pixelbytes(vgashap_w(shape), vgashap_h(shape));
    auto* p = static_cast<uint8_t*>(pc_farcalloc(bytes, 1));
    if (!p) {
        ab_setclue(clue);
        abend(AB_NOMEM);
    }
    return p;
}

}  // namespace

// =============================================================================================
// Record access
// =============================================================================================

int16_t vgashap_w(const uint8_t* shape) { return int16_t(shape[0] | shape[1] << 8); }
int16_t vgashap_h(const uint8_t* shape) { return int16_t(shape[2] | shape[3] << 8); }

void vgashap_setsize(uint8_t* shape, int16_t w, int16_t h) {
    shape[0] = uint8_t(w);
    shape[1] = uint8_t(uint16_t(w) >> 8);
    shape[2] = uint8_t(h);
    shape[3] = uint8_t(uint16_t(h) >> 8);
}

// =============================================================================================
// Screen routines
// =============================================================================================

void vgashap_put(int16_t x, int16_t y, const uint8_t* shape) {
    if (shape) vsl_draw(x, y, shape, vsl_mode::copy);
}

void vgashap_put_raw(int16_t x, int16_t y, const uint8_t* shape) { vsl_draw(x, y, shape, vsl_mode::copy); }

void vgashap_put_masked(int16_t x, int16_t y, const uint8_t* shape) {
    if (shape) vsl_draw(x, y, shape, vsl_mode::masked);
}

void vgashap_erase(int16_t x, int16_t y, const uint8_t* shape) {
    if (shape) vsl_draw(x, y, shape, vsl_mode::erase);
}

void vgashap_get(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t* shape) {
    vgashap_setsize(shape, w, h);
    if (w <= 0 || h <= 0) return;
    uint8_t* dst = shape + VGASHAP_HEADER;
    uint16_t off = uint16_t(x + y * VSL_ROW);
    for (int16_t i = 0; i < h; i++) {
        for (int16_t j = 0; j < w; j++, off++) *dst++ = vsl_screen(off);
        off = uint16_t(off + VSL_ROW - w);
    }
}

// =============================================================================================
// New blocks
// =============================================================================================

uint16_t vgashap_size(int16_t w, int16_t h) { return uint16_t(w * h + VGASHAP_HEADER); }

/*
====================
= vgashap_copy: the block is sized in 32 bits, so a large shape is never copied into a block
= cut to 16 bits
====================
*/
uint8_t* vgashap_copy(const uint8_t* shape) {
    uint8_t* p = vsl_newblock(shape, "vgashap_copy");
    memcpy(p, shape, VGASHAP_HEADER + vsl_pixelbytes(vgashap_w(shape), vgashap_h(shape)));
    return p;
}

uint8_t* vgashap_duplicate(const uint8_t* shape) { return vsl_newblock(shape, "vgashap_duplicate"); }

// =============================================================================================
// Trimming
// =============================================================================================

void vgashap_trim(const uint8_t* src, uint8_t* dst, int16_t left, int16_t top, int16_t right,
                  int16_t bottom) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right < 0) right = 0;
    if (bottom < 0) bottom = 0;
    int16_t w = vgashap_w(src), h = vgashap_h(src);
    int32_t nw = int32_t(w) - left - right, nh = int32_t(h) - top - bottom;
    if (nw <= 0 || nh <= 0) {
        char clue[80];
        snprintf(clue, sizeof clue, "vgashap_trim: shape trimmed below 1 pixel: %u/%u",
                 unsigned(uint16_t(nw)), unsigned(uint16_t(nh)));
        ab_setclue(clue);
        kbd_getkey();
        abend(AB_GENERIC);
    }
    const uint8_t* from = src + VGASHAP_HEADER + uint32_t(top) * uint32_t(w) + uint32_t(left);
    uint8_t* to = dst + VGASHAP_HEADER;
    // Row by row with memmove: in place the copy runs forward and never overtakes its source.
    for (int32_t i = 0; i < nh; i++) {
        memmove(to, from, size_t(nw));
        to += nw;
        from += w;
    }
    vgashap_setsize(dst, int16_t(nw), int16_t(nh));
}

/*
====================
= vgashap_autotrim: a shape made only of the trim colour (or without pixels) is left as it is,
= since trimming it would leave nothing
====================
*/
// differences.md M41: nothing to trim to, left as it is
uint8_t* vgashap_autotrim(uint8_t* shape, int16_t colour, int16_t shrink) {
    uint8_t* rec = shape + VGASHAP_HOTSPOT;
    int16_t w = vgashap_w(rec), h = vgashap_h(rec);
    if (w <= 0 || h <= 0) return shape;
    const uint8_t c = uint8_t(colour);
    uint8_t* px = rec + VGASHAP_HEADER;
    auto col_is = [&](int16_t j) {
        for (int16_t i = 0; i < h; i++)
            if (px[int32_t(i) * w + j] != c) return false;
        return true;
    };
    auto row_is = [&](int16_t i) {
        for (int16_t j = 0; j < w; j++)
            if (px[int32_t(i) * w + j] != c) return false;
        return true;
    };
    int16_t left = 0, right = 0, top = 0, bottom = 0;
    while (left < w && col_is(left)) left++;
    if (left == w) return shape;
    while (col_is(int16_t(w - 1 - right))) right++;
    while (row_is(top)) top++;
    while (row_is(int16_t(h - 1 - bottom))) bottom++;
    int16_t nw = int16_t(w - (left + right)), nh = int16_t(h - (top + bottom));
    uint8_t* to = px;
    const uint8_t* from = px + int32_t(top) * w + left;
    for (int16_t i = 0; i < nh; i++, to += nw, from += w) memmove(to, from, size_t(nw));
    if (shrink) {
        auto* moved = static_cast<uint8_t*>(
            pc_farrealloc(shape, uint32_t(nw) * uint32_t(nh) + VGASHAP_HOTSPOT + VGASHAP_HEADER));
        if (moved) shape = moved;  // a block that cannot shrink stays as large as it was
        rec = shape + VGASHAP_HOTSPOT;
    }
    vgashap_setsize(rec, nw, nh);
    vgashap_setsize(shape, int16_t(vgashap_w(shape) - left), int16_t(vgashap_h(shape) - top));
    return shape;
}

// =============================================================================================
// Shape into shape
// =============================================================================================

void vgashap_blit(uint8_t* dst, const uint8_t* src, int16_t x, int16_t y, const uint8_t* map) {
    uint16_t sw = uint16_t(vgashap_w(src)), sh = uint16_t(vgashap_h(src));
    uint16_t dw = uint16_t(vgashap_w(dst)), dh = uint16_t(vgashap_h(dst));
    // differences.md S32: negative sizes draw nothing
    // Negative sizes count as none, so a corrupt record cannot lead the loops astray.
    if (int16_t(sw) <= 0 || int16_t(sh) <= 0 || int16_t(dw) <= 0 || int16_t(dh) <= 0) return;
    const uint8_t* sp = src + VGASHAP_HEADER;
    uint8_t* dp = dst + VGASHAP_HEADER;
    for (uint16_t i = 0; i < sh; i++) {
        uint16_t dy = uint16_t(y + i);
        for (uint16_t j = 0; j < sw; j++) {
            uint8_t p = sp[uint32_t(i) * sw + j];
            uint16_t dx = uint16_t(x + j);
            if (p && dx < dw && dy < dh) dp[uint32_t(dy) * dw + dx] = map ? map[p] : p;
        }
    }
}

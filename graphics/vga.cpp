// SPDX-License-Identifier: MIT
// vga.cpp -- screen descriptor, the game's palette, DAC loads (BIOS and ports), the palette
// stack, fades, and the rectangle helpers.
//
// Depends on the emulated PC (int 10h DAC blocks, ports 3C8h/3C9h/3DAh, far heap), the
// keyboard manager (poll hooks, tick_wait) and abend.
#include "graphics/vga.h"

#include <array>
#include <cstring>

#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

// =============================================================================================
// Screen descriptor and palettes
// =============================================================================================

uint8_t* vga_ptr = pc_vga_mem;
uint8_t* vga_screen = pc_vga_mem;
int16_t vga_width = 320;
int16_t vga_height = 200;

uint8_t palette[768];
uint8_t pal_work[768];
pal_hookfn pal_dac_hook;

namespace {

constexpr int PAL_BYTES = 768;
constexpr int PAL_HALF = 384;  // 128 entries, written inside one retrace
constexpr uint16_t VGAL_DAC_INDEX = 0x3C8;
constexpr uint16_t VGAL_DAC_DATA = 0x3C9;
constexpr uint16_t VGAL_STATUS = 0x3DA;
constexpr uint8_t VGAL_RETRACE = 0x08;  // status bit 3
constexpr int16_t VGAL_STACK_DEPTH = 5;

// The VGA BIOS's 256-colour palette, entry 254 changed to the game's dark olive.
constexpr std::array<uint8_t, PAL_BYTES> vgal_make_default() {
    std::array<uint8_t, PAL_BYTES> p{};
    int n = 0;
    auto put = [&](int r, int g, int b) {
        p[n++] = uint8_t(r);
        p[n++] = uint8_t(g);
        p[n++] = uint8_t(b);
    };
    // the sixteen text colours: 42 for the base bits, 21 added for intensity, brown's green 21
    for (int i = 0; i < 16; i++) {
        int hi = (i & 8) ? 21 : 0;
        int r = ((i & 4) ? 42 : 0) + hi, g = ((i & 2) ? 42 : 0) + hi, b = ((i & 1) ? 42 : 0) + hi;
        if (i == 6) g = 21;
        put(r, g, b);
    }
    constexpr int grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int v : grey) put(v, v, v);
    // nine hue wheels of 24 steps: six corners (each channel high or low), and from each
    // corner one channel moves through the three intermediate values toward the next corner
    constexpr int blocks[9][5] = {{63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
                                  {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
                                  {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
    struct segment {
        bool high[3];  // the corner: which channels are at H
        int moving;    // the channel that then moves
        bool rising;   // through a, b, c (or c, b, a)
    };
    constexpr segment wheel[6] = {{{false, false, true}, 0, true}, {{true, false, true}, 2, false},
                                  {{true, false, false}, 1, true}, {{true, true, false}, 0, false},
                                  {{false, true, false}, 2, true}, {{false, true, true}, 1, false}};
    for (const auto& k : blocks) {
        for (const segment& seg : wheel) {
            int c[3];
            for (int ch = 0; ch < 3; ch++) c[ch] = seg.high[ch] ? k[0] : k[1];
            put(c[0], c[1], c[2]);
            for (int j = 0; j < 3; j++) {
                c[seg.moving] = k[2 + (seg.rising ? j : 2 - j)];
                put(c[0], c[1], c[2]);
            }
        }
    }
    while (n < PAL_BYTES) put(0, 0, 0);
    p[254 * 3 + 0] = 25;
    p[254 * 3 + 1] = 25;
    p[254 * 3 + 2] = 8;
    return p;
}

constexpr std::array<uint8_t, PAL_BYTES> vgal_default = vgal_make_default();

uint8_t* vgal_stack[VGAL_STACK_DEPTH];
int16_t vgal_depth;

void vgal_wait_retrace_start() {
    while (pc_inportb(VGAL_STATUS) & VGAL_RETRACE) pc_idle();
    while (!(pc_inportb(VGAL_STATUS) & VGAL_RETRACE)) pc_idle();
}

// from + (to - from) * num / den per component, truncating toward zero. Done in 32 bits so a
// long fade (more than 520 steps) cannot wrap the product.
void vgal_mix(const uint8_t* from, const uint8_t* to, int num, int den) {
    for (int k = 0; k < PAL_BYTES; k++)
        // differences.md M8: the step in 32 bits
        pal_work[k] = uint8_t(from[k] + (int32_t(to[k]) - from[k]) * num / den);
}

}  // namespace

#define VGAL_P4(i) vgal_default[i], vgal_default[i + 1], vgal_default[i + 2], vgal_default[i + 3]
#define VGAL_P16(i) VGAL_P4(i), VGAL_P4(i + 4), VGAL_P4(i + 8), VGAL_P4(i + 12)
#define VGAL_P64(i) VGAL_P16(i), VGAL_P16(i + 16), VGAL_P16(i + 32), VGAL_P16(i + 48)
#define VGAL_P256(i) VGAL_P64(i), VGAL_P64(i + 64), VGAL_P64(i + 128), VGAL_P64(i + 192)
const uint8_t pal_default[768] = {VGAL_P256(0), VGAL_P256(256), VGAL_P256(512)};
#undef VGAL_P256
#undef VGAL_P64
#undef VGAL_P16
#undef VGAL_P4

// =============================================================================================
// DAC loads
// =============================================================================================

/*
====================
= pal_set: DAC registers first.. from the start of the table (not from entry `first`)
====================
*/
void pal_set(const uint8_t* triples, uint16_t count, uint16_t first) {
    pc_regs r;
    r.ax = 0x1012;
    r.bx = first;
    r.cx = count;
    r.ptr = const_cast<uint8_t*>(triples);
    pc_int86(0x10, &r);
}

void pal_get(uint8_t* triples, uint16_t count, uint16_t first) {
    pc_regs r;
    r.ax = 0x1017;
    r.bx = first;
    r.cx = count;
    r.ptr = triples;
    pc_int86(0x10, &r);
}

void pal_set_all() { pal_set(palette, 256, 0); }

void pal_get_all() { pal_get(palette, 256, 0); }

void pal_dup_low() {
    pal_get_all();
    memcpy(palette + PAL_HALF, palette, PAL_HALF);
    pal_set_all();
}

/*
====================
= pal_dac_write: each half of the table goes in at the start of a vertical retrace
====================
*/
void pal_dac_write(const uint8_t* pal768) {
    for (int half = 0; half < 2; half++) {
        vgal_wait_retrace_start();
        pc_outportb(VGAL_DAC_INDEX, uint8_t(half * 128));
        for (int k = half * PAL_HALF; k < (half + 1) * PAL_HALF; k++) pc_outportb(VGAL_DAC_DATA, pal768[k]);
    }
    if (pal_dac_hook) pal_dac_hook();
}

// =============================================================================================
// Palette stack
// =============================================================================================

void pal_push() {
    if (vgal_depth >= VGAL_STACK_DEPTH) return;
    auto* block = static_cast<uint8_t*>(pc_farcalloc(PAL_BYTES, 1));
    if (!block) {
        ab_setclue("Can't Push Palette");
        abend(AB_NOMEM);
    }
    pal_get(block, 256, 0);
    vgal_stack[vgal_depth++] = block;
}

void pal_pop() {
    if (vgal_depth <= 0) return;
    vgal_depth--;
    if (uint8_t* block = vgal_stack[vgal_depth]) {
        pal_set(block, 256, 0);
        pc_farfree(block);
        vgal_stack[vgal_depth] = nullptr;
    }
}

void pal_stack(int16_t op) {
    if (op == PAL_PUSH) pal_push();
    else if (op == PAL_POP) pal_pop();
}

// =============================================================================================
// Fades
// =============================================================================================

/*
====================
= pal_fade: from, then step i of 0..steps-1 at i/steps of the way, then exactly to
====================
*/
void pal_fade(const uint8_t* from, const uint8_t* to, int16_t steps, uint16_t wait) {
    kbd_hit();
    pal_dac_write(from);
    for (int16_t i = 0; i < steps; i++) {
        kbd_hit();
        vgal_mix(from, to, i, steps);
        pal_dac_write(pal_work);
        if (wait == 1) tick_wait();
    }
    pal_dac_write(to);
}

/*
====================
= pal_blend: a denominator of 0 is taken as the whole way to `to`
====================
*/
void pal_blend(const uint8_t* from, const uint8_t* to, int16_t num, int16_t den) {
    // differences.md M9: a denominator of 0 writes `to`
    if (den == 0) memcpy(pal_work, to, PAL_BYTES);
    else vgal_mix(from, to, num, den);
    pal_dac_write(pal_work);
}

void pal_8to6(uint8_t* pal768) {
    for (int k = 0; k < PAL_BYTES; k++) pal768[k] = uint8_t(pal768[k] / 4);
}

// =============================================================================================
// Rectangles (corners included)
// =============================================================================================

int16_t rect_contains(const rect* r, int16_t x, int16_t y) {
    return x >= r->x1 && x <= r->x2 && y >= r->y1 && y <= r->y2;
}

int16_t rect_near(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t dx, int16_t dy) {
    // differences.md M12: differences in int
    int ddx = ax - bx, ddy = ay - by;  // in int: no 16-bit wrap for far-apart points
    return (ddx < 0 ? -ddx : ddx) <= dx && (ddy < 0 ? -ddy : ddy) <= dy;
}

// Strict: rectangles that only share an edge do not overlap.
int16_t rect_overlap(const rect* a, const rect* b) {
    return (a->x1 > b->x1 ? a->x1 : b->x1) < (a->x2 < b->x2 ? a->x2 : b->x2) &&
           (a->y1 > b->y1 ? a->y1 : b->y1) < (a->y2 < b->y2 ? a->y2 : b->y2);
}

// `out` may be `a` or `b`.
int16_t rect_intersect(const rect* a, const rect* b, rect* out) {
    rect r;
    r.x1 = a->x1 > b->x1 ? a->x1 : b->x1;
    r.y1 = a->y1 > b->y1 ? a->y1 : b->y1;
    r.x2 = a->x2 < b->x2 ? a->x2 : b->x2;
    r.y2 = a->y2 < b->y2 ? a->y2 : b->y2;
    *out = r;
    return r.x2 >= r.x1 && r.y2 >= r.y1;
}

// Back to the state at program start: drawing on the screen, palettes zero, no hook.
void vga_reset() {
    vga_ptr = vga_screen = pc_vga_mem;
    vga_width = 320;
    vga_height = 200;
    std::memset(palette, 0, sizeof palette);
    std::memset(pal_work, 0, sizeof pal_work);
    pal_dac_hook = nullptr;
    for (uint8_t*& p : vgal_stack) p = nullptr;
    vgal_depth = 0;
}

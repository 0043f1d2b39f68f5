// SPDX-License-Identifier: MIT
// vga.h -- the 320x200x256 screen, its palettes and fades, and rectangle helpers.
//
// Every drawing routine writes pixel (x, y) at vga_ptr[y * vga_width + x]; nothing clips.
#pragma once
#include <cstdint>

extern uint8_t* vga_ptr;     // drawing target (A000:0000)
extern uint8_t* vga_screen;  // visible screen (A000:0000)
extern int16_t vga_width;    // 320
extern int16_t vga_height;   // 200

extern const uint8_t pal_default[768];  // the game's palette
extern uint8_t palette[768];            // working palette
extern uint8_t pal_work[768];           // fade scratch

// A rectangle of the screen.
struct rect {
    int16_t x1, y1, x2, y2;  // corners included
};

constexpr int16_t PAL_PUSH = 1, PAL_POP = 2;  // the operations of pal_stack

// DAC registers first .. first + count - 1 from/to the start of `triples` (video BIOS).
void pal_set(const uint8_t* triples, uint16_t count, uint16_t first);
void pal_get(uint8_t* triples, uint16_t count, uint16_t first);  // the other way
void pal_set_all();                                              // `palette` into the DAC
void pal_get_all();                                              // the DAC into `palette`
void pal_dup_low();  // DAC and `palette` entries 128..255 become a copy of 0..127
// All 256 registers through the ports, each half at the start of a vertical retrace.
void pal_dac_write(const uint8_t* pal768);
void pal_stack(int16_t op);  // the library's one entry point: PAL_PUSH or PAL_POP
void pal_push();             // saves the DAC (up to 5 deep; more pushes save nothing)
void pal_pop();              // puts the last saved DAC back; on an empty stack nothing
// `from`, then `steps` mixes at i/steps of the way (a tick apart when wait is 1), then `to`.
void pal_fade(const uint8_t* from, const uint8_t* to, int16_t steps, uint16_t wait);
// One mix at num/den of the way into the DAC (den 0: `to` itself); the mix stays in pal_work.
void pal_blend(const uint8_t* from, const uint8_t* to, int16_t num, int16_t den);
void pal_8to6(uint8_t* pal768);  // 8-bit components to 6-bit DAC values, in place

// Called after every pal_dac_write has loaded all 256 registers (null = none); lets a test or
// a recorder see each step of a fade in pc_dac.
using pal_hookfn = void (*)();
extern pal_hookfn pal_dac_hook;  // the hook, null = none

int16_t rect_contains(const rect* r, int16_t x, int16_t y);  // edges included
// Nonzero when the points are at most dx apart across and dy apart down.
int16_t rect_near(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t dx, int16_t dy);
int16_t rect_overlap(const rect* a, const rect* b);  // strict: a shared edge is no overlap
// The common part into `out` (which may be `a` or `b`); nonzero when it is not empty.
int16_t rect_intersect(const rect* a, const rect* b, rect* out);

void vga_reset();  // back to the state at program start (vga_ptr on the screen ...)

// vga.h -- the 320x200x256 screen, its palettes and fades, and rectangle helpers.
//
// Every drawing routine writes pixel (x, y) at vga_ptr[y * vga_width + x]; nothing clips.
#pragma once
#include <cstdint>

extern uint8_t* vga_ptr;      // drawing target (A000:0000)
extern uint8_t* vga_screen;   // visible screen (A000:0000)
extern int16_t vga_width;     // 320
extern int16_t vga_height;    // 200

extern const uint8_t pal_default[768];  // the game's palette
extern uint8_t palette[768];            // working palette
extern uint8_t pal_work[768];           // fade scratch

struct rect {
    int16_t x1, y1, x2, y2;  // corners included
};

constexpr int16_t PAL_PUSH = 1, PAL_POP = 2;

void pal_set(const uint8_t* triples, uint16_t count, uint16_t first);
void pal_get(uint8_t* triples, uint16_t count, uint16_t first);
void pal_set_all();
void pal_get_all();
void pal_dup_low();
void pal_dac_write(const uint8_t* pal768);
void pal_stack(int16_t op);   // the library's one entry point: PAL_PUSH or PAL_POP
void pal_push();
void pal_pop();
void pal_fade(const uint8_t* from, const uint8_t* to, int16_t steps, uint16_t wait);
void pal_blend(const uint8_t* from, const uint8_t* to, int16_t num, int16_t den);
void pal_8to6(uint8_t* pal768);

// Called after every pal_dac_write has loaded all 256 registers (null = none); lets a test or
// a recorder see each step of a fade in pc_dac.
using pal_hookfn = void (*)();
extern pal_hookfn pal_dac_hook;

int16_t rect_contains(const rect* r, int16_t x, int16_t y);
int16_t rect_near(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t dx, int16_t dy);
int16_t rect_overlap(const rect* a, const rect* b);
int16_t rect_intersect(const rect* a, const rect* b, rect* out);

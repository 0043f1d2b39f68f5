// SPDX-License-Identifier: MIT
// shape.h -- shapes (small 256-colour bitmaps with their size in front), the shape-file loader
// for a key file (.gsk, text) and its data file (.gso, binary), and the art list that loads
// every shape of such a pair.
//
// A shape is one heap block handled as a byte pointer, little-endian:
//   plain shape     int16 w, int16 h, w*h pixels row by row
//   with hot spot   int16 hot-spot x, int16 hot-spot y, int16 w, int16 h, w*h pixels
// Colour 0 is transparent for the masked routines. Screen routines draw to vga_ptr with rows of
// 320 bytes and do not clip; screen offsets wrap at 64 KB as the VGA segment does.
//
// Every failure ends the program through abend with a clue (10 memory, 30 file, 105 data).
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Record access
// ---------------------------------------------------------------------------------------------
constexpr int VGASHAP_HEADER = 4;   // width and height
constexpr int VGASHAP_HOTSPOT = 4;  // the hot-spot prefix of shapes that carry one

int16_t vgashap_w(const uint8_t* shape);                     // the width (the hot spot's x, with a hot spot)
int16_t vgashap_h(const uint8_t* shape);                     // the height (the hot spot's y, with a hot spot)
void vgashap_setsize(uint8_t* shape, int16_t w, int16_t h);  // writes width and height
inline uint8_t* vgashap_pixels(uint8_t* shape) { return shape + VGASHAP_HEADER; }  // row 0

// ---------------------------------------------------------------------------------------------
// Shape-file loader (one open file pair at a time)
// ---------------------------------------------------------------------------------------------
constexpr int LOADAT_HEADERBYTES = 32;  // header block of the .gso kept in memory
constexpr int LOADAT_HOTSPOTBYTE = 6;   // header byte that says the shapes carry a hot spot
constexpr int LOADAT_LINEBYTES = 100;   // key-file lines: 98 characters, line end, NUL
constexpr int LOADAT_BANNERBYTES = 80;  // a banner ends with 0x1A within the first 80 bytes

extern int32_t* loadat_fileoffsets;  // offset of each shape number, 0 = none
extern uint8_t loadat_header[LOADAT_HEADERBYTES];

// Opens name.gsk / name.gso (the name is cut at its first '.') and builds the offsets table;
// the .gso stays open until loadat_close. Closes a pair that was open.
void loadat(const char* name);
int16_t loadat_count();                           // highest shape number + 1
int16_t loadat_isdefined(int16_t n);              // 1 when shape n is in the table
void loadat_loadnum(int16_t n, uint8_t** shape);  // a new block holding shape n
int16_t loadat_first(int16_t* n);                 // from number 0: as loadat_findnext
// The next defined number at or after the cursor into *n, result 0; at the end *n = -1, 1.
int16_t loadat_findnext(int16_t* n);
void loadat_close();  // closes the open pair
void loadat_reset();  // back to the state at program start (and the art list's trimming off)

// ---------------------------------------------------------------------------------------------
// Art list
// ---------------------------------------------------------------------------------------------
// Every shape of a shape file, by number.
struct artlist {
    int16_t loaded;   // filled by artlist_load
    int16_t hotspot;  // the shapes carry a hot spot (header byte 6 of the .gso)
    int16_t count;
    uint8_t** shapes;  // count pointers, null where a number is undefined
};

extern int16_t artlist_autotrim;   // trim the border of hot-spot shapes at load (off)
extern int16_t artlist_trimcolor;  // the colour trimmed (0)

// Loads every shape of name.gsk / name.gso; the hot spot of each is the middle of the shape.
// A record that is loaded already: abend 105.
void artlist_load(const char* name, artlist* galp);
uint8_t* artlist_get(artlist* galp, int16_t n);  // shape 0 for a number without a shape
void artlist_free(artlist* galp);                // every shape freed; the record unloaded

// ---------------------------------------------------------------------------------------------
// Shape routines
// ---------------------------------------------------------------------------------------------
void vgashap_put(int16_t x, int16_t y, const uint8_t* shape);         // null draws nothing
void vgashap_put_raw(int16_t x, int16_t y, const uint8_t* shape);     // vgashap_put, never null
void vgashap_put_masked(int16_t x, int16_t y, const uint8_t* shape);  // colour 0 left alone
void vgashap_erase(int16_t x, int16_t y, const uint8_t* shape);       // 0 under non-zero pixels
// The w by h screen area at (x, y) into `shape`, which holds vgashap_size(w, h) bytes.
void vgashap_get(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t* shape);
uint16_t vgashap_size(int16_t w, int16_t h);       // w*h + 4, in 16 bits
uint8_t* vgashap_copy(const uint8_t* shape);       // a new block with a full copy
uint8_t* vgashap_duplicate(const uint8_t* shape);  // a new zeroed block of the same size
// Cuts columns and rows off the edges (negative cuts count as 0); dst may be src.
void vgashap_trim(const uint8_t* src, uint8_t* dst, int16_t left, int16_t top, int16_t right, int16_t bottom);
// Removes border rows and columns entirely of `colour` from a hot-spot shape, keeping the hot
// spot on the same picture point; shrink != 0 resizes the block. Returns the (moved) block.
uint8_t* vgashap_autotrim(uint8_t* shape, int16_t colour, int16_t shrink);
// Draws src into dst at (x, y), colour 0 transparent, clipped to dst; map (256 entries) or null.
void vgashap_blit(uint8_t* dst, const uint8_t* src, int16_t x, int16_t y, const uint8_t* map);

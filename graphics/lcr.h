// SPDX-License-Identifier: MIT
// lcr.h -- the LCR picture reader: palette, single pixels and rectangles of a line-compressed
// picture file, one line decoded at a time.
//
// An LCR file is a 10-byte header ("LCR", line length at 4, number of lines at 6), the
// 768-byte palette at 10, a table of lines + 1 file offsets at 778, then every line as an
// LZSS stream of its own. A file without "LCR" at its start is read as an uncompressed RIX
// picture with the same header fields. The reader keeps one open file and the last decoded
// line, so reading a rectangle row by row decodes each line once.
//
// lcr_open validates the whole header and line table; a missing file ends the program with
// abend 30 ("rixfile: NAME"), a corrupt one with abend 105 and a clue saying what is wrong.
#pragma once
#include <cstdint>

constexpr uint32_t LCR_HDRBYTES = 10;   // the header
constexpr uint32_t LCR_PALOFS = 10;     // where the palette starts
constexpr uint32_t LCR_PALBYTES = 768;  // 256 RGB triples, 6-bit DAC values
constexpr uint32_t LCR_TABLEOFS = 778;  // llutable; also the first pixel of an uncompressed file

void lcr_open(const char* name);  // opens and checks the file (closing one open before)
// Copies the 768 palette bytes into dst; result 1, or 0 (nothing done) when no file is open.
int16_t lcr_palette(uint8_t* dst);
// The colour index 0..255 of pixel (x, y); 0 below the last line of a compressed file and
// for x past the line's end.
int16_t getpixel(int16_t x, int16_t y);
// The w by h rectangle at (x, y) into dst, rows packed (w bytes each). Rows below the last
// line and bytes past a line's end come out 0 (compressed files).
void lcr_getrect(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t* dst);
// The same as a shape record: 16-bit w, 16-bit h (little-endian), then the pixels.
void lcr_getshape(int16_t x, int16_t y, int16_t w, int16_t h, void* shape);
void lcr_close();  // the file closed; without one, nothing
void lcr_reset();  // back to the state at program start

// Ends the program: clue "rixfile: TEXT", abend(code).
[[noreturn]] void lcr_fail(int16_t code, const char* text);

// The checks lcr_open makes of a compressed file's line table, shared with the file tools:
// null when `table` (lines + 1 offsets) describes lines that lie one after another between the
// end of the table and `filesize`, each no longer than a line of `linelen` bytes can need;
// otherwise what is wrong.
const char* lcr_check_table(const uint32_t* table, uint16_t lines, uint16_t linelen, uint32_t filesize);
// The longest compressed form a line of n bytes can have (every byte a literal).
uint32_t lcr_maxline(uint16_t n);

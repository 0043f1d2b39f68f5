// SPDX-License-Identifier: MIT
// vgazip.h -- saving a rectangle of the 320x200 screen together with the whole DAC palette, and
// putting both back.
//
// A screen that draws over another calls vgazip for the area it will cover and vgaunzip with
// the handle when it closes. Saves nest to any depth; restoring in the reverse order gives back
// the screen and palette as they were before the first save. The area always comes back where
// it was saved from.
//
// A handle is a far pointer to a heap block whose first byte is its kind:
//   kind 1 (in memory): w*h + 777 bytes -- kind, x, y, w, h (16-bit little-endian words at
//                       1, 3, 5, 7), the 768 DAC bytes at 9, then the pixels row by row at 777.
//   kind 2 (on disk):   50 bytes -- kind, then the NUL-terminated path of a temporary file that
//                       holds x, y, w, h (4 words), the 768 DAC bytes, then the pixels.
// The area stays in memory only if 32000 more bytes of far heap could still be allocated beside
// it; otherwise it goes to a temporary file (mode 0600, in $TMPDIR or /tmp), which vgaunzip
// deletes. Temporary files still there when the program exits are deleted on the exit list.
// Both forms call kbd_hit after rows 0, 21, 42, ... so the keyboard poll hooks keep running
// during long copies.
#pragma once
#include <cstdint>

using vgazip_handle = uint8_t*;  // a saved screen area, null = none

constexpr uint8_t VGAZIP_MEMORY = 1;         // kind byte of an in-memory save
constexpr uint8_t VGAZIP_DISK = 2;           // kind byte of a disk save
constexpr uint16_t VGAZIP_HEADER = 777;      // bytes before the pixels of an in-memory save
constexpr uint16_t VGAZIP_FILEHEADER = 776;  // bytes before the pixels in the temporary file
constexpr uint16_t VGAZIP_DISKBLOCK = 50;    // size of a disk-save block (kind + path)
constexpr uint16_t VGAZIP_PROBE = 32000;     // far heap that must stay free beside an in-memory save

// Saves the w x h area at (x, y) of the visible screen and the 256 DAC entries. Returns the
// handle, or null when the area had to go to disk and the temporary file could not be created
// or written. No memory even for the 50-byte disk block ends the program (abend 10, clue
// "vgazip(): farmalloc"); an area bigger than the whole screen ends it with abend 105.
vgazip_handle vgazip(int16_t x, int16_t y, int16_t w, int16_t h);

// Restores the pixels and the whole DAC of a handle and releases it (frees the block, deletes
// the temporary file). Null does nothing; a block whose kind byte is neither 1 nor 2 is left
// alone (not freed). A handle is restored at most once.
void vgaunzip(vgazip_handle handle);
void vgazip_reset();  // back to the state at program start: its temporary files removed

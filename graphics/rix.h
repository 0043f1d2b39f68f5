// SPDX-License-Identifier: MIT
// rix.h -- full-screen 256-colour pictures: RIX (uncompressed) and CRX (LZSS) files.
//
// One entry point, rix_services(opcode, rixp, ...), over a picture record the caller owns.
// The services never touch the DAC: the picture's palette is handed back in the record and
// the caller decides when to load it. Every failure ends the program (text mode, a message,
// one key, then abend 105); there are no error returns.
//
//   static rix_rec title;
//   rix_services(RIX_INIT, &title, 0);
//   rix_services(RIX_LOAD_CRX, &title, "pndxttl");   // opens pndxttl.crx
//   rix_services(RIX_SHOW, &title);                  // pixels to A000:0000, DAC untouched
//   ... title.palette: 768 bytes, 6-bit RGB triples ...
//   rix_services(RIX_RELEASE, &title);
#pragma once
#include <cstdint>

// Opcodes.
constexpr uint16_t RIX_INIT = 10;         // zero the record and mark it (no mark check)
constexpr uint16_t RIX_RELEASE = 30;      // free a loaded picture's buffers, then as RIX_INIT
constexpr uint16_t RIX_LOAD_RIX = 110;    // rixp, name: uncompressed RIX file, name unchanged
constexpr uint16_t RIX_LOAD_CRX = 210;    // rixp, name: CRX into new buffers (".crx" added
                                          //   when the name holds no ".")
constexpr uint16_t RIX_RELOAD_CRX = 211;  // rixp, name: CRX into the record's own buffers,
                                          //   which must be set and the pixels cleared to 0
constexpr uint16_t RIX_SAVE_CRX = 220;    // rixp, name: save a loaded picture as CRX
constexpr uint16_t RIX_SHOW = 300;        // copy the pixels to the screen

constexpr uint16_t CRX_WIDTH = 320, CRX_HEIGHT = 200;  // the size of a CRX picture
constexpr uint32_t CRX_PIXELS = 64000;                 // a CRX picture is always 320x200
constexpr uint32_t RIX_PALBYTES = 768;                 // 256 RGB triples, 6-bit DAC values
constexpr uint32_t RIX_HDRBYTES = 10;                  // signature, width, height, palette and storage type
constexpr uint32_t RIX_PIXOFS = RIX_HDRBYTES + RIX_PALBYTES;  // 778: first pixel of a RIX file
constexpr int16_t RIX_NAMEBYTES = 82;                         // name buffer of the CRX loads

// The picture record. The buffers belong to the record from a load until RIX_RELEASE; a load
// into a record that still holds buffers does not free them.
struct rix_rec {
    char mark[3];            // "RIX" once initialised; every other opcode refuses a record without it
    uint8_t loaded;          // 1 after a successful load
    uint8_t* palette;        // 768 bytes or null
    uint8_t* pixels;         // one byte per pixel, row by row, or null
    uint32_t size;           // bytes the pixel buffer holds; 0 = not known, taken as a full screen
    uint16_t width, height;  // of the loaded picture (CRX: 320x200)
};

// Opcodes above; the file services take a third argument, const char* name. Result always 0.
int16_t rix_services(uint16_t opcode, rix_rec* rixp, ...);

// The CRX byte sink of the loads: stores one decoded byte at the transfer pointer. A byte
// that would land on a non-zero pixel is an internal error (abend 105). Result always 0.
int16_t rix_io1(uint8_t c);
// The CRX byte source: the next byte of the open file, -1 at its end or once rix_io1 has
// taken the whole picture.
int16_t rix_io0();
void rix_reset();  // back to the state at program start

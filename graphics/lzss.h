// SPDX-License-Identifier: MIT
// lzss.h -- the LZSS codec of the picture files (CRX pictures, LCR logo lines).
//
// A dictionary coder over a 4096-byte ring. The stream is a series of groups: one flag byte,
// then up to eight items, flag bits taken from bit 0 upwards. Bit 1: one literal byte. Bit 0:
// a reference b0 b1 to the absolute ring position b0 | (b1 & F0h) << 4 with length
// (b1 & 0Fh) + 3. The ring starts as 4078 spaces then zeros, writing at 4078. No header, no
// length, no end mark: the stream ends where its bytes end.
//
// The encoder keeps 4096 strings in 256 binary search trees and writes exactly the bytes the
// classic tree encoder writes. Work areas come from the far heap for one run and are released
// when it returns; without memory the program ends at once ("lzss: out of memory", status 1).
//
// Not re-entrant: one run at a time. A source or sink that starts another run gets a run that
// does nothing (no input read, no output).
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int16_t LZSS_N = 4096;                 // ring size; positions are 12-bit
constexpr int16_t LZSS_F = 18;                   // longest match and look-ahead length
constexpr int16_t LZSS_THRESHOLD = 2;            // a match this short or shorter goes as a literal
constexpr int16_t LZSS_NIL = LZSS_N;             // no node
constexpr int16_t LZSS_START = LZSS_N - LZSS_F;  // ring position of the first data byte
constexpr uint8_t LZSS_FILL = 0x20;              // ring 0..4077 before a run

// Byte source: the next input byte 0..255, or -1 when the input is exhausted (any negative
// value ends the input). Byte sink: takes one byte; its result is ignored.
// A null source is an empty input; a null sink drops every byte.
using lzss_source = int16_t (*)();
using lzss_sink = int16_t (*)(uint8_t c);  // see above

// What is allocated: 0 nothing, 1 ring (decoding), 2 ring and trees (encoding).
extern uint8_t lzss_level;

// A memory buffer. As a source, len is the number of bytes available; as a destination, the
// capacity on entry and the number of bytes produced on return (more than the capacity means
// the output was cut: bytes past the capacity are dropped, never written).
struct lzss_buf {
    int32_t len;   // bytes (see above)
    uint8_t* ptr;  // the first byte
};

// The two cores: run to the end of the input, then release the work areas.
void lzss_encode(lzss_source source, lzss_sink sink);
void lzss_decode(lzss_source source, lzss_sink sink);  // the other way

// From (src, srclen) into (dst, dstcap). When produced is not null it receives the number of
// bytes the core produced, which exceeds dstcap when output was cut off.
void lzss_decode_buf(const void* src, int32_t srclen, void* dst, int32_t dstcap, int32_t* produced);
// The same, encoding.
void lzss_encode_buf(const void* src, int32_t srclen, void* dst, int32_t dstcap, int32_t* produced);

// The same over descriptors; dst->len holds the produced length on return.
void lzss_decode_mem(const lzss_buf* src, lzss_buf* dst);
void lzss_encode_mem(const lzss_buf* src, lzss_buf* dst);  // the same, encoding

// Two open binary files, read and written with buffered character I/O. A null input file is
// an empty input; a null output file drops the output.
void lzss_decode_file(FILE* in, FILE* out);
void lzss_encode_file(FILE* in, FILE* out);  // the same, encoding

// Internal to the codec, public for its tests. lzss_alloc(level) makes sure the work areas of
// that level exist (1 ring, 2 ring and trees) or ends the program; lzss_free() releases them.
void lzss_alloc(uint8_t level);
void lzss_free();   // releases the work areas
void lzss_reset();  // back to the state at program start, even amid a run

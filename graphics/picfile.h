// SPDX-License-Identifier: MIT
// picfile.h -- reading and writing the picture files (RIX, CRX, LCR) as whole pictures, for
// the picture tool and the art generator.
//
// Readers validate everything: a short, truncated or inconsistent file is refused with a
// message saying what is wrong, and nothing is read outside the file or the buffers. Writers
// produce exactly what the game's readers take (rix_services, lcr_open). Host paths, plain
// stdio; no PC needed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The picture formats the converter knows.
enum pic_format : int16_t { PIC_UNKNOWN = 0, PIC_RIX, PIC_CRX, PIC_LCR, PIC_PNG };

// A 256-colour picture in memory.
struct pic_image {
    uint16_t width = 0, height = 0;  // size in pixels
    uint8_t palette[768] = {};       // 256 RGB triples, 6-bit DAC values (0..63)
    std::vector<uint8_t> pixels;     // width * height palette indexes, row by row
};

// The largest picture the readers take (4096x4096, or any shape of as many pixels), and the
// largest file: a RIX or LCR file of that many pixels, even stored uncompressed, fits in it.
// Anything claiming more is refused before memory is taken for it.
constexpr uint32_t PIC_MAX_PIXELS = 1u << 24;
constexpr uint32_t PIC_MAX_FILE_BYTES = 32u << 20;

// The format a file name asks for by its extension (any case): .rix .crx .lcr .png.
pic_format pic_format_of_name(const std::string& path);
// The format of a file's contents: "LCR" at the start, PNG's signature, a RIX file whose size
// matches its header, otherwise CRX (which has no header at all). PIC_UNKNOWN if unreadable.
pic_format pic_sniff(const std::string& path);
const char* pic_format_name(pic_format f);  // "RIX", "CRX", "LCR", "PNG" or "unknown"

// Read a picture; on failure false and *err says why (with the file name).
bool pic_read(const std::string& path, pic_format fmt, pic_image* img, std::string* err);
// Write a picture (CRX: 320x200 only). On failure false and *err says why.
bool pic_write(const std::string& path, pic_format fmt, const pic_image& img, std::string* err);

// The same in memory (what the files hold, byte for byte).
bool pic_decode(const std::vector<uint8_t>& file, pic_format fmt, pic_image* img, std::string* err);
// The file's bytes of a picture; on failure false and *err says why.
bool pic_encode(const pic_image& img, pic_format fmt, std::vector<uint8_t>* file, std::string* err);

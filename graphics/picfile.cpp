// SPDX-License-Identifier: MIT
// picfile.cpp -- whole-picture reading and writing of RIX, CRX and LCR files (see picfile.h).
//
// Depends on the LZSS codec and the LCR reader's table checks.
#include "graphics/picfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "graphics/lcr.h"
#include "graphics/lzss.h"
#include "graphics/rix.h"
#include "pc/pc.h"

namespace {

constexpr uint8_t PICL_DACMAX = 63;
constexpr char PICL_RIXSIG[4] = {'R', 'I', 'X', '3'};  // the published format's signature
constexpr uint8_t PICL_RIXPALTYPE = 0xAF;              // 256 colours, VGA palette
// Only pic_sniff compares against this; pic_decode and pic_encode send PNG to their default case
// and refuse it.
constexpr uint8_t PICL_PNGSIG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// File words are low byte first, read byte by byte so that neither alignment nor host byte order
// matters: 40h 01h gives 0140h, which is 320.
uint16_t picl_word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t picl_long(const uint8_t* p) {
    // Each byte is widened before its shift, because a plain int would have its sign bit hit when
    // the top byte is 80h or more.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Appends at the end, low byte first, while picl_putlong overwrites four bytes that must already
// exist at index `at`.
void picl_putword(std::vector<uint8_t>& v, uint16_t w) {
    v.push_back(uint8_t(w));
    v.push_back(uint8_t(w >> 8));
}
void picl_putlong(std::vector<uint8_t>& v, size_t at, uint32_t n) {
    for (int i = 0; i < 4; i++) v[at + i] = uint8_t(n >> (8 * i));
}

// The result is false in every case, so a caller can report and leave in one return statement. A
// null err drops the text.
bool picl_fail(std::string* err, const std::string& msg) {
    if (err) *err = msg;
    return false;
}

// Three bytes make one colour, so the message divides the byte index by 3: a bad byte 7 is
// reported as entry 2. The decoders call this last, so img is already filled in when it fails.
bool picl_palette_ok(const uint8_t* pal, std::string* err) {
    for (int i = 0; i < 768; i++)
        if (pal[i] > PICL_DACMAX)
            return picl_fail(err, "palette entry " + std::to_string(i / 3) + " has a value above 63 (" +
                                      std::to_string(pal[i]) + "): DAC values are 6-bit");
    return true;
}

// LZSS-compress n bytes; the all-literal bound is always enough room.
std::vector<uint8_t> picl_compress(const uint8_t* src, uint32_t n) {
    // With literals alone, each 8 bytes cost one extra flag byte, rounded up: 320 pixels need at
    // most 320 + 40 bytes, and one more is added so that the buffer is never empty.
    std::vector<uint8_t> out(n + (n + 7) / 8 + 1);
    int32_t produced = 0;
    lzss_encode_buf(src, int32_t(n), out.data(), int32_t(out.size()), &produced);
    out.resize(size_t(produced));
    return out;
}

// Decompress into exactly `want` bytes; false when the stream gives fewer.
bool picl_expand(const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t want, int32_t* produced) {
    *produced = 0;
    // A stream that yields more than `want` still passes: the codec drops the surplus but counts
    // it, so produced can exceed `want`.
    lzss_decode_buf(src, int32_t(n), dst, int32_t(want), produced);
    return uint32_t(*produced) >= want;
}

// differences.md M69: sizes checked before anything is allocated.
bool picl_size_ok(uint16_t w, uint16_t h, std::string* err) {
    // Widened first, since two 16-bit sizes would be multiplied as int and 65535 x 65535 does not
    // fit there.
    if (uint64_t(w) * h <= PIC_MAX_PIXELS) return true;
    return picl_fail(err, "the picture is " + std::to_string(w) + "x" + std::to_string(h) + ", more than " +
                              std::to_string(PIC_MAX_PIXELS) + " pixels (4096x4096)");
}

// An LZSS stream's most: a flag byte and eight two-byte references of 18 bytes each.
constexpr uint64_t PICL_LZSS_MOST = 8 * LZSS_F;
// One full group is thus 17 bytes in and at most 144 pixels out, the ratio the LCR line check
// uses.
constexpr uint64_t PICL_LZSS_GROUP = 1 + 8 * 2;

// The pixels are stored uncompressed, so the size check against width times height is all that is
// needed before copying. Bytes after the last pixel are ignored.
bool picl_decode_rix(const std::vector<uint8_t>& f, pic_image* img, std::string* err) {
    // Must come first: the size words at 4 and 6 and the palette are read without further checks.
    if (f.size() < RIX_PIXOFS) return picl_fail(err, "RIX header or palette cut short");
    uint16_t w = picl_word(&f[4]), h = picl_word(&f[6]);
    if (w == 0 || h == 0) return picl_fail(err, "RIX picture width or height is 0");
    if (!picl_size_ok(w, h, err)) return false;
    uint64_t n = uint64_t(w) * h;
    if (f.size() < RIX_PIXOFS + n)
        return picl_fail(err, "RIX pixels cut short: " + std::to_string(f.size() - RIX_PIXOFS) + " of " +
                                  std::to_string(n) + " bytes");
    img->width = w;
    img->height = h;
    memcpy(img->palette, &f[RIX_HDRBYTES], RIX_PALBYTES);
    img->pixels.assign(f.begin() + RIX_PIXOFS, f.begin() + long(RIX_PIXOFS + n));
    return picl_palette_ok(img->palette, err);
}

// There is no signature and no size in the file: the palette comes first, everything after it is
// one LZSS stream, and the dimensions are fixed. A file of just a palette is an empty stream and
// fails as 0 pixels.
bool picl_decode_crx(const std::vector<uint8_t>& f, pic_image* img, std::string* err) {
    if (f.size() < RIX_PALBYTES) return picl_fail(err, "CRX palette cut short");
    img->width = CRX_WIDTH;
    img->height = CRX_HEIGHT;
    memcpy(img->palette, f.data(), RIX_PALBYTES);
    img->pixels.assign(CRX_PIXELS, 0);
    int32_t produced;
    if (!picl_expand(f.data() + RIX_PALBYTES, uint32_t(f.size() - RIX_PALBYTES), img->pixels.data(),
                     CRX_PIXELS, &produced))
        return picl_fail(err, "CRX picture cut short: " + std::to_string(produced) + " of 64000 pixels");
    return picl_palette_ok(img->palette, err);
}

// The line table has one offset per line plus a final one, so line y occupies the bytes from
// table[y] up to table[y + 1]. All table checks run before img is touched; a line that decodes
// short is only found afterwards, with img partly filled.
bool picl_decode_lcr(const std::vector<uint8_t>& f, pic_image* img, std::string* err) {
    if (f.size() < LCR_TABLEOFS || memcmp(f.data(), "LCR", 3) != 0)
        return picl_fail(err, "not an LCR file, or its header cut short");
    uint16_t w = picl_word(&f[4]), h = picl_word(&f[6]);
    if (w == 0 || h == 0) return picl_fail(err, "LCR picture width or height is 0");
    if (!picl_size_ok(w, h, err)) return false;
    size_t entries = size_t(h) + 1;
    if (f.size() < LCR_TABLEOFS + 4 * entries) return picl_fail(err, "LCR line table cut short");
    std::vector<uint32_t> table(entries);
    for (size_t i = 0; i < entries; i++) table[i] = picl_long(&f[LCR_TABLEOFS + 4 * i]);
    // Has to precede the loops below, which subtract neighbouring entries and index the file with
    // them. A non-null result is the reason for the refusal.
    if (const char* bad = lcr_check_table(table.data(), h, w, uint32_t(f.size())))
        return picl_fail(err, std::string("LCR ") + bad);
    for (uint16_t y = 0; y < h; y++) {  // a line too short to hold its pixels, before any is made
        // Rounds up to whole groups, so a partial group counts as a full one and no decodable line
        // is refused. For 320 pixels, 34 bytes are 2 groups or 288 pixels and fail, while 35 bytes
        // count as 3 groups or 432 and go on to decoding. An empty line gives 0 and always fails
        // here.
        const uint64_t most =
            (uint64_t(table[y + 1] - table[y]) + PICL_LZSS_GROUP - 1) / PICL_LZSS_GROUP * PICL_LZSS_MOST;
        if (most < w)
            return picl_fail(err, "LCR line " + std::to_string(y) +
                                      " cut short: " + std::to_string(table[y + 1] - table[y]) +
                                      " bytes cannot hold " + std::to_string(w) + " pixels");
    }
    img->width = w;
    img->height = h;
    memcpy(img->palette, &f[LCR_PALOFS], LCR_PALBYTES);
    img->pixels.assign(size_t(w) * h, 0);
    for (uint16_t y = 0; y < h; y++) {
        int32_t produced;
        // Each line is a stream of its own with a fresh ring, so no line depends on the one above
        // it.
        if (!picl_expand(&f[table[y]], table[y + 1] - table[y], &img->pixels[size_t(y) * w], w, &produced))
            return picl_fail(err, "LCR line " + std::to_string(y) + " cut short: " +
                                      std::to_string(produced) + " of " + std::to_string(w) + " pixels");
    }
    return picl_palette_ok(img->palette, err);
}

// Writes header, palette and a blank line table, then appends the compressed lines and fills in
// each table entry as its offset becomes known. The caller has already checked the sizes and the
// pixel count.
void picl_encode_lcr(const pic_image& img, std::vector<uint8_t>* out) {
    std::vector<uint8_t>& f = *out;
    f = {'L', 'C', 'R', 0};
    picl_putword(f, img.width);
    picl_putword(f, img.height);
    picl_putword(f, 0);
    f.insert(f.end(), img.palette, img.palette + LCR_PALBYTES);
    // Kept as an index, not a pointer, because f is reallocated as it grows.
    size_t table = f.size();
    f.resize(table + 4 * (size_t(img.height) + 1));
    for (uint16_t y = 0; y < img.height; y++) {
        // Taken before the line is appended, so the current size is the offset where line y
        // starts.
        picl_putlong(f, table + 4 * y, uint32_t(f.size()));
        std::vector<uint8_t> line = picl_compress(&img.pixels[size_t(y) * img.width], img.width);
        f.insert(f.end(), line.begin(), line.end());
    }
    // The extra entry is the end of the file, which lets a reader get the last line's length by
    // the same subtraction as the others.
    picl_putlong(f, table + 4 * size_t(img.height), uint32_t(f.size()));
}

// Reads the whole file into data, replacing what was there. Its messages already carry the path,
// which pic_read relies on.
bool picl_readfile(const std::string& path, std::vector<uint8_t>* data, std::string* err) {
    const char* why = nullptr;
    FILE* f = pc_fopen_host(path.c_str(), "rb", &why);
    if (!f) return picl_fail(err, "cannot open " + path + ": " + why);
    data->clear();
    uint8_t buf[65536];
    size_t n;
    // Stops as soon as the limit is passed, so an oversized file costs at most one 64 KB block
    // beyond it. The size test after the loop then refuses it.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && data->size() <= PIC_MAX_FILE_BYTES)
        data->insert(data->end(), buf, buf + n);
    const bool bad = ferror(f);
    // Saved before fclose, which may change errno.
    const int e = errno;
    fclose(f);
    if (bad) return picl_fail(err, "cannot read " + path + ": " + strerror(e));
    if (data->size() > PIC_MAX_FILE_BYTES) {
        data->clear();
        return picl_fail(err, path + ": larger than " + std::to_string(PIC_MAX_FILE_BYTES >> 20) +
                                  " MB, more than any picture of at most 4096x4096 takes");
    }
    return true;
}

}  // namespace

// Goes by the last extension alone, in any letter case, without opening the file.
pic_format pic_format_of_name(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "pics.rix/title" has no extension and is
    // unknown.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return PIC_UNKNOWN;
    std::string ext = path.substr(dot + 1);
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 7Fh can be.
    for (char& c : ext) c = char(tolower((unsigned char)c));
    if (ext == "rix") return PIC_RIX;
    if (ext == "crx") return PIC_CRX;
    if (ext == "lcr") return PIC_LCR;
    if (ext == "png") return PIC_PNG;
    return PIC_UNKNOWN;
}

// Goes from the surest evidence to the weakest, so the order of the tests matters. A file that
// can't be read is reported as unknown, with no reason given.
pic_format pic_sniff(const std::string& path) {
    std::vector<uint8_t> f;
    if (!picl_readfile(path, &f, nullptr)) return PIC_UNKNOWN;
    if (f.size() >= 3 && memcmp(f.data(), "LCR", 3) == 0) return PIC_LCR;
    if (f.size() >= 8 && memcmp(f.data(), PICL_PNGSIG, 8) == 0) return PIC_PNG;
    if (f.size() >= RIX_PIXOFS && memcmp(f.data(), "RIX", 3) == 0) return PIC_RIX;
    // Without the signature, a file still counts as RIX when its length matches the stored size
    // exactly: 320x200 needs 64000 bytes after the header and palette. A zero size is excluded, or
    // a file of bare header and palette would match.
    if (f.size() >= RIX_PIXOFS) {
        uint64_t n = uint64_t(picl_word(&f[4])) * picl_word(&f[6]);
        if (n && f.size() == RIX_PIXOFS + n) return PIC_RIX;
    }
    // CRX has nothing to recognise it by, so it is the fallback for whatever is long enough to
    // hold a palette.
    return f.size() >= RIX_PALBYTES ? PIC_CRX : PIC_UNKNOWN;
}

const char* pic_format_name(pic_format f) {
    switch (f) {
    case PIC_RIX: return "RIX";
    case PIC_CRX: return "CRX";
    case PIC_LCR: return "LCR";
    case PIC_PNG: return "PNG";
    default: return "unknown";
    }
}

bool pic_decode(const std::vector<uint8_t>& file, pic_format fmt, pic_image* img, std::string* err) {
    switch (fmt) {
    case PIC_RIX: return picl_decode_rix(file, img, err);
    case PIC_CRX: return picl_decode_crx(file, img, err);
    case PIC_LCR: return picl_decode_lcr(file, img, err);
    default: return picl_fail(err, std::string("cannot read a picture of format ") + pic_format_name(fmt));
    }
}

// Every check comes before *out is assigned, so a failed call leaves it as it was.
bool pic_encode(const pic_image& img, pic_format fmt, std::vector<uint8_t>* out, std::string* err) {
    if (img.width == 0 || img.height == 0) return picl_fail(err, "picture width or height is 0");
    // The encoders index pixels by width and height alone and depend on this match.
    if (img.pixels.size() != size_t(img.width) * img.height)
        return picl_fail(err, "pixel count does not match width times height");
    if (!picl_palette_ok(img.palette, err)) return false;
    switch (fmt) {
    case PIC_RIX:
        *out = std::vector<uint8_t>(PICL_RIXSIG, PICL_RIXSIG + 4);
        picl_putword(*out, img.width);
        picl_putword(*out, img.height);
        out->push_back(PICL_RIXPALTYPE);
        out->push_back(0);
        out->insert(out->end(), img.palette, img.palette + RIX_PALBYTES);
        out->insert(out->end(), img.pixels.begin(), img.pixels.end());
        return true;
    case PIC_CRX: {
        if (img.width != CRX_WIDTH || img.height != CRX_HEIGHT)
            return picl_fail(err, "a CRX picture is always 320x200, this one is " +
                                      std::to_string(img.width) + "x" + std::to_string(img.height));
        *out = std::vector<uint8_t>(img.palette, img.palette + RIX_PALBYTES);
        std::vector<uint8_t> z = picl_compress(img.pixels.data(), CRX_PIXELS);
        out->insert(out->end(), z.begin(), z.end());
        return true;
    }
    case PIC_LCR: picl_encode_lcr(img, out); return true;
    default: return picl_fail(err, std::string("cannot write a picture of format ") + pic_format_name(fmt));
    }
}

bool pic_read(const std::string& path, pic_format fmt, pic_image* img, std::string* err) {
    std::vector<uint8_t> data;
    if (!picl_readfile(path, &data, err)) return false;
    if (pic_decode(data, fmt, img, err)) return true;
    // Only decoding errors get the path put in front, as picl_readfile has named it already.
    if (err) *err = path + ": " + *err;
    return false;
}

bool pic_write(const std::string& path, pic_format fmt, const pic_image& img, std::string* err) {
    std::vector<uint8_t> data;
    // Encoding is finished before the file is opened, since "wb" empties an existing file and a
    // picture that can't be encoded should not cost the old one.
    if (!pic_encode(img, fmt, &data, err)) {
        if (err) *err = path + ": " + *err;
        return false;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return picl_fail(err, "cannot create " + path + ": " + strerror(errno));
    // Flushed here so that an error in writing out the buffer shows up while errno still describes
    // it.
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size() && fflush(f) == 0;
    int e = errno;
    // The file is closed in either case, but a close error replaces the saved errno only if
    // nothing failed earlier, so the first cause is the one reported.
    if (fclose(f) != 0 && ok) ok = false, e = errno;
    if (!ok) return picl_fail(err, "cannot write " + path + ": " + strerror(e));
    return true;
}

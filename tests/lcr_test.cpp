// SPDX-License-Identifier: MIT
// The LCR reader: palette, pixels, rectangles and shapes of compressed and uncompressed files,
// and the checks that refuse a corrupt file.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/lcr.h"
#include "pic_fixture.h"

namespace {

// The corrupt cases further down rely on 12 rows: the line table then holds 13 offsets, and entry
// 12 marks the end of the last line.
constexpr uint16_t W = 40, H = 12;

// Both files come from the one img, so the tests can compare what the reader serves with the
// pixels that went in. TearDown also runs after tests that have closed the file themselves or
// opened none, so lcr_close must accept having nothing to close.
class Lcr : public PicTest {
protected:
    pic_image img = pic_sample(W, H, 4);
    void SetUp() override {
        PicTest::SetUp();
        pic_put("p.lcr", pic_bytes(img, PIC_LCR));
        pic_put("p.rix", pic_bytes(img, PIC_RIX));
    }
    void TearDown() override { lcr_close(); }
    // Expected colour, taken from the sample row by row: (5, 3) is index 3 * 40 + 5 = 125.
    int px(int x, int y) { return img.pixels[size_t(y) * W + x]; }
};

// The same picture as LCR and as RIX serves the same palette, pixels and rectangles.
TEST_F(Lcr, CompressedAndPlainServeTheSamePicture) {
    for (const char* name : {"p.lcr", "p.rix"}) {
        SCOPED_TRACE(name);
        lcr_open(name);
        uint8_t pal[768];
        EXPECT_EQ(lcr_palette(pal), 1);
        EXPECT_EQ(0, memcmp(pal, img.palette, 768));

        // The four corners, two neighbours on one row, and a column read at rows 2 and 9. Going
        // from row 11 back up to row 2 makes sure the reader does not depend on rows being asked
        // for in order.
        const int pts[][2] = {{0, 0},     {W - 1, 0},     {5, 3},  {6, 3},
                              {0, H - 1}, {W - 1, H - 1}, {17, 2}, {17, 9}};
        for (auto& p : pts)
            EXPECT_EQ(getpixel(int16_t(p[0]), int16_t(p[1])), px(p[0], p[1])) << p[0] << "," << p[1];

        std::vector<uint8_t> r(7 * 5);
        lcr_getrect(3, 4, 7, 5, r.data());
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) EXPECT_EQ(r[size_t(y) * 7 + x], px(3 + x, 4 + y));

        // A shape is its width and height as two 16-bit numbers, then the pixels without padding:
        // 4 + 2 * 3 = 10 bytes. This one covers columns 38..39 and rows 9..11, the bottom right
        // corner.
        std::vector<uint8_t> shape(4 + 2 * 3);
        lcr_getshape(W - 2, H - 3, 2, 3, shape.data());
        int16_t sw, sh;
        memcpy(&sw, &shape[0], 2);
        memcpy(&sh, &shape[2], 2);
        EXPECT_EQ(sw, 2);
        EXPECT_EQ(sh, 3);
        for (int i = 0; i < 6; i++) EXPECT_EQ(shape[4 + i], px(W - 2 + i % 2, H - 3 + i / 2));
        lcr_close();
    }
}

// Colour indexes above 127 come back as 0..255, and rows below the last line of a compressed
// file as zeros.
TEST_F(Lcr, HighColoursAndBelowTheLastLine) {
    lcr_open("p.lcr");
    // Looks for the first pixel of at least 200, a value that would turn negative if the reader
    // passed it through a signed byte. The assert stops the test if the sample has no such pixel.
    int hx = -1, hy = -1;
    for (int i = 0; i < W * H && hx < 0; i++)
        if (img.pixels[i] >= 200) hx = i % W, hy = i / W;
    ASSERT_GE(hx, 0);
    EXPECT_EQ(getpixel(int16_t(hx), int16_t(hy)), px(hx, hy));
    EXPECT_EQ(getpixel(3, H), 0);
    EXPECT_EQ(getpixel(3, 1000), 0);

    // The 0xEE fill shows that the rows below the picture are really written as zeros and not just
    // left alone.
    std::vector<uint8_t> r(W * 4, 0xEE);
    lcr_getrect(0, H - 2, W, 4, r.data());
    for (int x = 0; x < W; x++) {
        EXPECT_EQ(r[x], px(x, H - 2));
        EXPECT_EQ(r[W + x], px(x, H - 1));
        EXPECT_EQ(r[2 * W + x], 0);
        EXPECT_EQ(r[3 * W + x], 0);
    }
    // a rectangle wider than the line: nothing is read past the line buffer, the rest is 0
    std::vector<uint8_t> wide(W + 8, 0xEE);
    // From column 4 the line still has 36 pixels; the other 8 of the 44 asked for are zeros, and
    // byte 44 must keep its 0xEE.
    lcr_getrect(4, 0, W + 4, 1, wide.data());
    for (int x = 0; x < W - 4; x++) EXPECT_EQ(wide[x], px(4 + x, 0));
    for (int x = W - 4; x < W + 4; x++) EXPECT_EQ(wide[x], 0);
    EXPECT_EQ(wide[W + 4], 0xEE);
}

TEST_F(Lcr, FullScreenLogoIntoVideoMemory) {
    pic_image logo = pic_sample(320, 200, 11);
    pic_put("big.lcr", pic_bytes(logo, PIC_LCR));
    lcr_open("big.lcr");
    // The rectangle is as wide as the screen, so its packed rows land exactly on the 320-byte rows
    // of video memory.
    lcr_getrect(0, 0, 320, 200, pc_vga_mem);
    EXPECT_EQ(0, memcmp(pc_vga_mem, logo.pixels.data(), 64000));
}

TEST_F(Lcr, NothingOpen) {
    uint8_t pal[768];
    memset(pal, 0x11, sizeof pal);
    EXPECT_EQ(lcr_palette(pal), 0);
    EXPECT_EQ(pal[0], 0x11);
    lcr_close();
}

// ---- corrupt and missing files ----------------------------------------------------------------

// Offsets in an LCR file of the 40x12 sample.
constexpr size_t TABLE = 778;
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = uint8_t(v >> (8 * i));
}
// The top byte is widened before its shift, because a value of 0x80 or more shifted by 24 would
// not fit in an int.
uint32_t get32(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24;
}

struct Corrupt {
    const char* what;
    const char* base;  // "lcr" or "rix": the sample in that form
    void (*spoil)(std::vector<uint8_t>& f);
    const char* clue;
};

const Corrupt corrupt_cases[] = {
    {"offsets go backwards", "lcr",
     [](std::vector<uint8_t>& f) { put32(f, TABLE + 4 * 5, get32(f, TABLE + 4 * 4) - 1); },
     "line offsets go backwards"},
    {"last offset past the end", "lcr",
     [](std::vector<uint8_t>& f) { put32(f, TABLE + 4 * 12, uint32_t(f.size() + 1)); },
     "line data runs past the end of the file"},
    {"absurd line length", "lcr",
     [](std::vector<uint8_t>& f) {
         // The file grows together with the offset, so the end-of-file check passes and the line
         // length is what gets refused.
         put32(f, TABLE + 4 * 12, uint32_t(f.size() + 100));
         f.resize(f.size() + 100);
     },
     "a line is longer than any line can be"},
    {"first line inside the table", "lcr", [](std::vector<uint8_t>& f) { put32(f, TABLE, 800); },
     "line data overlaps the line table"},
    {"table cut short", "lcr", [](std::vector<uint8_t>& f) { f.resize(TABLE + 20); }, "line table cut short"},
    {"width 0", "lcr", [](std::vector<uint8_t>& f) { f[4] = f[5] = 0; }, "picture width or height is 0"},
    {"height 0", "rix", [](std::vector<uint8_t>& f) { f[6] = f[7] = 0; }, "picture width or height is 0"},
    {"palette cut short", "lcr", [](std::vector<uint8_t>& f) { f.resize(500); }, "palette cut short"},
    {"header cut short", "lcr", [](std::vector<uint8_t>& f) { f.resize(6); }, "header cut short"},
    {"plain pixels cut short", "rix", [](std::vector<uint8_t>& f) { f.pop_back(); }, "pixels cut short"},
};

TEST_F(Lcr, CorruptFilesAreRefused) {
    for (const Corrupt& c : corrupt_cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f = pic_bytes(img, std::string(c.base) == "lcr" ? PIC_LCR : PIC_RIX);
        c.spoil(f);
        pic_put("bad.lcr", f);
        // The child process also reads two rows past the picture, so damage noticed only when a
        // line is fetched is caught as well. Status 99 would mean that nothing refused the file.
        EXPECT_EXIT(
            {
                pic_dump_at_exit();
                lcr_open("bad.lcr");
                for (int y = 0; y < H + 2; y++) getpixel(0, int16_t(y));
                exit(99);
            },
            ::testing::ExitedWithCode(105),
            pic_regex_quote("generic err\nclue:'rixfile: bad.lcr: " + std::string(c.clue) + "'"));
    }
}

TEST_F(Lcr, MissingFile) {
    EXPECT_EXIT(
        {
            pic_dump_at_exit();
            lcr_open("none.lcr");
            exit(99);
        },
        ::testing::ExitedWithCode(30), pic_regex_quote("file not found\nclue:'rixfile: none.lcr'"));
}

TEST_F(Lcr, NoMemoryForTheLineTable) {
    EXPECT_EXIT(
        {
            pic_dump_at_exit();
            pc_set_farheap_limit(16);
            lcr_open("p.lcr");
            exit(99);
        },
        ::testing::ExitedWithCode(10), pic_regex_quote("clue:'rixfile: llutable/oneline'"));
}

// Without memory for a compressed line: getpixel names itself, a rectangle or shape reports
// the line's compressed length as the number.
TEST_F(Lcr, NoMemoryForALine) {
    std::vector<uint8_t> f = pic_bytes(img, PIC_LCR);
    // A line's compressed length is the distance between its offset and the next one. All three
    // cases read row 3 first, so this is the number reported.
    const std::string line3 = std::to_string(get32(f, TABLE + 4 * 4) - get32(f, TABLE + 4 * 3));
    struct Case {
        const char* what;
        void (*read)();
        std::string out;
    } cases[] = {
        {"getpixel", [] { getpixel(1, 3); }, "clue:'rixfile: getpixel'\n"},
        {"lcr_getrect",
         [] {
             uint8_t r[4];
             lcr_getrect(0, 3, 2, 2, r);
         },
         "clue:'rixfile: input'\nclue:" + line3 + "\n"},
        {"lcr_getshape",
         [] {
             uint8_t s[8];
             lcr_getshape(0, 3, 2, 1, s);
         },
         "clue:'rixfile: input'\nclue:" + line3 + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit drops to 0 only after lcr_open has its table, so the allocation that fails is
        // the one for the line.
        EXPECT_EXIT(
            {
                pic_dump_at_exit();
                lcr_open("p.lcr");
                pc_set_farheap_limit(0);
                c.read();
                exit(99);
            },
            ::testing::ExitedWithCode(10), pic_regex_quote(c.out));
    }
}

}  // namespace

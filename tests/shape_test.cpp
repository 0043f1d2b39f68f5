// SPDX-License-Identifier: MIT
// Shapes: the key-file and data-file loader, the art list, the screen routines, trimming and
// shape-into-shape drawing, and the failures with their clues.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "graphics/graphics_reset.h"
#include "graphics/shape.h"
#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "support/expect_abend.h"
#include "support/harness.h"

namespace {

using bytes = std::vector<uint8_t>;

// Low byte first. Only the lower 16 bits are kept, so a negative number comes out in two's
// complement: -1 gives FF FF, and 300 gives 2C 01.
std::string le16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// A plain shape record as the bytes of a file or a block.
std::string record(int w, int h, const bytes& px) {
    // Four bytes of width and height, then the pixels row by row. Nothing ties px to w and h,
    // which lets a test write a record that claims more pixels than it holds.
    return le16(w) + le16(h) + std::string(px.begin(), px.end());
}

// The same bytes as a vector, to hand straight to the shape routines; the pixels start at byte 4.
bytes block(int w, int h, const bytes& px) {
    std::string r = record(w, h, px);
    return bytes(r.begin(), r.end());
}

// A bare name lands in the harness folder, because SetUp makes it the current directory. "wb"
// empties an existing file, so a loop can rewrite the same name for each case.
void put_file(const std::string& name, const std::string& data) {
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// A .gso with an 8-byte header block (byte 6 = the hot-spot flag) and the records after it;
// `at` receives the offset of each record.
std::string gso(const std::vector<std::string>& records, std::vector<int>& at, uint8_t hotspot = 0) {
    // The length word 8 does not count itself, so the header takes 10 bytes and the first record
    // starts at offset 10. The flag, byte 6 of the block, is byte 8 of the file.
    std::string out = le16(8) + std::string(6, '\0') + char(hotspot) + '\0';
    for (const std::string& r : records) {
        at.push_back(int(out.size()));
        out += r;
    }
    return out;
}

// Runs each test inside a fresh harness folder with a zeroed screen. The loader keeps its open
// pair between calls, outside the fixture, so TearDown has to close it.
class Shape : public ::testing::Test {
protected:
    void SetUp() override {
        harness_start();
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
        graphics_reset();
        memset(pc_vga_mem, 0, sizeof pc_vga_mem);
    }
    void TearDown() override {
        // Several tests leave their pair open; without this the next test would start with their
        // numbers still loaded.
        loadat_close();
        // The next harness_start deletes this folder. If it were still the current directory, the
        // getcwd in the next SetUp would fail.
        ASSERT_EQ(chdir(cwd_), 0);
    }
    uint8_t px(int x, int y) const { return pc_vga_mem[y * 320 + x]; }
    char cwd_[PATH_MAX];
};

// ---------------------------------------------------------------------------------------------
// Loader
// ---------------------------------------------------------------------------------------------

TEST_F(Shape, KeyFileNumbersAndFindnextSequence) {
    std::vector<int> at;
    put_file("art.gso", gso({record(2, 1, {5, 6}), record(1, 2, {7, 8})}, at));
    // The first record takes 4 + 2 bytes, so the offsets are 10 and 16. The numbers stand out of
    // order, with text before the colon and after the offset, and lines without a number lie
    // between them.
    put_file("art.gsk", "; shapes of the demo\n@7 tall:" + std::to_string(at[1]) +
                            "\nno number here\n\n@3 wide : " + std::to_string(at[0]) + " extra\n");
    loadat("ART.TXT");  // cut at the '.', any case
    // The count is the highest number plus one, not how many shapes there are: 3 and 7 give 8.
    EXPECT_EQ(loadat_count(), 8);
    // The loop goes one step beyond both ends, so -1 and 8 must answer 0 just like the gaps
    // between the numbers.
    for (int n = -1; n <= 8; n++) EXPECT_EQ(loadat_isdefined(int16_t(n)), n == 3 || n == 7) << n;

    int16_t n = 99;
    EXPECT_EQ(loadat_first(&n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(loadat_findnext(&n), 0);
    EXPECT_EQ(n, 7);
    // The end of the sequence is told twice: the return value turns to 1 and n becomes -1.
    EXPECT_EQ(loadat_findnext(&n), 1);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(loadat_first(&n), 0);  // first starts over
    EXPECT_EQ(n, 3);

    uint8_t* s = nullptr;
    loadat_loadnum(7, &s);
    ASSERT_NE(s, nullptr);
    // Six bytes are the 4-byte size and the two pixels of shape 7. The caller owns the block and
    // frees it.
    EXPECT_EQ(bytes(s, s + 6), block(1, 2, {7, 8}));
    pc_farfree(s);

    loadat_close();
    EXPECT_EQ(loadat_count(), 0);
    EXPECT_EQ(loadat_isdefined(3), 0);
}

// Text in front of a 0x1A near the start of the key file is a banner and is skipped, numbers
// included. Position 79 still counts, as the last of the first 80 bytes; in the second case the
// 0x1A sits at 6 + 80 = 86 and everything is read as text. The highest number seen shows which
// part was read: 2 gives a count of 3.
TEST_F(Shape, BannerRule) {
    struct Case {
        const char* what;
        std::string key;
        int count;
    };
    std::vector<int> at;
    put_file("b.gso", gso({record(1, 1, {1})}, at));
    const std::string off = std::to_string(at[0]);
    const std::vector<Case> cases = {
        {"banner skipped", "@9:" + off + " in the banner\n\x1A@2:" + off + "\n", 3},
        {"0x1A beyond 80 bytes", "@5:" + off + "\n" + std::string(80, 'x') + "\x1A\n@1:" + off + "\n", 6},
        {"0x1A as the last byte is text", "@2:" + off + "\n\x1A", 3},
        {"0x1A at byte 79", std::string(79, ' ') + "\x1A@4:" + off + "\n", 5},
    };
    for (const Case& c : cases) {
        put_file("b.gsk", c.key);
        // There is no loadat_close between the cases, so a new loadat must also drop the numbers
        // of the pair before it. If @5 of the second case stayed, the third would count 6 instead
        // of 3.
        loadat("b");
        EXPECT_EQ(loadat_count(), c.count) << c.what;
    }
}

TEST_F(Shape, HotSpotFileReadsThePrefixAlong) {
    std::vector<int> at;
    // The key offset points at the hot spot, four bytes before the width. With the flag set the
    // loaded block starts there too, so the shape itself is at s + 4 and its pixels at s + 8.
    put_file("h.gso", gso({le16(-1) + le16(-1) + record(3, 1, {1, 2, 3})}, at, 1));
    put_file("h.gsk", "@0:" + std::to_string(at[0]) + "\n");
    loadat("h");
    uint8_t* s = nullptr;
    loadat_loadnum(0, &s);
    EXPECT_EQ(vgashap_w(s + 4), 3);
    EXPECT_EQ(bytes(s + 8, s + 11), (bytes{1, 2, 3}));
    pc_farfree(s);
}

TEST_F(Shape, BadFilesEndWithTheirClue) {
    std::vector<int> at;
    const std::string good = gso({record(2, 2, {1, 2, 3, 4})}, at);
    const std::string off = std::to_string(at[0]);
    put_file("ok.gso", good);
    // Each of these two pairs lacks one half, so the clue must name the file that could not be
    // opened.
    put_file("nokey.gso", good);
    put_file("nodata.gsk", "@0:" + off + "\n");
    struct Case {
        const char* what;
        std::string key, data;
        int16_t load;  // shape to load afterwards, -1 none
        int code;
        std::string clue;
    };
    // The last cases build their data by hand. An empty header puts the record at offset 2, where
    // 300 by 300 would need 90004 bytes and 5 exist. A length word of 20 followed by three bytes
    // is a header cut short. Clues are matched to the letter, the two spaces before the duplicate
    // number included.
    const std::vector<Case> cases = {
        {"no numbers", "shapes\n", good, -1, 105, "loadat: opened file without @-numbered shapes"},
        {"missing colon", "@1:" + off + "\n@2 " + off + "\n", good, -1, 105,
         "ill-formed GSK file: missing colon"},
        {"duplicate", "@4:" + off + "\n@4:" + off + "\n", good, -1, 105, "duplicate @-number:  4"},
        {"negative number", "@-3:" + off + "\n", good, -1, 105, "ill-formed GSK file: bad @-number: -3"},
        {"huge number", "@99999999999999999999:" + off + "\n", good, -1, 105,
         "ill-formed GSK file: bad @-number: 2147483647"},
        {"undefined number", "@1:" + off + "\n", good, 0, 105, "loadat_loadnum: undef @-number: 0"},
        {"offset past the end", "@0:999\n", good, 0, 105, "loadat_loadnum: @-number 0 past end of file"},
        {"negative offset", "@0:-20\n", good, 0, 105, "loadat_loadnum: @-number 0 past end of file"},
        {"shape larger than the file", "@0:2\n", le16(0) + record(300, 300, {1}), 0, 105,
         "loadat_loadnum: @-number 0 past end of file"},
        {"negative size", "@0:" + off + "\n", le16(8) + std::string(8, '\0') + record(-2, 5, {}), 0, 105,
         "loadat_loadnum: @-number 0 has a negative size"},
        {"empty data file", "@0:2\n", "", -1, 105, "loadat: no header in GSO file"},
        {"header cut short", "@0:2\n", le16(20) + "abc", -1, 105, "loadat: GSO header cut short"},
    };
    for (const Case& c : cases) {
        put_file("bad.gsk", c.key);
        put_file("bad.gso", c.data);
        // The statement runs in a child process, so what loadat opens there does not reach this
        // one. A load of -1 stops after loadat, for cases that must fail while the pair is being
        // opened.
        EXPECT_ABEND((loadat("bad"), c.load >= 0 ? loadat_loadnum(c.load, new uint8_t*) : (void)0), c.code,
                     c.clue)
            << c.what;
    }
    EXPECT_ABEND(loadat("nokey"), 30, "nokey.gsk");
    EXPECT_ABEND(loadat("nodata"), 30, "nodata.gso");
    uint8_t* s;
    int16_t n;
    // Every loadat above ran in a child, so in this process no pair is open yet.
    EXPECT_ABEND(loadat_loadnum(0, &s), 105, "loadat_loadnum: open not called first");
    EXPECT_ABEND(loadat_findnext(&n), 105, "loadat_findnext: open not called first");
}

TEST_F(Shape, NoMemoryForAShape) {
    std::vector<int> at;
    put_file("m.gso", gso({record(100, 100, bytes(10000, 1))}, at));
    put_file("m.gsk", "@0:" + std::to_string(at[0]) + "\n");
    loadat("m");
    uint8_t* s;
    // The limit is set inside the statement, so it holds in the child alone. The pair is opened
    // before that, which leaves the block for the shape as the allocation that fails.
    EXPECT_ABEND((pc_set_farheap_limit(0), loadat_loadnum(0, &s)), 10, "loadat_loadnum(): newshape");
}

// ---------------------------------------------------------------------------------------------
// Art list
// ---------------------------------------------------------------------------------------------

TEST_F(Shape, ArtListHotSpotsAndFallback) {
    std::vector<int> at;
    put_file("g.gso", gso({le16(0) + le16(0) + record(5, 3, bytes(15, 4)),
                           le16(0) + le16(0) + record(4, 6, bytes(24, 5))},
                          at, 1));
    put_file("g.gsk", "@0:" + std::to_string(at[0]) + "\n@2:" + std::to_string(at[1]) + "\n");
    // The list must start zeroed: loading into one whose loaded field is set ends the program, as
    // tested below.
    artlist list{};
    artlist_load("g", &list);
    EXPECT_EQ(list.loaded, 1);
    EXPECT_EQ(list.hotspot, 1);
    // Again the highest number plus one; number 1 is a gap.
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(loadat_count(), 0);  // the pair is closed again
    uint8_t* s0 = artlist_get(&list, 0);
    uint8_t* s2 = artlist_get(&list, 2);
    ASSERT_NE(s0, nullptr);
    ASSERT_NE(s2, nullptr);
    // The block starts with the hot spot, so vgashap_w and vgashap_h read its x and y here, not
    // the size: 5 by 3 gives 2 and 1.
    EXPECT_EQ(vgashap_w(s0), 2);  // hot spot at half the size, rounded down
    EXPECT_EQ(vgashap_h(s0), 1);
    EXPECT_EQ(vgashap_w(s2), 2);
    EXPECT_EQ(vgashap_h(s2), 3);
    // A gap, a number past the end and a negative one all fall back to shape 0.
    for (int16_t n : {1, 3, -1, 1000}) EXPECT_EQ(artlist_get(&list, n), s0) << n;
    EXPECT_EQ(artlist_get(nullptr, 0), nullptr);
    // Runs in a child, so the list here is still loaded and is freed below.
    EXPECT_ABEND(artlist_load("g", &list), 105, "artlist already loaded");
    artlist_free(&list);
    EXPECT_EQ(list.loaded, 0);
    EXPECT_EQ(list.shapes, nullptr);
    artlist_free(&list);  // not loaded: nothing
    artlist_free(nullptr);
}

TEST_F(Shape, ArtListWithoutShapeZeroFallsBackToNull) {
    std::vector<int> at;
    put_file("z.gso", gso({record(1, 1, {9})}, at));
    put_file("z.gsk", "@1:" + std::to_string(at[0]) + "\n");
    artlist list{};
    artlist_load("z", &list);
    EXPECT_EQ(list.hotspot, 0);
    EXPECT_EQ(vgashap_w(artlist_get(&list, 1)), 1);  // no hot spot: the record is as stored
    // The fallback is shape 0 itself, so when that is undefined there is nothing to return but
    // null.
    EXPECT_EQ(artlist_get(&list, 0), nullptr);
    EXPECT_EQ(artlist_get(&list, 5), nullptr);
    artlist_free(&list);
}

TEST_F(Shape, ArtListAutotrimsWhenAsked) {
    std::vector<int> at;
    put_file("t.gso", gso({le16(0) + le16(0) + record(3, 3, {0, 0, 0, 0, 6, 0, 0, 0, 0})}, at, 1));
    put_file("t.gsk", "@0:" + std::to_string(at[0]) + "\n");
    artlist list{};
    // A global switch read while loading; it is put back so that later tests load their shapes
    // untrimmed.
    artlist_autotrim = 1;
    artlist_load("t", &list);
    artlist_autotrim = 0;
    uint8_t* s = artlist_get(&list, 0);
    // The hot spot is first set to 3 / 2 = 1 on both axes. Trimming the ring of zeros then cuts
    // one column on the left and one row on top, which moves it to 0,0 and leaves the single pixel
    // 6.
    EXPECT_EQ(bytes(s, s + 9), (bytes{0, 0, 0, 0, 1, 0, 1, 0, 6}));  // hot spot 1,1 -> 0,0
    artlist_free(&list);
}

// ---------------------------------------------------------------------------------------------
// Screen routines
// ---------------------------------------------------------------------------------------------

TEST_F(Shape, PutMaskedAndErase) {
    const bytes shape = block(3, 2, {1, 0, 2, 0, 3, 0});
    // A background of 50 tells a skipped pixel from one written as 0.
    for (int y = 10; y < 12; y++)
        for (int x = 20; x < 23; x++) pc_vga_mem[y * 320 + x] = 50;

    vgashap_put_masked(20, 10, shape.data());
    EXPECT_EQ((bytes{px(20, 10), px(21, 10), px(22, 10), px(20, 11), px(21, 11), px(22, 11)}),
              (bytes{1, 50, 2, 50, 3, 50}));

    // Erase writes 0 where the shape has a pixel other than 0 and leaves the background under its
    // holes.
    vgashap_erase(20, 10, shape.data());
    EXPECT_EQ((bytes{px(20, 10), px(21, 10), px(22, 10), px(20, 11), px(21, 11), px(22, 11)}),
              (bytes{0, 50, 0, 50, 0, 50}));

    // The plain put copies zeros as well, so the 50 left at 21,10 goes; the columns on either side
    // stay as they were.
    vgashap_put(20, 10, shape.data());
    EXPECT_EQ(px(21, 10), 0);
    EXPECT_EQ(px(19, 10), 0);
    EXPECT_EQ(px(23, 11), 0);

    vgashap_put(0, 0, nullptr);
    vgashap_put_masked(0, 0, nullptr);
    vgashap_erase(0, 0, nullptr);

    // The rectangle comes back as it is on the screen.
    bytes got(4 + 6);
    // The routine writes the size in front of the pixels, so the buffer needs 4 bytes more than
    // the 3 * 2 pixels.
    vgashap_get(20, 10, 3, 2, got.data());
    EXPECT_EQ(got, shape);
}

TEST_F(Shape, ScreenOffsetsWrapInTheSegment) {
    const bytes shape = block(2, 1, {7, 8});
    vgashap_put(-1, 0, shape.data());  // offset 65535, then 0
    EXPECT_EQ(pc_vga_mem[65535], 7);
    EXPECT_EQ(pc_vga_mem[0], 8);
}

TEST_F(Shape, CopyDuplicateAndSize) {
    const bytes shape = block(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(vgashap_size(2, 2), 8);
    // 4 + 300 * 300 is 90004, which leaves 24468 in 16 bits. The big copy below must therefore not
    // take its length from this value.
    EXPECT_EQ(vgashap_size(300, 300), uint16_t(90004));  // a 16-bit size, as callers get it
    uint8_t* c = vgashap_copy(shape.data());
    EXPECT_EQ(bytes(c, c + 8), shape);
    uint8_t* d = vgashap_duplicate(shape.data());
    // Despite its name this copies nothing: the block has the shape's size but is all zeros, width
    // and height included.
    EXPECT_EQ(bytes(d, d + 8), bytes(8, 0));
    pc_farfree(c);
    pc_farfree(d);
    // A big shape is copied whole into a block of its full size.
    bytes big = block(300, 300, bytes(90000, 9));
    uint8_t* bc = vgashap_copy(big.data());
    EXPECT_EQ(bytes(bc, bc + big.size()), big);
    pc_farfree(bc);
    EXPECT_ABEND((pc_set_farheap_limit(0), vgashap_copy(shape.data())), 10, "vgashap_copy");
    EXPECT_ABEND((pc_set_farheap_limit(0), vgashap_duplicate(shape.data())), 10, "vgashap_duplicate");
}

// ---------------------------------------------------------------------------------------------
// Trimming
// ---------------------------------------------------------------------------------------------

TEST_F(Shape, Trim) {
    const bytes src = block(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    struct Case {
        int16_t l, t, r, b;
        bytes want;
    };
    // Cuts are given as left, top, right, bottom. In the second case 4 - 1 - 1 columns and 3 - 1
    // rows remain, which are pixels 6, 7 and 10, 11.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, src},
        {1, 1, 1, 0, block(2, 2, {6, 7, 10, 11})},
        {-5, 0, 3, 2, block(1, 1, {1})},  // negative cuts count as 0
        {2, 2, 0, 0, block(2, 1, {11, 12})},
    };
    for (const Case& c : cases) {
        bytes dst(src.size(), 0xEE);
        vgashap_trim(src.data(), dst.data(), c.l, c.t, c.r, c.b);
        EXPECT_EQ(bytes(dst.begin(), dst.begin() + long(c.want.size())), c.want);
        bytes in_place = src;  // dst may be src itself
        vgashap_trim(in_place.data(), in_place.data(), c.l, c.t, c.r, c.b);
        EXPECT_EQ(bytes(in_place.begin(), in_place.begin() + long(c.want.size())), c.want);
    }
}

// The clue gives the remaining width and height as unsigned 16-bit numbers: 3 - 2 - 3 = -2 shows
// as 65534. The key is queued first so that the wait ends at once. In the last part the script
// presses it at tick 30, and the pattern accepts an exit at ticks 30 to 39, so ending without
// waiting would fail.
TEST_F(Shape, TrimBelowOnePixelWaitsForAKeyAndEnds) {
    bytes src = block(4, 3, bytes(12, 1));
    EXPECT_ABEND((harness_key(0x1C), vgashap_trim(src.data(), src.data(), 2, 1, 2, 0)), 105,
                 "vgashap_trim: shape trimmed below 1 pixel: 0/2");
    EXPECT_ABEND((harness_key(0x1C), vgashap_trim(src.data(), src.data(), 0, 2, 1, 3)), 105,
                 "vgashap_trim: shape trimmed below 1 pixel: 3/65534");
    // Without a key the program waits for one.
    EXPECT_EXIT(
        {
            harness_start("at 30 key down 1c\nat 31 key up 1c\n");
            atexit([] { fprintf(stderr, "[ticks:%d]\n", int(harness_elapsed_ticks())); });
            vgashap_trim(src.data(), src.data(), 4, 0, 0, 0);
        },
        ::testing::ExitedWithCode(105), "\\[ticks:3[0-9]\\]");
}

// A hot-spot block: hot spot, size, pixels.
bytes hotblock(int hx, int hy, int w, int h, const bytes& px) {
    std::string r = le16(hx) + le16(hy) + record(w, h, px);
    return bytes(r.begin(), r.end());
}

TEST_F(Shape, Autotrim) {
    struct Case {
        const char* what;
        bytes in;
        int16_t colour;
        bytes want;
    };
    // The hot spot moves with the left and top cuts and may go negative: 0 less one column is -1,
    // while cuts on the right and bottom do not touch it. A shape wholly of the trim colour is
    // left alone, since nothing would remain. Colour -1 matches pixel 255.
    const std::vector<Case> cases = {
        {"outer ring of the trim colour",
         hotblock(2, 2, 4, 4, {3, 3, 3, 3, 3, 1, 2, 3, 3, 4, 5, 3, 3, 3, 3, 3}), 3,
         hotblock(1, 1, 2, 2, {1, 2, 4, 5})},
        {"sides counted apart", hotblock(0, 5, 3, 2, {0, 7, 0, 0, 0, 0}), 0, hotblock(-1, 5, 1, 1, {7})},
        {"nothing to trim", hotblock(1, 1, 2, 1, {1, 2}), 0, hotblock(1, 1, 2, 1, {1, 2})},
        {"all of the trim colour stays", hotblock(1, 1, 2, 2, {4, 4, 4, 4}), 4,
         hotblock(1, 1, 2, 2, {4, 4, 4, 4})},
        {"colour compared as a byte", hotblock(0, 0, 3, 1, {255, 1, 255}), -1, hotblock(-1, 0, 1, 1, {1})},
    };
    for (const Case& c : cases) {
        for (int16_t shrink : {0, 1}) {
            // It has to come from the far heap, because vgashap_autotrim takes the block over and
            // the result is released with pc_farfree.
            auto* s = static_cast<uint8_t*>(pc_farmalloc(uint32_t(c.in.size())));
            memcpy(s, c.in.data(), c.in.size());
            // The returned pointer replaces s, and the old one is not used again. With or without
            // shrink the leading bytes must be the same.
            s = vgashap_autotrim(s, c.colour, shrink);
            EXPECT_EQ(bytes(s, s + c.want.size()), c.want) << c.what << " shrink " << shrink;
            pc_farfree(s);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shape into shape
// ---------------------------------------------------------------------------------------------

TEST_F(Shape, BlitClipsOnEverySideAndMaps) {
    const bytes src = block(4, 2, {1, 2, 3, 4, 0, 6, 7, 8});
    struct Case {
        const char* what;
        int16_t x, y;
        bytes want;  // the 3x3 destination's pixels, starting from all 9
    };
    // Source pixels of 0 are transparent, so a 9 stays where the second row begins. At x = -2
    // columns 2 and 3 land at the left edge; at y = -1 the second source row lands on top. x = -4
    // is the first position where nothing of the 4 columns is left.
    const std::vector<Case> cases = {
        {"inside", 0, 0, {1, 2, 3, 9, 6, 7, 9, 9, 9}},
        {"x = -2: columns from 2 on", -2, 1, {9, 9, 9, 3, 4, 9, 7, 8, 9}},
        {"above", 1, -1, {9, 9, 6, 9, 9, 9, 9, 9, 9}},
        {"right and below", 2, 2, {9, 9, 9, 9, 9, 9, 9, 9, 1}},
        {"far left", -4, 0, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"far away", 30000, 30000, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        bytes dst = block(3, 3, bytes(9, 9));
        vgashap_blit(dst.data(), src.data(), c.x, c.y, nullptr);
        EXPECT_EQ(bytes(dst.begin() + 4, dst.end()), c.want) << c.what;
    }
    uint8_t map[256];
    for (int i = 0; i < 256; i++) map[i] = uint8_t(100 + i);
    bytes dst = block(3, 1, bytes(3, 9));
    // Each source pixel is an index into the map: 1 is drawn as 101.
    vgashap_blit(dst.data(), src.data(), 0, 0, map);
    EXPECT_EQ(bytes(dst.begin() + 4, dst.end()), (bytes{101, 102, 103}));
}

}  // namespace

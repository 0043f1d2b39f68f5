// SPDX-License-Identifier: MIT
// RIX and CRX picture services: loads, saves, the name rule of the CRX loads, the screen copy,
// the record's lifecycle and every fatal path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "graphics/lzss.h"
#include "graphics/rix.h"
#include "pic_fixture.h"

namespace {

// Runs the picture services on one shared record and compares memory byte for byte: the record's
// buffers, the emulated screen and files in the test folder. Tests that expect success write a
// picture with pic_put, mark the record with init, call the services by opcode and release the
// buffers. The mark has to come first, since a service called on an unmarked record is fatal.
// Failing calls are rows of a table, and the last test runs each row in a child process because it
// ends the program.
class Rix : public PicTest {
protected:
    rix_rec rec{};
    void init() { rix_services(RIX_INIT, &rec, 0); }
    // Copies n bytes out of the record, so the result outlives a release. The record must hold at
    // least n pixels; nothing here checks for null or for the size.
    std::vector<uint8_t> pixels_of(const rix_rec& r, size_t n) { return {r.pixels, r.pixels + n}; }
};

TEST_F(Rix, CrxLoadShowRelease) {
    pic_image img = pic_sample(320, 200);
    pic_put("pndxttl.crx", pic_bytes(img, PIC_CRX));
    // 256 colours of three bytes each, 768 in all, the same size as the record's palette.
    uint8_t dac_before[256][3];
    memcpy(dac_before, pc_dac, sizeof dac_before);

    init();
    EXPECT_EQ(std::string(rec.mark, 3), "RIX");
    EXPECT_EQ(rec.loaded, 0);
    EXPECT_EQ(rix_services(RIX_LOAD_CRX, &rec, "pndxttl"), 0);
    ASSERT_EQ(rec.loaded, 1);
    EXPECT_EQ(pixels_of(rec, CRX_PIXELS), img.pixels);
    EXPECT_EQ(0, memcmp(rec.palette, img.palette, 768));

    rix_services(RIX_SHOW, &rec);
    EXPECT_EQ(0, memcmp(pc_vga_mem, img.pixels.data(), CRX_PIXELS));
    EXPECT_EQ(0, memcmp(dac_before, pc_dac, sizeof dac_before)) << "the services never touch the DAC";

    for (int i = 0; i < 2; i++) {  // the second release finds nothing to free
        rix_services(RIX_RELEASE, &rec);
        EXPECT_EQ(std::string(rec.mark, 3), "RIX");
        EXPECT_EQ(rec.loaded, 0);
        EXPECT_EQ(rec.palette, nullptr);
        EXPECT_EQ(rec.pixels, nullptr);
    }
    // The picture from the first show is still on the screen, so a wrong copy of the same pixels
    // would go unnoticed without this new fill.
    memset(pc_vga_mem, 0x55, CRX_PIXELS);
    rix_services(RIX_SHOW, &rec);  // nothing loaded: the screen stays as it is
    EXPECT_EQ(pc_vga_mem[0], 0x55);
    EXPECT_EQ(pc_vga_mem[CRX_PIXELS - 1], 0x55);
}

// ".crx" is added only when the name holds no "." at all, also not in a folder's name.
TEST_F(Rix, CrxNameRule) {
    // The folder must exist before the loop stores art.d/title in it.
    ASSERT_EQ(mkdir((harness_dir() + "/art.d").c_str(), 0700), 0);
    struct Case {
        const char* name;
        const char* opened;
    } cases[] = {
        {"pndxttl", "pndxttl.crx"},
        {"title.pic", "title.pic"},
        {"art.d/title", "art.d/title"},
        {"title.", "title."},
    };
    int seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // both candidates exist with different pictures: the pixels tell which one was read
        pic_put(c.name, pic_bytes(pic_sample(320, 200, seed), PIC_CRX));
        pic_put(std::string(c.name) + ".crx", pic_bytes(pic_sample(320, 200, seed + 1), PIC_CRX));
        // When ".crx" is to be added, the bare name gets a third picture. For "pndxttl" with seed
        // 1 the bare file ends up with picture 3 and pndxttl.crx with picture 2, so 2 is wanted;
        // for "title.pic" with seed 4 the bare file keeps picture 4, which is wanted.
        if (std::string(c.opened) != c.name)
            pic_put(c.name, pic_bytes(pic_sample(320, 200, seed + 2), PIC_CRX));
        int want = std::string(c.opened) == c.name ? seed : seed + 1;
        init();
        rix_services(RIX_LOAD_CRX, &rec, c.name);
        EXPECT_EQ(pixels_of(rec, CRX_PIXELS), pic_sample(320, 200, want).pixels);
        rix_services(RIX_RELEASE, &rec);
        // A case uses up to three seeds, so the next one shares no picture with it: the cases
        // start at 1, 4, 7 and 10.
        seed += 3;
    }
}

TEST_F(Rix, SaveWritesWhatTheReaderTakes) {
    pic_image img = pic_sample(320, 200, 5);
    pic_put("a.crx", pic_bytes(img, PIC_CRX));
    init();
    rix_services(RIX_SAVE_CRX, &rec, "never");  // not loaded: no file
    EXPECT_NE(access("never", F_OK), 0);

    rix_services(RIX_LOAD_CRX, &rec, "a");
    rix_services(RIX_SAVE_CRX, &rec, "b.out");
    // Equal bytes mean the service packs the pixels exactly as pic_bytes does; reading the file
    // back below also shows that a separate reader accepts it.
    EXPECT_EQ(harness_file("b.out"), harness_file("a.crx"));
    pic_image back;
    std::string err;
    ASSERT_TRUE(pic_read("b.out", PIC_CRX, &back, &err)) << err;
    EXPECT_EQ(back.pixels, img.pixels);
    rix_services(RIX_RELEASE, &rec);
}

TEST_F(Rix, ShortCrxStreamLeavesTheRestZero) {
    pic_image img = pic_sample(320, 200);
    std::vector<uint8_t> file = pic_bytes(img, PIC_CRX);
    // A CRX file starts with the 768 palette bytes and the packed pixels follow, so this cut
    // leaves a whole palette and an empty stream. That counts as loaded, whereas a cut inside the
    // palette is fatal.
    std::vector<uint8_t> palonly(file.begin(), file.begin() + 768);
    pic_put("pal.crx", palonly);
    init();
    rix_services(RIX_LOAD_CRX, &rec, "pal");
    EXPECT_EQ(rec.loaded, 1);
    EXPECT_EQ(pixels_of(rec, CRX_PIXELS), std::vector<uint8_t>(CRX_PIXELS, 0));
    EXPECT_EQ(0, memcmp(rec.palette, img.palette, 768));
    rix_services(RIX_RELEASE, &rec);

    // the first row only, as its own stream: the rest of the picture stays 0
    std::vector<uint8_t> row(palonly);
    // Packed data can be longer than its input, so the buffer has room beyond the 320 bytes of the
    // row; n tells how many were used.
    std::vector<uint8_t> z(400);
    int32_t n = 0;
    lzss_encode_buf(img.pixels.data(), 320, z.data(), int32_t(z.size()), &n);
    row.insert(row.end(), z.begin(), z.begin() + n);
    pic_put("row.crx", row);
    init();
    rix_services(RIX_LOAD_CRX, &rec, "row");
    std::vector<uint8_t> want(CRX_PIXELS, 0);
    std::copy(img.pixels.begin(), img.pixels.begin() + 320, want.begin());
    EXPECT_EQ(pixels_of(rec, CRX_PIXELS), want);
    rix_services(RIX_RELEASE, &rec);
}

// A RIX picture smaller than the screen is copied as far as it goes, and a CRX reload into
// its buffers fills no more than they hold.
TEST_F(Rix, SmallRixPicture) {
    // 16 x 10 gives the 160 bytes checked below.
    pic_image img = pic_sample(16, 10, 3);
    pic_put("small.rix", pic_bytes(img, PIC_RIX));
    init();
    rix_services(RIX_LOAD_RIX, &rec, "small.rix");
    ASSERT_EQ(rec.loaded, 1);
    EXPECT_EQ(rec.size, 160u);
    EXPECT_EQ(pixels_of(rec, 160), img.pixels);
    EXPECT_EQ(0, memcmp(rec.palette, img.palette, 768));

    memset(pc_vga_mem, 0x77, CRX_PIXELS);
    rix_services(RIX_SHOW, &rec);
    // The copy is one straight run, not row by row: all ten rows of 16 land side by side in the
    // first 160 bytes of the screen's top line. Byte 160 is the first that must keep the fill.
    EXPECT_EQ(0, memcmp(pc_vga_mem, img.pixels.data(), 160));
    EXPECT_EQ(pc_vga_mem[160], 0x77);
    EXPECT_EQ(pc_vga_mem[CRX_PIXELS - 1], 0x77);

    pic_image big = pic_sample(320, 200, 9);
    pic_put("big.crx", pic_bytes(big, PIC_CRX));
    // The decoder stops the program when it meets a pixel that is not zero, so the old picture has
    // to be cleared before a reload into the same buffers.
    memset(rec.pixels, 0, 160);
    rix_services(RIX_RELOAD_CRX, &rec, "big");
    EXPECT_EQ(pixels_of(rec, 160), std::vector<uint8_t>(big.pixels.begin(), big.pixels.begin() + 160));
    EXPECT_EQ(0, memcmp(rec.palette, big.palette, 768));
    rix_services(RIX_RELEASE, &rec);
}

TEST_F(Rix, ReloadIntoCallersBuffers) {
    pic_image img = pic_sample(320, 200, 2);
    pic_put("t.crx", pic_bytes(img, PIC_CRX));
    init();
    // Reload allocates nothing and is fatal without these pointers. The buffers come zeroed, as
    // the decoder needs, and from the far heap, because the release at the end takes them over.
    rec.palette = static_cast<uint8_t*>(pc_farcalloc(768, 1));
    rec.pixels = static_cast<uint8_t*>(pc_farcalloc(CRX_PIXELS, 1));
    uint8_t* pix = rec.pixels;
    rix_services(RIX_RELOAD_CRX, &rec, "t");
    EXPECT_EQ(rec.loaded, 1);
    // The same pointer shows that the picture was decoded in place, not into a new buffer.
    EXPECT_EQ(rec.pixels, pix);
    EXPECT_EQ(pixels_of(rec, CRX_PIXELS), img.pixels);
    rix_services(RIX_RELEASE, &rec);
}

// ---- fatal paths ------------------------------------------------------------------------------

struct Fatal {
    const char* what;
    void (*setup)();         // files the case needs, in the current folder
    // A plain function pointer, so the lambdas in the table can capture nothing and get all they
    // need from the record.
    void (*call)(rix_rec*);  // the call that fails, on an initialised record
    int status;
    const char* out;  // on standard output
};

void no_files() {}
void crx_file() { pic_put("t.crx", pic_bytes(pic_sample(320, 200), PIC_CRX)); }
// 700 bytes end inside the 768 byte palette.
void short_crx() { pic_put("short.crx", std::vector<uint8_t>(700, 1)); }
void short_rix() {
    std::vector<uint8_t> f = pic_bytes(pic_sample(20, 10), PIC_RIX);
    // 20 x 10 needs 200 pixel bytes; one is taken off the end, leaving 199.
    f.resize(f.size() - 1);
    pic_put("short.rix", f);
}
void flat_rix() {
    std::vector<uint8_t> f = pic_bytes(pic_sample(20, 10), PIC_RIX);
    // The height is the two bytes at offset 6, after the four byte mark and the width; the width
    // stays 20, hence "20x0" in the message.
    f[6] = f[7] = 0;  // height 0
    pic_put("flat.rix", f);
}
// Six bytes: the mark and the width 20, with the file ending where the height should start.
void short_rix_header() { pic_put("hdr.rix", {'R', 'I', 'X', '3', 20, 0}); }

const Fatal fatal_cases[] = {
    {"mark missing", no_files,
     [](rix_rec* r) {
         memset(r, 0, sizeof *r);
         rix_services(RIX_SHOW, r);
     },
     105, "rix_services: invalid rixp, opcode = 300"},
    {"bad opcode", no_files, [](rix_rec* r) { rix_services(999, r); }, 105, "rix_services: bad opcode = 999"},
    {"bad opcode above 32767 prints signed", no_files, [](rix_rec* r) { rix_services(0xFFFF, r); }, 105,
     "rix_services: bad opcode = -1"},
    {"mark missing, opcode above 32767 prints unsigned", no_files,
     [](rix_rec* r) {
         // Both the mark and the opcode are bad here, and the message names the mark, so the mark
         // is checked first.
         memset(r, 0, sizeof *r);
         rix_services(0xFFFF, r);
     },
     105, "rix_services: invalid rixp, opcode = 65535"},
    {"crx missing", no_files, [](rix_rec* r) { rix_services(RIX_LOAD_CRX, r, "nofile"); }, 105,
     "rix_services: can't open file nofile.crx"},
    {"rix missing", no_files, [](rix_rec* r) { rix_services(RIX_LOAD_RIX, r, "nofile"); }, 105,
     "rix_services: can't open file nofile"},
    {"save cannot create", crx_file,
     [](rix_rec* r) {
         // Saving an unloaded record returns quietly without opening a file, so the load is needed
         // to reach the failure.
         rix_services(RIX_LOAD_CRX, r, "t");
         rix_services(RIX_SAVE_CRX, r, "no/such/dir/x.crx");
     },
     105, "rix_services: can't open file no/such/dir/x.crx"},
    {"save cannot write", crx_file,
     [](rix_rec* r) {
         rix_services(RIX_LOAD_CRX, r, "t");
         rix_services(RIX_SAVE_CRX, r, "/dev/full");
     },
     105, "rix_services: can't write file /dev/full"},
    {"out of memory", crx_file,
     [](rix_rec* r) {
         // Set inside the call, and so in the child process, which keeps the limit away from the
         // other cases. The 64000 pixels cannot fit in 2000 bytes.
         pc_set_farheap_limit(2000);
         rix_services(RIX_LOAD_CRX, r, "t");
     },
     105, "rix_services: out of memory, opcode = 210"},
    {"reload without buffers", crx_file, [](rix_rec* r) { rix_services(RIX_RELOAD_CRX, r, "t"); }, 105,
     "generic err\nclue:'crx:ptrs not setup'"},
    {"decoded byte lands on a pixel", crx_file,
     [](rix_rec* r) {
         r->palette = static_cast<uint8_t*>(pc_farcalloc(768, 1));
         r->pixels = static_cast<uint8_t*>(pc_farcalloc(CRX_PIXELS, 1));
         // Index 2 is the third of 64000 pixels. The count left is taken down before the check, so
         // it reads 64000 - 3 = 63997.
         r->pixels[2] = 1;
         rix_services(RIX_RELOAD_CRX, r, "t");
     },
     105, "rix_io1: *cptr not zero, count = 63997"},
    {"crx palette cut short", short_crx, [](rix_rec* r) { rix_services(RIX_LOAD_CRX, r, "short"); }, 105,
     "rix_services: file short.crx is truncated"},
    {"rix pixels cut short", short_rix, [](rix_rec* r) { rix_services(RIX_LOAD_RIX, r, "short.rix"); }, 105,
     "rix_services: file short.rix is truncated"},
    {"rix header cut short", short_rix_header, [](rix_rec* r) { rix_services(RIX_LOAD_RIX, r, "hdr.rix"); },
     105, "rix_services: file hdr.rix is truncated"},
    {"rix height 0", flat_rix, [](rix_rec* r) { rix_services(RIX_LOAD_RIX, r, "flat.rix"); }, 105,
     "rix_services: bad picture size 20x0 in file flat.rix"},
};

// A call that wrongly comes back prints "returned" and exits with 99, which fails the check for
// 105 instead of running on into the next case.
TEST_F(Rix, FatalPaths) {
    for (const Fatal& c : fatal_cases) {
        SCOPED_TRACE(c.what);
        // Runs in the parent, so the files are in place before the child starts and stay for later
        // cases; the setups that are used again simply write the same file anew.
        c.setup();
        // text mode, the message, a key (Enter, queued here), then abend
        EXPECT_EXIT(
            {
                pic_dump_at_exit();
                harness_key(0x1C);
                rix_rec r{};
                rix_services(RIX_INIT, &r, 0);
                c.call(&r);
                fprintf(stderr, "returned\n");
                exit(99);
            },
            ::testing::ExitedWithCode(c.status), "\\[mode 03\\](.|\n)*" + pic_regex_quote(c.out));
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The picture tool: PNG to the game's formats and back, colour reduction of true-colour PNGs,
// info, and its refusals of bad files and bad usage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "graphics/vga.h"
#include "pic_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the built pictool binary through a shell and judges it by its exit status, its printed text
// and the files it leaves. The base fixture makes the harness folder the working directory, so the
// bare file names in the command lines are the files that pic_put and write_rgb_png place there.
// Inputs come from pic_sample and are encoded in-process, then cut or patched where a test needs a
// bad file; results are decoded in-process again and compared with the same sample. Each test
// therefore runs in that order: write inputs, run the tool, then check status, text and files.
class Pictool : public PicTest {
protected:
    std::string tool;
    void SetUp() override {
        // The base goes first because it creates the harness folder and changes into it. A
        // relative PENDULIX_BINARY_DIR would therefore be looked up from that folder.
        PicTest::SetUp();
        const char* bin = getenv("PENDULIX_BINARY_DIR");
        // Without the variable the tool is sought two levels above the test program:
        // /b/tests/some_test leads to /b/pictool.
        fs::path p = bin ? fs::path(bin) / "pictool"
                         : fs::canonical("/proc/self/exe").parent_path().parent_path() / "pictool";
        // A skip in SetUp also keeps the test body from running, so no test sees an empty tool
        // path.
        if (!fs::exists(p)) GTEST_SKIP() << "pictool is not built";
        tool = p.string();
    }
    // status and everything the tool printed (both streams)
    std::pair<int, std::string> run(const std::string& args, const std::string& prefix = "") {
        std::string out;
        // The prefix stands outside the quotes so that it can hold shell commands, such as a
        // ulimit that the tool then inherits. The arguments are unquoted too, and the shell splits
        // them at spaces.
        FILE* p = popen((prefix + "'" + tool + "' " + args + " 2>&1").c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // The pipe has been read to its end by now, so the child cannot be stuck on a full one. A
        // shell that did not exit normally gives -1, which matches none of the statuses the tests
        // expect.
        int st = pclose(p);
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
    }
    // Decodes with the library rather than the tool, so the tool's output has a second judge. A
    // failed read is recorded, but the test goes on with whatever img holds.
    pic_image read(const std::string& name, pic_format f) {
        pic_image img;
        std::string err;
        EXPECT_TRUE(pic_read(name, f, &img, &err)) << err;
        return img;
    }
};

// A true-colour PNG, 8 bits a channel.
void write_rgb_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    png_image im;
    // libpng's simplified interface wants the structure zeroed, with only the version and the
    // picture's description filled in.
    memset(&im, 0, sizeof im);
    im.version = PNG_IMAGE_VERSION;
    im.width = png_uint_32(w);
    im.height = png_uint_32(h);
    im.format = PNG_FORMAT_RGB;
    // The second 0 is the row stride, which tells libpng that rows are packed, w * 3 bytes each. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(png_image_write_to_file(&im, path.c_str(), 0, rgb.data(), 0, nullptr));
}

// Component c (0 to 2) of pixel i, looked up through the palette. Palette values have 6 bits, so
// 8-bit channels must be shifted right by 2 before comparing.
int rgb6(const pic_image& img, size_t i, int c) { return img.palette[3 * img.pixels[i] + c]; }

// Each step reads the file the one before it wrote, so a loss anywhere shows at the end. Since 7
// is odd, the first 256 pixels of a sample row take all 256 values, and every palette entry is in
// use.
TEST_F(Pictool, IndexedPicturesGoThroughPngUnchanged) {
    pic_image img = pic_sample(320, 200, 7);
    pic_put("a.rix", pic_bytes(img, PIC_RIX));
    ASSERT_EQ(run("convert a.rix a.png").first, 0);
    ASSERT_EQ(run("convert a.png pndxttl.crx").first, 0);
    ASSERT_EQ(run("convert pndxttl.crx b.png").first, 0);
    ASSERT_EQ(run("convert b.png orva.lcr").first, 0);
    // The extension .dat names no format, hence --to.
    ASSERT_EQ(run("convert orva.lcr c.dat --to rix").first, 0);
    for (auto [name, f] : {std::pair{"pndxttl.crx", PIC_CRX}, {"orva.lcr", PIC_LCR}, {"c.dat", PIC_RIX}}) {
        SCOPED_TRACE(name);
        pic_image back = read(name, f);
        EXPECT_EQ(back.width, 320);
        EXPECT_EQ(back.height, 200);
        EXPECT_EQ(back.pixels, img.pixels);
        EXPECT_EQ(0, memcmp(back.palette, img.palette, 768));
    }
    // Beyond decoding alike, the tool's LCR file must equal the library encoder's output byte for
    // byte.
    EXPECT_EQ(harness_file("orva.lcr"), [&] {
        std::vector<uint8_t> b = pic_bytes(img, PIC_LCR);
        return std::string(b.begin(), b.end());
    }());
}

// Few colours come through exactly, in entries 16..255 with --reserve 16, the game palette
// below; many colours come close.
TEST_F(Pictool, TrueColourIsReduced) {
    std::vector<uint8_t> few(320 * 200 * 3), many(320 * 200 * 3);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t* p = &few[3 * (y * 320 + x)];
            // x / 20 runs 0..15 and y / 20 runs 0..9, so k runs 0..159. The 160 colours all differ
            // and fit in the 240 entries that --reserve 16 leaves free.
            int k = (x / 20) + 16 * (y / 20);  // 160 blocks of one colour each
            // Clearing the low two bits makes the cut to 6 bits lossless. Block 17 gives 17 * 37 =
            // 629, masked to 116, which is 29 in the palette.
            p[0] = uint8_t((k * 37) & 0xFC), p[1] = uint8_t((k * 11) & 0xFC), p[2] = uint8_t(k & 0xFC);
            uint8_t* q = &many[3 * (y * 320 + x)];
            // Smooth ramps give far more than 256 colours, so this picture cannot come through
            // exactly.
            q[0] = uint8_t(x * 255 / 319), q[1] = uint8_t(y * 255 / 199), q[2] = uint8_t((x + y) % 256);
        }
    write_rgb_png(harness_dir() + "/few.png", 320, 200, few);
    write_rgb_png(harness_dir() + "/many.png", 320, 200, many);

    ASSERT_EQ(run("convert few.png few.crx --reserve 16").first, 0);
    pic_image f = read("few.crx", PIC_CRX);
    // 48 bytes are the 16 reserved entries of three components each.
    EXPECT_EQ(0, memcmp(f.palette, pal_default, 48));
    for (size_t i = 0; i < f.pixels.size(); i++) {
        // A pixel below 16 would use a reserved entry even if its colour happened to match. ASSERT
        // stops at the first bad pixel instead of reporting up to 64000.
        ASSERT_GE(f.pixels[i], 16) << i;
        for (int c = 0; c < 3; c++) ASSERT_EQ(rgb6(f, i, c), few[3 * i + c] >> 2) << i;
    }

    ASSERT_EQ(run("convert many.png many.lcr").first, 0);
    pic_image m = read("many.lcr", PIC_LCR);
    double err = 0;
    for (size_t i = 0; i < m.pixels.size(); i++)
        for (int c = 0; c < 3; c++) err += std::abs(rgb6(m, i, c) - (many[3 * i + c] >> 2));
    // The mean is taken over 192000 components, so single pixels may be further off than 2 steps
    // of the 0..63 range.
    EXPECT_LT(err / (m.pixels.size() * 3), 2.0) << "mean error in 6-bit steps";
}

TEST_F(Pictool, InfoAndHelp) {
    // This sample uses all 256 values, which is why info must count 256 colours and print a line
    // for entry 255.
    pic_put("t.crx", pic_bytes(pic_sample(320, 200), PIC_CRX));
    auto [st, out] = run("info t.crx");
    EXPECT_EQ(st, 0);
    EXPECT_NE(out.find("t.crx: CRX picture, 320x200, 256 colours used"), std::string::npos) << out;
    EXPECT_NE(out.find("  255: "), std::string::npos) << out;

    auto [hst, help] = run("--help");
    EXPECT_EQ(hst, 0);
    for (const char* s : {"orva.lcr", "pndxttl.crx", "0-15"}) EXPECT_NE(help.find(s), std::string::npos) << s;
}

TEST_F(Pictool, RefusesBadFilesAndUsage) {
    std::vector<uint8_t> crx = pic_bytes(pic_sample(320, 200), PIC_CRX);
    pic_put("cut.crx", std::vector<uint8_t>(crx.begin(), crx.begin() + 2000));
    std::vector<uint8_t> lcr = pic_bytes(pic_sample(40, 10), PIC_LCR);
    lcr[778 + 4 * 3] = 0xFF;  // line 3 starts far past the end
    pic_put("bad.lcr", lcr);
    std::vector<uint8_t> rix = pic_bytes(pic_sample(40, 10), PIC_RIX);
    // Bytes 4 to 7 hold the two 16-bit sizes; clearing this pair makes one of them 0.
    rix[4] = rix[5] = 0;
    pic_put("flat.rix", rix);
    pic_put("small.rix", pic_bytes(pic_sample(40, 10), PIC_RIX));
    // Opening a pipe to read waits for a writer, so a tool that opened it before checking the file
    // type would hang the test.
    ASSERT_EQ(mkfifo((harness_dir() + "/pipe.crx").c_str(), 0600), 0);  // no writer: never opened
    ASSERT_EQ(mkfifo((harness_dir() + "/pipe.png").c_str(), 0600), 0);

    // In this table status 1 stands for a file or conversion that is refused and 2 for bad options
    // or arguments.
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"convert cut.crx x.png", 1, "CRX picture cut short"},
        {"convert bad.lcr x.png", 1, "LCR line offsets go backwards"},
        {"convert flat.rix x.png", 1, "width or height is 0"},
        {"convert small.rix x.crx", 1, "always 320x200"},
        {"convert none.png x.crx", 1, "cannot open none.png"},
        {"convert small.rix x.bin", 1, "cannot tell the format"},
        {"info cut.crx", 1, "cut short"},
        {"convert pipe.crx x.png", 1, "cannot open pipe.crx: not a regular file"},
        {"convert pipe.png x.crx", 1, "cannot open pipe.png: not a regular file"},
        {"convert /dev/zero x.png --from crx", 1, "cannot open /dev/zero: not a regular file"},
        {"convert small.rix x.png --to gif", 2, "unknown format"},
        {"convert small.rix x.png --reserve 300", 2, "--reserve"},
        {"--bogus", 2, "unknown option"},
        {"convert only-one", 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto [st, out] = run(c.args);
        EXPECT_EQ(st, c.status);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // The cases share these two output names and nothing deletes them in between, so one file
        // left behind also fails every later case.
        EXPECT_FALSE(fs::exists(harness_dir() + "/x.png") || fs::exists(harness_dir() + "/x.crx"))
            << "no output is left behind";
    }

    // A failed write removes only the picture it was making, never a folder named as OUT.
    fs::create_directory(harness_dir() + "/folder");
    pic_put("big.rix", pic_bytes(pic_sample(320, 200), PIC_RIX));
    // The input is good here, so the failure has to come from creating the output, tried once for
    // PNG and once for a game format.
    for (const char* to : {"png", "crx"}) {
        SCOPED_TRACE(to);
        auto [st, out] = run(std::string("convert big.rix folder --to ") + to);
        EXPECT_EQ(st, 1);
        EXPECT_NE(out.find("cannot create folder"), std::string::npos) << out;
        EXPECT_TRUE(fs::is_directory(harness_dir() + "/folder"));
    }
}

// Follows links. A file that cannot be opened gives an empty string, which never equals the old
// text the caller compares with.
std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The CRC-32 that PNG chunks carry, bit by bit: start from all ones, shift right, fold in the
// polynomial when a 1 drops out, invert at the end. The four letters IEND alone give 0xAE426082.
// With a wrong value the reader could reject the file before it looked at the claimed size.
uint32_t png_crc(const std::vector<uint8_t>& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t v : b) {
        c ^= v;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A PNG of one header chunk that claims `w` x `h` true-colour pixels, and one byte of data.
std::vector<uint8_t> png_claiming(uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one chunk: length, type, body, CRC, with numbers highest byte first. The length
    // counts the body alone (13 for IHDR), while the CRC covers type and body.
    auto chunk = [&](const char* type, std::vector<uint8_t> body) {
        const uint32_t n = uint32_t(body.size());
        for (int i = 3; i >= 0; i--) f.push_back(uint8_t(n >> (8 * i)));
        std::vector<uint8_t> crc_in(type, type + 4);
        crc_in.insert(crc_in.end(), body.begin(), body.end());
        f.insert(f.end(), crc_in.begin(), crc_in.end());
        const uint32_t crc = png_crc(crc_in);
        for (int i = 3; i >= 0; i--) f.push_back(uint8_t(crc >> (8 * i)));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int i = 3; i >= 0; i--) ihdr.push_back(uint8_t(v >> (8 * i)));
    // 8 bits a channel, colour type 2 for true colour, then compression, filter and interlace
    // methods 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78});
    chunk("IEND", {});
    return f;
}

// Pictures that claim more than any file of theirs holds are refused with one line, status 2,
// before memory is taken for them: the tool runs in 256 MB of address space.
// AddressSanitizer reserves terabytes of address space, so its builds run without the limit
// (the refusals are still checked; the bound itself in every other build).
#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressLimit = false;
#else
constexpr bool kAddressLimit = true;
#endif

TEST_F(Pictool, PictureBombsAreRefusedBeforeAnythingIsAllocated) {
    // 65535 * 65535 is about 4.29 billion pixels, far above the limit of 16777216. The 4000x4000
    // picture below has 16000000, so it passes that limit and must be refused by comparing it with
    // the file's own size.
    pic_put("huge.png", png_claiming(65535, 65535));
    pic_put("dense.png", png_claiming(4000, 4000));  // within the size limit, not within the file
    std::vector<uint8_t> lcr = pic_bytes(pic_sample(2, 2), PIC_LCR);
    lcr[4] = lcr[5] = lcr[6] = lcr[7] = 0xFF;  // 65535x65535, lines of nothing
    pic_put("huge.lcr", lcr);
    std::vector<uint8_t> rix = pic_bytes(pic_sample(2, 2), PIC_RIX);
    rix[4] = rix[5] = rix[6] = rix[7] = 0xFF;
    pic_put("huge.rix", rix);
    const std::string big = harness_dir() + "/big.crx";
    // The comma creates the file before truncate stretches it. The stream is still open at that
    // moment but has nothing buffered, so closing it changes nothing.
    ASSERT_EQ(truncate((std::ofstream(big), big.c_str()), off_t(1) << 30), 0);  // sparse, 1 GB
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"convert huge.png x.crx", "huge.png: the picture is 65535x65535, more than 16777216 pixels"},
        {"convert dense.png x.crx", "dense.png: the picture is 4000x4000, more than its"},
        {"info huge.png", "more than 16777216 pixels"},
        {"convert huge.lcr x.png", "huge.lcr: the picture is 65535x65535"},
        {"convert huge.rix x.png", "huge.rix: the picture is 65535x65535"},
        {"convert big.crx x.png", "big.crx: larger than 32 MB"},
        {"info big.crx --from crx", "larger than 32 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // ulimit -v counts in KB, and 262144 KB are 256 MB. The && keeps the tool from running if
        // the limit cannot be set.
        auto [st, out] = run(c.args, kAddressLimit ? "ulimit -v 262144 && " : "");
        EXPECT_EQ(st, 2) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // Exactly one newline means the refusal is the whole output, with no further messages from
        // libpng or the shell.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_FALSE(fs::exists(harness_dir() + "/x.png") || fs::exists(harness_dir() + "/x.crx"));
    }
    // Lines whose bytes cannot make their pixels are refused before the picture is made.
    std::vector<uint8_t> flat = pic_bytes(pic_sample(40, 10), PIC_LCR);
    for (int y = 0; y <= 10; y++)
        for (int i = 0; i < 4; i++) flat[778 + 4 * y + i] = uint8_t(uint32_t(778 + 44) >> (8 * i));
    flat.resize(778 + 44);
    pic_put("flat.lcr", flat);
    auto [st, out] = run("convert flat.lcr x.png", kAddressLimit ? "ulimit -v 262144 && " : "");
    EXPECT_EQ(st, 1);
    EXPECT_NE(out.find("LCR line 0 cut short: 0 bytes cannot hold 40 pixels"), std::string::npos) << out;
}

// A conversion that fails leaves the old output as it was, byte for byte, and a link stays a
// link; one that succeeds replaces the file the link leads to. A full disk is one line that
// says so.
TEST_F(Pictool, AFailedConversionKeepsTheOldOutput) {
    pic_put("good.rix", pic_bytes(pic_sample(320, 200, 3), PIC_RIX));
    std::vector<uint8_t> crx = pic_bytes(pic_sample(320, 200), PIC_CRX);
    pic_put("cut.crx", std::vector<uint8_t>(crx.begin(), crx.begin() + 2000));
    const std::string d = harness_dir();
    fs::create_directory(d + "/elsewhere");
    // The disk-full cases cap file size at one block. Ignoring XFSZ, which the tool inherits from
    // the shell, turns the signal that would kill it into a failed write it can report.
    struct Case {
        const char* what;
        const char* args;
        const char* prefix;  // run under this shell prefix
        const char* says;
    } cases[] = {
        {"bad input", "convert cut.crx out.png", "", "cut short"},
        {"bad input, to rix", "convert cut.crx out.rix", "", "cut short"},
        {"a disk full at its first block", "convert good.rix out.png", "trap '' XFSZ; ulimit -f 1 && ",
         "cannot write out.png: File too large"},
        {"a disk full at its first block, to rix", "convert good.rix out.rix",
         "trap '' XFSZ; ulimit -f 1 && ", "cannot write out.rix: File too large"},
    };
    for (const Case& c : cases) {
        for (bool link : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (link ? ", OUT a link" : ""));
            // OUT is the last word of the arguments: "convert cut.crx out.png" gives "out.png".
            const std::string out = std::string(c.args).substr(std::string(c.args).rfind(' ') + 1);
            // Removes a link left by the previous round, not the file it leads to; create_symlink
            // below would throw if the name were still taken.
            fs::remove(d + "/" + out);
            const std::string real = link ? d + "/elsewhere/" + out : d + "/" + out;
            // The stream is a temporary, so the text is flushed and the file closed before the
            // tool starts.
            std::ofstream(real, std::ios::binary) << "the old picture";
            if (link) fs::create_symlink(real, d + "/" + out);
            auto [st, said] = run(c.args, c.prefix);
            EXPECT_EQ(st, 1) << said;
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_EQ(file_text(real), "the old picture");
            EXPECT_EQ(fs::is_symlink(d + "/" + out), link);
            // Looks in the folder of the real file, which for a link is elsewhere. Names beginning
            // with a dot are what counts as a leftover.
            for (const auto& e : fs::directory_iterator(fs::path(real).parent_path()))
                EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file was left: " << e.path();
        }
    }
    fs::remove(d + "/out.png");
    // The target still holds the old text from the loop above, so reading the picture back through
    // the link proves that it was replaced.
    fs::create_symlink(d + "/elsewhere/out.png", d + "/out.png");
    ASSERT_EQ(run("convert good.rix out.png").first, 0);
    EXPECT_TRUE(fs::is_symlink(d + "/out.png"));
    EXPECT_EQ(run("convert out.png back.rix").first, 0);
    EXPECT_EQ(read("back.rix", PIC_RIX).pixels, pic_sample(320, 200, 3).pixels);

    // Every write to /dev/full fails with "No space left on device". Systems without that device
    // end the test here, so later checks belong above this line.
    if (!fs::exists("/dev/full")) return;
    fs::create_symlink("/dev/full", d + "/full.png");
    auto [st, said] = run("convert good.rix full.png");
    EXPECT_EQ(st, 1);
    // The whole output is compared, so any extra line or different wording fails.
    EXPECT_EQ(said, "pictool: cannot write full.png: No space left on device\n");
}

}  // namespace

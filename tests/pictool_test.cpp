// The picture tool: PNG to the game's formats and back, colour reduction of true-colour PNGs,
// info, and its refusals of bad files and bad usage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "graphics/vga.h"
#include "pic_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the built picture tool as a child process through a shell and checks its exit status, its
// printed text and the files it leaves. Inputs are made in memory with known pixels and written to
// the harness folder, which is also the working folder, so the child finds them by bare name.
// Results are decoded with pic_read and compared with the pictures they came from. SetUp must find
// the tool before run can be used; otherwise the test is skipped.
class Pictool : public PicTest {
protected:
    std::string tool;
    void SetUp() override {
        // The base class goes first because it makes the harness folder current, and a tool
        // started by popen inherits that folder.
        PicTest::SetUp();
        const char* bin = getenv("PENDULIX_BINARY_DIR");
        // Without the variable the tool is looked for one folder above the test program's own: a
        // test at build/tests/t leads to build/pictool.
        fs::path p = bin ? fs::path(bin) / "pictool" : fs::canonical("/proc/self/exe").parent_path().parent_path() / "pictool";
        if (!fs::exists(p)) GTEST_SKIP() << "pictool is not built";
        tool = p.string();
    }
    // status and everything the tool printed (both streams)
    std::pair<int, std::string> run(const std::string& args) {
        std::string out;
        FILE* p = popen(("'" + tool + "' " + args + " 2>&1").c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int st = pclose(p);
        // A child ended by a signal gives -1, which matches none of the statuses the tests expect.
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
    }
    pic_image read(const std::string& name, pic_format f) {
        pic_image img;
        std::string err;
        // The format is given, not taken from the name, so c.dat can be read as RIX. A failed read
        // is reported, but the picture is still returned.
        EXPECT_TRUE(pic_read(name, f, &img, &err)) << err;
        return img;
    }
};

// A true-colour PNG, 8 bits a channel.
void write_rgb_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    png_image im;
    memset(&im, 0, sizeof im);
    im.version = PNG_IMAGE_VERSION;
    im.width = png_uint_32(w);
    im.height = png_uint_32(h);
    im.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows lie back to back, 3 * w bytes each; RGB needs
    // no colour map.
    ASSERT_TRUE(png_image_write_to_file(&im, path.c_str(), 0, rgb.data(), 0, nullptr));
}

int rgb6(const pic_image& img, size_t i, int c) { return img.palette[3 * img.pixels[i] + c]; }

TEST_F(Pictool, IndexedPicturesGoThroughPngUnchanged) {
    pic_image img = pic_sample(320, 200, 7);
    pic_put("a.rix", pic_bytes(img, PIC_RIX));
    ASSERT_EQ(run("convert a.rix a.png").first, 0);
    ASSERT_EQ(run("convert a.png pndxttl.crx").first, 0);
    ASSERT_EQ(run("convert pndxttl.crx b.png").first, 0);
    ASSERT_EQ(run("convert b.png orva.lcr").first, 0);
    ASSERT_EQ(run("convert orva.lcr c.dat --to rix").first, 0);
    for (auto [name, f] : {std::pair{"pndxttl.crx", PIC_CRX}, {"orva.lcr", PIC_LCR}, {"c.dat", PIC_RIX}}) {
        SCOPED_TRACE(name);
        pic_image back = read(name, f);
        EXPECT_EQ(back.width, 320);
        EXPECT_EQ(back.height, 200);
        // Indices are compared, not colours, so a conversion that kept the look but renumbered the
        // palette would fail.
        EXPECT_EQ(back.pixels, img.pixels);
        EXPECT_EQ(0, memcmp(back.palette, img.palette, 768));
    }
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
            int k = (x / 20) + 16 * (y / 20);  // 160 blocks of one colour each
            // Clearing the low two bits makes the step to 6-bit palette values lossless. Block k =
            // 17 gets red 629 & 0xFC = 116, stored as 29.
            p[0] = uint8_t((k * 37) & 0xFC), p[1] = uint8_t((k * 11) & 0xFC), p[2] = uint8_t(k & 0xFC);
            uint8_t* q = &many[3 * (y * 320 + x)];
            q[0] = uint8_t(x * 255 / 319), q[1] = uint8_t(y * 255 / 199), q[2] = uint8_t((x + y) % 256);
        }
    write_rgb_png(harness_dir() + "/few.png", 320, 200, few);
    write_rgb_png(harness_dir() + "/many.png", 320, 200, many);

    ASSERT_EQ(run("convert few.png few.crx --reserve 16").first, 0);
    pic_image f = read("few.crx", PIC_CRX);
    EXPECT_EQ(0, memcmp(f.palette, pal_default, 48));
    for (size_t i = 0; i < f.pixels.size(); i++) {
        ASSERT_GE(f.pixels[i], 16) << i;
        for (int c = 0; c < 3; c++) ASSERT_EQ(rgb6(f, i, c), few[3 * i + c] >> 2) << i;
    }

    ASSERT_EQ(run("convert many.png many.lcr").first, 0);
    pic_image m = read("many.lcr", PIC_LCR);
    double err = 0;
    for (size_t i = 0; i < m.pixels.size(); i++)
        for (int c = 0; c < 3; c++) err += std::abs(rgb6(m, i, c) - (many[3 * i + c] >> 2));
    // The sum covers 64000 pixels with 3 channels, so a total error below 384000 passes.
    EXPECT_LT(err / (m.pixels.size() * 3), 2.0) << "mean error in 6-bit steps";
}

TEST_F(Pictool, InfoAndHelp) {
    pic_put("t.crx", pic_bytes(pic_sample(320, 200), PIC_CRX));
    auto [st, out] = run("info t.crx");
    EXPECT_EQ(st, 0);
    // The sample uses every index: 7 is odd, so x * 7 takes all 256 values modulo 256 within one
    // 320-pixel row.
    EXPECT_NE(out.find("t.crx: CRX picture, 320x200, 256 colours used"), std::string::npos) << out;
    EXPECT_NE(out.find("  255: "), std::string::npos) << out;

    auto [hst, help] = run("--help");
    EXPECT_EQ(hst, 0);
    for (const char* s : {"orva.lcr", "pndxttl.crx", "0-15"}) EXPECT_NE(help.find(s), std::string::npos) << s;
}

TEST_F(Pictool, RefusesBadFilesAndUsage) {
    std::vector<uint8_t> crx = pic_bytes(pic_sample(320, 200), PIC_CRX);
    // The 768-byte palette stays whole, so the cut falls in the packed pixels.
    pic_put("cut.crx", std::vector<uint8_t>(crx.begin(), crx.begin() + 2000));
    std::vector<uint8_t> lcr = pic_bytes(pic_sample(40, 10), PIC_LCR);
    lcr[778 + 4 * 3] = 0xFF;  // line 3 starts far past the end
    pic_put("bad.lcr", lcr);
    std::vector<uint8_t> rix = pic_bytes(pic_sample(40, 10), PIC_RIX);
    rix[4] = rix[5] = 0;
    pic_put("flat.rix", rix);
    pic_put("small.rix", pic_bytes(pic_sample(40, 10), PIC_RIX));
    // Opening a FIFO for reading blocks until a writer comes, so a tool that opened it before
    // checking the file type would hang here.
    ASSERT_EQ(mkfifo((harness_dir() + "/pipe.crx").c_str(), 0600), 0);  // no writer: never opened
    ASSERT_EQ(mkfifo((harness_dir() + "/pipe.png").c_str(), 0600), 0);

    struct Case {
        const char* args;
        // Status 1 goes with a file or name the tool cannot work with, 2 with a wrong command
        // line.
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
        EXPECT_FALSE(fs::exists(harness_dir() + "/x.png") || fs::exists(harness_dir() + "/x.crx"))
            << "no output is left behind";
    }

    // A failed write removes only the picture it was making, never a folder named as OUT.
    fs::create_directory(harness_dir() + "/folder");
    // Full screen size, because a smaller picture would be refused for CRX with a different
    // message.
    pic_put("big.rix", pic_bytes(pic_sample(320, 200), PIC_RIX));
    for (const char* to : {"png", "crx"}) {
        SCOPED_TRACE(to);
        auto [st, out] = run(std::string("convert big.rix folder --to ") + to);
        EXPECT_EQ(st, 1);
        EXPECT_NE(out.find("cannot create folder"), std::string::npos) << out;
        // The folder is empty, so a plain remove() on OUT would delete it and show here.
        EXPECT_TRUE(fs::is_directory(harness_dir() + "/folder"));
    }
}

}  // namespace

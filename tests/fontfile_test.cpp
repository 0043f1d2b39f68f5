// SPDX-License-Identifier: MIT
// Font files: the three-file font with its metrics defaults and "ZEBFONTS" directory, the
// one-file text font with its records, quoted pixel rows and search along "ZEBFONTS", and the
// failures with their clues.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "graphics/shape.h"
#include "machine/abend.h"
#include "pc/pc.h"
#include "support/expect_abend.h"
#include "support/harness.h"
#include "text/fontfile.h"
#include "text/text_reset.h"
#include "text/txt.h"

namespace {

using bytes = std::vector<uint8_t>;

// Low byte first, each byte masked, so 100 gives 64 00 in hex and -1 gives FF FF. The negative
// glyph size case relies on the latter.
std::string le16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// Mode "wb" truncates, so writing a name again replaces the old content, which the reload tests
// depend on, and line ends are stored exactly as given. A failed ASSERT leaves only this helper;
// the calling test carries on.
void put_file(const std::string& name, const std::string& data) {
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// Copies a glyph out as its 4-byte size header plus one byte per pixel, ready to compare with
// rec(). An entry with no glyph gives an empty vector, while a 0 by 0 glyph still gives 4 bytes,
// so the two can be told apart.
bytes glyph(const txt_fontrec& f, int entry) {
    const uint8_t* g = f.shapes[entry];
    if (!g) return {};
    return bytes(g, g + 4 + vgashap_w(g) * vgashap_h(g));
}

// Builds the expected form of a glyph: width and height as 16-bit values, then the pixels. For
// example rec(2, 1, {4, 5}) is 02 00 01 00 04 05. Nothing ties the pixel count to w * h here, so
// the caller must keep them in step.
bytes rec(int w, int h, const bytes& px) {
    std::string s = le16(w) + le16(h);
    bytes out(s.begin(), s.end());
    out.insert(out.end(), px.begin(), px.end());
    return out;
}

class FontFile : public ::testing::Test {
protected:
    // The tests use relative file names, so the working directory moves to the harness directory,
    // and the old one is kept for TearDown. ZEBFONTS is cleared so that a value from the
    // developer's environment can't change where fonts are found.
    void SetUp() override {
        harness_start();
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
        unsetenv("ZEBFONTS");
        text_reset();
    }
    // Runs after tests that never loaded the font as well, so font_free must accept a record that
    // is still all zero.
    void TearDown() override {
        font_free(&font);
        unsetenv("ZEBFONTS");
        ASSERT_EQ(chdir(cwd_), 0);
    }
    // The glyph file: two glyphs, at offsets 0 and 7.
    static std::string gso() {
        // The first record takes 4 + 3 = 7 bytes and the second 4 + 2 = 6, 13 in all. The offsets
        // in the index lines and in the failure cases are chosen against these sizes.
        bytes a = rec(1, 3, {1, 2, 3}), b = rec(2, 1, {4, 5});
        std::string s(a.begin(), a.end());
        return s + std::string(b.begin(), b.end());
    }
    txt_fontrec font{};
    char cwd_[PATH_MAX];
};

// ---------------------------------------------------------------------------------------------
// Three-file font
// ---------------------------------------------------------------------------------------------

TEST_F(FontFile, MetricsDefaultsAndIndex) {
    put_file("small.fnt", "N128\n");
    put_file("small.gso", gso());
    // Characters 65 and 32+127: in range; 20 and 160: outside; a line without '_' or ':' is
    // not an index line; the last line has no line end and is not used.
    put_file("small.gsk", "@0 _65 :0\n@1 _159 :7\n@2 _20 :7\n@3 _160:0\nbanner\n@4 _66 :7");
    // The .fnt file sets only N, so width, height and first character keep their defaults. With
    // first 32 and count 128 the valid characters are 32 to 159, and 160 would land on entry 128,
    // one too far.
    vgaprn_font_load(&font, "small");
    EXPECT_EQ(font.loaded, 1);
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 10);
    EXPECT_EQ(font.first, 32);
    EXPECT_EQ(font.count, 128);
    EXPECT_EQ(font.upper, 0);
    for (int e = 0; e < 128; e++) {
        if (e == 65 - 32) EXPECT_EQ(glyph(font, e), rec(1, 3, {1, 2, 3}));
        else if (e == 127) EXPECT_EQ(glyph(font, e), rec(2, 1, {4, 5}));
        else EXPECT_EQ(font.shapes[e], nullptr) << e;
    }
}

TEST_F(FontFile, MetricKeysAnyCaseAndALastLineWithoutItsEnd) {
    put_file("m.fnt", "w6\nH7\nx99\nf48\nn10");
    put_file("m.gso", gso());
    // Character 49 with first 48 is entry 1, and offset 7 picks the second glyph.
    put_file("m.gsk", "_49 :7\n");
    vgaprn_font_load(&font, "m");
    EXPECT_EQ(font.width, 6);
    EXPECT_EQ(font.height, 7);
    EXPECT_EQ(font.first, 48);
    EXPECT_EQ(font.count, 10);
    EXPECT_EQ(glyph(font, 1), rec(2, 1, {4, 5}));
    // A loaded record is never loaded again.
    put_file("m.fnt", "N3\n");
    vgaprn_font_load(&font, "m");
    EXPECT_EQ(font.count, 10);
}

TEST_F(FontFile, FilesComeFromZebfontsOrDotBackslash) {
    mkdir("fonts", 0777);
    put_file("fonts/f.fnt", "N2\n");
    put_file("fonts/f.gsk", "_32:0\n");
    put_file("fonts/f.gso", gso());
    // The fonts directory exists but isn't searched while ZEBFONTS is unset; the clue shows the
    // path that was tried.
    EXPECT_ABEND(vgaprn_font_load(&font, "f"), 30, ".\\f.fnt");
    setenv("ZEBFONTS", "C:FONTS", 1);
    // Upper-case "F" and "C:FONTS" still reach fonts/f.fnt, so the lookup ignores case and the
    // drive letter.
    vgaprn_font_load(&font, "F");
    EXPECT_EQ(font.count, 2);
    EXPECT_EQ(glyph(font, 0), rec(1, 3, {1, 2, 3}));
    remove("fonts/f.gso");
    txt_fontrec other{};
    EXPECT_ABEND(vgaprn_font_load(&other, "f"), 30, "C:FONTS\\f.gso");
    remove("fonts/f.gsk");
    // Both the .gsk and the .gso are gone by now, and the clue names the .gsk, which pins the
    // order in which they are opened.
    EXPECT_ABEND(vgaprn_font_load(&other, "f"), 30, "C:FONTS\\f.gsk");
    // A directory longer than 129 characters is cut there.
    setenv("ZEBFONTS", std::string(200, 'd').c_str(), 1);
    EXPECT_ABEND(vgaprn_font_load(&other, "f"), 30, std::string(129, 'd') + "\\f.fnt");
}

TEST_F(FontFile, TextRendererLoadsThroughIt) {
    EXPECT_EQ(txt_fontloader, &vgaprn_font_load);
    put_file("r.fnt", "W5\nH9\nN1\nF65\n");
    put_file("r.gsk", "_65:7\n");
    put_file("r.gso", gso());
    txt_setfontfile(&font, "r");
    EXPECT_EQ(txt_filefont, &font);
    EXPECT_EQ(txt_cellw, 5);
    EXPECT_EQ(txt_cellh, 9);
    // Selects another font while the record is still alive, because txt_filefont points at the
    // fixture's font and TearDown frees it.
    txt_setfont(txt_font8x8);
}

TEST_F(FontFile, BadThreeFileFonts) {
    struct Case {
        const char* what;
        std::string fnt, gsk, gso;
        std::string clue;
    };
    // An empty .fnt leaves the defaults in force, so character 40 is a valid entry and the load
    // gets as far as the glyph check. Offset 11 leaves only 2 of the 13 bytes, too few for the
    // 4-byte header.
    const std::vector<Case> cases = {
        {"negative count", "N-5\n", "", gso(), "vgaprn_font_load: bad metrics in .\\b.fnt"},
        {"offset past the end", "", "_40:99\n", gso(),
         "vgaprn_font_load: glyph at 99 past the end of .\\b.gso"},
        {"negative offset", "", "_40:-4\n", gso(), "vgaprn_font_load: glyph at -4 past the end of .\\b.gso"},
        {"glyph larger than the file", "", "_40:0\n", le16(100) + le16(100) + "xyz",
         "vgaprn_font_load: glyph at 0 larger than .\\b.gso"},
        {"negative glyph size", "", "_40:0\n", le16(-1) + le16(2) + "xyz",
         "vgaprn_font_load: glyph at 0 larger than .\\b.gso"},
        {"header cut short", "", "_40:11\n", gso(), "vgaprn_font_load: glyph at 11 past the end of .\\b.gso"},
    };
    for (const Case& c : cases) {
        put_file("b.fnt", c.fnt);
        put_file("b.gsk", c.gsk);
        put_file("b.gso", c.gso);
        EXPECT_ABEND(vgaprn_font_load(&font, "b"), 105, c.clue) << c.what;
    }
    put_file("b.fnt", "N2\n");
    // The inner parentheses keep the comma from splitting the macro's arguments, and the limit is
    // set just before the load in the same expression.
    EXPECT_ABEND((pc_set_farheap_limit(0), vgaprn_font_load(&font, "b")), 10,
                 "vgaprn_font_load: can't alloc fontp->shapes");
}

// ---------------------------------------------------------------------------------------------
// Text font
// ---------------------------------------------------------------------------------------------

TEST_F(FontFile, KtfRecordsAndGlyphs) {
    put_file("k.ktf",
             "E any text here is skipped\n"
             "S6\n7\n"  // the second field is on the next line
             "P1\nU 2\n"
             "C65,3,2,\n101\n010\n"
             "C66,2,2\n\"12\"\n' 3\\t4'\n"  // quoted rows: quotes, backslashes, blanks skipped
             "C300,1,1\n9\n"                // beyond 255: skipped with its line
             "C-1,1,1\n9\n"
             "C67,2,1,57 and the rest of the line\n"
             "C0,0,0\n");
    loadktf(&font, "k");
    EXPECT_EQ(font.loaded, 1);
    EXPECT_EQ(font.width, 6);
    EXPECT_EQ(font.height, 7);
    EXPECT_EQ(font.first, 0);
    EXPECT_EQ(font.count, 256);
    EXPECT_EQ(font.upper, 2);
    EXPECT_EQ(txt_propwidth, 1);
    EXPECT_EQ(glyph(font, 65), rec(3, 2, {1, 0, 1, 0, 1, 0}));
    // The row reads 3, backslash, t, 4. The backslash is skipped but the t counts as a pixel, 116
    // - 48 = 68, which fills the fourth place, so the final 4 is left over.
    EXPECT_EQ(glyph(font, 66), rec(2, 2, {1, 2, 3, uint8_t('t' - '0')}));
    EXPECT_EQ(glyph(font, 67), rec(2, 1, {5, 7}));
    EXPECT_EQ(glyph(font, 0), rec(0, 0, {}));
    // Also shows that codes 300 and -1 weren't wrapped into the table, where their low bytes would
    // be 44 and 255.
    for (int c = 0; c < 256; c++) {
        if (c != 0 && (c < 65 || c > 67)) {
            EXPECT_EQ(font.shapes[c], nullptr) << c;
        }
    }
}

TEST_F(FontFile, KtfDefaultsAndReload) {
    put_file("d.ktf", "C48,1,1\n5\n");
    loadktf(&font, "d");
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 10);
    EXPECT_EQ(font.upper, 0);
    put_file("d.ktf", "C49,1,1\n6\n");
    // Unlike vgaprn_font_load, which leaves a loaded record alone, this reads the file again, so
    // the old glyph 48 must be gone.
    loadktf(&font, "d");  // frees what it held, then loads afresh
    EXPECT_EQ(font.shapes[48], nullptr);
    EXPECT_EQ(glyph(font, 49), rec(1, 1, {6}));
    font_free(&font);
    EXPECT_EQ(font.loaded, 0);
    EXPECT_EQ(font.shapes, nullptr);
    // A second free of an already freed record must do nothing; TearDown makes a third.
    font_free(&font);
}

TEST_F(FontFile, KtfSearchOrder) {
    mkdir("fonts", 0777);
    mkdir("more", 0777);
    put_file("s.ktf", "C65,1,1\n1\n");
    put_file("fonts/S.KTF", "C65,1,1\n2\n");
    put_file("more/s.ktf", "C65,1,1\n3\n");
    // The same list bare and inside double quotes; both must give the same search.
    const char* lists[] = {"C:Fonts;D:MORE", "\"C:Fonts;D:MORE\""};
    for (const char* list : lists) {
        setenv("ZEBFONTS", list, 1);
        // Written again on each pass because the previous one removed it.
        put_file("s.ktf", "C65,1,1\n1\n");
        loadktf(&font, "s");
        EXPECT_EQ(glyph(font, 65), rec(1, 1, {1})) << list;  // name.ktf first
        remove("s.ktf");
        loadktf(&font, "s");
        EXPECT_EQ(glyph(font, 65), rec(1, 1, {2})) << list;  // then c:fonts\s.ktf
        // Hiding the file makes the search fall through to the second directory; it is renamed
        // back for the next pass.
        rename("fonts/S.KTF", "fonts/hidden");
        loadktf(&font, "s");
        EXPECT_EQ(glyph(font, 65), rec(1, 1, {3})) << list;  // then d:more\s.ktf
        rename("fonts/hidden", "fonts/S.KTF");
    }
    unsetenv("ZEBFONTS");
    EXPECT_ABEND(loadktf(&font, "s"), 30, "s");  // only "." without the variable
    mkdir("s", 0777);
    put_file("s/s.ktf", "C65,1,1\n4\n");
    // A backslash in the name is taken as a directory separator, so this finds s/s.ktf.
    loadktf(&font, "s\\s");
    EXPECT_EQ(glyph(font, 65), rec(1, 1, {4}));
}

TEST_F(FontFile, BadKtfFiles) {
    struct Case {
        const char* what;
        std::string text;
        int code;
        std::string clue;
    };
    // Records with negative codes don't count as 'C' records, so a file holding nothing else fails
    // like an empty one. A 200 by 300 glyph needs 60000 pixels, more than the file holds, while
    // 99999999999 doesn't fit in 32 bits and is refused as a size. The cut short case supplies
    // three of its four pixels, since blanks don't count.
    const std::vector<Case> cases = {
        {"only S and P", "S8,8\nP1\n", 105, "loadktf: no 'C' records"},
        {"only negative codes", "C-4,1,1\n1\n", 105, "loadktf: no 'C' records"},
        {"empty", "", 105, "loadktf: no 'C' records"},
        {"glyph larger than the file", "C65,200,300\n0101\n", 105, "loadktf: glyph 65 larger than the file"},
        {"huge glyph", "C65,99999999999,99999999999\n1\n", 105, "loadktf: bad glyph size for code 65"},
        {"negative glyph size", "C65,-2,3\n111111\n", 105, "loadktf: bad glyph size for code 65"},
        {"pixels cut short", "C65,2,2\n1 1 1\n  \n", 105, "loadktf: glyph 65 cut short"},
        {"negative cell", "S-8,8\nC65,1,1\n1\n", 105, "loadktf: bad cell size -8"},
    };
    for (const Case& c : cases) {
        put_file("x.ktf", c.text);
        EXPECT_ABEND(loadktf(&font, "x"), c.code, c.clue) << c.what;
    }
    // A valid file, so the only thing left to fail is the allocation of the glyph table.
    put_file("x.ktf", "C65,1,1\n1\n");
    EXPECT_ABEND((pc_set_farheap_limit(0), loadktf(&font, "x")), 10, "fontp->shapes");
}

}  // namespace

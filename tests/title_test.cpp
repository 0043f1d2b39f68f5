// SPDX-License-Identifier: MIT
// The title screen: the picture copied while the DAC is black, entries 0-15 from the game
// palette, where the notice, the last score and the prompt go, its keys (the others ignored
// while the cursor blinks on), the screens it opens, and our own title art.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_reset.h"
#include "game/title.h"
#include "graphics/vga.h"
#include "hiscore/hisc.h"
#include "host/headless/headless_host.h"
#include "machine/kbd.h"
#include "pc/pc_host.h"
#include "pic_fixture.h"
#include "text/txt.h"

#define MKART_NO_MAIN
#include "tools/mkart.cpp"

namespace {

const pic_image sample = pic_sample(320, 200, 9);

// A script press: key down at tick t, up at t + 1 (a name of the headless script language).
std::string press(int t, const std::string& key) {
    return "at " + std::to_string(t) + " key down " + key + "\nat " + std::to_string(t + 1) + " key up " +
           key + "\n";
}
std::string snap(int t, const std::string& name) {
    return "at " + std::to_string(t) + " snap " + name + "\n";
}

// The 64000 pixels of a mode 13h snapshot taken by the script.
std::vector<uint8_t> snap_pixels(int t, const std::string& name) {
    char file[64];
    snprintf(file, sizeof file, "snap-%06d-%s.bin", t, name.c_str());
    std::string bin = harness_file(file);
    if (bin.size() != 64000 + 768) return {};
    return {bin.begin(), bin.begin() + 64000};
}
bool snap_is_text_mode(int t, const std::string& name) {
    char file[64];
    snprintf(file, sizeof file, "snap-%06d-%s.bin", t, name.c_str());
    return harness_file(file).size() == 4000;
}

class Title : public ::testing::Test {
protected:
    // A fresh PC in mode 13h with the sample as the title picture, as the main loop calls it.
    void start(const std::string& script, uint32_t score, const pic_image& pic = sample) {
        GTEST_FLAG_SET(death_test_style, "fast");
        harness_start(script);
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
        pic_put("pndxttl.crx", pic_bytes(pic, PIC_CRX));
        pic_put("readme.pdx", {'H', 'e', 'l', 'p', '\n'});
        game_reset_all();
        pc_regs r;
        r.ax = 0x13;
        pc_int86(0x10, &r);
        std::snprintf(hisc_path, sizeof hisc_path, "%s", "pndxhis.dat");
        game_score = score;
    }
    void TearDown() override { game_reset_all(); }

    // Cells (1-based column, row) where a snapshot differs from the picture.
    static bool cell_changed(const std::vector<uint8_t>& screen, const pic_image& pic, int col, int row) {
        for (int y = (row - 1) * 8; y < row * 8; y++)
            for (int x = (col - 1) * 8; x < col * 8; x++)
                if (screen[y * 320 + x] != pic.pixels[size_t(y) * 320 + x]) return true;
        return false;
    }
    // The cells of a row that changed, as a string: '#' changed, '.' as the picture.
    static std::string row_marks(const std::vector<uint8_t>& screen, const pic_image& pic, int row, int from,
                                 int to) {
        std::string s;
        for (int c = from; c <= to; c++) s += cell_changed(screen, pic, c, row) ? '#' : '.';
        return s;
    }
    // Where text would show ink: '#' for every visible character, '.' for spaces.
    static std::string ink_marks(const std::string& text) {
        std::string s;
        for (char c : text) s += c == ' ' ? '.' : '#';
        return s;
    }
};

// ---------------------------------------------------------------------------------------------
// The picture and the palette
// ---------------------------------------------------------------------------------------------

// A host around the headless one that looks at the DAC and the screen at every entry into the
// PC; the palette loads are such entries, so it sees the screen just before each of them.
struct dac_moment {
    std::vector<uint8_t> dac;
    bool screen_is_picture;
};
class SpyHost : public PcHost {
public:
    explicit SpyHost(PcHost* inner) : inner_(inner) {}
    std::vector<dac_moment> moments;
    void poll() override {
        std::vector<uint8_t> dac(&pc_dac[0][0], &pc_dac[0][0] + 768);
        bool pic = std::memcmp(pc_vga_mem, sample.pixels.data(), 64000) == 0;
        if (moments.empty() || moments.back().dac != dac || moments.back().screen_is_picture != pic)
            moments.push_back({dac, pic});
        inner_->poll();
    }
    void idle() override { inner_->idle(); }
    void speaker_tone(uint64_t c, uint32_t d, uint32_t hz) override { inner_->speaker_tone(c, d, hz); }
    void speaker_off(uint64_t c) override { inner_->speaker_off(c); }
    void speaker_level(uint64_t c, int l) override { inner_->speaker_level(c, l); }
    void stdout_write(const char* t, size_t n) override { inner_->stdout_write(t, n); }
    void attached() override { inner_->attached(); }

private:
    PcHost* inner_;
};

TEST_F(Title, PictureIsCopiedWhileBlackThenShownWithTheGameTextColours) {
    start("", 0);
    auto* spy =
        new SpyHost(headless_host_create(press(3, "Enter"), harness_dir(), harness_dir() + "/sound.log"));
    pc_host_attach(spy, 946684800);
    pc_regs r;
    r.ax = 0x13;
    pc_int86(0x10, &r);
    std::memset(pc_vga_mem, 0x77, 64000);  // what was there before
    spy->moments.clear();
    title_show();

    std::vector<uint8_t> want(sample.palette, sample.palette + 768);
    std::memcpy(want.data(), pal_default, 48);
    const std::vector<uint8_t> black(768, 0);
    // The screen shows the picture only once the DAC is black, and the DAC shows the picture's
    // colours only once the picture is there: no moment shows it in the wrong colours.
    bool seen_black_picture = false;
    for (const dac_moment& m : spy->moments) {
        if (m.screen_is_picture && m.dac == black) seen_black_picture = true;
        if (m.screen_is_picture) {
            EXPECT_TRUE(m.dac == black || m.dac == want);
        }
    }
    EXPECT_TRUE(seen_black_picture) << "the copy happened while the DAC was black";
    EXPECT_EQ(spy->moments.back().dac, want) << "entries 0-15 of the game palette, 16-255 of the picture";
    EXPECT_EQ(0, std::memcmp(palette, want.data(), 768));
    for (int i = 0; i < 64000; i++) ASSERT_EQ(pc_vga_mem[i], 0) << "cleared for the game at " << i;
}

TEST_F(Title, MissingPictureEndsTheProgram) {
    EXPECT_EXIT(
        {
            start(press(5, "Enter"), 0);
            std::remove("pndxttl.crx");
            title_show();
            exit(0);
        },
        ::testing::ExitedWithCode(105), "");
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

TEST_F(Title, LayoutAndTheLastGame) {
    struct Case {
        uint32_t score;
        const char* cells;  // the score's nine places, "%9lu": only digits show
    };
    const Case cases[] = {
        {0, nullptr},  // at start-up or after a game that scored nothing: no "Last Game"
        {7, "........#"},
        {1234, ".....####"},
        {123456789, "#########"},
    };
    const std::string prompt = "Press [Enter] to play:";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        std::string script;
        for (int t = 4; t < 10; t++) script += snap(t, "t");
        start(script + press(10, "Enter"), c.score);
        title_show();
        std::vector<uint8_t> s = snap_pixels(4, "t");
        ASSERT_FALSE(s.empty());

        EXPECT_EQ(row_marks(s, sample, 23, 1, 40),
                  ink_marks(TITLE_NOTICE) + std::string(40 - strlen(TITLE_NOTICE), '.'));
        EXPECT_EQ(row_marks(s, sample, 25, 1, 22), ink_marks(prompt));
        EXPECT_EQ(row_marks(s, sample, 14, 1, 40),
                  c.cells ? std::string(31, '.') + ink_marks("Last Game") : std::string(40, '.'));
        EXPECT_EQ(row_marks(s, sample, 15, 1, 40),
                  c.cells ? std::string(31, '.') + c.cells : std::string(40, '.'));
        for (int row : {1, 13, 16, 22, 24})
            EXPECT_EQ(row_marks(s, sample, row, 1, 40), std::string(40, '.')) << row;

        // white ink on the picture (transparent: the picture shows between the strokes)
        for (int y = 13 * 8; y < 15 * 8; y++)
            for (int x = 31 * 8; x < 320; x++)
                if (s[y * 320 + x] != sample.pixels[size_t(y) * 320 + x]) {
                    ASSERT_EQ(s[y * 320 + x], 15);
                }
        // the cursor cell after the prompt, in its normal look: blank in the text background,
        // which the score's lines leave at 8
        uint8_t bg = c.cells ? 8 : 0;
        bool normal_seen = false;
        for (int t = 4; t < 10; t++) {
            std::vector<uint8_t> st = snap_pixels(t, "t");
            bool all = true;
            for (int y = 192; y < 200; y++)
                for (int x = 176; x < 184; x++) all &= st[y * 320 + x] == bg;
            normal_seen |= all;
        }
        EXPECT_TRUE(normal_seen) << "the cursor cell blank in colour " << int(bg);
    }
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

// 'n': the cursor cell in its normal look (bg 0), 'i' inverse (white), '?' anything else.
char cursor_look(const std::vector<uint8_t>& s) {
    bool all0 = true, all15 = true;
    for (int y = 192; y < 200; y++)
        for (int x = 176; x < 184; x++) all0 &= s[y * 320 + x] == 0, all15 &= s[y * 320 + x] == 15;
    return all0 ? 'n' : all15 ? 'i' : '?';
}

TEST_F(Title, OtherKeysAreIgnoredAndTheCursorKeepsBlinking) {
    std::string script = snap(5, "before");
    const char* keys[] = {"A", "5", "Left", "Up", "F3", "F10", "Tab", "P"};
    int t = 10;
    for (const char* k : keys) script += press(t, k), t += 2;
    for (int i = 0; i < 24; i++) script += snap(40 + i, "c" + std::to_string(i));
    script += press(70, "Enter");
    start(script, 0);
    title_show();
    EXPECT_GE(harness_elapsed_ticks(), 70u) << "only Enter ended the title";

    std::vector<uint8_t> before = snap_pixels(5, "before");
    std::string looks;
    for (int i = 0; i < 24; i++) {
        std::vector<uint8_t> s = snap_pixels(40 + i, "c" + std::to_string(i));
        ASSERT_FALSE(s.empty());
        looks += cursor_look(s);
        // nothing but the cursor cell changes
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if (!(y >= 192 && x >= 176 && x < 184)) {
                    ASSERT_EQ(s[y * 320 + x], before[y * 320 + x]) << x << "," << y;
                }
    }
    // four ticks inverse, two normal, over and over
    size_t first = looks.find("ni");
    ASSERT_NE(first, std::string::npos) << looks;
    EXPECT_EQ(looks.substr(first + 1, 18), "iiiinniiiinniiiinn") << looks;
}

TEST_F(Title, ExitDialogNoReturnsToTheTitle) {
    // Esc and Alt-X open the exit dialog; No leaves the title as it was
    for (const std::string& open :
         {press(10, "Esc"), "at 10 key down Alt\n" + press(10, "X") + "at 12 key up Alt\n"}) {
        start(snap(5, "before") + open + snap(20, "dialog") + press(22, "N") + snap(30, "after") +
                  press(36, "Enter"),
              0);
        title_show();
        std::vector<uint8_t> before = snap_pixels(5, "before"), dialog = snap_pixels(20, "dialog"),
                             after = snap_pixels(30, "after");
        ASSERT_FALSE(after.empty());
        EXPECT_NE(dialog, before) << "the dialog is drawn over the title";
        for (int i = 0; i < 192 * 320; i++) ASSERT_EQ(after[i], before[i]) << "restored at " << i;
    }
}

TEST_F(Title, ExitDialogYesEndsTheProgram) {
    EXPECT_EXIT(
        {
            start(press(10, "Esc") + press(20, "Y") + press(30, "Space"), 0);
            title_show();
            exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Title, ScreensOpenedFromTheTitleComeBackToIt) {
    struct Case {
        const char* key;
        bool text_mode;  // the help viewer works in text mode
    };
    const Case cases[] = {{"F1", true}, {"F2", false}, {"F5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        start(snap(5, "before") + press(10, c.key) + snap(30, "open") + press(32, "Esc") + snap(45, "after") +
                  press(50, "Enter"),
              0);
        title_show();
        EXPECT_GE(harness_elapsed_ticks(), 50u);
        if (c.text_mode) {
            EXPECT_TRUE(snap_is_text_mode(30, "open"));
        } else {
            std::vector<uint8_t> open = snap_pixels(30, "open");
            ASSERT_FALSE(open.empty());
            EXPECT_NE(open, snap_pixels(5, "before"));
        }
        std::vector<uint8_t> before = snap_pixels(5, "before"), after = snap_pixels(45, "after");
        ASSERT_FALSE(after.empty());
        for (int i = 0; i < 192 * 320; i++) ASSERT_EQ(after[i], before[i]) << "restored at " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Our title art
// ---------------------------------------------------------------------------------------------

TEST(TitleArt, KeepsToItsColoursAndLeavesTheTextCellsDark) {
    pic_image art = mkart_title();
    ASSERT_EQ(art.width, 320);
    ASSERT_EQ(art.height, 200);
    for (size_t i = 0; i < art.pixels.size(); i++) ASSERT_GE(art.pixels[i], MKART_TITLEFIRST) << i;
    // White text must read: no pixel there brighter than a third of full scale.
    for (const mkart_zone& z : MKART_CALM)
        for (int y = z.y1; y <= z.y2; y++)
            for (int x = z.x1; x <= z.x2; x++) {
                const uint8_t* p = &art.palette[3 * art.pixels[size_t(y) * 320 + x]];
                ASSERT_LE(std::max({p[0], p[1], p[2]}), 21) << x << "," << y;
            }
    // a picture, not a flat fill: many colours in use
    std::vector<bool> used(256);
    for (uint8_t v : art.pixels) used[v] = true;
    EXPECT_GT(std::count(used.begin(), used.end(), true), 150);
}

// The icon at each size: a tile with clear corners and no hole, and the craft drawn on that
// size's pixel grid: its edge pixels are the craft's own colour, the ones beside them the field.
TEST(IconArt, EachSizeIsATileWithTheCraftOnItsPixelGrid) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const icon_rgba icon = mkart_icon(size);
        ASSERT_EQ(icon.rgba.size(), size_t(size) * size * 4);
        auto px = [&](int x, int y) { return &icon.rgba[(size_t(y) * size + x) * 4]; };
        for (int c : {0, size - 1}) {
            EXPECT_EQ(px(c, 0)[3], 0) << "a clear corner";
            EXPECT_EQ(px(c, size - 1)[3], 0);
        }
        for (int i = 1; i < size - 1; i++) {
            ASSERT_EQ(px(size / 2, i)[3], 255) << "row " << i;
            ASSERT_EQ(px(i, size / 2)[3], 255) << "column " << i;
        }
        int x0, x1, y;  // the craft's first and last column, and a row through it
        if (size == 16) {
            const std::string row = ICON_16[12];
            x0 = int(row.find('b'));
            x1 = int(row.rfind('b'));
            y = 12;
        } else {
            x0 = int(icon_snap(ICON_CRAFT[0], size));
            x1 = int(icon_snap(ICON_CRAFT[1], size)) - 1;
            y = int(icon_snap(ICON_CRAFT[3], size)) - 1;
        }
        const uint8_t craft[3] = {uint8_t(std::lround(ICON_CRAFT_C.r * 255)),
                                  uint8_t(std::lround(ICON_CRAFT_C.g * 255)),
                                  uint8_t(std::lround(ICON_CRAFT_C.b * 255))};
        for (int x : {x0, x1}) EXPECT_EQ(std::memcmp(px(x, y), craft, 3), 0) << "the craft's edge at " << x;
        for (int x : {x0 - 1, x1 + 1}) {
            const uint8_t* f = px(x, y);
            EXPECT_TRUE(f[1] > f[0] && f[1] > f[2] && f[1] < 128)
                << "the dark green field beside it at " << x;
        }
    }
}

// The page's icons in 256 colours: a small icon keeps its own colours exactly, a large one
// stays close to the true-colour picture (a level or so on average, an edge pixel a little
// more), its clear corners clear.
TEST(IconArt, IndexedIconKeepsThePicture) {
    for (int size : {16, 192, 512}) {
        SCOPED_TRACE(size);
        const icon_rgba icon = mkart_icon(size);
        const icon_indexed pal = mkart_icon_indexed(icon);
        ASSERT_LE(pal.palette.size(), 256u * 4);
        ASSERT_EQ(pal.index.size(), size_t(size) * size);
        int worst = 0;
        double sum = 0;
        for (size_t i = 0; i < pal.index.size(); i++) {
            ASSERT_LT(size_t(pal.index[i]) * 4, pal.palette.size());
            const uint8_t* p = &pal.palette[size_t(pal.index[i]) * 4];
            const uint8_t* q = &icon.rgba[i * 4];
            ASSERT_EQ(p[3] == 0, q[3] == 0) << "pixel " << i;
            for (int a = 0; a < 4; a++) {
                const int d = std::abs(int(p[a]) - int(q[a]));
                worst = std::max(worst, d);
                sum += d;
            }
        }
        if (size == 16) {
            EXPECT_EQ(worst, 0);
        }
        EXPECT_LE(worst, 40);
        EXPECT_LT(sum / double(pal.index.size() * 4), 1.0);
    }
}

}  // namespace

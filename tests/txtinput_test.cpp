// SPDX-License-Identifier: MIT
// The blinking cursor cell (phases on the clock, block cursor, immediate return) and the line
// editor (editing keys, classes and folding, limits, insert/overwrite, masking, end keys).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "graphics/vga.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "support/harness.h"
#include "text/text_reset.h"
#include "text/txt.h"
#include "text/txtinput.h"

namespace {

constexpr int W = 320;
constexpr uint8_t FG = 15, BG = 1;
constexpr int16_t FIELD_COL = 3, FIELD_ROW = 5;  // 1-based cells: pixels (16, 32)
constexpr int16_t REF_ROW = 20;

// Keys: 8 Backspace, 13 Enter, 27 Esc, 256 + scan code for the rest.
constexpr int16_t BS = 8, ENTER = 13, ESC = 27, HOME = 327, END = 335, LEFT = 331, RIGHT = 333, INS = 338,
                  DEL = 339, F1 = 315, F10 = 324, UP = 328, PGDN = 337;

// ---------------------------------------------------------------------------------------------
// Scripted key source. When it runs dry the cursor poll reports Esc, so a script that forgets its
// end key cannot hang the test (it shows up as result 27).
// ---------------------------------------------------------------------------------------------
std::deque<int16_t> keys;
int16_t keys_avail() { return keys.empty() ? 0 : 1; }
int16_t keys_get() {
    int16_t k = keys.front();
    keys.pop_front();
    return k;
}
int16_t keys_cursor() { return keys.empty() ? int16_t(ESC) : int16_t(1); }

std::vector<uint8_t> cell_pixels(int16_t px, int16_t py) {
    std::vector<uint8_t> c;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) c.push_back(pc_vga_mem[(py + y) * W + px + x]);
    return c;
}

// The cell of character ch as the renderer draws it in the field's colours, opaque.
std::vector<uint8_t> glyph(char ch) {
    int16_t sx = txt_x, sy = txt_y;
    uint8_t so = txt_opaque;
    txt_opaque = 1;
    txt_x = 0;
    txt_y = REF_ROW * 8;
    txt_putc(ch);
    txt_x = sx;
    txt_y = sy;
    txt_opaque = so;
    return cell_pixels(0, REF_ROW * 8);
}

// What the field shows: one character per cell, '?' for a cell that matches none of `alphabet`.
std::string field_text(int cells, const std::string& alphabet) {
    std::string out;
    for (int i = 0; i < cells; i++) {
        auto got = cell_pixels(int16_t((FIELD_COL - 1 + i) * 8), int16_t((FIELD_ROW - 1) * 8));
        char found = '?';
        for (char ch : alphabet)
            if (glyph(ch) == got) found = ch;
        out += found;
    }
    return out;
}

class TxtInput : public ::testing::Test {
protected:
    void SetUp() override {
        harness_start();
        text_reset();
        pc_regs r;
        r.ax = 0x0013;
        pc_int86(0x10, &r);
        txt_initfonts();
        txt_color = FG;
        txt_bgcolor = BG;
        txt_opaque = 0;
        txt_gotoxy(FIELD_COL, FIELD_ROW);
        keys.clear();
    }
};

// ---------------------------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------------------------
TEST_F(TxtInput, EditingKeys) {
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
    constexpr uint16_t ALL = 0x00FF;
    constexpr uint16_t A = TXTIN_ALPHA;
    struct Case {
        const char* name;
        std::string start;
        int16_t maxlen;
        uint16_t flags;
        std::vector<int16_t> keys;
        std::string want;
        int16_t result;
    };
    const std::vector<Case> cases = {
        {"typing", "", 30, ALL, {'A', 'B', 'C', ENTER}, "ABC", 13},
        {"refused keys leave the cursor", "xyz", 30, A, {'1', '!', ' ', 'a', ENTER}, "axyz", 13},
        {"upper", "", 30, A | TXTIN_UPPER, {'a', 'b', ENTER}, "AB", 13},
        {"lower wins", "", 30, A | TXTIN_UPPER | TXTIN_LOWER, {'a', 'B', ENTER}, "ab", 13},
        {"digits", "", 30, TXTIN_DIGIT, {'a', '7', '-', ENTER}, "7", 13},
        {"space through other", "", 30, A | TXTIN_OTHER, {'a', ' ', '!', ENTER}, "a !", 13},
        {"space on its own", "", 30, A | TXTIN_SPACE, {'a', ' ', '!', ENTER}, "a ", 13},
        {"replace", "Fred", 30, ALL | TXTIN_REPLACE, {'x', ENTER}, "x", 13},
        {"replace after a move", "Fred", 30, ALL | TXTIN_REPLACE, {RIGHT, 'x', ENTER}, "Fxred", 13},
        {"replace needs the first key", "Fred", 30, A | TXTIN_REPLACE, {'5', 'x', ENTER}, "xFred", 13},
        {"backspace at start", "abc", 30, ALL, {BS, ENTER}, "abc", 13},
        {"backspace at end", "abc", 30, ALL | TXTIN_ATEND, {BS, ENTER}, "ab", 13},
        {"backspace inside", "abcd", 30, ALL | TXTIN_ATEND, {LEFT, BS, ENTER}, "abd", 13},
        {"delete at end", "abc", 30, ALL | TXTIN_ATEND, {DEL, ENTER}, "abc", 13},
        {"delete at start", "abc", 30, ALL, {DEL, ENTER}, "bc", 13},
        {"home and end", "abc", 30, ALL | TXTIN_ATEND, {HOME, 'x', END, 'y', ENTER}, "xabcy", 13},
        {"left stops at 0", "ab", 30, ALL, {LEFT, LEFT, 'x', ENTER}, "xab", 13},
        {"right stops at the end", "ab", 30, ALL, {RIGHT, RIGHT, RIGHT, RIGHT, 'x', ENTER}, "abx", 13},
        {"insert into a full field",
         full,
         30,
         ALL,
         {RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, 'x', ENTER},
         "ABCDExFGHIJKLMNOPQRSTUVWXYZ012",
         13},
        {"overwrite", "abcd", 30, ALL | TXTIN_OVERWRITE, {RIGHT, RIGHT, 'x', ENTER}, "abxd", 13},
        {"overwrite past the end", "ab", 30, ALL | TXTIN_OVERWRITE | TXTIN_ATEND, {'c', ENTER}, "abc", 13},
        {"insert key toggles", "abcd", 30, ALL, {INS, RIGHT, 'x', INS, 'y', ENTER}, "axycd", 13},
        {"full field ignores typing", full, 30, ALL | TXTIN_ATEND, {'q', ENTER}, full, 13},
        {"autoexit", full, 30, ALL | TXTIN_ATEND | TXTIN_AUTOEXIT, {'q'}, full, 'q'},
        {"autoexit only at the end", "ab", 3, ALL | TXTIN_AUTOEXIT, {'x', 'y', 'z', 'q'}, "xyz", 'q'},
        {"esc keeps the text", "", 30, ALL, {'a', 'b', ESC}, "ab", 27},
        {"F1 ends like enter", "a", 30, ALL, {'b', F1}, "ba", 13},
        {"F10", "a", 30, ALL, {F10}, "a", 13},
        {"up", "a", 30, ALL, {UP}, "a", 13},
        {"page down", "a", 30, ALL, {PGDN}, "a", 13},
        {"other keys ignored", "a", 30, ALL, {127, 300, 1, 999, 'b', ENTER}, "ba", 13},
        {"long text cut to the field", "abcdefgh", 5, ALL, {ENTER}, "abcde", 13},
        {"cursor after a cut text", "abcdefgh", 5, ALL | TXTIN_ATEND, {'x', BS, ENTER}, "abcd", 13},
        {"empty field", "", 0, ALL, {'x', ENTER}, "", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[64] = {};
        snprintf(buf, sizeof buf, "%s", c.start.c_str());
        keys.assign(c.keys.begin(), c.keys.end());
        txt_gotoxy(FIELD_COL, FIELD_ROW);
        int16_t r = txt_input(buf, c.maxlen, c.flags, keys_avail, keys_get, keys_cursor);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(std::string(buf), c.want);
        EXPECT_TRUE(keys.empty());
    }
}

TEST_F(TxtInput, FieldNeverOutgrowsTheWorkLine) {
    char buf[100];
    memset(buf, 'a', sizeof buf - 1);
    buf[99] = '\0';
    keys.assign(70, 'b');
    keys.push_back(ENTER);
    EXPECT_EQ(txt_input(buf, 99, 0x00FF, keys_avail, keys_get, keys_cursor), 13);
    EXPECT_EQ(strlen(buf), size_t(TXTIN_MAXLEN));
    EXPECT_EQ(std::string(buf), std::string(TXTIN_MAXLEN, 'b'));  // the a's fell off the end
}

TEST_F(TxtInput, CursorPollCanEndTheInput) {
    char buf[32] = "abc";
    for (int16_t end : {13, 27}) {
        SCOPED_TRACE(end);
        static int16_t polled;
        polled = end;
        auto poll = []() -> int16_t { return polled; };
        keys.assign({'x'});  // not read: the poll ends the input first
        EXPECT_EQ(txt_input(buf, 30, 0x00FF, keys_avail, keys_get, poll), end);
        EXPECT_EQ(std::string(buf), "abc");
        EXPECT_EQ(keys.size(), 1u);
    }
}

// What the screen shows: the field drawn, redrawn after a removal, masked text, the cursor cell.
TEST_F(TxtInput, FieldOnScreen) {
    const std::string alphabet = "abcd* ";
    struct Case {
        const char* name;
        const char* start;
        uint16_t flags;
        std::vector<int16_t> keys;
        std::string shown;  // maxlen 4 + the cell after it
    };
    const Case cases[] = {
        {"text", "abc", 0x00FF, {ENTER}, "abc  "},
        {"removal clears the freed cell", "abc", 0x00FF, {DEL, ENTER}, "bc   "},
        {"mask, cursor inside", "abc", 0x00FF | TXTIN_MASK, {ENTER}, "***  "},
        {"mask, cursor after", "abc", 0x00FF | TXTIN_MASK | TXTIN_ATEND, {'d', ENTER}, "**** "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(pc_vga_mem, 0x44, 64000);
        char buf[8];
        snprintf(buf, sizeof buf, "%s", c.start);
        keys.assign(c.keys.begin(), c.keys.end());
        txt_gotoxy(FIELD_COL, FIELD_ROW);
        txt_opaque = 0;
        txt_input(buf, 4, c.flags, keys_avail, keys_get, keys_cursor);
        EXPECT_EQ(field_text(5, alphabet), c.shown);
        EXPECT_EQ(txt_opaque, 0);
        EXPECT_EQ(txt_propwidth, 0);
    }
}

// The default routines are the console's: keys typed on the keyboard edit the field.
TEST_F(TxtInput, NullRoutinesReadTheKeyboard) {
    harness_type("Hi!");
    harness_key(0x0E);  // Backspace
    harness_key(0x1C);  // Enter
    char buf[32] = "";
    EXPECT_EQ(txt_input(buf, 30, 0x00FF, nullptr, nullptr, nullptr), 13);
    EXPECT_EQ(std::string(buf), "Hi");
}

// ---------------------------------------------------------------------------------------------
// Cursor blink
// ---------------------------------------------------------------------------------------------
struct Seen {
    uint64_t tick;
    uint8_t cell;  // top-left pixel of the cursor cell
    uint8_t map0;  // txt_colormap[0]
};
std::vector<Seen> seen;
int poll_calls_before_hit = 0;
int16_t poll_result = 7;

int16_t recorder() {
    seen.push_back({harness_elapsed_ticks(), pc_vga_mem[(FIELD_ROW - 1) * 8 * W + (FIELD_COL - 1) * 8],
                    txt_colormap[0]});
    return int(seen.size()) > poll_calls_before_hit ? poll_result : int16_t(0);
}

// Normal (false) or inverse (true) look of the blink state for the k-th wait: the first normal
// look lasts one tick, then `on` inverse and `off` normal ticks alternately.
bool inverse_at(int k, int on, int off) {
    if (k == 0) return false;
    return (k - 1) % (on + off) < on;
}

TEST_F(TxtInput, CursorBlinksOnTheClock) {
    txt_colormap[0] = 40;
    txt_colormap[1] = 41;
    txt_opaque = 0;
    seen.clear();
    poll_calls_before_hit = 13;
    tick_wait();  // start on a fresh tick
    int16_t r = txt_cursorwait(' ', 4, 2, recorder);
    EXPECT_EQ(r, 7);
    ASSERT_EQ(seen.size(), 14u);
    for (size_t k = 1; k < seen.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].tick - seen[k - 1].tick, 1u);  // one poll a tick
        // the cell shows the look of the previous turn; the colour map already the new one
        EXPECT_EQ(seen[k].cell, inverse_at(int(k) - 1, 4, 2) ? FG : BG);
        EXPECT_EQ(seen[k].map0, inverse_at(int(k), 4, 2) ? 41 : 40);
    }
    // the last turn would be inverse, but a reported event ends in the normal look
    ASSERT_TRUE(inverse_at(13, 4, 2));
    EXPECT_EQ(cell_pixels((FIELD_COL - 1) * 8, (FIELD_ROW - 1) * 8), std::vector<uint8_t>(64, BG));
    EXPECT_EQ(txt_x, (FIELD_COL - 1) * 8);
    EXPECT_EQ(txt_y, (FIELD_ROW - 1) * 8);
    EXPECT_EQ(txt_color, FG);
    EXPECT_EQ(txt_bgcolor, BG);
    EXPECT_EQ(txt_opaque, 0);
    EXPECT_EQ(txt_colormap[0], 40);
    EXPECT_EQ(txt_colormap[1], 41);
}

TEST_F(TxtInput, BlockCursorAlternatesWithThePixelsUnder) {
    int16_t x0 = (FIELD_COL - 1) * 8, y0 = (FIELD_ROW - 1) * 8;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) pc_vga_mem[(y0 + y) * W + x0 + x] = uint8_t(100 + y * 8 + x);
    std::vector<uint8_t> under = cell_pixels(x0, y0);
    static std::vector<std::vector<uint8_t>> looks;
    looks.clear();
    auto poll = []() -> int16_t {
        looks.push_back(cell_pixels((FIELD_COL - 1) * 8, (FIELD_ROW - 1) * 8));
        return looks.size() > 7 ? int16_t(3) : int16_t(0);
    };
    tick_wait();
    EXPECT_EQ(txt_cursorwait(0, 4, 2, poll), 3);
    const std::vector<uint8_t> block(64, FG);
    ASSERT_EQ(looks.size(), 8u);
    for (size_t k = 1; k < looks.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(looks[k], inverse_at(int(k) - 1, 4, 2) ? under : block);
    }
    EXPECT_EQ(cell_pixels(x0, y0), block);
}

TEST_F(TxtInput, CursorWaitReturnsAtOnceWhenThePollHasSomething) {
    seen.clear();
    poll_calls_before_hit = 0;
    uint64_t t0 = harness_elapsed_ticks();
    txt_bgcolor = FG;  // equal colours: the normal look is still what gets drawn
    EXPECT_EQ(txt_cursorwait('a', 4, 2, recorder), 7);
    EXPECT_EQ(harness_elapsed_ticks(), t0);
    EXPECT_EQ(seen.size(), 1u);
    txt_bgcolor = BG;
    // drawn once: 'a' in the normal colours, FG ink on FG paper
    EXPECT_EQ(cell_pixels((FIELD_COL - 1) * 8, (FIELD_ROW - 1) * 8), std::vector<uint8_t>(64, FG));
}

TEST_F(TxtInput, NullPollIsTheKeyboard) {
    harness_key(0x1E);  // A
    tick_wait();
    EXPECT_EQ(txt_cursorwait(' ', 4, 2, nullptr), 1);
    EXPECT_EQ(kbd_getkey(), 'a');
}

}  // namespace

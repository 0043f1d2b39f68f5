// SPDX-License-Identifier: MIT
// The file viewer: loading (pieces, tabs, line ends, Ctrl-Z, binary and oversized input), the
// window and every key, the print prompt and the printout byte for byte, the status line, the
// missing-file notice, out-of-memory exits, and the graphics screen kept across fv_view.
//
// Most cases drive filevue with scripted routines: keyhit stays quiet while the window is drawn
// and turns on after prewait, and getkey records the text screen before it hands out the next
// key, so every screen the viewer showed between keys can be checked.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "support/harness.h"
#include "text/filevue.h"
#include "text/text_reset.h"

namespace {

constexpr int ROWS = 25, COLS = 80;
constexpr uint8_t TEXT = 0x1E, STATUS = 0x2F, NOTFOUND = 0x4E, PROMPT = 0x4F;

// A copy of the text screen: 25 strings of characters and the attributes in one run, row after
// row.
struct Screen {
    std::string rows[ROWS];
    uint8_t attr(int col, int row) const { return attrs[row * COLS + col]; }
    std::vector<uint8_t> attrs;
};

// A text cell is two bytes, the character and then its attribute. Cells nobody has written stay at
// NUL rather than a space, and that lets the tests tell an untouched cell from a blanked one.
Screen grab() {
    Screen s;
    s.attrs.resize(ROWS * COLS);
    for (int r = 0; r < ROWS; r++) {
        for (int c = 0; c < COLS; c++) {
            s.rows[r] += char(pc_color_text[(r * COLS + c) * 2]);
            s.attrs[r * COLS + c] = pc_color_text[(r * COLS + c) * 2 + 1];
        }
    }
    return s;
}

// Scripted input: the keys to hand out, and the screen as it was before each one was asked for.
std::vector<int16_t> s_keys;
// Reset by SetUp but not by view, so a test that runs the viewer several times has to set it back
// itself.
size_t s_next = 0;
// What script_keyhit reports. It has to be false while a window is drawn, because the viewer stops
// drawing as soon as a key is waiting.
bool s_ready = false;
int s_begins = 0;
std::vector<Screen> s_seen;

// Takes the picture before handing out a key, so s_seen[i] shows the effect of the first i keys.
// If the script runs out, the test fails and Esc is returned, so that the viewer leaves instead of
// asking for ever.
int16_t script_getkey() {
    s_seen.push_back(grab());
    // The key is used up, so the redraw that follows runs to the end.
    s_ready = false;
    if (s_next >= s_keys.size()) {
        ADD_FAILURE() << "the viewer asked for more keys than the script holds";
        return KEY_ESC;
    }
    return s_keys[s_next++];
}
int16_t script_keyhit() { return s_ready ? 1 : 0; }
void script_prewait() { s_ready = true; }
void script_begin() { s_begins++; }

// Cuts or fills to the width, which is how a fully drawn row looks.
std::string pad(const std::string& s, size_t w = COLS) {
    std::string out = s.substr(0, w);
    out.resize(w, ' ');
    return out;
}

// Line i reads "line i", so the number on the top row tells how far the view has moved.
std::string numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; i++) text += "line " + std::to_string(i) + "\n";
    return text;
}

// The keys of a table of steps whose first row is the screen before any key, then Esc.
template <class Step, size_t N>
std::vector<int16_t> step_keys(const Step (&steps)[N]) {
    std::vector<int16_t> keys;
    // Starts at 1 because the first row of the table describes the screen before any key. With the
    // final Esc there are N keys and N screens, so steps[i] belongs to s_seen[i].
    for (size_t i = 1; i < N; i++) keys.push_back(steps[i].key);
    keys.push_back(KEY_ESC);
    return keys;
}

// Runs each test in the harness's folder with the printer sent to a file there, the text state
// reset, the key script empty and the text screen all zero.
class FileVue : public ::testing::Test {
protected:
    char oldcwd[4096] = "";

    void SetUp() override {
        harness_start();
        ASSERT_NE(getcwd(oldcwd, sizeof oldcwd), nullptr);
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
        // An absolute path, so the printout lands there whatever the current folder is.
        setenv("PENDULIX_PRINTER", (harness_dir() + "/printer.out").c_str(), 1);
        text_reset();
        s_keys.clear();
        s_next = 0;
        s_ready = false;
        s_begins = 0;
        s_seen.clear();
        // Zeroed cells mark what the viewer has not touched; the tests of clipping and of
        // interrupted drawing compare against them.
        memset(pc_color_text, 0, PC_TEXT_BYTES);
    }
    void TearDown() override {
        // Closed before the variable is removed, while the printer file still belongs to this
        // test.
        pc_prn_close();
        unsetenv("PENDULIX_PRINTER");
        if (chdir(oldcwd) != 0) perror("chdir");
    }

    static void write(const char* name, const std::string& bytes) {
        FILE* f = fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Loads the bytes as a file and copies the lines out. The viewer's table stays allocated, so
    // the caller has to end with fv_free.
    static std::vector<std::string> load(const std::string& bytes) {
        write("t.txt", bytes);
        fv_load("t.txt");
        std::vector<std::string> lines;
        for (int i = 0; i < fv_count; i++) lines.push_back(fv_textstrs[i]);
        // The table ends with a null after the last line. An empty file therefore still has a
        // table, unlike a missing one, which leaves fv_textstrs null.
        EXPECT_EQ(fv_textstrs[fv_count], nullptr);
        return lines;
    }
    // filevue with the scripted routines on a 80x25 screen; the status line if set.
    static void view(const char* name, std::vector<int16_t> keys) {
        s_keys = std::move(keys);
        // The null output routines make the viewer use its own, which write to the text screen
        // that grab reads.
        filevue(name, 80, 25, script_getkey, script_keyhit, nullptr, nullptr, script_begin, script_prewait,
                nullptr);
        // Catches a viewer that left too early; script_getkey catches one that stays too long.
        EXPECT_EQ(s_next, s_keys.size()) << "keys left unread";
    }
    static std::string printed() {
        // The file is complete once the printer is closed.
        pc_prn_close();
        return harness_file("printer.out");
    }
};

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

struct LoadCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    // The length before tabs are expanded, with a tab counted as one character: "a\tb" gives 3,
    // although the stored line has 5.
    int16_t maxlen;
};

TEST_F(FileVue, LoadsLinesByTheTextModeRules) {
    const std::string a255(255, 'a'), b45(45, 'b');
    // Tabs go to the next multiple of 4: after one letter a tab makes 3 spaces, after four letters
    // it makes 4. Lines are read in pieces of at most 255 characters, so 300 become 255 and 45,
    // and a line of exactly 255 leaves its LF to be read as an empty piece. The row with the NUL
    // gives its length, 12, because the string would otherwise end at the NUL.
    const LoadCase cases[] = {
        {"tab after one letter", "a\tb\n", {"a   b"}, 3},
        {"tab after four letters", "abcd\te\n", {"abcd    e"}, 6},
        {"tabs in a row and at the end", "\t\tx\t\n", {"        x   "}, 4},
        {"CR LF and a last line without LF", "one\r\ntwo\r\nthree", {"one", "two", "three"}, 5},
        {"empty lines are lines", "\n\nx\n", {"", "", "x"}, 1},
        {"300 characters make two pieces", a255 + b45 + "\n", {a255, b45}, 255},
        {"a 255-character line leaves its LF as an empty piece", a255 + "\nz\n", {a255, "", "z"}, 255},
        {"Ctrl-Z ends the file", std::string("kept\nalso\x1Alost\nlost\n"), {"kept", "also"}, 4},
        {"a lone CR cuts the line there", "left\rright\n", {"left"}, 4},
        {"a piece starting with NUL is dropped", std::string("x\n\0hidden\ny\n", 12), {"x", "y"}, 1},
        {"an empty file has no lines", "", {}, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.bytes), c.lines);
        EXPECT_EQ(fv_maxlen, c.maxlen);
        fv_free();
        // fv_free clears the pointer too, so a later check for a loaded file does not find freed
        // lines.
        EXPECT_EQ(fv_textstrs, nullptr);
    }
}

TEST_F(FileVue, OversizedTabExpansionIsCutAt256) {
    // 250 tabs would make 1,000 spaces; a letter and 200 tabs would run past the buffer too
    const std::string cases[] = {std::string(250, '\t') + "\n", "q" + std::string(200, '\t') + "END\n"};
    for (const std::string& bytes : cases) {
        std::vector<std::string> lines = load(bytes);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].size(), 256u);
        // For the second text the search starts after the q. All that follows must be spaces: the
        // 200 tabs alone fill the line, so END is cut off.
        EXPECT_EQ(lines[0].find_first_not_of(' ', bytes[0] == 'q' ? 1 : 0), std::string::npos);
        fv_free();
    }
}

TEST_F(FileVue, BinaryFileLoadsSafely) {
    std::string bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; i++) {
        // A generator with a fixed start gives the same bytes on every run, so a failure can be
        // repeated. The byte is taken from bits 16 to 23, since the low bits of such a generator
        // repeat quickly.
        x = x * 1103515245u + 12345u;
        uint8_t b = uint8_t(x >> 16);
        if (b == 0x1A) b = 0x1B;  // keep the whole file in play
        bytes += char(b);
    }
    std::vector<std::string> lines = load(bytes);
    EXPECT_GT(lines.size(), 70u);  // about one LF in 256 bytes, pieces of 255 at most
    for (const std::string& l : lines) {
        // A piece holds 255 characters at most, but expanding its tabs can lengthen it to 256.
        EXPECT_LE(l.size(), 256u);
        EXPECT_EQ(l.find_first_of("\n\r\t"), std::string::npos);
    }
    fv_free();
}

// Bytes this process has read so far, by the kernel's count.
long long bytes_read() {
    std::ifstream io("/proc/self/io");
    // The file is a list of names with a number each; every round takes one pair. rchar counts
    // what read calls returned, including data that came from the cache.
    for (std::string key; io >> key;) {
        long long v;
        io >> v;
        if (key == "rchar:") return v;
    }
    return -1;
}

// A huge file (1 GB of NUL bytes, or of long lines) is read only as far as the lines the viewer
// can hold, twice at most.
TEST_F(FileVue, AHugeFileIsReadOnlyAsFarAsTheViewerCanHold) {
    // Lengthening an empty file leaves a hole that reads as NUL bytes, so the gigabyte needs
    // hardly any room on disk.
    ASSERT_EQ(truncate((write("nul.txt", ""), "nul.txt"), off_t(1) << 30), 0);
    // 40 MB without a single LF. That is above the limit checked below, so reading this file to
    // its end even once would fail.
    write("long.txt", std::string(40 << 20, 'x'));
    for (const char* name : {"nul.txt", "long.txt"}) {
        SCOPED_TRACE(name);
        const long long before = bytes_read();
        ASSERT_GE(before, 0) << "no /proc/self/io";
        fv_load(name);
        // Two passes over 32766 pieces of 255 bytes, doubled for slack, plus 1 MB for each pass:
        // 35,518,472 bytes in all.
        EXPECT_LT(bytes_read() - before, 2 * (32766LL * 255 * 2 + (1 << 20)));
        EXPECT_LE(fv_count, 32766);
        fv_free();
    }
    remove("nul.txt");
    remove("long.txt");
}

TEST_F(FileVue, MissingFileLoadsNoLines) {
    // A missing file is no error at this level: there is no exit and no table, just a count of
    // zero. filevue turns that into its notice.
    fv_load("absent.txt");
    EXPECT_EQ(fv_count, 0);
    EXPECT_EQ(fv_textstrs, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The window and its keys
// ---------------------------------------------------------------------------------------------

TEST_F(FileVue, ShortFileShowsEofRowsAndDoesNotScroll) {
    write("ten.txt", numbered(10));
    // Ten lines fit into 25 rows, so none of the three movement keys may change the picture.
    view("ten.txt", {KEY_DOWN, KEY_END, KEY_PGDN, KEY_ESC});
    ASSERT_EQ(s_seen.size(), 4u);
    EXPECT_EQ(s_begins, 1);
    for (const Screen& s : s_seen) {
        for (int r = 0; r < 10; r++) EXPECT_EQ(s.rows[r], pad("line " + std::to_string(r + 1)));
        for (int r = 10; r < 25; r++) EXPECT_EQ(s.rows[r], pad("<<EOF>>")) << "row " << r + 1;
        for (int c = 0; c < 80; c++) EXPECT_EQ(s.attr(c, 24), TEXT);  // no status line set
    }
    EXPECT_EQ(fv_top, 0);
    EXPECT_EQ(fv_textstrs, nullptr) << "lines freed on leaving";
}

TEST_F(FileVue, VerticalKeysWithStatusLine) {
    write("hundred.txt", numbered(100));
    // The status line takes the last row from the window, which leaves 24 rows for text.
    fv_setstatus("status text");
    // window of 24 rows: pages of 23, the last top line is 100 - 24 = 76 (line 77)
    struct Step {
        int16_t key;
        int first;  // line number shown on row 1
    };
    const Step steps[] = {
        {0, 1},         {KEY_PGDN, 24}, {KEY_PGDN, 47}, {KEY_UP, 46},   {KEY_PGUP, 23},
        {KEY_PGUP, 1},  {KEY_UP, 1},    {KEY_DOWN, 2},  {KEY_END, 77},  {KEY_DOWN, 77},
        {KEY_PGDN, 77}, {KEY_HOME, 1},  {KEY_END, 77},  {KEY_PGUP, 54}, {KEY_PGDN, 77},
    };
    view("hundred.txt", step_keys(steps));
    ASSERT_EQ(s_seen.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Screen& s = s_seen[i];
        for (int r = 0; r < 24; r++) EXPECT_EQ(s.rows[r], pad("line " + std::to_string(steps[i].first + r)));
        EXPECT_EQ(s.rows[24], pad("status text"));
        EXPECT_EQ(s.attr(0, 24), STATUS);
        EXPECT_EQ(s.attr(79, 24), STATUS);
        // The corners show that the status colour keeps to its own row.
        EXPECT_EQ(s.attr(0, 0), TEXT);
        EXPECT_EQ(s.attr(79, 23), TEXT);
    }
}

TEST_F(FileVue, HorizontalKeys) {
    std::string longline;
    for (int i = 0; i < 200; i++) longline += char('A' + i % 26);
    write("wide.txt", "short\n" + longline + "\n");
    // fv_maxlen 200, width 80: the view goes at most to column 120; Ctrl steps are 25
    struct Step {
        int16_t key;
        int left, top;
    };
    // Four Ctrl steps reach 100, and the fifth would give 125 but stops at 120. Going back from
    // there gives 95, not 100. Down changes nothing as both lines are on the screen, and Home with
    // the view at 95 goes back to column 0.
    const Step steps[] = {
        {0, 0, 0},
        {KEY_RIGHT, 1, 0},
        {KEY_LEFT, 0, 0},
        {KEY_LEFT, 0, 0},
        {FV_KEY_CTRLRIGHT, 25, 0},
        {FV_KEY_CTRLRIGHT, 50, 0},
        {FV_KEY_CTRLRIGHT, 75, 0},
        {FV_KEY_CTRLRIGHT, 100, 0},
        {FV_KEY_CTRLRIGHT, 120, 0},
        {KEY_RIGHT, 120, 0},
        {FV_KEY_CTRLLEFT, 95, 0},
        {KEY_DOWN, 95, 0},
        {KEY_HOME, 0, 0},
        {FV_KEY_CTRLLEFT, 0, 0},
    };
    view("wide.txt", step_keys(steps));
    ASSERT_EQ(s_seen.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE("step " + std::to_string(i));
        const int left = steps[i].left;
        // "short" has five characters, so from column 5 on the row is blank; substr would throw if
        // it were asked to start past the end.
        EXPECT_EQ(s_seen[i].rows[0], pad(left >= 5 ? "" : std::string("short").substr(left)));
        EXPECT_EQ(s_seen[i].rows[1], pad(longline.substr(left)));
    }
}

TEST_F(FileVue, HomeTwiceGoesToColumnThenTop) {
    std::string text = numbered(50);
    text += std::string(100, 'w') + "\n";
    write("home.txt", text);
    view("home.txt", {KEY_END, KEY_RIGHT, KEY_HOME, KEY_HOME, KEY_ESC});
    ASSERT_EQ(s_seen.size(), 5u);
    EXPECT_EQ(s_seen[2].rows[24], pad(std::string(99, 'w')));  // bottom row scrolled by one
    EXPECT_EQ(s_seen[3].rows[0], pad("line 27"));              // first Home: column 0 only
    EXPECT_EQ(s_seen[3].rows[24], pad(std::string(100, 'w')));
    EXPECT_EQ(s_seen[4].rows[0], pad("line 1"));  // second Home: the first line
}

TEST_F(FileVue, ShortLinesDoNotScrollRight) {
    // Nothing is wider than the window, so there is no column to scroll to and each key leaves the
    // picture as it was.
    write("short.txt", "abc\n\tdef\n");
    view("short.txt", {KEY_RIGHT, FV_KEY_CTRLRIGHT, KEY_RIGHT, KEY_ESC});
    for (const Screen& s : s_seen) {
        EXPECT_EQ(s.rows[0], pad("abc"));
        EXPECT_EQ(s.rows[1], pad("    def"));
    }
}

TEST_F(FileVue, TextPushedPastTheEdgeByTabsCanBeScrolledIn) {
    // 74 characters before tab expansion, 60 + 16 + 10 = 86 after: the last 6 need Right
    std::string line = std::string(60, 'x') + "\t\t\t\t" + "0123456789";
    write("tabs.txt", line + "\n");
    // Six presses bring in the last 6 of the 86 columns.
    std::vector<int16_t> keys(8, KEY_RIGHT);  // the last two do nothing
    keys.push_back(KEY_ESC);
    view("tabs.txt", keys);
    // Still the length before expansion, 60 + 4 + 10, so the limit for scrolling cannot come from
    // fv_maxlen alone.
    EXPECT_EQ(fv_maxlen, 74);
    // After six presses: 54 of the x's, the 16 spaces and the ten digits make exactly 80.
    EXPECT_EQ(s_seen[6].rows[0], pad(std::string(54, 'x') + std::string(16, ' ') + "0123456789"));
    EXPECT_EQ(s_seen.back().rows[0], s_seen[6].rows[0]);
}

TEST_F(FileVue, ExitKeysAndIgnoredKeys) {
    write("k.txt", "k\n");
    // The letter, F2 and Alt-X must be passed over and the last key must leave. Both follow from
    // view's count: an early exit leaves keys unread, and an ignored exit key runs the script dry.
    for (int16_t key : {KEY_ENTER, KEY_ESC, KEY_SPACE, KEY_F1, KEY_F10}) {
        SCOPED_TRACE(key);
        s_next = 0;
        view("k.txt", {int16_t('x'), KEY_F2, KEY_ALTX, key});
    }
}

TEST_F(FileVue, DrawingStopsWhenAKeyIsReady) {
    write("ten.txt", numbered(10));
    s_keys = {KEY_ESC};
    // Here a key is reported as waiting from the start. The viewer draws one row, sees the key and
    // goes to read it, so row 2 is still untouched. The begin and prewait routines may be null.
    filevue(
        "ten.txt", 80, 25, script_getkey, [] { return int16_t(1); }, nullptr, nullptr, nullptr, nullptr,
        nullptr);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].rows[0], pad("line 1"));
    EXPECT_EQ(s_seen[0].rows[1], std::string(80, '\0'));
}

TEST_F(FileVue, EmptyFileShowsEofEverywhere) {
    write("empty.txt", "");
    // An empty file is a valid file: it gets the window and takes keys, where a missing one gets
    // the notice.
    view("empty.txt", {KEY_END, KEY_ESC});
    for (const Screen& s : s_seen)
        for (int r = 0; r < 25; r++) EXPECT_EQ(s.rows[r], pad("<<EOF>>"));
}

TEST_F(FileVue, NarrowWindow) {
    write("n.txt", "0123456789abcdef\n");
    s_keys = {FV_KEY_CTRLRIGHT, FV_KEY_CTRLRIGHT, KEY_ESC};
    // width 12: steps of 3, at most to column 16 - 12 = 4
    filevue("n.txt", 12, 3, script_getkey, script_keyhit, nullptr, nullptr, nullptr, script_prewait, nullptr);
    ASSERT_EQ(s_seen.size(), 3u);
    // The NUL in the 13th cell shows that the viewer keeps inside its width of 12 and pads no
    // further.
    EXPECT_EQ(s_seen[0].rows[0].substr(0, 13), std::string("0123456789ab") + '\0');
    EXPECT_EQ(s_seen[0].rows[2].substr(0, 13), std::string("<<EOF>>     ") + '\0');
    EXPECT_EQ(s_seen[1].rows[0].substr(0, 12), "3456789abcde");
    // A second step of 3 would reach column 6 and is held at 4.
    EXPECT_EQ(s_seen[2].rows[0].substr(0, 12), "456789abcdef");
}

// ---------------------------------------------------------------------------------------------
// Print prompt and printout
// ---------------------------------------------------------------------------------------------

TEST_F(FileVue, PrintPromptEscPrintsNothing) {
    write("p.txt", numbered(30));
    // P opens the prompt, x is ignored there, the first Esc closes the prompt and the second
    // leaves the viewer.
    view("p.txt", {int16_t('P'), int16_t('x'), KEY_ESC, KEY_ESC});
    ASSERT_EQ(s_seen.size(), 4u);
    // The box is 40 wide and 4 high, in columns 21 to 60 of rows 10 to 13; its first and last rows
    // are blank.
    const char* const rows[] = {"", "   Ready printer and press [Enter], ",
                                "   or Press [Esc] to cancel Print.  ", ""};
    for (int i : {1, 2}) {  // the prompt as the two prompt keys were read
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(s_seen[i].rows[9 + r].substr(20, 40), pad(rows[r], 40));
            EXPECT_EQ(s_seen[i].attr(20, 9 + r), PROMPT);
            EXPECT_EQ(s_seen[i].attr(59, 9 + r), PROMPT);
            // The cells just left and right of the box keep the text colour, so the box does not
            // spill over.
            EXPECT_EQ(s_seen[i].attr(19, 9 + r), TEXT);
            EXPECT_EQ(s_seen[i].attr(60, 9 + r), TEXT);
        }
    }
    EXPECT_EQ(s_seen[3].rows[10], pad("line 11")) << "full redraw after the prompt";
    EXPECT_EQ(s_seen[3].attr(30, 10), TEXT);
    // A cancelled print leaves no heading and no form feed behind.
    EXPECT_EQ(printed(), "");
}

TEST_F(FileVue, PrintsHeadingLinesAndFormFeed) {
    write("p.txt", "first\r\n\tindented\n\nlast");
    // Each line ends with LF and then CR, in that order. The tab arrives as spaces, the last line
    // gets an ending although the file has none, and a form feed closes the page.
    const std::string expect = "*** filevue printout ***\n\rfirst\n\r    indented\n\r\n\rlast\n\r\f";
    for (int16_t confirm : {KEY_ENTER, int16_t('P'), int16_t('p')}) {
        SCOPED_TRACE(confirm);
        s_next = 0;
        s_seen.clear();
        view("p.txt", {int16_t('p'), confirm, KEY_ESC});
        EXPECT_EQ(printed(), expect);
        // Removed so that the next confirming key is judged by its own printout; the printer was
        // closed by printed() just before.
        ASSERT_EQ(remove((harness_dir() + "/printer.out").c_str()), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Default output routines, missing file, status line
// ---------------------------------------------------------------------------------------------

TEST_F(FileVue, PutsWritesCellsWithTabsAndStopsAt80) {
    struct Case {
        int16_t col, row;
        const char* text;
        std::string expect;  // characters from the start cell
    };
    // Kept as a named string because the table below stores pointers into it.
    const std::string long100(100, 'L');
    const Case cases[] = {
        {1, 1, "a\tb", "a   b"},
        {3, 2, "abcd\te\t", "abcd    e   "},
        {1, 3, "\t", "    "},
        {1, 4, long100.c_str(), std::string(80, 'L')},   // the 81st is not written
        {41, 6, long100.c_str(), std::string(80, 'L')},  // on into the next row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        memset(pc_color_text, 0, PC_TEXT_BYTES);
        fv_attr = 0x5A;
        fv_gotoxy(c.col, c.row);
        fv_puts(c.text);
        // Writing does not move the position; the next text starts where fv_gotoxy left it.
        EXPECT_EQ(fv_col, c.col);
        EXPECT_EQ(fv_row, c.row);
        // Positions count from 1 and cells from 0: column 41 in row 6 is cell 5 * 80 + 40 = 440.
        // Tab stops count from the start of the text, not from the screen's edge, so the text at
        // column 3 expands as it would at column 1.
        int start = (c.row - 1) * 80 + c.col - 1;
        for (size_t i = 0; i < c.expect.size(); i++) {
            EXPECT_EQ(char(pc_color_text[(start + i) * 2]), c.expect[i]) << i;
            EXPECT_EQ(pc_color_text[(start + i) * 2 + 1], 0x5A) << i;
        }
        // The attribute after the last expected cell is still 0, so nothing was written beyond it.
        EXPECT_EQ(pc_color_text[(start + c.expect.size()) * 2 + 1], 0);
    }
}

TEST_F(FileVue, PutsOffTheScreenWritesNothingOutside) {
    uint8_t guard[PC_TEXT_BYTES];
    memset(pc_color_text, 0, PC_TEXT_BYTES);
    fv_gotoxy(50, 25);  // 31 cells fit, the rest would run off the end
    fv_puts(std::string(80, 'z').c_str());
    EXPECT_EQ(pc_color_text[PC_TEXT_BYTES - 2], 'z');
    // The cell just left of the starting column has to stay empty.
    EXPECT_EQ(pc_color_text[(24 * 80 + 48) * 2], 0);
    memcpy(guard, pc_color_text, PC_TEXT_BYTES);
    // Rows above and below the screen: the whole write is dropped, and the comparison with the
    // saved screen shows it.
    fv_gotoxy(1, -3);
    fv_puts("never seen");
    fv_gotoxy(1, 40);
    fv_puts("never seen");
    EXPECT_EQ(memcmp(guard, pc_color_text, PC_TEXT_BYTES), 0);
}

TEST_F(FileVue, MissingFileNoticeWaitsForOneKey) {
    s_keys = {int16_t('q')};
    filevue("nowhere.pdx", 80, 25, script_getkey, script_keyhit, nullptr, nullptr, script_begin,
            script_prewait, nullptr);
    ASSERT_EQ(s_seen.size(), 1u);
    // The begin routine belongs to the window, which is not opened for a missing file.
    EXPECT_EQ(s_begins, 0);
    // The NUL after the text shows that the notice is not padded to the width of the window,
    // unlike the rows of a file.
    EXPECT_EQ(s_seen[0].rows[0].substr(0, 38), std::string("filevue: file 'nowhere.pdx' not found") + '\0');
    EXPECT_EQ(s_seen[0].rows[1].substr(0, 17), std::string("Press any key...") + '\0');
    EXPECT_EQ(s_seen[0].attr(0, 0), NOTFOUND);
    EXPECT_EQ(s_seen[0].attr(15, 1), NOTFOUND);
}

TEST_F(FileVue, RunShowsTheFirstStatusTextOnTheLastRow) {
    write("readme.pdx", "Help!\n");
    write("other.pdx", "Other\n");
    // default routines: the keys come through the keyboard
    harness_key(0x01);  // Esc
    fv_run("readme.pdx");
    const std::string status = "Cursor Up/Down, ESC to Exit, P to Print (File: readme.pdx)";
    EXPECT_EQ(harness_text_row(24), pad(status));
    EXPECT_EQ(harness_text_attr(0, 24), STATUS);
    EXPECT_EQ(harness_text_row(0), pad("Help!"));
    EXPECT_EQ(harness_text_row(23), pad("<<EOF>>"));
    EXPECT_EQ(harness_text_attr(79, 23), TEXT);

    harness_key(0x39);  // Space
    // The status text is built at the first run and kept, so it still names readme.pdx while the
    // rows show the other file.
    fv_run("other.pdx");
    EXPECT_EQ(harness_text_row(0), pad("Other"));
    EXPECT_EQ(harness_text_row(24), pad(status)) << "the status text stays as first built";
}

TEST_F(FileVue, LongNameIsCutInTheStatusText) {
    const std::string name = std::string(120, 'n') + ".pdx";
    harness_key(0x01);
    fv_run(name.c_str());
    ASSERT_NE(fv_status, nullptr);
    std::string s = fv_status;
    // 47 characters of fixed text, 51 of the name and the closing parenthesis make 99: the name is
    // cut, not the end of the text.
    EXPECT_EQ(s.size(), 99u);
    EXPECT_EQ(s.substr(0, 47), "Cursor Up/Down, ESC to Exit, P to Print (File: ");
    EXPECT_EQ(s.back(), ')');
    // The file does not exist, so the notice appears, cut at 80 columns, and the one queued key
    // dismisses it.
    EXPECT_EQ(harness_text_row(0), pad("filevue: file '" + name + "' not found"));
}

// ---------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------

TEST_F(FileVue, NoBuffersNoOutput) {
    write("m.txt", "m\n");
    pc_set_farheap_limit(300);  // one buffer of 257, not two
    // Without its buffers the viewer returns quietly: no key is read and no cell is written. A
    // failed fv_load, in contrast, ends the program.
    view("m.txt", {});
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(grab().rows[0], std::string(80, '\0'));
}

// Run at exit in the child, so the parent can match the clue in what the child wrote to stderr.
void clue_to_stderr() { fprintf(stderr, "clue=%s\n", ab_clue ? ab_clue : "(none)"); }

TEST_F(FileVue, OutOfMemoryWhileLoadingEndsWithCode10) {
    // In this style the child starts the test program anew and runs this test from its beginning,
    // so it writes its own big.txt and sets the heap limit in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string text;
    for (int i = 0; i < 1000; i++) text += "a fairly long line of text to fill the heap\n";
    write("big.txt", text);
    struct Case {
        // Room on the far heap, chosen so that a different allocation fails in each row: 200 is
        // too small for the line buffer, 1000 beyond the buffer is too small for the table of 1000
        // lines and a null, and the last limit runs out after ten lines of 43 characters and a
        // NUL.
        uint32_t limit;
        const char* clue;
    };
    // the line buffer is 257 bytes, the table 1001 pointers, each line 44 bytes
    const Case cases[] = {
        {200, "clue=filevue: oneline"},
        {257 + 1000, "clue=fv_textstrs"},
        {257 + 1001 * sizeof(char*) + 44 * 10, "clue=fv: textstrs"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                atexit(clue_to_stderr);
                pc_set_farheap_limit(c.limit);
                fv_load("big.txt");
            },
            ::testing::ExitedWithCode(10), c.clue);
    }
}

// ---------------------------------------------------------------------------------------------
// fv_view: the graphics screen comes back
// ---------------------------------------------------------------------------------------------

TEST_F(FileVue, ViewRestoresGraphicsScreenAndPalette) {
    write("readme.pdx", numbered(40));
    for (uint32_t heap : {0u, 70000u}) {  // 0: the default heap; 70000: the save goes to disk
        SCOPED_TRACE(heap);
        // Starts the machine again with a timed script: a snapshot at 3 while the file is on the
        // screen, Page Down, and Esc at 8 to let fv_view return. The new start may bring another
        // folder, so the program changes into it and the file is written again.
        harness_start(
            "at 3 snap inview\nat 4 key down PgDn\nat 5 key up PgDn\n"
            "at 8 key down Esc\nat 9 key up Esc\n");
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
        write("readme.pdx", numbered(40));
        if (heap) pc_set_farheap_limit(heap);
        text_reset();
        pc_regs r;
        // Function 0 of int 10h sets the video mode, here 13h with 64000 one-byte pixels.
        r.ax = 0x0013;
        pc_int86(0x10, &r);
        uint8_t pal[768];
        // Palette values are 6 bits wide, hence the remainder by 64. The varying pattern makes a
        // shifted or partly restored palette show up.
        for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 7 + 3) % 64);
        pal_set(pal, 256, 0);
        for (int i = 0; i < 64000; i++) pc_vga_mem[i] = uint8_t(i * 31 / 7);
        std::vector<uint8_t> pixels(pc_vga_mem, pc_vga_mem + 64000);
        // Taken after the setup and just before the call, so a difference afterwards can only come
        // from fv_view.
        uint32_t heapfree = pc_farcoreleft();

        fv_view("readme.pdx");

        EXPECT_EQ(pc_video_mode(), 0x13);
        EXPECT_EQ(memcmp(pixels.data(), pc_vga_mem, 64000), 0);
        EXPECT_EQ(memcmp(pal, pc_dac, 768), 0);
        EXPECT_EQ(pc_farcoreleft(), heapfree) << "every block given back";
        // in between: the text screen with the file
        std::string snap = harness_file("snap-000003-inview.bin");
        ASSERT_EQ(snap.size(), PC_TEXT_BYTES);
        // Characters and attributes alternate, as in the screen's memory. The text is split into
        // short literals because a hex escape takes in all hex digits that follow: an e right
        // after \x1E would become part of the number.
        EXPECT_EQ(snap.substr(0, 12), std::string("l\x1E"
                                                  "i\x1E"
                                                  "n\x1E"
                                                  "e\x1E"
                                                  " \x1E"
                                                  "1\x1E"));
        // A row is 160 bytes, so this is the first cell of the last row, where the status text
        // begins with "Cursor".
        EXPECT_EQ(snap[24 * 160], 'C');
        EXPECT_EQ(uint8_t(snap[24 * 160 + 1]), STATUS);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Our help text
// ---------------------------------------------------------------------------------------------

TEST_F(FileVue, HelpTextFitsTheScreenAndNamesEverySetting) {
    // the source tree from the environment, else from where this file was compiled
    const char* src = getenv("PENDULIX_SOURCE_DIR");
    const std::string here = __FILE__;
    // An empty variable counts as not set. Otherwise the path of this file is cut at its last
    // "/tests/", which leaves the top of the source tree even if a folder further up is also
    // called tests.
    const std::string root = src && *src ? src : here.substr(0, here.rfind("/tests/"));
    const std::string path = root + "/data/readme.pdx";
    fv_load(path.c_str());
    // A missing file would load zero lines and show up here, and the ASSERT then stops before the
    // lines are used.
    ASSERT_GT(fv_count, 100);
    EXPECT_LE(fv_maxlen, 80) << "a line wider than the viewer";
    std::string all;
    for (int i = 0; i < fv_count; i++) {
        EXPECT_EQ(strchr(fv_textstrs[i], '\t'), nullptr) << "line " << i + 1;
        all += fv_textstrs[i];
        // The line end keeps a name from being found across the border of two lines.
        all += '\n';
    }
    fv_free();
    // "ZEB " and "USER," carry the character that follows them in the help, because the bare names
    // would also be found inside ZEBSOUND or USERID.
    for (const char* v : {"ZEBSOUND",
                          "KBDXT",
                          "ZEBCURSOR",
                          "ZEBCOLOR",
                          "AB_CHDIR",
                          "AB_CHAIN",
                          "ZEB ",
                          "MAIL_NAME",
                          "USER,",
                          "USERID",
                          "UID",
                          "NETID",
                          "ZEBFONTS",
                          "_DEBUG",
                          "PENDULIX_HOST",
                          "PENDULIX_SCRIPT",
                          "PENDULIX_SNAPDIR",
                          "PENDULIX_SOUNDLOG",
                          "PENDULIX_FARHEAP",
                          "PENDULIX_PRINTER",
                          "PENDULIX_MOUSE",
                          "PENDULIX_EMS",
                          "PENDULIX_COM1",
                          "PENDULIX_COM4",
                          "TMPDIR",
                          "joystick.pdx",
                          "pndxhis.dat"})
        EXPECT_NE(all.find(v), std::string::npos) << v;
}

// SPDX-License-Identifier: MIT
// The hall-of-fame screens: the listing and its layout, scrolling and its limits, the display
// toggles and the operator keys, the game-over step (counting, savings screen, qualifying
// scores, ranks, the play-count line), the name entry with its default names and the joystick,
// both printouts byte for byte, and the caller's screen put back.
//
// Input comes from headless scripts at fixed ticks. A key poll hook keeps a copy of the screen
// each time a key arrives in the BIOS buffer, so every screen the player saw before a key can
// be read back; the text is recognised cell by cell against the 6x8 font's own glyphs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/mouse.h"
#include "graphics/vga.h"
#include "hiscore/hisc_show.h"
#include "hiscore/hiscore_reset.h"
#include "machine/joy.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/harness.h"
#include "text/txt.h"

namespace {

constexpr int COLS = 53, CELLW = 6, CELLH = 8;
constexpr int32_t kNow = 946684800;        // 01/01/00 00:00:00 UTC, the clock at tick 0
constexpr int32_t kSept2001 = 1000000000;  // 09/09/01 01:46:40 UTC
const std::string kTitle = "*** Pendulix Hall Of Fame ***";
const std::string kRule(COLS, '=');

using Screen = std::vector<uint8_t>;

// ---- reading text back from the screen ------------------------------------------------------

std::map<uint64_t, char>& glyphs() {
    static std::map<uint64_t, char> table;
    return table;
}

uint64_t cell_mask(const uint8_t* scr, int col, int row, uint8_t bg) {
    uint64_t m = 0;
    for (int y = 0; y < CELLH; y++)
        for (int x = 0; x < CELLW; x++)
            if (scr[((row - 1) * CELLH + y) * 320 + (col - 1) * CELLW + x] != bg)
                m |= uint64_t(1) << (y * CELLW + x);
    return m;
}

// The 6x8 font drawn once into a scratch surface: ink pattern -> character.
void learn_glyphs() {
    if (!glyphs().empty()) return;
    static uint8_t scratch[64000];
    uint8_t* old = vga_ptr;
    vga_ptr = scratch;
    txt_push();
    txt_setfont(txt_font6x8);
    txt_opaque = 1;
    txt_bgcolor = 0;
    txt_color = 15;
    for (int c = 126; c >= 32; c--) {  // the space last, so an empty cell reads as a space
        txt_gotoxy(1, 1);
        txt_printf("%c", c);
        glyphs()[cell_mask(scratch, 1, 1, 0)] = char(c);
    }
    txt_pop();
    vga_ptr = old;
}

// Row `row` (1..25) of a screen as 53 characters; '?' where a cell matches no glyph.
std::string text_row(const Screen& s, int row, uint8_t bg = 0) {
    std::string out;
    for (int col = 1; col <= COLS; col++) {
        auto it = glyphs().find(cell_mask(s.data(), col, row, bg));
        out += it == glyphs().end() ? '?' : it->second;
    }
    return out;
}

// The colour of the first ink pixel of a cell (bg when it has none).
uint8_t ink(const Screen& s, int col, int row, uint8_t bg = 0) {
    for (int y = 0; y < CELLH; y++)
        for (int x = 0; x < CELLW; x++) {
            uint8_t p = s[((row - 1) * CELLH + y) * 320 + (col - 1) * CELLW + x];
            if (p != bg) return p;
        }
    return bg;
}

std::string pad(std::string s, size_t w = COLS) {
    s.resize(w, ' ');
    return s;
}

// ---- the screens seen before each key -------------------------------------------------------

std::vector<Screen> g_seen;
bool g_waiting = false;

void capture_hook() {
    bool now = pc_kbhit() != 0;
    if (now && !g_waiting) g_seen.emplace_back(pc_vga_mem, pc_vga_mem + 64000);
    g_waiting = now;
}

// ---- scripts --------------------------------------------------------------------------------

// One key stroke: a script key name, "^X" for Ctrl+X, or text to type after "=".
std::string stroke(int tick, const std::string& k) {
    std::string t = "at " + std::to_string(tick) + " ";
    if (k[0] == '=') return t + "type " + k.substr(1) + "\n";
    if (k[0] == '^' && k.size() == 2) {
        std::string key(1, k[1]);
        return t + "key down Ctrl\n" + t + "key down " + key + "\n" + t + "key up " + key + "\n" + t +
               "key up Ctrl\n";
    }
    return t + "key down " + k + "\n" + t + "key up " + k + "\n";
}

// Strokes 3 ticks apart from tick `first` on; the pointer goes to the bottom-right corner at
// tick 1, out of the way of the text.
std::string keys_at(const std::vector<std::string>& keys, int first = 3) {
    std::string s = "at 1 mouse 639 199 0\n";
    for (size_t i = 0; i < keys.size(); i++) s += stroke(first + 3 * int(i), keys[i]);
    return s;
}

// ---- fixture --------------------------------------------------------------------------------

class HiscShow : public ::testing::Test {
protected:
    char oldcwd_[4096] = "";

    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
        unsetenv("ZEB");
        setenv("MAIL_NAME", "tester", 1);
        ASSERT_NE(getcwd(oldcwd_, sizeof oldcwd_), nullptr);
        learn_glyphs();
    }
    void TearDown() override {
        kbd_delhook(capture_hook);
        pc_prn_close();
        unsetenv("PENDULIX_PRINTER");
        unsetenv("MAIL_NAME");
        hiscore_reset();
        if (chdir(oldcwd_) != 0) perror("chdir");
    }

    // A fresh PC with `script`, and the game's hall of fame: 100 entries of 1,000 from tick 0.
    void start(const std::string& script) {
        harness_start(script, kNow);
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
        setenv("PENDULIX_PRINTER", (harness_dir() + "/printer.out").c_str(), 1);
        hiscore_reset();
        hisc_start = 1000;  // as the game sets up its hall of fame
        snprintf(hisc_path, sizeof hisc_path, "pndxhis.dat");
        hisc_title = kTitle.c_str();
        hisc_init();
        g_seen.clear();
        g_waiting = false;
        kbd_addhook(capture_hook);
    }

    static void put(int i, int32_t score, const char* name, uint16_t wave = 1, int32_t when = kNow,
                    const char* userid = "", const char* extra = "") {
        hisc_entry& e = hisc_table[i];
        e.score = score;
        e.wave = wave;
        e.time = when;
        hisc_putfield(e.name, name, HISC_NAMESIZE);
        hisc_putfield(e.userid, userid, HISC_USERIDSIZE);
        hisc_putfield(e.extra, extra, HISC_EXTRASIZE);
    }
    // A few known entries over the default table, written to the file the visits load.
    static void sample_table() {
        put(0, 123456, "Alice", 7, kSept2001, "alice");
        put(1, 5000, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 12);
        put(2, 3000, "Carol", 3);
        put(3, 3000, "Dave", 3);
        hisc_save();
    }
    static std::string printed() {
        pc_prn_close();
        return harness_file("printer.out");
    }
    static std::string name_of(int i) {
        return std::string(hisc_table[i].name, strnlen(hisc_table[i].name, HISC_NAMESIZE));
    }
};

// One entry line as the listing lays it out: rank, score, name column, date.
std::string entry_row(const std::string& rank, const std::string& score, const std::string& name,
                      const std::string& date) {
    return pad(rank + score + " " + pad(name, 30) + "  " + date);
}
const std::string kDefaultRow(int rank) {
    std::string r = rank < 10 ? " " + std::to_string(rank) + "." : std::to_string(rank) + ".";
    return entry_row(r.substr(0, 3), "    1000", pad("", 25) + "/   1", "01/01/00");
}

// ---------------------------------------------------------------------------------------------
// The listing
// ---------------------------------------------------------------------------------------------

TEST_F(HiscShow, ListingLayoutColoursAndLastScore) {
    struct Case {
        int32_t lastscore;
        std::string row23;
    } cases[] = {
        {0, pad(pad("", 39) + "[Avg:    2304]")},  // no "Last Score" before the first game
        {3000, pad(pad("Last Score:     3000 [Ranked #4]", 39) + "[Avg:    2304]")},
        {4000, pad(pad("Last Score:     4000", 39) + "[Avg:    2304]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastscore);
        start(keys_at({"Esc"}));
        sample_table();  // average (123456 + 5000 + 3000 + 3000 + 96 * 1000) / 100 = 2304
        hisc_lastscore = c.lastscore;
        hisc_show(HISC_LIST);
        ASSERT_EQ(g_seen.size(), 1u);
        const Screen& s = g_seen[0];
        EXPECT_EQ(text_row(s, 1), kRule);
        EXPECT_EQ(ink(s, 1, 1), 7);
        EXPECT_EQ(text_row(s, 2), pad(pad("", 12) + kTitle));  // column 27 - 29 / 2 = 13
        EXPECT_EQ(ink(s, 13, 2), 12);
        EXPECT_EQ(text_row(s, 4), entry_row(" 1.", "  123456", "Alice" + pad("", 20) + "/   7", "09/09/01"));
        EXPECT_EQ(text_row(s, 5), entry_row(" 2.", "    5000", "ABCDEFGHIJKLMNOPQRSTUVWXY/  12", "01/01/00"));
        EXPECT_EQ(text_row(s, 7), entry_row(" 4.", "    3000", "Dave" + pad("", 21) + "/   3", "01/01/00"));
        EXPECT_EQ(text_row(s, 21), kDefaultRow(18));
        EXPECT_EQ(ink(s, 2, 4), 10);   // rank
        EXPECT_EQ(ink(s, 7, 4), 14);   // score
        EXPECT_EQ(ink(s, 13, 4), 11);  // name
        EXPECT_EQ(ink(s, 45, 4), 14);  // date
        EXPECT_EQ(text_row(s, 22), kRule);
        EXPECT_EQ(text_row(s, 23), c.row23);
        if (c.lastscore) {
            EXPECT_EQ(ink(s, 1, 23), 13);
        }
        EXPECT_EQ(ink(s, 40, 23), 8);
        EXPECT_EQ(text_row(s, 25).substr(0, 46), "Scroll up/down or press any key to continue...");
        EXPECT_EQ(ink(s, 1, 25), 12);
        EXPECT_EQ(hisc_depth, 0);
    }
}

TEST_F(HiscShow, ScrollingKeysStopAtTheFirstAndLastPage) {
    // Each key with the first rank the listing shows after it.
    struct Step {
        const char* key;
        int top;
    } steps[] = {
        {"Up", 0},    {"Down", 1},  {"Up", 0},    {"PgUp", 0},  {"PgDn", 17}, {"PgDn", 34}, {"End", 82},
        {"Down", 82}, {"PgDn", 82}, {"Up", 81},   {"PgUp", 64}, {"Home", 0},  {"End", 82},  {"PgUp", 65},
        {"Up", 64},   {"PgUp", 47}, {"PgUp", 30}, {"PgUp", 13}, {"Up", 12},   {"Up", 11},   {"Up", 10},
        {"PgUp", 0},  {"Down", 1},  {"End", 82},  {"PgUp", 65}, {"Down", 66}, {"Down", 67}, {"Down", 68},
        {"Down", 69}, {"Down", 70}, {"PgDn", 82},
    };
    std::vector<std::string> keys;
    for (const Step& s : steps) keys.push_back(s.key);
    keys.push_back("Esc");
    start(keys_at(keys));
    hisc_top = 0;
    hisc_show(HISC_LIST);
    ASSERT_EQ(g_seen.size(), keys.size());
    for (size_t i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE(std::string("after key ") + std::to_string(i) + " " + steps[i].key);
        const Screen& s = g_seen[i + 1];
        int top = steps[i].top;
        EXPECT_EQ(text_row(s, 4), kDefaultRow(top + 1));
        EXPECT_EQ(text_row(s, 21), kDefaultRow(top + 18));
    }
    EXPECT_EQ(hisc_top, 82);  // kept for the next visit
    // the last page ends with rank 100, which has no point
    EXPECT_EQ(text_row(g_seen[7], 21).substr(0, 3), "100");
}

TEST_F(HiscShow, DisplayTogglesAndOperatorKeys) {
    // W, T, Ctrl+K, I, then any other key leaves; ZEB unset, so I only works after Ctrl+K.
    start(keys_at({"W", "T", "^K", "I", "Esc"}));
    sample_table();
    hisc_plays = 17;
    hisc_save();
    hisc_show(HISC_LIST);
    ASSERT_EQ(g_seen.size(), 5u);
    EXPECT_EQ(text_row(g_seen[1], 4), entry_row(" 1.", "  123456", "Alice", "09/09/01"));
    EXPECT_EQ(text_row(g_seen[2], 4), entry_row(" 1.", "  123456", "Alice", "01:46:40"));
    // the note over the top rule, white on red; the listing is not redrawn
    EXPECT_EQ(text_row(g_seen[3], 1, 4).substr(0, 23), "[Dept.4417. Plays = 17]");
    EXPECT_EQ(ink(g_seen[3], 2, 1, 4), 15);
    EXPECT_EQ(text_row(g_seen[3], 1).substr(23), kRule.substr(23));
    EXPECT_EQ(text_row(g_seen[4], 4), entry_row(" 1.", "  123456", "alice-", "01:46:40"));
    EXPECT_EQ(hisc_showwave, 0);
    EXPECT_EQ(hisc_showtime, 1);
    EXPECT_EQ(hisc_showid, 1);
}

TEST_F(HiscShow, OperatorKeysNeedZebOrCtrlK) {
    struct Case {
        const char* zeb;  // nullptr = unset
        std::vector<std::string> keys;
        size_t keys_read;  // the key that left the listing is the last one read
        bool printed;
    } cases[] = {
        {nullptr, {"^L", "Esc"}, 1, false},
        {nullptr, {"^E", "Esc"}, 1, false},
        {nullptr, {"I", "Esc"}, 1, false},
        {nullptr, {"^T", "Esc"}, 1, false},
        {nullptr, {"^K", "^L", "^T", "Esc"}, 4, true},
        {"0", {"^L", "Esc"}, 1, false},
        {"3", {"^L", "^T", "Esc"}, 3, true},
        {"junk", {"^L", "Esc"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zeb ? c.zeb : "unset") + " " + c.keys[0]);
        if (c.zeb) setenv("ZEB", c.zeb, 1);
        else unsetenv("ZEB");
        start(keys_at(c.keys));
        hisc_show(HISC_LIST);
        EXPECT_EQ(g_seen.size(), c.keys_read);
        EXPECT_EQ(printed().substr(0, 30), c.printed ? "High score listing from file: " : "");
    }
}

// ---------------------------------------------------------------------------------------------
// Printouts
// ---------------------------------------------------------------------------------------------

std::string print_line(int rank, const char* score, const std::string& name, const char* wave,
                       const char* when) {
    std::string r = std::to_string(rank);
    if (r.size() < 2) r = " " + r;
    return "\n\r" + r + ": " + score + " " + pad(name, 30) + "  " + wave + "  " + when;
}

TEST_F(HiscShow, PrintoutsByteForByte) {
    for (bool extra : {false, true}) {
        SCOPED_TRACE(extra ? "with extra column" : "plain");
        start("");
        put(0, 123456, "Alice", 7, kSept2001, "alice", "bonus round");
        put(1, int32_t(0xFFFFFFFFu), "Bob", 65535);  // shown unsigned, sorts last
        hisc_save();
        // the table in memory is not what is printed: the file is
        put(0, 1, "changed");

        std::string x = extra ? " " : "";
        std::string want = extra ? "\x0f\x1b\x30[Extra] " : "";
        want += "High score listing from file:  pndxhis.dat\n\r\n\r";
        want += "Printout dated:  01/01/00\n\r";
        want += "\n\rNo.   Score         Name/Description         Wave       Date/Time     ";
        if (extra) want += "  Extra Information";
        want += "\n\r==== ======= ============================== ====== ===================";
        if (extra) want += " ==========================";
        want += print_line(1, "  123456", "Alice", "   7", "09/09/01 - 01:46:40");
        if (extra) want += " bonus round";
        for (int i = 2; i <= 99; i++)
            want += print_line(i, "    1000", "", "   1", "01/01/00 - 00:00:00") + x;
        want += print_line(100, "4294967295", "Bob", "65535", "01/01/00 - 00:00:00") + x;
        want += "\n\r\n\r**** End Of High Score List.\n\r";

        hisc_show(extra ? HISC_PRINTX : HISC_PRINT);
        EXPECT_EQ(printed(), want);
        EXPECT_EQ(hisc_depth, 0);
    }
}

TEST_F(HiscShow, PrinterDefaultsToPrinterOutInTheCurrentFolder) {
    start("");
    unsetenv("PENDULIX_PRINTER");
    hisc_show(HISC_PRINT);
    EXPECT_EQ(printed().substr(0, 44), "High score listing from file:  pndxhis.dat\n\r");
}

// ---------------------------------------------------------------------------------------------
// Game over and the name entry
// ---------------------------------------------------------------------------------------------

// The game-over visit: savings key at tick 30 (if the screen comes), name typed at 40, Enter at
// 50. The table holds 5000, 3000, 3000, 2000, then 1000s.
struct GameOver {
    int32_t plays_before;
    int32_t score;
    bool savings;       // savings screen expected
    const char* saved;  // its amount
    int rank;           // 0 = not entered
    bool totals;        // play-count line on the name screen
};

TEST_F(HiscShow, GameOverCountsRanksAndShowsTheScreens) {
    const GameOver cases[] = {
        {0, 1000, false, "", 0, false},       // equal to the 100th: counted, not entered
        {0, 1001, false, "", 5, false},       // one more: below the 2000
        {5, 3000, false, "", 4, false},       // below both entries of 3000
        {3, 3000, false, "", 4, true},        // the 4th game shows the totals line
        {39, 1001, true, "$10.00", 5, true},  // the 40th game: the savings screen
        {79, 900, true, "$20.00", 0, true},  {1, 123456789, false, "", 1, false},  // cut to 99,999,999
    };
    for (const GameOver& c : cases) {
        SCOPED_TRACE(std::to_string(c.plays_before) + " games, score " + std::to_string(c.score));
        std::string script = "at 20 mouse 639 199 0\n";
        if (c.savings) script += stroke(30, "Enter");
        if (c.rank) script += stroke(40, "=Zed") + stroke(50, "Enter");
        start(script);
        put(0, 5000, "Ann");
        put(1, 3000, "Ben");
        put(2, 3000, "Cy");
        put(3, 2000, "Di");
        hisc_plays = c.plays_before;
        hisc_save();
        hisc_plays = 12345;  // the visit counts from the file's count
        hisc_lastscore = c.score;
        hisc_lastwave = 4;
        hisc_top = 40;
        hisc_show(HISC_GAMEOVER);

        EXPECT_EQ(hisc_plays, c.plays_before + 1);
        EXPECT_EQ(hisc_top, 0);
        EXPECT_EQ(hisc_depth, 0);
        size_t screen = 0;
        if (c.savings) {
            ASSERT_GT(g_seen.size(), screen);
            const Screen& s = g_seen[screen++];
            EXPECT_EQ(text_row(s, 8), pad(pad("", 9) + "*** HEY!!!  Guess what??? ***"));
            EXPECT_EQ(ink(s, 10, 8), 12);
            EXPECT_EQ(text_row(s, 12), pad(pad("", 9) + "You have now saved " + c.saved + " in"));
            EXPECT_EQ(ink(s, 10, 12), 15);
            EXPECT_EQ(text_row(s, 13), pad(pad("", 9) + "quarters by playing this game!"));
            EXPECT_EQ(text_row(s, 20).substr(0, 25), pad("", 9) + "Press any key...");
            EXPECT_EQ(ink(s, 10, 20), 11);
        }
        if (c.rank) {
            ASSERT_GT(g_seen.size(), screen);
            const Screen& s = g_seen[screen];
            int32_t shown = c.score > 99999999 ? 99999999 : c.score;
            EXPECT_EQ(hisc_rank, c.rank);
            EXPECT_EQ(text_row(s, 1), kRule);
            EXPECT_EQ(text_row(s, 2), pad(pad("", 9) + "Congratulations!!!"));
            EXPECT_EQ(ink(s, 10, 2), 12);
            std::string line = "Your score of " + std::to_string(shown) + " ranks #" +
                               std::to_string(c.rank) + " among the top 100!";
            EXPECT_EQ(text_row(s, 5), pad(pad("", 3) + line));
            EXPECT_EQ(ink(s, 4, 5), 11);
            EXPECT_EQ(text_row(s, 9), kRule);
            EXPECT_EQ(text_row(s, 12), pad(pad("", 7) + "Please enter your name:"));
            EXPECT_EQ(ink(s, 8, 12), 10);
            EXPECT_EQ(text_row(s, 23), c.totals ? kRule : pad(""));
            std::string total = "Total of " + std::to_string(c.plays_before + 1) +
                                " games played which equals $" + std::to_string((c.plays_before + 1) / 4) +
                                ".00 saved.";
            EXPECT_EQ(text_row(s, 24), pad(c.totals ? total : ""));
            if (c.rank == 1) {
                std::string remark = text_row(s, 7);
                EXPECT_TRUE(remark == pad("   Can you beat that score again?") ||
                            remark == pad("   New top scorer on the charts!") ||
                            remark == pad("   'Ann' is beaten!"))
                    << remark;
            }

            const hisc_entry& e = hisc_table[c.rank - 1];
            EXPECT_EQ(e.score, shown);
            EXPECT_EQ(name_of(c.rank - 1), "Zed");
            EXPECT_EQ(e.wave, 4);
            EXPECT_EQ(std::string(e.userid), "tester");
            EXPECT_EQ(e.extra[0], '\0');
            EXPECT_EQ(e.reserved[0], '\0');
            EXPECT_EQ(e.time, kNow + 2);  // at tick 50: 50 * 65536 / PC_TIMER_HZ = 2.7 seconds
        }
        EXPECT_EQ(g_seen.size(), size_t(c.savings) + (c.rank ? 2u : 0u));
        // the file holds the count and the sorted table
        hisc_plays = 0;
        hisc_load();
        EXPECT_EQ(hisc_plays, c.plays_before + 1);
        if (c.rank) {
            EXPECT_EQ(name_of(c.rank - 1), "Zed");
        } else {
            EXPECT_EQ(hisc_table[99].score, 1000);
        }
        EXPECT_EQ(hisc_lastscore, c.score > 99999999 ? 99999999 : c.score);
    }
}

TEST_F(HiscShow, LongCongratulationLineStaysOnTheScreen) {
    // eight digits and a two-digit rank make 51 characters: from column 4 the line would run
    // past column 53, so it starts at column 3
    start(stroke(40, "=Zed") + stroke(50, "Enter"));
    for (int i = 0; i < 10; i++) put(i, 200000000, "Big");
    hisc_save();
    hisc_lastscore = 99999999;
    hisc_show(HISC_GAMEOVER);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(text_row(g_seen[0], 5), "  Your score of 99999999 ranks #11 among the top 100!");
    EXPECT_EQ(name_of(10), "Zed");
}

// The generator of the PC, replayed: the default name the entry must get from `seed`.
std::string expected_default(uint32_t seed, const std::vector<std::string>& first18) {
    uint32_t next = seed;
    std::string pick;
    for (int tries = 0; tries < 25; tries++) {
        next = next * 1103515245u + 12345u;
        int r = int((next / 65536) % 32768);
        pick = hisc_defnames[r * 12 / 32768];
        bool used = false;
        for (const std::string& n : first18) used |= n == pick;
        if (!used) break;
    }
    return pick;
}

TEST_F(HiscShow, NoNameGivesADefaultNameNotAlreadyAmongTheFirst18) {
    const std::string spaces = stroke(10, "Space") + stroke(11, "Space") + stroke(12, "Space");
    struct Case {
        const char* what;
        std::string script;
        int taken;           // default names already among the first 18 entries
        const char* stored;  // nullptr = a default name, as the picks decide
    } cases[] = {
        {"Esc", stroke(20, "Esc"), 0, nullptr},
        {"only spaces", spaces + stroke(20, "Enter"), 0, nullptr},
        {"eleven taken", stroke(20, "Esc"), 11, nullptr},
        {"all twelve taken", stroke(20, "Esc"), 12, nullptr},
        {"Esc after typing", stroke(10, "=Bob") + stroke(20, "Esc"), 0, nullptr},
        {"leading spaces removed", spaces + stroke(15, "=Bob") + stroke(20, "Enter"), 0, "Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.script);
        std::vector<std::string> first18;
        for (int i = 0; i < 18; i++) {
            // the taken names in the last places that count, entries 17, 16, ...
            int d = 17 - i;
            std::string n = d < c.taken ? hisc_defnames[d] : "Player " + std::to_string(i);
            put(i, 9000 - i, n.c_str());
            first18.push_back(n);
        }
        hisc_save();
        hisc_lastscore = 1500;  // rank 19: no remark, so the picks are the first random numbers
        // when names are taken, a seed whose first pick is the name of entry 17, the last
        // entry that counts, so that a repick is needed
        uint32_t seed = 1;
        for (; c.taken && seed < 1000; seed++) {
            uint32_t next = seed * 1103515245u + 12345u;
            if (int((next / 65536) % 32768) * 12 / 32768 == 0) break;
        }
        pc_srand(seed);
        hisc_show(HISC_GAMEOVER);
        std::string want = c.stored ? c.stored : expected_default(seed, first18);
        EXPECT_EQ(name_of(18), want);  // below the 18 higher entries
        if (c.taken == 11) {
            EXPECT_EQ(want, hisc_defnames[11]);  // the one left free
        }
    }
}

TEST_F(HiscShow, JoystickButtonReleaseEndsTheNameEntry) {
    struct Case {
        int buttons;  // held, then released
        const char* stored;
    } cases[] = {{1, "Alf"}, {2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        // pressing does nothing yet: the letter typed while the button is held still counts
        start(stroke(10, "=Al") + "at 15 joy 0 0 " + std::to_string(c.buttons) + "\n" + stroke(20, "=f") +
              "at 30 joy 0 0 0\n");
        joy_initialised = 1;  // no settings file in this folder, none written at exit
        joy_port = JOY_PORT;
        joy_timeout = JOY_TIMEOUT;
        joy_xrange = joy_yrange = 10;
        joy_buttons = joy_prevbuttons = 0xF0;  // all released
        joy_on = 1;
        hisc_lastscore = 2000;
        hisc_show(HISC_GAMEOVER);
        joy_on = 0;
        EXPECT_GE(harness_elapsed_ticks(), 30u);
        EXPECT_LT(harness_elapsed_ticks(), 35u);
        if (c.stored) {
            EXPECT_EQ(name_of(0), c.stored);
        } else {  // button 2 is Esc: the typed text is dropped for a default name
            bool is_default = false;
            for (const char* n : hisc_defnames) is_default |= name_of(0) == n;
            EXPECT_TRUE(is_default) << name_of(0);
        }
    }
}

// A close of the window while the name is typed: the entry ends as Enter would, is saved, and
// then the program ends by the exit path. The close comes at tick 60, after the typing.
void close_at_tick_60() {
    kbd_addhook([] {
        if (harness_elapsed_ticks() >= 60) pc_host_request_close();
    });
}

TEST_F(HiscShow, WindowCloseDuringNameEntrySavesTheEntryThenExits) {
    struct Case {
        const char* typed;
        bool is_default;
    } cases[] = {{"=Zed", false}, {"Space", true}};
    char dir[] = "/tmp/hisc-close-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string file = std::string(dir) + "/pndxhis.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EXIT(
            {
                start(stroke(40, c.typed));
                snprintf(hisc_path, sizeof hisc_path, "%s", file.c_str());
                hisc_lastscore = 2000;
                close_at_tick_60();
                hisc_show(HISC_GAMEOVER);
                fprintf(stderr, "hisc_show returned\n");
                std::_Exit(3);
            },
            testing::ExitedWithCode(0), "^$");
        start("");
        snprintf(hisc_path, sizeof hisc_path, "%s", file.c_str());
        hisc_ready = 0;
        hisc_init();
        bool is_default = false;
        for (const char* n : hisc_defnames) is_default |= name_of(0) == n;
        if (c.is_default) EXPECT_TRUE(is_default) << name_of(0);
        else EXPECT_EQ(name_of(0), "Zed");
        EXPECT_EQ(hisc_table[0].score, 2000);
        remove(file.c_str());
    }
    rmdir(dir);
}

// ---------------------------------------------------------------------------------------------
// The caller's screen
// ---------------------------------------------------------------------------------------------

TEST_F(HiscShow, EveryVisitPutsTheScreenAndPaletteBack) {
    for (int16_t mode : {HISC_LIST, HISC_GAMEOVER, HISC_PRINT, int16_t(99)}) {
        SCOPED_TRACE(mode);
        start(stroke(30, "Enter") + stroke(40, "=Ann") + stroke(50, "Enter") + stroke(60, "Esc"));
        for (int i = 0; i < 64000; i++) pc_vga_mem[i] = uint8_t(i * 7 + i / 320);
        uint8_t pal[768];
        for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 5) & 63);
        pal_dac_write(pal);
        Screen before(pc_vga_mem, pc_vga_mem + 64000);
        uint8_t dac_before[768];
        memcpy(dac_before, pc_dac, sizeof dac_before);

        hisc_plays = 39;
        hisc_save();
        hisc_lastscore = 5000;
        hisc_show(mode);
        EXPECT_EQ(Screen(pc_vga_mem, pc_vga_mem + 64000), before);
        EXPECT_EQ(memcmp(pc_dac, dac_before, sizeof dac_before), 0);
        EXPECT_EQ(hisc_depth, 0);
    }
}

}  // namespace

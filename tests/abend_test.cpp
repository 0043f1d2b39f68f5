// SPDX-License-Identifier: MIT
// The exit routine: messages and statuses of every abcode, clues, the farewell screen in text
// memory, the exit-time environment (ZEBCOLOR, ZEBCURSOR, AB_CHDIR, AB_CHAIN).
//
// Each abend runs in a death-test child. The child sends its standard output to a file and
// dumps the text screen, mode, cursor shape and directory from the exit list, so the parent
// can check what abend left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "graphics/graphics_reset.h"
#include "machine/abend.h"
#include "host/headless/headless_host.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/slurp.h"

namespace {

// Enter at tick 20 (after the prompt's five-tick pause), Esc at tick 30.
const char* const KEYS_SCRIPT =
    "at 20 key down Enter\nat 21 key up Enter\nat 30 key down Esc\nat 31 key up Esc\n";

struct Dump {
    std::string out;   // what reached the host's standard output
    std::string text;  // 4,000 bytes of text memory at exit
    int mode = -1;
    unsigned cursor = 0;
    std::string cwd;
};

std::string g_dumpfile;

void dump_at_exit() {
    FILE* f = fopen(g_dumpfile.c_str(), "wb");
    if (!f) return;
    PcHostView v = pc_host_view();
    char cwd[4096] = "";
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    fprintf(f, "%d %u %s\n", v.mode, unsigned(v.cursor_shape), cwd);
    fwrite(v.text, 1, PC_TEXT_BYTES, f);
    fclose(f);
}

class Abend : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        char tmpl[] = "/tmp/abend_testXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        g_dumpfile = dir + "/dump";
        outfile = dir + "/stdout";
    }
    void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }

    // In the child: a fresh PC on `script`, stdout to a file, the dump on the exit list.
    void child_start(const char* script) {
        pc_host_attach(headless_host_create(script, dir, ""), 946684800);
        graphics_reset();
        fflush(stdout);
        int fd = open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
        atexit(dump_at_exit);
    }

    Dump read_dump() {
        Dump d;
        d.out = slurp(outfile);
        std::string all = slurp(g_dumpfile);
        size_t nl = all.find('\n');
        if (nl == std::string::npos) return d;
        std::istringstream head(all.substr(0, nl));
        head >> d.mode >> d.cursor;
        std::getline(head >> std::ws, d.cwd);
        d.text = all.substr(nl + 1);
        return d;
    }

    // A fatal abend with one environment variable set, in a child.
    Dump abend_with(const char* var, const char* value, int16_t code) {
        EXPECT_EXIT(
            {
                setenv(var, value, 1);
                child_start("");
                abend(code);
            },
            ::testing::ExitedWithCode(code), "");
        return read_dump();
    }

    std::string dir, outfile;
};

// A text screen of blanks in one attribute, and writers for the expected picture.
std::string blank_screen(uint8_t attr) {
    std::string s;
    for (int i = 0; i < 2000; i++) {
        s += ' ';
        s += char(attr);
    }
    return s;
}
void put(std::string& scr, int col, int row, uint8_t attr, const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        size_t at = size_t(((row - 1) * 80 + (col - 1) + int(i)) * 2);
        scr[at] = text[i];
        scr[at + 1] = char(attr);
    }
}
std::string row_text(const std::string& scr, int row) {
    std::string s;
    for (int c = 0; c < 80; c++) s += scr[size_t(((row - 1) * 80 + c) * 2)];
    return s;
}

struct CodeCase {
    int16_t code;
    const char* out;
    int status;
};

TEST_F(Abend, EveryCodeMessageAndStatus) {
    const CodeCase cases[] = {
        {0, "", 0},
        {5, "\nno init", 5},
        {10, "\ninsufficient conventional ram available", 10},
        {15, "\nno mouse", 15},
        {20, "", 0},
        {30, "\nfile not found", 30},
        {31, "\nno match", 31},
        {40, "\nfile err", 40},
        {50, "\nscrn err", 50},
        {100, "\nLBM err", 100},
        {105, "\ngeneric err", 105},
        {111, "\nsvcs bad op", 111},
        {112, "\nsvcs inval struct", 112},
        {113, "\nsvcs misc err", 113},
        {120, "\nAIL error", 120},
        {130, "\nEMS error", 130},
        {140, "\nDB error", 140},
        {150,
         "\nerror:  need to run a VESA-compliant SuperVGA driver first.\nPlease check your video "
         "card disks.",
         150},
        {255, "\nlog off (esc)", 255},  // Enter does not end it, the Esc after it does
        {7, "\nunkn abcode = 7", 7},
        {1000, "\nunkn abcode = 1000", 1000 & 0xFF},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EXIT(
            {
                child_start(KEYS_SCRIPT);
                pc_regs r;
                r.ax = 0x0013;  // leave graphics mode behind
                pc_int86(0x10, &r);
                abend(c.code);
            },
            ::testing::ExitedWithCode(c.status), "");
        Dump d = read_dump();
        EXPECT_EQ(d.out, c.out);
        EXPECT_EQ(d.mode, 3);
    }
}

TEST_F(Abend, CluesFollowTheMessageOnStdoutAndScreen) {
    EXPECT_EXIT(
        {
            child_start("");
            ab_setclue("vgazip(): farmalloc");
            abend(AB_NOMEM);
        },
        ::testing::ExitedWithCode(10), "");
    Dump d = read_dump();
    EXPECT_EQ(d.out, "\ninsufficient conventional ram available\nclue:'vgazip(): farmalloc'");
    ASSERT_EQ(d.text.size(), PC_TEXT_BYTES);
    EXPECT_EQ(row_text(d.text, 2).substr(0, 39), "insufficient conventional ram available");
    EXPECT_EQ(row_text(d.text, 3).substr(0, 27), "clue:'vgazip(): farmalloc' ");

    EXPECT_EXIT(
        {
            child_start("");
            ab_setclue("first");
            ab_clue2 = "second";
            ab_setcluenum(-2);  // widened with its sign
            abend(AB_GENERIC);
        },
        ::testing::ExitedWithCode(105), "");
    EXPECT_EQ(read_dump().out, "\ngeneric err\nclue:'first'\nclue2:'second'\nclue:4294967294");
}

TEST(AbendClue, SetclueKeepsACopyAndCluenumZeroMeansNone) {
    char name[] = "popup_open";
    ab_setclue(name);
    name[0] = 'X';
    EXPECT_STREQ(ab_clue, "popup_open");
    ab_setclue(nullptr);
    EXPECT_EQ(ab_clue, nullptr);
    ab_setcluenum(0);
    EXPECT_EQ(ab_cluenum, 0u);
}

TEST_F(Abend, FarewellScreenCellByCell) {
    EXPECT_EXIT(
        {
            child_start(KEYS_SCRIPT);
            abend(AB_NORMAL);
        },
        ::testing::ExitedWithCode(0), "");
    Dump d = read_dump();
    std::string want = blank_screen(7);
    const std::string line = "+" + std::string(78, '-') + "+";
    put(want, 1, 1, 7, line);
    for (int row = 2; row <= 23; row++) {
        put(want, 1, row, 7, "|");
        put(want, 80, row, 7, "|");
    }
    put(want, 1, 24, 7, line);
    put(want, 3, 2, 12, "Thank you for playing ");
    put(want, 25, 2, 139, "Pendulix");
    put(want, 33, 2, 12, "!");
    // row 25 held "Press any key to exit" in 15 until the key; now 70 blanks in 7
    ASSERT_EQ(d.text.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(uint8_t(d.text[i]), uint8_t(want[i]))
            << "row " << i / 160 + 1 << " col " << (i % 160) / 2 + 1 << (i % 2 ? " attribute" : " character");
    EXPECT_EQ(d.out, "");
    EXPECT_EQ(d.mode, 3);
}

TEST_F(Abend, PromptWaitsForAKey) {
    // no key at all: the run ends only when the script runs out (status 3), not at abend
    EXPECT_EXIT(
        {
            child_start("at 5 snap none\n");
            abend(AB_NORMAL);
        },
        ::testing::ExitedWithCode(3), "");
    Dump d = read_dump();
    ASSERT_EQ(d.text.size(), PC_TEXT_BYTES);
    std::string want = blank_screen(7);
    put(want, 1, 25, 15, "Press any key to exit");
    EXPECT_EQ(d.text.substr(24 * 160), want.substr(24 * 160));
}

struct EnvCase {
    const char* value;
    unsigned expect;
};

TEST_F(Abend, ZebColorClearsInItsAttribute) {
    const EnvCase cases[] = {{"30", 30},   {"300", 300 & 0xFF}, {"-1", 0xFF},
                             {" 79x", 79}, {"blue", 0},         {"", 0}};
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.value);
        Dump d = abend_with("ZEBCOLOR", c.value, AB_NOTFOUND);
        ASSERT_EQ(d.text.size(), PC_TEXT_BYTES);
        for (size_t i = 1; i < d.text.size(); i += 2) ASSERT_EQ(uint8_t(d.text[i]), c.expect) << i;
        EXPECT_EQ(row_text(d.text, 2).substr(0, 14), "file not found");
    }
}

TEST_F(Abend, ZebCursorSetsTheShape) {
    const EnvCase cases[] = {
        {"1543", 0x0607}, {"32", 0x0020}, {"70000", 70000 & 0xFFFF},      {"-1", 0xFFFF},
        {"12ab", 12},     {"none", 0},    {"99999999999999999999", 65535}};  // low 16 bits of the number
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(abend_with("ZEBCURSOR", c.value, AB_GENERIC).cursor, c.expect);
    }
}

TEST_F(Abend, ChdirAndChainOnlyAfterANormalExit) {
    const std::string sub = dir + "/sub", prog = dir + "/next.sh";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    {
        std::ofstream s(prog);
        s << "#!/bin/sh\npwd > chained.txt\n";
    }
    ASSERT_EQ(chmod(prog.c_str(), 0700), 0);

    // fatal: neither the directory nor the program
    EXPECT_EXIT(
        {
            setenv("AB_CHDIR", sub.c_str(), 1);
            setenv("AB_CHAIN", prog.c_str(), 1);
            child_start("");
            abend(AB_EMS);
        },
        ::testing::ExitedWithCode(130), "");
    EXPECT_NE(read_dump().cwd, sub);
    EXPECT_EQ(access((sub + "/chained.txt").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/chained.txt").c_str(), F_OK), -1);

    // normal: the program runs in the new directory and replaces this one
    unlink(g_dumpfile.c_str());
    EXPECT_EXIT(
        {
            setenv("AB_CHDIR", sub.c_str(), 1);
            setenv("AB_CHAIN", prog.c_str(), 1);
            child_start(KEYS_SCRIPT);
            abend(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(sub + "/chained.txt"), sub + "\n");
    EXPECT_EQ(access(g_dumpfile.c_str(), F_OK), -1);  // replaced: the exit list never ran

    // a program that cannot start and a directory that does not exist: still status 0
    EXPECT_EXIT(
        {
            setenv("AB_CHDIR", (dir + "/missing").c_str(), 1);
            setenv("AB_CHAIN", "pendulix-no-such-program", 1);
            child_start(KEYS_SCRIPT);
            abend(AB_NORMAL);
        },
        ::testing::ExitedWithCode(0), "");
    Dump d = read_dump();
    EXPECT_EQ(d.mode, 3);  // the exit list ran
}

}  // namespace

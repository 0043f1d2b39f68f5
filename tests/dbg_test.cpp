// SPDX-License-Identifier: MIT
// The debug console: "_DEBUG" parsing, each output mode, wrapping, scrolling, windows, colour
// and the state stack.
//
// The console initialises once per run and closes its outputs at exit, so every scenario runs
// in a child process (EXPECT_EXIT) and says "all well" on stderr when its checks hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "machine/dbg.h"
#include "host/headless/headless_host.h"
#include "machine/machine_reset.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/need.h"
#include "support/slurp.h"

namespace {

// Drives the debug console in child processes and checks what it leaves in text memory, in files
// and on an emulated serial port. A test makes a folder, sets further variables where needed, and
// calls start(), which sets "_DEBUG" and brings up the PC before the console. Checks on the
// screens run inside the child through row(), ch() and at(). Output that is finished when the
// child exits, such as the log, is read by the parent afterwards.
std::string tempdir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/dbg_test.XXXXXX";
    return mkdtemp(dir) ? dir : "/tmp";
}

// In the child: the environment, a fresh PC, and the child's own folder as current directory.
void start(const char* debug, const std::string& dir, const std::string& script = "") {
    // A null pointer removes the variable, while "" sets it to an empty value; the two differ,
    // since an empty value still turns the console on.
    if (debug) setenv("_DEBUG", debug, 1);
    else unsetenv("_DEBUG");
    // _exit skips the exit handlers and the "all well" line, and 98 cannot be mistaken for the
    // expected status 0.
    if (chdir(dir.c_str()) != 0) _exit(98);
    pc_host_attach(headless_host_create(script, dir, ""), 946684800);
    // The order matters: the host is attached first, then the machine is reset, and the console
    // starts last, on a fresh PC and with the environment already in place.
    machine_reset();
    dbg_init();
}

// Row y (1-based) of a text memory as characters.
std::string row(const uint8_t* mem, int y, int from = 1, int to = 80) {
    std::string s;
    // A row is 80 cells of two bytes, character first and attribute second. Column 3 of row 2 has
    // its character at 160 + 4 = 164 and its attribute at 165.
    for (int x = from; x <= to; x++) s += char(mem[(y - 1) * 160 + (x - 1) * 2]);
    return s;
}
uint8_t ch(const uint8_t* mem, int x, int y) { return mem[(y - 1) * 160 + (x - 1) * 2]; }
uint8_t at(const uint8_t* mem, int x, int y) { return mem[(y - 1) * 160 + (x - 1) * 2 + 1]; }

// The console draws its cursor as a character in text memory, so the checks expect this value in
// the cell after the last text written.
const uint8_t CURSOR = 219;

// Reached the end of the body means the checks held. It leaves through exit() and not _exit(),
// because the console closes its outputs in an exit handler and the parent reads them afterwards.
template <typename F>
void all_well(F body) {
    body();
    fprintf(stderr, "all well\n");
    exit(0);
}

// Variadic because the preprocessor splits arguments at commas inside braces, and the lambda
// bodies contain such commas. The text is searched for anywhere in stderr, so other messages do
// not fail the test.
#define IN_CHILD(...) EXPECT_EXIT(all_well(__VA_ARGS__), testing::ExitedWithCode(0), "all well")

// =============================================================================================

TEST(Dbg, OffWithoutTheVariable) {
    std::string dir = tempdir();
    IN_CHILD([&] {
        // Set before start(), so that a printer file, if one were written, would land in the
        // folder checked below.
        setenv("PENDULIX_PRINTER", (dir + "/printer.out").c_str(), 1);
        start(nullptr, dir);
        // Copies of both screens taken after the start; the calls that follow must leave them byte
        // for byte the same.
        uint8_t mono[PC_TEXT_BYTES], color[PC_TEXT_BYTES];
        memcpy(mono, pc_mono_text, sizeof mono);
        memcpy(color, pc_color_text, sizeof color);
        dbg_printf("hello\n");
        dbg_clear();
        dbg_gotoxy(3, 3);
        dbg_putc('x');
        dbg_scroll();
        dbg_home();
        dbg_push();
        dbg_color(0x1E);
        dbg_memreport();
        NEED(dbg_on == 0);
        NEED(memcmp(mono, pc_mono_text, sizeof mono) == 0);
        NEED(memcmp(color, pc_color_text, sizeof color) == 0);
        NEED(access("debug.out", F_OK) != 0 && access("printer.out", F_OK) != 0);
        // These act even while the console is off.
        dbg_window(0, 0, 99, 99);
        // The requested edges are clamped to the screen, columns 1 to 80 and rows 1 to 25.
        NEED(dbg_left == 1 && dbg_top == 1 && dbg_right == 80 && dbg_bottom == 25);
        dbg_below(4);
        NEED(dbg_top == 5 && dbg_bottom == 25);
        dbg_window(30, 20, 10, 3);  // right and bottom are raised to left and top
        NEED(dbg_left == 30 && dbg_right == 30 && dbg_top == 20 && dbg_bottom == 20);
        dbg_fullwindow();
        NEED(dbg_top == 1 && dbg_right == 80);
        dbg_bright(1);
        // Bright sets bit 3 of the attribute: 0x07 becomes 0x0F. It also shows that
        // dbg_color(0x1E) above was ignored, since 0x1E has that bit already and would have stayed
        // as it was.
        NEED(dbg_attr == 0x0F);
        dbg_cellinc(80, 25);
        // The last cell is at 24 * 160 + 79 * 2 = 3998. The cast lets the expected value wrap from
        // 255 to 0 as a byte does.
        NEED(ch(pc_mono_text, 80, 25) == uint8_t(mono[3998] + 1));
        NEED(dbg_cellget(80, 25) == ch(pc_mono_text, 80, 25));
        // Column 81 is off the screen and reads as 0, not as the first cell of the next row.
        NEED(dbg_cellget(81, 1) == 0);
    });
}

TEST(Dbg, ModeFromTheVariable) {
    enum Target { MONO, COLOR, BUFFER };
    // Values that are empty, not a number, out of range or too large to fit all end in monochrome
    // mode, so a badly written variable still gives a working console.
    struct Case {
        const char* value;
        int16_t mode;
        Target target;
    } cases[] = {
        {"1", DBG_MONO, MONO},        {"2", DBG_COLOR, COLOR},
        {"6", DBG_BUFFER, BUFFER},    {"4", DBG_MONO, MONO},  // no serial port in the BIOS table
        {"4,3,9600", DBG_MONO, MONO}, {"4,9", DBG_MONO, MONO},
        {"4,-1,0", DBG_MONO, MONO},   {"", DBG_MONO, MONO},
        {"junk", DBG_MONO, MONO},     {"7", DBG_MONO, MONO},
        {"-2", DBG_MONO, MONO},       {"99999999999999999999999", DBG_MONO, MONO},
    };
    std::string dir = tempdir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        IN_CHILD([&] {
            start(c.value, dir);
            NEED(dbg_on == 1);
            NEED(dbg_mode == c.mode);
            uint8_t* want = c.target == MONO ? pc_mono_text : c.target == COLOR ? pc_color_text : nullptr;
            // Buffer mode has no fixed address to compare with; it must have memory of its own
            // that is neither screen.
            if (want) NEED(dbg_seg == want);
            else NEED(dbg_seg != pc_mono_text && dbg_seg != pc_color_text && dbg_seg != nullptr);
            uint8_t other_before[PC_TEXT_BYTES];
            // The screen not chosen must stay untouched. In buffer mode this looks at the
            // monochrome one.
            uint8_t* other = c.target == MONO ? pc_color_text : pc_mono_text;
            memcpy(other_before, other, sizeof other_before);
            dbg_printf("Hi");
            NEED(row(dbg_seg, 1, 1, 2) == "Hi" && at(dbg_seg, 1, 1) == 7 && at(dbg_seg, 2, 1) == 7);
            NEED(ch(dbg_seg, 3, 1) == CURSOR && dbg_x == 3 && dbg_y == 1);
            // A blank second row shows that the start cleared the target.
            NEED(row(dbg_seg, 2) == std::string(80, ' '));
            NEED(memcmp(other, other_before, sizeof other_before) == 0);
        });
    }
}

// The serial terminal, read back through a FIFO the way a terminal program would see it.
TEST(Dbg, SerialTerminalThroughAFifo) {
    std::string dir = tempdir();
    std::string fifo = dir + "/com2";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened before the child starts: a non-blocking open for reading succeeds without a writer,
    // and from then on the child finds a reader at the other end.
    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    EXPECT_EXIT(all_well([&] {
                    setenv("PENDULIX_COM2", fifo.c_str(), 1);
                    // before the console's own exit routine, so it runs after it
                    atexit([] { fprintf(stderr, "mcr at exit %u\n", pc_inportb(0x2FC)); });
                    start("4,2,9600", dir);
                    // The first two words of the BIOS table are the COM1 and COM2 addresses. With
                    // just PENDULIX_COM2 set the first stays 0, and the "2" in the variable picks
                    // the second.
                    NEED(pc_bios_word(0) == 0 && pc_bios_word(2) == 0x2F8);
                    NEED(dbg_mode == DBG_SERIAL && dbg_uart == 0x2F8);
                    // Line control 0x03 is 8 data bits, no parity, 1 stop bit; modem control 0x03
                    // raises DTR and RTS. The handler above expects the latter to be 0 again at
                    // exit.
                    NEED(pc_inportb(0x2FB) == 0x03 && pc_inportb(0x2FC) == 0x03);
                    // Bit 7 of line control makes the first two registers show the baud rate
                    // divisor in place of the data. It is put back to 0x03 below, or the text
                    // would be written into the divisor.
                    pc_outportb(0x2FB, 0x83);
                    NEED(pc_inportb(0x2F8) == 12 && pc_inportb(0x2F9) == 0);  // 115200 / 9600
                    pc_outportb(0x2FB, 0x03);
                    dbg_printf("Hi\nA\tB");
                    dbg_gotoxy(10, 20);
                    dbg_putc('z');
                    dbg_clear();
                    dbg_gotoxy(1, 25);
                    dbg_putc('\n');  // the terminal scrolls itself
                }),
                testing::ExitedWithCode(0), "all well\nmcr at exit 0\n");
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(rd, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(rd);
    // What a clear sends: erase the screen, white on black, automatic wrapping on. It is expected
    // at the start and again for dbg_clear().
    const std::string clear = "\033[2J\033[0;37;40m\033[?7h";
    // Every move of the cursor, a written character's included, is followed by its position.
    // Tab stops fall where (column - left - 1) is a multiple of 4: after "A" at column 2 the
    // next is column 6.
    EXPECT_EQ(got, "\033[1;1H" + clear +
                       "H\033[1;2Hi\033[1;3H\033[2;1HA\033[2;2H \033[2;3H \033[2;4H"
                       " \033[2;5H \033[2;6HB\033[2;7H\033[20;10Hz\033[20;11H" +
                       clear + "\033[25;1H\n\033[25;1H");
}

// The FIFO exists but has no reader. The port still counts as present, so the mode is serial, and
// the child must finish instead of waiting for someone to read.
TEST(Dbg, SerialPortNobodyReadsDropsItsBytes) {
    std::string dir = tempdir();
    std::string fifo = dir + "/com1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(all_well([&] {
                    setenv("PENDULIX_COM1", fifo.c_str(), 1);
                    start("4", dir);
                    NEED(dbg_mode == DBG_SERIAL);
                    dbg_printf("nobody hears this\n");
                }),
                testing::ExitedWithCode(0), "^pendulix: COM1: cannot open [^\n]*\nall well\n$");
}

TEST(Dbg, LogFile) {
    // A missing name and an empty one after the comma both give debug.out.
    struct Case {
        const char* value;
        const char* file;
    } cases[] = {{"5", "debug.out"}, {"5,trace.log", "trace.log"}, {"5,", "debug.out"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new folder for each case, since two of them write debug.out and the file of one could
        // pass for the other's.
        std::string dir = tempdir();
        IN_CHILD([&] {
            start(c.value, dir);
            NEED(dbg_mode == DBG_FILE);
            dbg_printf("one\ntwo\t2");
            dbg_home();
            dbg_putc('\f');
        });
        // The first \f comes from the start of the console. \n is written as \r\n, a tab goes
        // through unexpanded, dbg_home() writes \v, and the last \f is the one put by hand.
        EXPECT_EQ(slurp(dir + "/" + c.file), "\fone\r\ntwo\t2\v\f");
    }
}

TEST(Dbg, PrinterKeepsItsOwnColumn) {
    std::string dir = tempdir();
    IN_CHILD([&] {
        setenv("PENDULIX_PRINTER", (dir + "/printer.out").c_str(), 1);
        start("3", dir);
        // The window starts at column 5 and dbg_x must still be 5 after printing: text sent to the
        // printer does not move the screen position.
        dbg_window(5, 1, 80, 25);
        dbg_printf("a\nb\r\tc");
        NEED(dbg_x == 5);
        // The printer's bytes are flushed here, because the parent compares the file once the
        // child is gone.
        pc_prn_flush();
    });
    // A newline goes out as \n\r, and the \r in the text leaves no byte of its own.
    EXPECT_EQ(slurp(dir + "/printer.out"), "a\n\rb\tc");
}

TEST(Dbg, WritingPastRow25WrapsAndScrolls) {
    std::string dir = tempdir();
    IN_CHILD([&] {
        start("1", dir);
        // Marks column 1 of rows 1 to 25 with the letters a to y, so that a shift by one row is
        // visible.
        for (int y = 1; y <= 25; y++) {
            dbg_gotoxy(1, int16_t(y));
            dbg_putc(char('a' + y - 1));
        }
        dbg_gotoxy(1, 25);
        // Eighty characters fill the last row, overwriting its y. The last one wraps, which
        // scrolls the screen by one row and leaves the position at the start of row 25.
        for (int i = 0; i < 80; i++) dbg_putc('x');
        NEED(dbg_x == 1 && dbg_y == 25);
        // Row y now holds the letter that was in row y + 1: b in row 1, x in row 23.
        for (int y = 1; y <= 23; y++) NEED(ch(pc_mono_text, 1, y) == 'a' + y);  // moved up one
        NEED(row(pc_mono_text, 24) == std::string(80, 'x'));
        NEED(ch(pc_mono_text, 1, 25) == CURSOR);
        NEED(row(pc_mono_text, 25, 2) == std::string(79, ' ') && at(pc_mono_text, 80, 25) == 7);
    });
}

TEST(Dbg, WindowClearsScrollsAndWrapsInside) {
    std::string dir = tempdir();
    IN_CHILD([&] {
        start("2", dir);
        for (int16_t y = 1; y <= 4; y++) {
            dbg_gotoxy(1, y);
            dbg_printf("keep %d", y);
        }
        dbg_window(1, 5, 80, 25);
        dbg_color(0x1E);
        dbg_clear();
        // Rows 1 to 4 lie above the window, so the clear must leave both their text and their
        // attribute alone.
        for (int y = 1; y <= 4; y++) NEED(row(pc_color_text, y, 1, 6) == "keep " + std::to_string(y));
        NEED(at(pc_color_text, 1, 4) == 7);
        for (int y = 5; y <= 25; y++)
            for (int x = 1; x <= 80; x++)
                NEED((ch(pc_color_text, x, y) == ' ' || (x == 1 && y == 5)) &&
                     at(pc_color_text, x, y) == 0x1E);
        NEED(dbg_x == 1 && dbg_y == 5 && ch(pc_color_text, 1, 5) == CURSOR);

        // A window of 11 columns and 2 rows. The 25 letters fill a to k and l to v, then w scrolls
        // the window: l to v move up to row 5 and wxy stands in row 6.
        dbg_window(10, 5, 20, 6);
        dbg_home();
        dbg_printf("abcdefghijklmnopqrstuvwxy");
        // The slice takes one column on either side of the window, so text spilling over an edge
        // would show.
        NEED(row(pc_color_text, 5, 9, 21) == " lmnopqrstuv ");
        NEED(row(pc_color_text, 6, 9, 21) == " wxy" + std::string(1, char(CURSOR)) + "        ");
        NEED(dbg_x == 13 && dbg_y == 6);
        dbg_putc('\r');  // not at the left edge: a new line
        // The position was already in the bottom row, so the new line scrolls again and wxy moves
        // up to row 5.
        NEED(dbg_x == 10 && dbg_y == 6 && row(pc_color_text, 5, 10, 12) == "wxy");
        dbg_putc('\r');  // at the left edge: nothing
        NEED(dbg_x == 10 && dbg_y == 6);
    });
}

TEST(Dbg, ColourRules) {
    std::string dir = tempdir();
    IN_CHILD([&] {
        start("1", dir);
        // Only the low byte is used, so 0x1234 gives 0x34. When its low three bits are 0 they
        // become 7, which keeps text visible: 0x10 gives 0x17 and 0x08 gives 0x0F. Other values
        // pass unchanged.
        struct {
            int16_t in;
            uint8_t out;
        } cases[] = {{0, 0x07},    {0x10, 0x17}, {0x1F, 0x1F},  {0x70, 0x77},
                     {0x08, 0x0F}, {0x4A, 0x4A}, {0x1234, 0x34}};
        for (auto& c : cases) {
            dbg_color(c.in);
            NEED(dbg_attr == c.out);
        }
        dbg_color(0x17);
        dbg_bright(1);
        NEED(dbg_attr == 0x1F);
        // Switching bright off clears bit 3 and keeps the background: 0x1F goes back to 0x17.
        dbg_bright(0);
        NEED(dbg_attr == 0x17);
        dbg_putc('q');
        NEED(at(pc_mono_text, 1, 1) == 0x17);
    });
}

TEST(Dbg, StackHoldsThreeStates) {
    std::string dir = tempdir();
    IN_CHILD([&] {
        start("1", dir);
        // State i has position (i, i) and attribute 0x10 + i, so a single number tells which state
        // a pop brought back.
        for (int16_t i = 1; i <= 4; i++) {
            dbg_gotoxy(i, i);
            dbg_color(int16_t(0x10 + i));
            dbg_push();  // the fourth is ignored
        }
        dbg_gotoxy(9, 9);
        int16_t want[] = {3, 2, 1, 1};  // the last pop finds the stack empty
        for (int16_t w : want) {
            dbg_pop();
            NEED(dbg_x == w && dbg_y == w && dbg_attr == 0x10 + w);
            // A pop also has to draw the cursor at the restored place, not just set the position.
            NEED(ch(pc_mono_text, w, w) == CURSOR);
        }
        // The cursor was drawn in these cells during the test; a move must blank the cell it
        // leaves. Cell (1, 1) is left out because the cursor is there now.
        for (int i = 2; i <= 9; i++) NEED(ch(pc_mono_text, i, i) == ' ');

        // A screen push keeps the monochrome screen with the state.
        dbg_clear();
        dbg_printf("before");
        dbg_pushscreen();
        dbg_clear();
        // Longer than the first text, so a restore that put back too little would leave letters
        // after the cursor.
        dbg_printf("after and more");
        dbg_popscreen();
        NEED(row(pc_mono_text, 1, 1, 8) == "before" + std::string(1, char(CURSOR)) + " ");
        NEED(dbg_x == 7 && dbg_y == 1);
    });
}

TEST(Dbg, TypeShowsAFileOrSaysWhyNot) {
    std::string dir = tempdir();
    // Binary mode keeps the mixed line ends as written. The literal is split because the a and f
    // of "after" are hex digits and would be taken into the \x1A escape.
    std::ofstream(dir + "/notes.txt", std::ios::binary) << "l1\r\nl2\nl3\x1A"
                                                           "after";
    IN_CHILD([&] {
        start("1", dir);
        // The upper-case name must find the lower-case file. Both \r\n and a bare \n end one line,
        // and the text stops at the 0x1A byte, so "after" is not shown.
        dbg_type("NOTES.TXT");
        NEED(row(pc_mono_text, 1, 1, 3) == "l1 " && row(pc_mono_text, 2, 1, 3) == "l2 ");
        NEED(row(pc_mono_text, 3, 1, 6) == "l3" + std::string(1, char(CURSOR)) + "   ");
        // The file's last line had no line end, so this moves on to row 4 for the message.
        dbg_putc('\n');
        dbg_type("missing.txt");
        NEED(row(pc_mono_text, 4, 1, 29) == "can't show file 'missing.txt'");
    });
}

TEST(Dbg, DotsShowBlanksUntilAKey) {
    std::string dir = tempdir();
    IN_CHILD([&] {
        // dbg_dots() waits for a key, so the script works while it waits: the picture is taken at
        // tick 3, and the key at tick 4 lets the call return.
        start("2", dir, "at 3 snap dots\nat 4 key down 1c\nat 4 key up 1c\n");
        dbg_printf("a b");
        uint8_t before[PC_TEXT_BYTES];
        memcpy(before, pc_color_text, sizeof before);
        dbg_dots();
        // The dots are there just during the wait; afterwards characters and attributes are as
        // before.
        NEED(memcmp(before, pc_color_text, sizeof before) == 0);
        std::string snap = slurp(dir + "/snap-000003-dots.bin");
        NEED(snap.size() == PC_TEXT_BYTES);
        const uint8_t* s = reinterpret_cast<const uint8_t*>(snap.data());
        // Blanks turn into 0xFA, while letters and the cursor, 0xDB, stay. The literal is split
        // before the b, which would otherwise be read as part of the hex escape.
        NEED(row(s, 1, 1, 5) ==
             "a\xFA"
             "b\xDB\xFA");
        // The dot in column 2 keeps attribute 7, and a row without any text is dotted across its
        // full width.
        NEED(at(s, 2, 1) == 7 && row(s, 25) == std::string(80, '\xFA'));
    });
}

}  // namespace

// SPDX-License-Identifier: MIT
// The headless host: its script, snapshots, speaker log, the end of a run, and pc_boot.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/digest.h"
#include "host/headless/headless_host.h"
#include "host/record.h"
#include "host/script.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

// The player's files of this test program: the ones its scripts' file lines may name.
const char* const kPlayerFiles[] = {"hof.dat", "empty.dat", "big.dat", nullptr};
// The list ends at its null entry; members not named here keep their defaults.
const pc_files kTestFiles = {.player = kPlayerFiles};
// The comma expression calls pc_set_files while the program's globals are initialised, before any
// test body runs a script with file lines. The true is there only to give the variable a value.
const bool described = (pc_set_files(&kTestFiles), true);

// Scan codes in the order the interrupt routine read them. The tests empty it after starting the
// harness and before installing the routine.
std::vector<uint8_t> seen;
// Stands in for a program's keyboard interrupt routine: it takes one byte from the keyboard port,
// then sends the end-of-interrupt command to the interrupt controller. On a PC the controller
// holds back further keyboard interrupts until it gets that, so a key of several bytes would stop
// after the first.
void recording_isr() {
    seen.push_back(pc_inportb(0x60));
    pc_outportb(0x20, 0x20);
}

// Returns never; the host has to end the process from within pc_idle. Use it only inside a death
// test's child process.
void run_forever() {
    for (;;) pc_idle();
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison or size check.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(HeadlessScriptDeathTest, BadLinesEndWithStatus2NamingTheLine) {
    struct Case {
        const char* line;
        const char* why;
    };
    // The why texts are regular expressions searched for in stderr, so "down|up" is met by either
    // word. The last case wants the control bytes of the quoted line spelled out as \x1b and \x07.
    const Case cases[] = {
        {"at 5 jump", "unknown event"},
        {"at x key down 1c", "tick"},
        {"at 1 key down Foo", "unknown key"},
        {"at 1 key down 9c", "make code"},
        {"at 1 key sideways 1c", "down|up"},
        {"at 1 mouse 1 2", "mouse"},
        {"at 1 joy 2.0 0 0", "joy"},
        {"at 1 snap ../x", "snapshot name"},
        {"at 1 type caf\xc3\xa9", "cannot type"},
        {"at 1 quit now", "quit"},
        {"time soon", "time"},
        {"time 9223372036854775807", "seconds, 0 to 2"},  // the clock's sums would overflow
        {"time 1099511627777", "seconds, 0 to 2"},
        {"time -1", "seconds, 0 to 2"},
        {"frobnicate", "unknown directive"},
        {"at 20 quit\nat 10 quit", "back in time"},
        {"at 1 expect 12ab", "SHA-256"},
        {"at 1 bytes e0 4", "two hex digits"},
        {"at 1 break now", "break"},
        {"file ../pndxhis.dat AAAA", "plain name"},
        {"file sub/x.dat AAAA", "plain name"},
        {"file x.dat AA=A", "base64"},
        {"file x.dat AAA", "base64"},
        {"file x.dat A*AA", "base64"},
        {"at 1 quit\nfile x.dat AAAA", "before the first at"},
        {"file build.sh AAAA", "not one of the player's files"},
        {"at 1573041 quit", "at most 1573040"},
        {"at 1 type \x1b]0;owned\x07", "\"at 1 type \\\\x1b]0;owned\\\\x07\": cannot type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string script = std::string("# a comment\n\ntime 0\n") + c.line + "\n";
        const bool two = std::string(c.line).find('\n') != std::string::npos;
        const std::string bad = two ? std::string(c.line).substr(std::string(c.line).find('\n') + 1) : c.line;
        const std::string line_no = two ? "5" : "4";
        // Eight characters are enough to recognise the line, and they end before signs such as the
        // * in "A*AA" that the pattern would not take literally.
        EXPECT_EXIT(headless_host_create(script, ".", ""), testing::ExitedWithCode(2),
                    "line " + line_no + ": \"" + bad.substr(0, 8));
        EXPECT_EXIT(headless_host_create(script, ".", ""), testing::ExitedWithCode(2), c.why);
    }
}

TEST(HeadlessScriptDeathTest, ScriptsThatCannotBeReadAreStatus2AtOnce) {
    harness_start();
    const std::string dir = harness_dir();
    // Opening a fifo for reading normally blocks until a writer comes, so the host has to look at
    // the kind of file before it reads.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    // A sparse file just over the limit: nothing of it is kept.
    const std::string big = dir + "/big.txt";
    // The comma creates the empty file first, as truncate changes only a file that exists. The
    // length is 67108865 bytes, one over 64 MB.
    ASSERT_EQ(truncate((std::ofstream(big), big.c_str()), (64 << 20) + 1), 0);
    struct Case {
        std::string path, why;
    } cases[] = {
        {"/dev/zero", "\"/dev/zero\": not a regular file"},
        {dir, "not a regular file"},  // a folder
        {dir + "/fifo", "not a regular file"},
        {dir + "/none", "No such file or directory"},
        {big, "larger than 64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The statement runs in a child process, so the environment set in it does not reach the
        // parent or the later cases.
        EXPECT_EXIT(
            {
                alarm(2);  // a read that waits or runs on dies of the alarm instead
                setenv("PENDULIX_SCRIPT", c.path.c_str(), 1);
                headless_host_create();
            },
            testing::ExitedWithCode(2), "cannot read the script|" + c.why);
        // The pattern above is met by the general message alone; this one insists on the reason.
        EXPECT_EXIT(
            {
                setenv("PENDULIX_SCRIPT", c.path.c_str(), 1);
                headless_host_create();
            },
            testing::ExitedWithCode(2), c.why);
    }
}

// The statement is the call alone, so the folder has to be checked while the host is created, long
// before the snapshot at tick 5 is due.
TEST(HeadlessScriptDeathTest, MissingSnapshotFolderIsStatus2) {
    EXPECT_EXIT(headless_host_create("at 5 snap a\n", "/no/such/folder", ""), testing::ExitedWithCode(2),
                "/no/such/folder");
}

// The limit counts from the last script line: 25 + 10000 = 10025. The first child idles until the
// host ends it with 3. The second gets to leave with its own 9 once 10025 ticks have passed, so
// the host may not stop it sooner.
TEST(HeadlessRunDeathTest, EndsTenThousandTicksAfterTheLastLineWithStatus3) {
    EXPECT_EXIT(
        {
            harness_start("at 25 snap\n");
            run_forever();
        },
        testing::ExitedWithCode(3), "without quit");
    // the run lasts exactly that long
    EXPECT_EXIT(
        {
            harness_start("at 25 snap\n");
            while (harness_elapsed_ticks() < 10025) pc_idle();
            exit(9);
        },
        testing::ExitedWithCode(9), "");
}

TEST(HeadlessRunDeathTest, QuitEndsThroughTheExitList) {
    harness_start();
    const std::string marker = harness_dir() + "/exit-list-ran";
    // atexit takes a plain function pointer, so its lambda cannot capture the path and gets it
    // from a static. The path is settled in the parent, which reads the file after the child has
    // gone.
    static std::string s_marker;
    s_marker = marker;
    EXPECT_EXIT(
        {
            harness_start("at 3 quit\n");
            atexit([] { std::ofstream(s_marker) << "yes"; });
            run_forever();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(marker), "yes");
}

TEST(HeadlessScript, KeysAndTypingBecomeSetOneBytes) {
    struct Case {
        const char* event;
        std::vector<uint8_t> bytes;
    };
    // A release is the make code with bit 7 set: 1C becomes 9C. Grey keys carry an E0 prefix on
    // both. Typed text is press and release for each character, with the shift key 2A/AA around
    // those that need it: "B" gives 2A 30 B0 AA. In "type  x" one space separates and the second
    // is typed, as 39 B9.
    const std::vector<Case> cases = {
        {"key down 1c", {0x1C}},
        {"key up 1C", {0x9C}},
        {"key down enter", {0x1C}},
        {"key up Up", {0xE0, 0xC8}},
        {"key down KP8", {0x48}},
        {"key down PgDn", {0xE0, 0x51}},
        {"key down RCtrl", {0xE0, 0x1D}},
        {"key down KPEnter", {0xE0, 0x1C}},
        {"key down KPSlash", {0xE0, 0x35}},
        {"key down F1", {0x3B}},
        {"key down f10", {0x44}},
        {"key down F12", {0x58}},
        {"key down Q", {0x10}},
        {"key down 7", {0x08}},
        {"key down Minus", {0x0C}},
        {"type aB!", {0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA, 0x2A, 0x02, 0x82, 0xAA}},
        {"type  x", {0x39, 0xB9, 0x2D, 0xAD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The spaces and the comment at the end must not be typed by the type cases.
        harness_start(std::string("at 2 ") + c.event + "   # comment\n");
        seen.clear();
        // Vector 9 is the keyboard interrupt. It is installed again for each case, after
        // harness_start.
        pc_setvect(9, recording_isr);
        harness_ticks(3);
        EXPECT_EQ(seen, c.bytes);
    }
}

// Lines for tick T: snapshots first (the screen as it is), then the events, which the program
// sees once the clock has reached T.
TEST(HeadlessScript, EventsOfATickArriveAsTheClockReachesIt) {
    // The "after" line stands behind the key event but belongs to the same tick, so it must show
    // the same screen as "before".
    harness_start("at 4 snap before\nat 4 key down 1e\nat 4 snap after\n");
    seen.clear();
    pc_setvect(9, recording_isr);
    // A marker in the first text cell: 'A' until the clock reaches 4, then 'B'. Both snapshots
    // must hold 'A', which shows they were taken before the program ran on in tick 4.
    pc_color_text[0] = 'A';
    while (harness_elapsed_ticks() < 4) {
        (void)pc_bios_ticks();
        EXPECT_TRUE(seen.empty()) << "at tick " << harness_elapsed_ticks();
        pc_idle();
    }
    pc_color_text[0] = 'B';
    (void)pc_bios_ticks();
    EXPECT_EQ(seen, std::vector<uint8_t>{0x1E});
    EXPECT_EQ(read_file(harness_dir() + "/snap-000004-before.bin")[0], 'A');
    EXPECT_EQ(read_file(harness_dir() + "/snap-000004-after.bin")[0], 'A');
}

// The clock starts at tick 0: its events reach the program at the first idle, still in tick 0.
TEST(HeadlessScript, EventsOfTickZeroArriveAtTheFirstIdle) {
    harness_start("at 0 key down 1e\n");
    seen.clear();
    pc_setvect(9, recording_isr);
    (void)pc_bios_ticks();
    EXPECT_TRUE(seen.empty()) << "nothing before the first idle";
    pc_idle();
    (void)pc_bios_ticks();
    EXPECT_EQ(seen, std::vector<uint8_t>{0x1E});
    EXPECT_EQ(harness_elapsed_ticks(), 0u);
}

// A decoded PNG. The defaults also mean "could not be read": no size, and a colour type that no
// PNG has, so the tests' size checks catch a failed read.
struct Png {
    uint32_t w = 0, h = 0;
    int color_type = -1;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
    bool has_time = false;
};

Png read_png_from(FILE* f) {
    Png out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns nonzero. The reader is
    // freed and an empty Png returned instead of a half-filled one; the file stays open for
    // read_png to close.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Png{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.w = png_get_image_width(png, info);
    out.h = png_get_image_height(png, info);
    out.color_type = png_get_color_type(png, info);
    png_colorp pal;
    int n = 0;
    // Without a palette chunk the call returns 0 and the palette stays empty.
    if (png_get_PLTE(png, info, &pal, &n)) out.palette.assign(pal, pal + n);
    // Rows are sized in bytes: for an 8-bit indexed image rows[y][x] is the pixel's colour number,
    // while RGB takes three bytes a pixel.
    out.rows.assign(out.h, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& r : out.rows) png_read_row(png, r.data(), nullptr);
    // A time chunk may also follow the image data, so read to the end before asking for it.
    png_read_end(png, info);
    out.has_time = png_get_valid(png, info, PNG_INFO_tIME);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

Png read_png(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return Png{};
    Png p = read_png_from(f);
    fclose(f);
    return p;
}

// A mode of one byte leaves AH at 0, which is int 10h's "set video mode" function, with the mode
// in AL.
void set_mode(uint8_t mode) {
    pc_regs r;
    r.ax = mode;
    pc_int86(0x10, &r);
}

TEST(HeadlessSnapshot, GraphicsModeIsAnIndexedPngAndTheRawMemories) {
    harness_start("at 1 snap title\n");
    set_mode(0x13);
    pc_vga_mem[0] = 7;
    // The last pixel, offset 63999; with offset 0 it pins both ends of the screen.
    pc_vga_mem[320 * 199 + 319] = 200;
    pc_dac[200][0] = 63;
    pc_dac[200][1] = 1;
    pc_dac[200][2] = 32;
    harness_ticks(2);
    const std::string bin = read_file(harness_dir() + "/snap-000001-title.bin");
    // 320 x 200 pixels, then 256 DAC registers of three bytes.
    ASSERT_EQ(bin.size(), 64000u + 768u);
    EXPECT_EQ(uint8_t(bin[0]), 7);
    EXPECT_EQ(uint8_t(bin[63999]), 200);
    // Register 200 starts 200 x 3 = 600 bytes into the palette part. The values are the raw 6-bit
    // ones; only the PNG has them widened.
    EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 64000 + 600, bin.begin() + 64000 + 603),
              (std::vector<uint8_t>{63, 1, 32}));

    Png p = read_png(harness_dir() + "/snap-000001-title.png");
    ASSERT_EQ(p.w, 320u);
    ASSERT_EQ(p.h, 200u);
    EXPECT_EQ(p.color_type, PNG_COLOR_TYPE_PALETTE);
    // A time stamp would make two runs of the same script differ.
    EXPECT_FALSE(p.has_time);
    ASSERT_EQ(p.palette.size(), 256u);
    EXPECT_EQ(p.rows[0][0], 7);
    EXPECT_EQ(p.rows[199][319], 200);
    // 6-bit DAC values widened as (v << 2) | (v >> 4)
    EXPECT_EQ(p.palette[200].red, 255);
    // Worked through: 63 gives 252 | 3 = 255, 1 gives 4 | 0 = 4, and 32 gives 128 | 2 = 130. Black
    // stays 0 and full brightness reaches 255.
    EXPECT_EQ(p.palette[200].green, 4);
    EXPECT_EQ(p.palette[200].blue, 130);
}

TEST(HeadlessSnapshot, TextModeIsTheRenderedScreenAndTheTextMemory) {
    harness_start("at 0 snap\n");
    pc_cputs("Hi");
    pc_idle();
    const std::string bin = read_file(harness_dir() + "/snap-000000.bin");
    // 80 x 25 cells of two bytes, the character and then its attribute. The picture's 640 x 400 is
    // thus 8 x 16 pixels a cell.
    ASSERT_EQ(bin.size(), 4000u);
    EXPECT_EQ(bin.substr(0, 4), std::string("H\x07i\x07", 4));
    Png p = read_png(harness_dir() + "/snap-000000.png");
    EXPECT_EQ(p.w, 640u);
    EXPECT_EQ(p.h, 400u);
    EXPECT_EQ(p.color_type, PNG_COLOR_TYPE_RGB);
}

// A short session in both modes with sound: run twice, every file the same byte for byte.
TEST(HeadlessRun, SameScriptSameFiles) {
    // The fixed start time keeps the real clock out of the session.
    const std::string script =
        "time 1000000000\nat 1 snap text\nat 2 type ok\nat 3 snap gfx\nat 5 snap late\n";
    auto session = [&] {
        harness_start(script);
        pc_cputs("session");
        pc_sound(523);
        // Brings the clock to tick 2, when the script types "ok". The mode is then switched before
        // tick 3, so that the second snapshot is of the graphics screen.
        harness_ticks(2);
        while (pc_kbhit()) pc_putch(char(pc_getch()));
        set_mode(0x13);
        // The pixels come from pc_rand, so the runs agree only if harness_start also puts the
        // generator back to the same state.
        for (int i = 0; i < 64000; i++) pc_vga_mem[i] = uint8_t(pc_rand());
        pc_idle();
        pc_nosound();
        // On a PC bit 1 of port 61h moves the speaker directly, and bit 0, clear here, is the
        // timer's gate. The log thus takes in a direct write as well as pc_sound.
        pc_outportb(0x61, 2);
        harness_ticks(4);
        // The contents are read into memory before returning, as the next session starts the
        // harness afresh.
        std::vector<std::string> files;
        for (const char* n : {"snap-000001-text.png", "snap-000001-text.bin", "snap-000003-gfx.png",
                              "snap-000003-gfx.bin", "snap-000005-late.png", "sound.log"})
            files.push_back(harness_file(n));
        return files;
    };
    const auto first = session();
    const auto second = session();
    for (size_t i = 0; i < first.size(); i++) {
        SCOPED_TRACE(i);
        // Two empty results would be equal as well.
        EXPECT_FALSE(first[i].empty());
        EXPECT_EQ(first[i], second[i]);
    }
    // Entry 1 is the text snapshot's .bin. The literal is split because an 'e' straight after \x07
    // would be read as one more hex digit.
    EXPECT_EQ(first[1].substr(0, 4), std::string("s\x07"
                                                 "e\x07",
                                                 4))
        << "the text snapshot is the text memory";
}

// ---------------------------------------------------------------------------------------------
// pc_boot
// ---------------------------------------------------------------------------------------------
TEST(BootDeathTest, UnknownHostIsStatus2) {
    EXPECT_EXIT(
        {
            setenv("PENDULIX_HOST", "vga", 1);
            pc_boot();
        },
        testing::ExitedWithCode(2), "PENDULIX_HOST");
}

TEST(BootDeathTest, HeadlessBootUsesTheScriptAndDiesOfASignalAfterTheExitList) {
    harness_start();
    const std::string dir = harness_dir();
    static std::string s_marker;
    s_marker = dir + "/exit-list-ran";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the child reads it.
    std::ofstream(dir + "/s.txt") << "time 86400\nat 9000 quit\n";
    // Leaving with 7 would mean the script's time line was not used, and 8 that the signal did not
    // end the run at the second idle. The parent must see death by SIGTERM itself, not an exit
    // status, and the marker shows that the exit list had run by then.
    EXPECT_EXIT(
        {
            setenv("PENDULIX_HOST", "headless", 1);
            setenv("PENDULIX_SCRIPT", (dir + "/s.txt").c_str(), 1);
            setenv("PENDULIX_SNAPDIR", dir.c_str(), 1);
            pc_boot();
            atexit([] { std::ofstream(s_marker) << "yes"; });
            if (pc_time() != 86400) exit(7);
            pc_idle();
            raise(SIGTERM);  // the handler only asks; the next poll point ends the run
            pc_idle();
            exit(8);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(read_file(s_marker), "yes");
}

}  // namespace

namespace {

// The SHA-256 of what the snapshot's .bin holds, the way `expect` takes it.
std::string bin_sha256(const std::string& path) {
    const std::string b = read_file(path);
    return host_hex(host_sha256(b.data(), b.size()));
}

}  // namespace

TEST(HeadlessScriptDeathTest, AFileOverOneMegabyteIsRefused) {
    // 1048577 bytes once decoded, one over the limit. The limit is on the decoded data: exactly
    // 1048576 bytes pass below, although their base64 text is about a third longer.
    const std::string big =
        "file big.dat " + host_base64(std::string((1 << 20) + 1, 'x').data(), (1 << 20) + 1) + "\n";
    EXPECT_EXIT(headless_host_create(big, ".", ""), testing::ExitedWithCode(2), "line 1: .*at most 1 MB");
    const std::string fits = "file big.dat " + host_base64(std::string(1 << 20, 'x').data(), 1 << 20) + "\n";
    std::string err;
    HlScript s;
    ASSERT_TRUE(hl_parse_script(fits, s, err)) << err;
    EXPECT_EQ(s.files.at(0).data.size(), size_t(1) << 20);
}

TEST(HeadlessRun, FileLinesAreThereBeforeTheProgramStarts) {
    // "Hall\0of\xff" and an empty file
    harness_start("file hof.dat SGFsbABvZv8=\nfile empty.dat\nat 5 quit\n");
    char path[4096];
    // Asked for in capitals although the script wrote it in small letters: the lookup ignores
    // case.
    ASSERT_TRUE(pc_host_path("HOF.DAT", path, sizeof path));
    // The explicit length keeps the bytes after the NUL, at which a plain literal would end.
    EXPECT_EQ(read_file(path), std::string("Hall\0of\xff", 8));
    ASSERT_TRUE(pc_host_path("empty.dat", path, sizeof path));
    // read_file gives an empty string for a missing file too, so stat is what proves that the
    // empty one exists.
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    unlink("hof.dat");
    unlink("empty.dat");
}

TEST(HeadlessRunDeathTest, ExpectPassesOnTheSnapshotsBytesAndStopsWithStatus4OnAnyOther) {
    // A snapshot at tick 30 tells what the screen is; the same tick's check passes on it.
    std::string hash;
    {
        harness_start("at 30 snap\n");
        // The lambda is called on the spot and returns its static registers, which start as zero.
        // Mode 13h makes the snapshot cover pixels and palette.
        pc_int86(0x10, [] {
            static pc_regs r;
            r.ax = 0x0013;
            return &r;
        }());
        pc_dac[7][1] = 42;
        pc_vga_mem[100] = 7;
        // One tick past the snapshot's, so that its file has been written.
        harness_ticks(31);
        hash = bin_sha256(harness_dir() + "/snap-000030.bin");
    }
    // Sets up the same mode, DAC value and pixel as above, so the bytes checked at tick 30 are
    // those that were hashed. Then only the script can end the run.
    auto run = [](const std::string& script) {
        harness_start(script);
        pc_regs r;
        r.ax = 0x0013;
        pc_int86(0x10, &r);
        pc_dac[7][1] = 42;
        pc_vga_mem[100] = 7;
        run_forever();
    };
    // A check that passes lets the run go on to its quit, hence status 0.
    EXPECT_EXIT(run("at 30 expect " + hash + "\nat 31 quit\n"), testing::ExitedWithCode(0), "");
    std::string other = hash;
    // Changes one hex digit to a different one, whatever it was.
    other[10] = other[10] == '0' ? '1' : '0';
    // The space at the end of the pattern keeps tick 12 from being met by 120 or the like. The run
    // stops at the failed check, before its quit.
    EXPECT_EXIT(run("at 12 expect " + std::string(64, '0') + "\nat 31 quit\n"), testing::ExitedWithCode(4),
                "replay diverged at tick 12 ");
    EXPECT_EXIT(run("at 30 expect " + other + "\nat 31 quit\n"), testing::ExitedWithCode(4),
                "replay diverged at tick 30 ");
}

TEST(ScriptDigest, Sha256AndBase64KnownValues) {
    EXPECT_EQ(host_hex(host_sha256("abc", 3)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: with the padding byte and the 8-byte length this no longer fits one 64-byte block,
    // so it exercises a second one, which "abc" does not.
    const std::string m = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(host_hex(host_sha256(m.data(), m.size())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(host_hex(host_sha256("", 0)),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    struct Case {
        const char* plain;
        const char* b64;
    };
    // Lengths that need two padding signs, one and none, each encoded and then decoded again.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(host_base64(c.plain, strlen(c.plain)), c.b64);
        std::vector<uint8_t> back;
        ASSERT_TRUE(host_unbase64(c.b64, back)) << c.b64;
        EXPECT_EQ(std::string(back.begin(), back.end()), c.plain);
    }
}

// What the recorder writes is a script that hands the PC the very events it took: grey keys
// by name, other prefixed bytes raw, Ctrl-Break, the pointer and the stick (floats exactly),
// then a check and the quit at the end.
TEST(RecordDeathTest, TheRecordingPlaysBackTheEventsThePcTook) {
    // The process number keeps test programs running at the same time from sharing a file.
    const std::string path = testing::TempDir() + "record_test_" + std::to_string(getpid()) + ".txt";
    // A third has no exact decimal form, so the recorder must write enough digits for the same
    // float to be read back.
    const float third = 1.0f / 3.0f;
    // Status 0 comes from the break ending the program: 9 would mean the recording could not
    // start, and 7 that the break was passed over. The parent reads the file only after the child
    // has ended, when the closing check and the quit are in it.
    EXPECT_EXIT(
        {
            harness_start();
            std::string err;
            if (!host_record_start(path, 946684800, err)) exit(9);
            for (uint8_t b : {0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x2A, 0x1E, 0x9E}) pc_host_key(b);
            pc_host_mouse_pos_queued(100, 50);
            pc_host_mouse_buttons(1);
            harness_ticks(1);
            pc_host_joy(third, -1.0f, 2);
            pc_host_mouse_buttons(1);  // no change: no line
            pc_host_break();           // DOS's own Ctrl-Break handler ends the program
            harness_ticks(5);
            exit(7);
        },
        testing::ExitedWithCode(0), "");
    const std::string text = read_file(path);
    unlink(path.c_str());
    HlScript s;
    std::string err;
    ASSERT_TRUE(hl_parse_script(text, s, err)) << err << "\n" << text;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the heading.
    EXPECT_EQ(text.rfind("# Pendulix " PENDULIX_VERSION " recording", 0), 0u) << text;
    EXPECT_EQ(s.start, time_t(946684800));
    std::vector<uint8_t> keys;
    int breaks = 0, mice = 0, joys = 0, expects = 0;
    uint64_t quit_tick = 0;
    for (const HlAction& a : s.actions) {
        switch (a.kind) {
        case HlAction::keys:
            // What was taken before the first tick is written for tick 1, and what came after it
            // for tick 2. This fits the playback, which hands over a tick's events as the clock
            // reaches it.
            EXPECT_EQ(a.tick, 1u);
            for (char b : s.data(a)) keys.push_back(uint8_t(b));
            break;
        case HlAction::brk: breaks++; break;
        case HlAction::mouse:
            mice++;
            // Holds for both mouse lines: the click repeats the position set before it.
            EXPECT_EQ(a.x, 100);
            EXPECT_EQ(a.y, 50);
            break;
        case HlAction::joy:
            joys++;
            EXPECT_EQ(a.tick, 2u);
            // Compared as floats, the precision in which pc_host_joy was given them.
            EXPECT_EQ(float(a.fx), third);
            EXPECT_EQ(float(a.fy), -1.0f);
            EXPECT_EQ(a.buttons, 2);
            break;
        case HlAction::expect: expects++; break;
        case HlAction::quit: quit_tick = a.tick; break;
        default: break;
        }
    }
    EXPECT_EQ(keys, (std::vector<uint8_t>{0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x2A, 0x1E, 0x9E}));
    EXPECT_NE(text.find("key down Left"), std::string::npos) << text;
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(mice, 2) << "the position, then the button";
    EXPECT_EQ(joys, 1);
    EXPECT_EQ(expects, 1) << "one check at the end";
    EXPECT_EQ(quit_tick, 3u) << "the quit after the tick the program ended in";
    EXPECT_NE(text.find("at 2 break\n"), std::string::npos) << text;
}

// A click is written where the driver has the pointer, also when the program put it there
// (int 33h function 4) since the host last moved it: a replay clicks on the same spot.
TEST(RecordDeathTest, AClickIsWrittenWhereTheProgramPutThePointer) {
    const std::string path = testing::TempDir() + "record_click_" + std::to_string(getpid()) + ".txt";
    EXPECT_EXIT(
        {
            harness_start();
            std::string err;
            if (!host_record_start(path, 946684800, err)) exit(9);
            pc_host_mouse_pos_queued(100, 50);
            harness_ticks(1);
            pc_regs r;
            r.ax = 4;
            r.cx = 200;
            r.dx = 80;
            pc_int86(0x33, &r);
            pc_host_mouse_buttons(1);
            harness_ticks(1);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string text = read_file(path);
    unlink(path.c_str());
    // The button call carries no position, so the recorder has to take the driver's. Had it used
    // the host's last move, the second line would read 100 50 1 and a replay would click in the
    // wrong place.
    EXPECT_NE(text.find("at 1 mouse 100 50 0\nat 2 mouse 200 80 1\n"), std::string::npos) << text;
}

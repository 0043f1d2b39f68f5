// SPDX-License-Identifier: MIT
// Screen-area save: round trips in memory and on disk, the memory/disk threshold, the palette,
// the temporary file's place, mode and lifetime, key polling, and the failure paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "graphics/graphics_reset.h"
#include "graphics/vga.h"
#include "graphics/vgazip.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "support/harness.h"

namespace {

// Saves parts of the screen with vgazip, disturbs the picture and the DAC, and checks what
// vgaunzip brings back. Whether a save goes to memory or to a temporary file depends on the free
// far heap, so the tests steer it by moving the heap limit, and read the kind from the first byte
// of the handle. The limit, TMPDIR and the keyboard hook outlive a single call, so the fixture
// puts them back after a test. Cases that end the process run inside EXPECT_EXIT, in a child that
// inherits the fixture's state.
constexpr int W = 320, H = 200;
using Screen = std::vector<uint8_t>;
using Pal = std::array<uint8_t, 768>;

void paint(int seed) {
    // Neighbouring pixels differ, so a block restored one column or row off is noticed. Seeds 1
    // and 2 differ by 31 at all pixels, so saved and scribbled screens cannot be confused.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) pc_vga_mem[y * W + x] = uint8_t(x * 7 + y * 13 + seed * 31);
}

Screen screen_now() { return Screen(pc_vga_mem, pc_vga_mem + W * H); }

Pal dac_now() {
    Pal p;
    memcpy(p.data(), pc_dac, sizeof p);
    return p;
}

void load_pattern_dac(int seed) {
    Pal p;
    // Kept below 64 so that the DAC's six bits hold the values unchanged.
    for (int k = 0; k < 768; k++) p[k] = uint8_t((k * 5 + seed * 11) % 64);
    pal_set(p.data(), 256, 0);
}

void set_mode13() {
    pc_regs r;
    r.ax = 0x0013;
    pc_int86(0x10, &r);
}

// Works out the bytes in use as the limit minus what is free. As a side effect the limit stays at
// its maximum, so a limit set earlier is lost and must be set again after this call.
uint32_t heap_used() {
    pc_set_farheap_limit(0xFFFFFFFFu);
    return 0xFFFFFFFFu - pc_farcoreleft();
}

// Leaves `spare` bytes of far heap free.
void heap_leave(uint32_t spare) { pc_set_farheap_limit(heap_used() + spare); }

// Names of the files in a folder other than the harness's own.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != "sound.log") out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

// A disk handle holds the kind byte followed by the zero-terminated path. Read the path before
// vgaunzip, which releases the block.
std::string handle_path(vgazip_handle h) { return std::string(reinterpret_cast<char*>(h + 1)); }

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

int polls = 0;
void count_poll() { polls++; }

class VgaZip : public ::testing::Test {
protected:
    // harness_start comes before harness_dir is used. TMPDIR then points into the harness's
    // folder, so the tests can list leftover files without meeting those of other programs.
    void SetUp() override {
        harness_start();
        graphics_reset();
        set_mode13();
        tmpdir = harness_dir() + "/tmp";
        mkdir(tmpdir.c_str(), 0700);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        pc_set_farheap_limit(0xFFFFFFFFu);
    }
    void TearDown() override {
        kbd_delhook(count_poll);
        pc_set_farheap_limit(0xFFFFFFFFu);
        unsetenv("TMPDIR");
    }
    std::string tmpdir;
};

// ---------------------------------------------------------------------------------------------
// Round trips: the rectangle and the whole DAC come back; everything outside is left alone.
// ---------------------------------------------------------------------------------------------
TEST_F(VgaZip, RoundTripsInMemoryAndOnDisk) {
    struct Case {
        int16_t x, y, w, h;
        bool disk;
    };
    // Covers the full screen, a single pixel, an empty width that still carries the palette, and
    // an area that ends exactly at the bottom right corner.
    const Case cases[] = {
        {0, 0, 320, 200, false}, {0, 0, 320, 200, true},   {137, 55, 1, 1, false},   {137, 55, 1, 1, true},
        {10, 20, 0, 7, false},   {300, 190, 20, 10, true}, {13, 101, 77, 33, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << " " << c.w << "x" << c.h << (c.disk ? " disk" : " memory"));
        paint(1);
        load_pattern_dac(1);
        Screen before = screen_now();
        Pal dac_before = dac_now();
        // Taken before heap_leave, because heap_used raises the limit and would undo it.
        uint32_t used = heap_used();
        if (c.disk) heap_leave(31999);  // the probe beside the area cannot succeed

        vgazip_handle h = vgazip(c.x, c.y, c.w, c.h);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h[0], c.disk ? VGAZIP_DISK : VGAZIP_MEMORY);
        pc_set_farheap_limit(0xFFFFFFFFu);

        set_mode13();  // clears the screen and resets the DAC
        // A second pattern rather than a blank screen, so that pixels outside the area can be
        // shown to keep what was drawn after the save.
        paint(2);
        Screen scribbled = screen_now();
        vgaunzip(h);

        Screen after = screen_now();
        int wrong = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                uint8_t want = inside ? before[y * W + x] : scribbled[y * W + x];
                if (after[y * W + x] != want) wrong++;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(dac_now(), dac_before);
        EXPECT_EQ(heap_used(), used);  // the block was released
    }
    EXPECT_TRUE(files_in(tmpdir).empty());
}

TEST_F(VgaZip, StaysInMemoryOnlyWith32000BytesFreeBesideTheArea) {
    // The block is 2000 pixels plus 777 other bytes, 2777 in all, so staying in memory takes 34777
    // free bytes. One byte fewer already means disk, and the last value, 50, leaves room for the
    // disk block alone.
    const uint32_t area = 50 * 40 + 777;
    for (uint32_t spare : {area + 32000, area + 31999, area - 1, 50u}) {
        SCOPED_TRACE(spare);
        heap_leave(spare);
        vgazip_handle h = vgazip(5, 5, 50, 40);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h[0], spare >= area + 32000 ? VGAZIP_MEMORY : VGAZIP_DISK);
        vgaunzip(h);
    }
}

TEST_F(VgaZip, NestedSavesUnwindToTheFirstScreen) {
    paint(3);
    load_pattern_dac(3);
    Screen first = screen_now();
    Pal first_dac = dac_now();

    vgazip_handle whole = vgazip(0, 0, 320, 200);
    paint(4);
    load_pattern_dac(4);
    // Counted on top of the first save, which is still allocated, so 1000 bytes are really free
    // and the 4800 pixels of the popup cannot stay in memory.
    heap_leave(1000);
    vgazip_handle popup = vgazip(100, 80, 120, 40);  // on disk
    pc_set_farheap_limit(0xFFFFFFFFu);
    // Overwrites rows 90 to 99 across the full width. The popup restores only columns 100 to 219
    // of them, and the rest has to come from the whole-screen save.
    memset(pc_vga_mem + 90 * W, 0x55, 10 * W);
    load_pattern_dac(5);

    // The last save must be restored first. In the other order the popup would put pixels and
    // palette of seed 4 over the first screen.
    vgaunzip(popup);
    vgaunzip(whole);
    EXPECT_EQ(screen_now(), first);
    EXPECT_EQ(dac_now(), first_dac);
}

TEST_F(VgaZip, NullAndUnknownKindsAreLeftAlone) {
    paint(6);
    load_pattern_dac(6);
    Screen before = screen_now();
    Pal dac_before = dac_now();

    vgaunzip(nullptr);

    auto* block = static_cast<uint8_t*>(pc_farmalloc(900));
    memset(block, 0, 900);
    // Neither the memory nor the disk kind, so vgaunzip must leave the block alone and the test
    // still has to free it.
    block[0] = 7;
    uint32_t used = heap_used();
    vgaunzip(block);
    EXPECT_EQ(heap_used(), used);  // not freed
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(screen_now(), before);
    EXPECT_EQ(dac_now(), dac_before);
    pc_farfree(block);
}

// ---------------------------------------------------------------------------------------------
// The temporary file
// ---------------------------------------------------------------------------------------------
TEST_F(VgaZip, TempFileIsPrivateInTheTempFolderAndGoneAfterRestore) {
    std::string longdir = tmpdir + "/" + std::string(60, 'd');
    mkdir(longdir.c_str(), 0700);
    struct Case {
        std::string tmpdir;
        std::string folder;  // where the file must be
    };
    const Case cases[] = {
        {tmpdir, tmpdir},
        {longdir, "/tmp"},     // the path would not fit the 50-byte block
        {"relative", "/tmp"},  // only an absolute folder is trusted
        {tmpdir + "/missing", "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        // Room for the 50-byte disk block but not for 256 pixels, so the save goes to a file.
        heap_leave(100);
        vgazip_handle h = vgazip(0, 0, 16, 16);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h[0], VGAZIP_DISK);
        std::string path = handle_path(h);
        // Kind byte, path and closing zero share the block, so a path has at most 48 characters.
        // The first case therefore needs a short harness folder.
        EXPECT_LT(path.size(), size_t(VGAZIP_DISKBLOCK - 1));
        EXPECT_EQ(path.substr(0, c.folder.size() + 1), c.folder + "/");
        // No further slash: the file lies directly in the folder, not in one below it.
        EXPECT_EQ(path.find('/', c.folder.size() + 1), std::string::npos);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 776 + 16 * 16);
        vgaunzip(h);
        EXPECT_FALSE(exists(path));
    }
}

TEST_F(VgaZip, TempFilesLeftOverAreRemovedAtExit) {
    // Three disk blocks of 50 bytes fit into the 200 left free. Restoring b removes its file, so
    // two remain when the child calls exit, which runs the exit routines. Freeing a and c first
    // shows that the cleanup does not depend on those blocks.
    EXPECT_EXIT(
        {
            heap_leave(200);
            vgazip_handle a = vgazip(0, 0, 320, 200);
            vgazip_handle b = vgazip(10, 10, 30, 30);
            vgazip_handle c = vgazip(20, 20, 5, 5);
            vgaunzip(b);
            bool two_left = a && c && files_in(tmpdir).size() == 2;
            pc_farfree(a);  // the blocks go, the files stay for the exit routine
            pc_farfree(c);
            exit(two_left ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent looks after the child has ended, since the files are gone only once its exit
    // routines have run.
    EXPECT_TRUE(files_in(tmpdir).empty());
}

TEST_F(VgaZip, ShortOrMissingFileAtRestore) {
    struct Case {
        const char* name;
        long keep;  // bytes of the file left; -1 = file deleted
        int rows;   // rows of the area that come back
        bool palette;
    };
    // A header shorter than 776 bytes restores nothing, not even the palette. The last case keeps
    // 913 bytes: the header, three rows of 40 and 17 pixels of the fourth.
    const Case cases[] = {
        {"missing", -1, 0, false},
        {"header cut", 500, 0, false},
        {"pixels cut", 776 + 3 * 40 + 17, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint(7);
        load_pattern_dac(7);
        Screen saved = screen_now();
        Pal saved_dac = dac_now();
        heap_leave(100);
        vgazip_handle h = vgazip(30, 40, 40, 10);
        ASSERT_NE(h, nullptr);
        pc_set_farheap_limit(0xFFFFFFFFu);
        std::string path = handle_path(h);
        if (c.keep < 0) unlink(path.c_str());
        else ASSERT_EQ(truncate(path.c_str(), c.keep), 0);

        set_mode13();
        Screen blank = screen_now();
        Pal reset_dac = dac_now();
        uint32_t used = heap_used();
        vgaunzip(h);

        Screen want = blank;
        for (int r = 0; r < c.rows; r++) memcpy(&want[(40 + r) * W + 30], &saved[(40 + r) * W + 30], 40);
        if (c.rows == 3) memcpy(&want[43 * W + 30], &saved[43 * W + 30], 17);  // part of row 3
        EXPECT_EQ(screen_now(), want);
        EXPECT_EQ(dac_now(), c.palette ? saved_dac : reset_dac);
        // The block is released even when the file is missing or cut short, so the handle is spent
        // after a failed restore too.
        EXPECT_EQ(heap_used(), used - VGAZIP_DISKBLOCK);
        EXPECT_FALSE(exists(path));
    }
}

TEST_F(VgaZip, WriteFailureGivesNullAndLeavesNoFile) {
    // The file would need 64776 bytes and the limit is 1000, so writing fails partway. The limit
    // is set in the child because a lowered hard limit cannot normally be raised again.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing us
            rlimit lim;
            lim.rlim_cur = lim.rlim_max = 1000;
            setrlimit(RLIMIT_FSIZE, &lim);
            heap_leave(100);
            vgazip_handle h = vgazip(0, 0, 320, 200);
            exit(h == nullptr && files_in(tmpdir).empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VgaZip, FatalPaths) {
    // no room even for the disk block
    EXPECT_EXIT(
        {
            heap_leave(VGAZIP_DISKBLOCK - 1);
            vgazip(0, 0, 8, 8);
        },
        ::testing::ExitedWithCode(10), "");
    // areas no 16-bit block can hold
    struct Area {
        int16_t w, h;
    };
    // 320 x 205 is 65600, which would wrap to 64 in 16 bits, and 32767 x 3 would wrap to 32765.
    // Both would look like small, valid sizes, so the check has to come before any narrowing.
    const Area bad[] = {{320, 205}, {-1, 10}, {10, -3}, {32767, 3}};
    for (const Area& a : bad) {
        SCOPED_TRACE(testing::Message() << a.w << "x" << a.h);
        EXPECT_EXIT(vgazip(0, 0, a.w, a.h), ::testing::ExitedWithCode(105), "");
    }
}

// ---------------------------------------------------------------------------------------------
// kbd_hit after rows 0, 21, 42, ...; 13 more after writing the file, 26 more after reading it
// ---------------------------------------------------------------------------------------------
TEST_F(VgaZip, PollsTheKeyboardWhileCopying) {
    kbd_addhook(count_poll);
    struct Case {
        int16_t h;
        bool disk;
        int save, restore;
    };
    // A height of 200 polls after rows 0, 21 and so on to 189, ten times. Height 21 ends at row 20
    // and polls once, while height 22 reaches row 21 and polls twice.
    const Case cases[] = {
        {200, false, 10, 10},          {21, false, 1, 1},         {22, false, 2, 2},
        {200, true, 10 + 13, 10 + 26}, {1, true, 1 + 13, 1 + 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << (c.disk ? " disk" : " memory"));
        if (c.disk) heap_leave(100);
        polls = 0;
        vgazip_handle h = vgazip(0, 0, 320, c.h);
        EXPECT_EQ(polls, c.save);
        pc_set_farheap_limit(0xFFFFFFFFu);
        // Cleared again so that the save's polls are not counted in the restore.
        polls = 0;
        vgaunzip(h);
        EXPECT_EQ(polls, c.restore);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The emulated PC: BIOS keyboard translation, interrupt delivery, clock, video BIOS and DAC,
// retrace, speaker, console, DOS names, printer, far heap and the random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pc/pc.h"
#include "pc/pc_devices.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

// Drives the emulated PC from outside and looks at what a DOS program would see. A test typically
// calls harness_start for a fresh machine, queues scan codes or a script, moves the clock with
// harness_ticks or pc_idle, and then reads keys, ports, registers, video memory or the harness
// logs. Queued input is delivered at a tick boundary, so keys are drained only after the clock has
// moved. Handlers, environment variables and the working directory are shared by the whole
// process, which is why they are set after a start or put back by a fixture.
std::vector<int> drain_keys() {
    std::vector<int> v;
    while (pc_kbhit()) v.push_back(pc_getch());
    return v;
}

// ---------------------------------------------------------------------------------------------
// BIOS keyboard
// ---------------------------------------------------------------------------------------------
struct KeyCase {
    const char* what;
    // Raw scan codes as the keyboard sends them: a release is the press code with the top bit set,
    // so 0x3B is followed by 0xBB.
    std::vector<uint8_t> bytes;
    // An extended key takes two reads, a lead value of 0 or 0xE0 and then its code; an ordinary
    // key takes one.
    std::vector<int> getch;  // what pc_getch returns, in order
};

TEST(BiosKeyboard, TranslatesLikeAPcBios) {
    const int E = 0xE0;
    // In the Alt+keypad case 0x4D and 0x4C are the keypad's 6 and 5, so 6 * 10 + 5 gives 65 when
    // Alt is released. In the case after it, Alt-X comes between the two digits and discards the
    // 6, which leaves the code 5.
    const std::vector<KeyCase> cases = {
        {"F1", {0x3B, 0xBB}, {0, 0x3B}},
        {"F10", {0x44, 0xC4}, {0, 0x44}},
        {"Shift+F1", {0x2A, 0x3B, 0xBB, 0xAA}, {0, 0x54}},
        {"Ctrl+F10", {0x1D, 0x44, 0xC4, 0x9D}, {0, 0x67}},
        {"Alt+F2", {0x38, 0x3C, 0xBC, 0xB8}, {0, 0x69}},
        {"F11 F12", {0x57, 0xD7, 0x58, 0xD8}, {0, 0x85, 0, 0x86}},
        {"keypad arrows",
         {0x48, 0xC8, 0x50, 0xD0, 0x4B, 0xCB, 0x4D, 0xCD},
         {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
        {"grey arrows",
         {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x50, 0xE0, 0xD0, 0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x4D, 0xE0, 0xCD},
         {E, 0x48, E, 0x50, E, 0x4B, E, 0x4D}},
        {"keypad Home End PgUp PgDn Ins Del",
         {0x47, 0xC7, 0x4F, 0xCF, 0x49, 0xC9, 0x51, 0xD1, 0x52, 0xD2, 0x53, 0xD3},
         {0, 0x47, 0, 0x4F, 0, 0x49, 0, 0x51, 0, 0x52, 0, 0x53}},
        {"grey Home End PgUp PgDn Ins Del",
         {0xE0, 0x47, 0xE0, 0x4F, 0xE0, 0x49, 0xE0, 0x51, 0xE0, 0x52, 0xE0, 0x53},
         {E, 0x47, E, 0x4F, E, 0x49, E, 0x51, E, 0x52, E, 0x53}},
        {"Ctrl+keypad Left Right End PgDn Home PgUp",
         {0x1D, 0x4B, 0x4D, 0x4F, 0x51, 0x47, 0x49, 0x9D},
         {0, 0x73, 0, 0x74, 0, 0x75, 0, 0x76, 0, 0x77, 0, 0x84}},
        {"right Ctrl+grey Left Right", {0xE0, 0x1D, 0xE0, 0x4B, 0xE0, 0x4D, 0xE0, 0x9D}, {E, 0x73, E, 0x74}},
        {"Alt-X", {0x38, 0x2D, 0xAD, 0xB8}, {0, 0x2D}},
        {"Alt-1 Alt-=", {0x38, 0x02, 0x0D, 0xB8}, {0, 0x78, 0, 0x83}},
        {"Enter, grey Enter", {0x1C, 0x9C, 0xE0, 0x1C, 0xE0, 0x9C}, {13, 13}},
        {"Esc Backspace Tab Space", {0x01, 0x0E, 0x0F, 0x39}, {27, 8, 9, ' '}},
        {"letters and digits", {0x1E, 0x30, 0x02, 0x0B}, {'a', 'b', '1', '0'}},
        {"shifted letters and punctuation",
         {0x2A, 0x1E, 0x02, 0x35, 0x28, 0x33, 0x1A, 0xAA},
         {'A', '!', '?', '"', '<', '{'}},
        {"right Shift", {0x36, 0x19, 0xB6, 0x19}, {'P', 'p'}},
        {"unshifted punctuation",
         {0x27, 0x28, 0x29, 0x2B, 0x0C, 0x0D, 0x34},
         {';', '\'', '`', '\\', '-', '=', '.'}},
        {"Ctrl+letters", {0x1D, 0x1E, 0x2C, 0x9D}, {1, 26}},
        {"Caps Lock, with and without Shift", {0x3A, 0xBA, 0x1E, 0x02, 0x2A, 0x1E, 0xAA}, {'A', '1', 'a'}},
        {"Num Lock gives keypad digits", {0x45, 0xC5, 0x48, 0x53, 0x4A, 0x4E}, {'8', '.', '-', '+'}},
        {"Alt+keypad code", {0x38, 0x4D, 0x4C, 0xB8}, {65}},
        {"another key under Alt starts the keypad code again",
         {0x38, 0x4D, 0x2D, 0xAD, 0x4C, 0xB8},
         {0, 0x2D, 5}},
        {"Shift fakes around grey keys change nothing",
         {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xAA, 0x1E},
         {E, 0x48, 'a'}},
        {"Pause sequence is swallowed", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {'a'}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh start for each case, so that a Caps Lock or Num Lock switched on by one row does
        // not change the next.
        harness_start();
        harness_bytes(c.bytes);
        // The bytes are only queued until the clock crosses a tick; without this the buffer would
        // still be empty.
        harness_ticks(1);
        EXPECT_EQ(drain_keys(), c.getch);
    }
}

TEST(BiosKeyboard, BufferHoldsFifteenKeys) {
    harness_start();
    for (int i = 0; i < 20; i++) harness_key(0x1E);  // a x 20
    harness_ticks(1);
    // The five presses that find the buffer full are dropped; they neither block nor push out
    // older keys.
    EXPECT_EQ(drain_keys(), std::vector<int>(15, 'a'));
}

TEST(BiosKeyboard, GetchWaitsInIdleForTheNextKey) {
    harness_start("at 7 key down 1c\n");
    // pc_getch has to advance the clock itself while it waits, or the scripted key would never
    // come due.
    EXPECT_EQ(pc_getch(), 13);
    EXPECT_EQ(harness_elapsed_ticks(), 7u);  // the script's events arrive as the clock reaches 7
}

// Global because an interrupt handler takes no arguments and has nowhere else to leave its
// findings.
std::vector<uint8_t> seen_by_isr;
void recording_isr() {
    seen_by_isr.push_back(pc_inportb(0x60));
    // End-of-interrupt to the interrupt controller; on a PC, further keyboard interrupts are held
    // back until it is sent.
    pc_outportb(0x20, 0x20);
}

TEST(Interrupts, EveryByteReachesTheProgramsHandlerAlone) {
    harness_start();
    seen_by_isr.clear();
    // Installed after harness_start, which puts the default vectors in place.
    pc_setvect(9, recording_isr);
    const std::vector<uint8_t> bytes = {0xE0, 0x48, 0xE0, 0xC8, 0x1D, 0x9D};
    harness_bytes(bytes);
    harness_ticks(1);
    EXPECT_EQ(seen_by_isr, bytes);
    EXPECT_EQ(drain_keys(), std::vector<int>{});  // the BIOS buffer got nothing
}

TEST(Interrupts, InputWaitsForTheTickAndForInterruptsEnabled) {
    harness_start();
    seen_by_isr.clear();
    pc_setvect(9, recording_isr);
    harness_key(0x1E);
    // Retrace edges come about 70 times a second and ticks about 18 times, so one idle from the
    // start does not reach tick 1.
    pc_idle();  // a retrace edge comes first: still the same tick
    ASSERT_EQ(harness_elapsed_ticks(), 0u);
    EXPECT_TRUE(seen_by_isr.empty());

    // From here the press crosses its tick boundary but has to stay pending. The port read after
    // the loop is one more chance to deliver it, and it must not be taken.
    pc_disable();
    while (harness_elapsed_ticks() < 1) pc_idle();
    (void)pc_inportb(0x61);
    EXPECT_TRUE(seen_by_isr.empty()) << "delivered with interrupts disabled";
    harness_key(0x30);  // arrives after the boundary: waits for the next one
    pc_enable();
    // pc_enable delivers the pending bytes at once, without another tick. harness_key queued a
    // press and a release, hence 0x1E and 0x9E; the second key is not due yet.
    EXPECT_EQ(seen_by_isr, (std::vector<uint8_t>{0x1E, 0x9E}));
    harness_ticks(1);
    EXPECT_EQ(seen_by_isr, (std::vector<uint8_t>{0x1E, 0x9E, 0x30, 0xB0}));
}

int breaks_1b = 0, breaks_23 = 0;
void on_1b() { breaks_1b++; }
void on_23() { breaks_23++; }

// Ctrl-Break goes to vector 1Bh; DOS's own handler there passes it on to vector 23h, a
// program's handler there keeps it. A typed Ctrl+C reaches vector 23h only.
TEST(Interrupts, BreaksReachVectors1BhAnd23h) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Raises the break through pc_host_break instead of through scan codes.
        bool host_break;
        // Installs on_1b, which does not pass the break on, so vector 23h must stay silent in the
        // break cases.
        bool own_1b;
        int want_1b, want_23;
    };
    const std::vector<Case> cases = {
        {"host break, DOS's 1Bh", {}, true, false, 0, 1},
        {"host break, own 1Bh", {}, true, true, 1, 0},
        {"Ctrl+Break key, DOS's 1Bh", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, false, false, 0, 1},
        {"Ctrl+Break key, own 1Bh", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, false, true, 1, 0},
        {"Ctrl+C, own 1Bh", {0x1D, 0x2E, 0xAE, 0x9D}, false, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also brings DOS's own 1Bh handler back, which the row after an own-handler row relies
        // on.
        harness_start();
        breaks_1b = breaks_23 = 0;
        if (c.own_1b) pc_setvect(0x1B, on_1b);
        pc_setvect(0x23, on_23);
        harness_bytes(c.bytes);
        if (c.host_break) pc_host_break();
        harness_ticks(1);
        EXPECT_EQ(breaks_1b, c.want_1b);
        EXPECT_EQ(breaks_23, c.want_23);
        // Neither a break nor Ctrl+C leaves a key behind for the program to read.
        EXPECT_EQ(drain_keys(), std::vector<int>{});
    }
}

TEST(Interrupts, VectorsAndDosServices) {
    harness_start();
    EXPECT_EQ(pc_getvect(9), &pc_bios_kbd_isr);
    // Vector 1Bh must not count as a bare return, because its default handler has work to do: it
    // forwards the break to 23h.
    EXPECT_FALSE(pc_vector_is_iret(0x1B));
    EXPECT_EQ(pc_getvect(0x33) != nullptr, pc_mouse_present()) << "vector 33h leads to the driver, if any";
    EXPECT_FALSE(pc_vector_is_iret(0x33));
    EXPECT_EQ(pc_vector_device_name(0x67) != nullptr, pc_ems_present());
    if (pc_ems_present()) {
        EXPECT_STREQ(pc_vector_device_name(0x67), "EMMXXXX0");
    }
    pc_regs r;
    // DOS function 25h is in the high byte and the vector number in the low byte. The handler's
    // address travels in r.ptr, and function 35h below returns it in the same field.
    r.ax = 0x2560;  // set vector 60h
    r.ptr = reinterpret_cast<void*>(&recording_isr);
    pc_int86(0x21, &r);
    EXPECT_EQ(pc_getvect(0x60), &recording_isr);
    r = {};
    r.ax = 0x3560;
    pc_int86(0x21, &r);
    EXPECT_EQ(r.ptr, reinterpret_cast<void*>(&recording_isr));

    r = {};
    // Function 33h, subfunction 1 sets DOS's break-checking flag from DL; subfunction 0 below
    // reads it back in DL, so only the low byte is compared.
    r.ax = 0x3301;
    r.dx = 1;
    pc_int86(0x21, &r);
    r = {};
    r.ax = 0x3300;
    pc_int86(0x21, &r);
    EXPECT_EQ(r.dx & 0xFF, 1);
}

// ---------------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------------
class Utc : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        // Kept apart from the text, so that an unset TZ is removed again afterwards and not left
        // as an empty string.
        had_tz_ = tz != nullptr;
        if (tz) old_tz_ = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library read the changed TZ; setting the variable alone need not affect
        // later conversions.
        tzset();
    }
    void TearDown() override {
        if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    bool had_tz_ = false;
    std::string old_tz_;
};

TEST_F(Utc, TickCountStartsAtLocalMidnightAndWraps) {
    const time_t midnight = 946684800 + 86400;  // 2000-01-02 00:00 UTC
    harness_start("", midnight - 2);
    // 86398 seconds have passed since midnight. The product with the timer frequency does not fit
    // in 32 bits, so it is formed in 64; dividing by 65536 timer clocks per tick gives the count.
    const uint32_t first = uint32_t(uint64_t(86398) * PC_TIMER_HZ / 65536);
    pc_regs r;
    r.ah();
    r.ax = 0;
    pc_int86(0x1A, &r);
    EXPECT_EQ((uint32_t(r.cx) << 16 | r.dx), first);
    EXPECT_EQ(r.al(), 0);

    // The BIOS count restarts at 0 when it would reach 0x1800B0, so going three ticks beyond the
    // distance to that value must read 3.
    const int to_wrap = int(0x1800B0 - first);
    harness_ticks(to_wrap + 3);
    r = {};
    pc_int86(0x1A, &r);
    EXPECT_EQ((uint32_t(r.cx) << 16 | r.dx), 3u);
    EXPECT_EQ(r.al(), 1) << "midnight flag";
    r = {};
    pc_int86(0x1A, &r);
    // The first read after midnight clears the flag, so a program must act on it then or lose the
    // day change.
    EXPECT_EQ(r.al(), 0) << "the flag is reported once";

    // The time of day follows the emulated clock, not the host's: elapsed ticks are turned back
    // into whole seconds and added to the start time.
    EXPECT_EQ(pc_time(), midnight - 2 + time_t(uint64_t(to_wrap + 3) * 65536 / PC_TIMER_HZ));
    time_t t = midnight;
    EXPECT_EQ(pc_localtime(&t)->tm_mday, 2);
}

TEST(Clock, RetraceComesAt70HzAndIdleStopsAtEachEdge) {
    harness_start();
    int starts = 0;
    // Sampled before the loop so that a retrace already in progress is not counted as a new start.
    bool was = pc_in_retrace();
    const int ticks = 1820;  // about 100 seconds
    while (harness_elapsed_ticks() < uint64_t(ticks)) {
        const uint64_t tick = harness_elapsed_ticks();
        pc_idle();
        // Bit 3 of the VGA status port is the vertical retrace flag.
        bool now = (pc_inportb(0x3DA) & 0x08) != 0;
        ASSERT_EQ(now, pc_in_retrace());
        // An idle may end at a retrace edge or at a tick. If it ended with neither, or jumped over
        // an edge, the state and the tick would both be unchanged.
        ASSERT_TRUE(now != was || harness_elapsed_ticks() != tick) << "an idle stops at the next edge";
        if (now && !was) starts++;
        was = now;
    }
    const double seconds = double(ticks) * 65536 / PC_TIMER_HZ;
    // 1820 ticks are about 99.96 seconds, or some 7006 retraces; the margin covers a partial frame
    // at either end.
    EXPECT_NEAR(starts, seconds * 70.086, 1.5);
}

// A host may skip retrace edges nobody looks at; a program reading 3DAh counts as looking for
// two frames after its last read (a frame is 17,025 timer clocks).
TEST(Clock, RetraceIsWatchedForTwoFramesAfterARead) {
    harness_start();
    EXPECT_FALSE(pc_host_retrace_watched()) << "nobody has read it yet";
    (void)pc_inportb(0x3DA);
    EXPECT_TRUE(pc_host_retrace_watched());
    EXPECT_TRUE(pc_host_retrace_watched()) << "asking does not forget it";
    // Two frames are 34,050 clocks: 34,000 after the read still lies inside them, and the further
    // 100 make 34,100, which is past the limit.
    pc_host_set_clock(pc_clocks() + 34000);
    EXPECT_TRUE(pc_host_retrace_watched());
    pc_host_set_clock(pc_clocks() + 100);
    EXPECT_FALSE(pc_host_retrace_watched());
}

// ---------------------------------------------------------------------------------------------
// Video BIOS and DAC
// ---------------------------------------------------------------------------------------------
void set_mode(uint8_t mode) {
    pc_regs r;
    // The mode fits in AL, which leaves AH at 0, the video BIOS function that sets a mode.
    r.ax = mode;
    pc_int86(0x10, &r);
}

TEST(Video, ModeSetsClearMemoryAndResetTheDac) {
    harness_start();
    set_mode(0x13);
    // A pixel and a colour are spoiled first, because setting the mode that is already active must
    // reset both as well.
    pc_vga_mem[100] = 5;
    pc_dac[40][0] = 1;
    set_mode(0x13);
    EXPECT_EQ(pc_vga_mem[100], 0);
    pc_regs r;
    // Function 0Fh reports the current mode in AL.
    r.ax = 0x0F00;
    pc_int86(0x10, &r);
    EXPECT_EQ(r.al(), 0x13);

    // DAC components have six bits, 0 to 63. A ring entry's index is 32 + 24 * ring + hue: 128 is
    // ring 4, hue 0, so blue at the second level and second saturation, {14, 14, 28}.
    struct Entry {
        int index;
        uint8_t rgb[3];
    };
    // 16 text colours, 16 greys, then 9 rings of 24 hues (blue, magenta, red, yellow, green,
    // cyan) at three levels and three saturations, then 8 black
    const Entry want[] = {
        {0, {0, 0, 0}},      {6, {42, 21, 0}},    {9, {21, 21, 63}},   {15, {63, 63, 63}},
        {16, {0, 0, 0}},     {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},
        {33, {16, 0, 63}},   {34, {31, 0, 63}},   {36, {63, 0, 63}},   {40, {63, 0, 0}},
        {44, {63, 63, 0}},   {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},
        {56, {31, 31, 63}},  {57, {39, 31, 63}},  {80, {45, 45, 63}},  {81, {49, 45, 63}},
        {82, {54, 45, 63}},  {83, {58, 45, 63}},  {104, {0, 0, 28}},   {105, {7, 0, 28}},
        {128, {14, 14, 28}}, {129, {17, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},
        {200, {8, 8, 16}},   {224, {11, 11, 16}}, {225, {12, 11, 16}}, {226, {13, 11, 16}},
        {227, {15, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}},
    };
    for (const Entry& e : want) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(pc_dac[e.index][0], e.rgb[0]);
        EXPECT_EQ(pc_dac[e.index][1], e.rgb[1]);
        EXPECT_EQ(pc_dac[e.index][2], e.rgb[2]);
    }

    pc_color_text[0] = 'x';
    set_mode(0x03);
    EXPECT_EQ(pc_video_mode(), 0x03);
    // Each cell is two bytes, the character and then its attribute, hence the step of 2.
    for (uint32_t i = 0; i < PC_TEXT_BYTES; i += 2) {
        ASSERT_EQ(pc_color_text[i], ' ');
        ASSERT_EQ(pc_color_text[i + 1], 0x07);
    }
    r = {};
    r.ax = 0x0300;
    pc_int86(0x10, &r);
    EXPECT_EQ(r.cx, 0x0607);
    EXPECT_EQ(r.dx, 0);
}

TEST(Video, CursorShapeAndPosition) {
    harness_start();
    pc_regs r;
    r.ax = 0x0100;
    r.cx = 0x2000;  // hidden
    pc_int86(0x10, &r);
    r = {};
    r.ax = 0x0200;
    r.dx = 0x0C27;  // row 12, column 39
    pc_int86(0x10, &r);
    r = {};
    r.ax = 0x0300;
    pc_int86(0x10, &r);
    // Moving the cursor must not bring a hidden one back; shape and position are separate state.
    EXPECT_EQ(r.cx, 0x2000);
    EXPECT_EQ(r.dx, 0x0C27);
    // The host draws from this view, so it has to agree with what the BIOS calls report.
    PcHostView v = pc_host_view();
    EXPECT_EQ(v.cursor_col, 39);
    EXPECT_EQ(v.cursor_row, 12);
}

TEST(Video, DacPortsAndBiosBlocksAgree) {
    harness_start();
    set_mode(0x13);
    // ports in, BIOS out; three writes per entry, the index moves on by itself
    pc_outportb(0x3C8, 254);
    // The six writes fill entries 254 and 255. The last value does not fit in the DAC's six bits
    // and reads back as 63.
    for (uint8_t v : {1, 2, 3, 4, 5, 0xFF}) pc_outportb(0x3C9, v);
    uint8_t got[6] = {};
    pc_regs r;
    // Function 10h, subfunction 17h reads a block of colours: BX is the first entry, CX the number
    // of entries, and the buffer needs three bytes for each.
    r.ax = 0x1017;
    r.bx = 254;
    r.cx = 2;
    r.ptr = got;
    pc_int86(0x10, &r);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 63}));

    // BIOS in, ports out
    uint8_t table[9] = {10, 20, 30, 40, 50, 60, 0x7F, 0, 1};
    r = {};
    r.ax = 0x1012;
    r.bx = 20;
    r.cx = 3;
    r.ptr = table;
    pc_int86(0x10, &r);
    // Reading has its own index port; 3C8h would set up writes instead.
    pc_outportb(0x3C7, 20);
    std::vector<uint8_t> back;
    for (int i = 0; i < 9; i++) back.push_back(pc_inportb(0x3C9));
    EXPECT_EQ(back, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 63, 0, 1}));

    // a block running past entry 255 stops there
    uint8_t big[6] = {9, 9, 9, 8, 8, 8};
    r = {};
    r.ax = 0x1012;
    r.bx = 255;
    r.cx = 2;
    r.ptr = big;
    pc_int86(0x10, &r);
    EXPECT_EQ(pc_dac[255][0], 9);
    // The second colour must not wrap round to entry 0, which would then hold 8.
    EXPECT_EQ(pc_dac[0][0], 0);
}

// ---------------------------------------------------------------------------------------------
// Console
// ---------------------------------------------------------------------------------------------
TEST(Console, CputsWritesAttributeWrapsAndScrolls) {
    harness_start();
    pc_textattr(0x1E);
    pc_clrscr();
    EXPECT_EQ(harness_text_attr(79, 24), 0x1E);
    // pc_gotoxy counts from 1 while the harness rows and columns count from 0, so column 79 here
    // is index 78. Only "ab" fits on the line and "c" wraps.
    pc_gotoxy(79, 1);
    pc_cputs("abc");
    EXPECT_EQ(harness_text_row(0).substr(78), "ab");
    EXPECT_EQ(harness_text_row(1).substr(0, 2), "c ");
    EXPECT_EQ(harness_text_attr(0, 1), 0x1E);

    pc_gotoxy(1, 25);
    pc_textattr(0x4F);
    pc_cputs("last\r\n");
    EXPECT_EQ(harness_text_row(23).substr(0, 4), "last");
    EXPECT_EQ(harness_text_attr(0, 23), 0x4F);
    EXPECT_EQ(harness_text_row(24), std::string(80, ' '));
    EXPECT_EQ(harness_text_attr(5, 24), 0x07) << "the new bottom line has attribute 7";
    EXPECT_EQ(harness_text_row(0).substr(0, 1), "c") << "scrolled up one line";
}

TEST(Console, StdoutReachesScreenAndHost) {
    harness_start();
    pc_textattr(0x2A);
    pc_clrscr();
    testing::internal::CaptureStdout();
    // A backspace only moves the cursor, so X overwrites the o of "two", and the bell takes no
    // cell. That leaves "twX3" on the screen, while the host receives the control characters
    // unchanged.
    pc_printf("one\ntwo\bX\a%d", 3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "one\ntwo\bX\a3");
    EXPECT_EQ(harness_stdout(), out);
    EXPECT_EQ(harness_text_row(0).substr(0, 4), "one ");
    EXPECT_EQ(harness_text_row(1).substr(0, 5), "twX3 ");
    EXPECT_EQ(harness_text_attr(0, 1), 0x2A) << "cells keep their attribute";

    // DOS expands a tab to the next multiple of 8 columns; the host gets the tab itself
    testing::internal::CaptureStdout();
    // The leading newline leaves the "twX3" line. "ab" ends at column 10, so its tab goes on to
    // 16; "1234567" ends at column 7, so its tab moves just one column.
    pc_printf("\n\tab\tc\n1234567\td\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\tab\tc\n1234567\td\n");
    EXPECT_EQ(harness_text_row(2).substr(0, 18), std::string(8, ' ') + "ab      c ");
    EXPECT_EQ(harness_text_row(3).substr(0, 10), "1234567 d ");

    // In a graphics mode, output longer than a text line must still reach the host in full.
    set_mode(0x13);
    testing::internal::CaptureStdout();
    pc_printf("%s", std::string(2000, 'y').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 2000u);
}

// ---------------------------------------------------------------------------------------------
// Speaker
// ---------------------------------------------------------------------------------------------
TEST(Speaker, EdgesReachTheLog) {
    harness_start();
    pc_sound(440);  // 0.000
    harness_ticks(2);
    pc_nosound();  // 2.000
    pc_idle();     // to the next retrace edge inside tick 2
    // The port writes below do not move the clock, so this one reading gives the time stamp for
    // all of them.
    const uint64_t c = pc_clocks();
    pc_outportb(0x61, 0x02);  // gate off, data on: the cone moves
    pc_outportb(0x61, 0x00);
    // Selects timer channel 2, low byte then high byte, square wave. The next two writes are
    // therefore the halves of one divisor: 0xE8 + 0x03 * 256 = 1000.
    pc_outportb(0x43, 0xB6);  // a divisor by hand: 1000 -> 1193 Hz
    pc_outportb(0x42, 0xE8);
    pc_outportb(0x42, 0x03);
    // Bit 0 is the timer gate and bit 1 the speaker data; a tone needs both.
    pc_outportb(0x61, 0x03);
    pc_outportb(0x42, 0x00);  // divisor 0 = 65536 -> 18 Hz
    pc_outportb(0x42, 0x00);
    pc_outportb(0x61, 0x01);  // data off, gate on: silent, no click
    pc_sound(0);              // nothing more to hear

    char stamp[32];
    // The log gives ticks with three decimals, cut and not rounded: 16384 clocks into the tick
    // would be "2.250".
    snprintf(stamp, sizeof stamp, "2.%03u", unsigned((c % 65536) * 1000 / 65536));
    const std::string s = stamp;
    EXPECT_EQ(harness_file("sound.log"), "0.000 tone 440\n2.000 off\n" + s + " click\n" + s + " click\n" + s +
                                             " tone 1193\n" + s + " tone 18\n" + s + " off\n");
}

// A new tone while one sounds: the old one runs on until the new count is loaded, so the log
// names only the frequencies asked for (1955 Hz is divisor 610, which itself would be 1956).
TEST(Speaker, ChangingATonePassesNoIntermediateFrequency) {
    harness_start();
    pc_sound(1955);
    pc_sound(2000);
    pc_sound(380);
    pc_nosound();
    // pc_sound may be called again without pc_nosound in between: each call logs its own tone, and
    // just one "off" ends them.
    EXPECT_EQ(harness_file("sound.log"), "0.000 tone 1955\n0.000 tone 2000\n0.000 tone 380\n0.000 off\n");
}

// ---------------------------------------------------------------------------------------------
// DOS files, printer, far heap, random numbers
// ---------------------------------------------------------------------------------------------
class InHarnessDir : public ::testing::Test {
protected:
    void SetUp() override {
        harness_start();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_ = buf;
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
    }
    void TearDown() override {
        (void)chdir(old_.c_str());
        unsetenv("PENDULIX_PRINTER");
        unsetenv("PENDULIX_FARHEAP");
    }
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // Opened in binary so that control bytes and zeros come back exactly as they were written.
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::string old_;
};

TEST_F(InHarnessDir, ReadsOpenOnlyRegularFilesAndNeverWait) {
    write("plain.txt", "plain");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    mkdir("folder", 0755);
    ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
    alarm(5);  // a blocking open would hang here
    // The link to a device shows that the kind of file is judged after following links. "PIPE"
    // shows that a name found in another case gets the same check.
    for (const char* n : {"pipe", "folder", "zero", "PIPE"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pc_fopen(n, "rb"), nullptr);
        // "PIPE" is left out here: with exact case no such file exists, so the reason would be a
        // different one.
        if (islower((unsigned char)n[0])) {  // a host path is taken as it is written
            const char* why = nullptr;
            EXPECT_EQ(pc_fopen_host(n, "r", &why), nullptr);
            EXPECT_STREQ(why ? why : "", "not a regular file");
        }
    }
    // Cancels the alarm, which would otherwise end the whole test program during a later test.
    alarm(0);
    FILE* f = pc_fopen("PLAIN.TXT", "rt");  // and a plain file reads as before, blocking
    ASSERT_NE(f, nullptr);
    char buf[16] = "";
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 5u);
    // The non-blocking flag must not stay on the stream, or later reads could return early instead
    // of waiting.
    EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
    fclose(f);
}

TEST_F(InHarnessDir, ReplaceWritesThroughLinksAndKeepsTheMode) {
    mkdir("real", 0755);
    write("real/a.dat", "old");
    chmod("real/a.dat", 0640);
    ASSERT_EQ(symlink("real/a.dat", "one"), 0);  // a chain of two links, relative to each folder
    ASSERT_EQ(symlink("one", "two"), 0);
    ASSERT_EQ(symlink("new.dat", "real/dangling"), 0);
    // "TWO" leads over two and one to real/a.dat. The data must land there, and neither link may
    // be replaced by a plain file.
    EXPECT_EQ(pc_replace_file("TWO", "new", 3), 0);
    EXPECT_EQ(read("real/a.dat"), "new");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell whether it survived.
    ASSERT_EQ(lstat("two", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("real/a.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A link that leads nowhere yet: the file it names is made, with the usual mode.
    mode_t mask = umask(022);
    EXPECT_EQ(pc_replace_file("real/dangling", "x", 1), 0);
    umask(mask);
    // The link's target is relative to the folder the link is in, so the file appears in real and
    // not in the current directory.
    EXPECT_EQ(read("real/new.dat"), "x");
    ASSERT_EQ(stat("real/new.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // A loop of links is refused, and nothing is left behind.
    ASSERT_EQ(symlink("loop", "loop"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pc_replace_file("loop", "x", 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"loop\" was not saved"), std::string::npos);
    int entries = 0;
    // Both folders are searched, since a temporary file could have been made beside the link or
    // beside its target.
    for (const char* d : {".", "real"})
        if (DIR* dir = opendir(d)) {
            while (struct dirent* e = readdir(dir))  // a temporary file is ".NAME.XXXXXX"
                entries += e->d_name[0] == '.' && strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
            closedir(dir);
        }
    EXPECT_EQ(entries, 0);
}

TEST_F(InHarnessDir, DosNamesFindHostFilesInAnyCase) {
    mkdir("Data", 0755);
    write("Data/ReadMe.PDX", "help");
    write("plain.txt", "p");
    std::string absolute = "C:" + harness_dir() + "/DATA/README.PDX";
    // Turns the whole host path into DOS spelling, so every folder on the way has to be found
    // without regard to case, not just the last name.
    for (char& ch : absolute) ch = ch == '/' ? '\\' : char(toupper((unsigned char)ch));
    const char* names[] = {"C:DATA\\README.PDX", "data\\readme.pdx", "c:data/ReadMe.pdx",
                           "Data/ReadMe.PDX",    "PLAIN.TXT",        absolute.c_str()};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        FILE* f = pc_fopen(n, "rt");
        ASSERT_NE(f, nullptr);
        fclose(f);
        EXPECT_EQ(pc_access(n), 0);
    }
    char out[64];
    ASSERT_TRUE(pc_host_path("DATA\\README.PDX", out, sizeof out));
    EXPECT_STREQ(out, "Data/ReadMe.PDX");
    // "Data/ReadMe.PDX" needs 16 bytes with its terminator. A shortened path would name some other
    // file, so the call fails instead of cutting it.
    EXPECT_FALSE(pc_host_path("DATA\\README.PDX", out, 8)) << "too small a buffer is refused";

    FILE* f = pc_fopen("C:DATA\\NEW.TXT", "wb");  // a new file lands in the existing folder
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The existing folder keeps its host spelling, while the new name is created in the case the
    // program gave.
    EXPECT_EQ(access("Data/NEW.TXT", F_OK), 0);
    EXPECT_EQ(pc_rename("data\\new.txt", "DATA\\Other.txt"), 0);
    EXPECT_EQ(pc_remove("data\\other.TXT"), 0);
    EXPECT_NE(pc_access("data\\other.txt"), 0);

    EXPECT_EQ(pc_chdir("C:DATA"), 0);
    // This read uses a plain host path, so it shows that the process itself changed directory.
    EXPECT_EQ(read("ReadMe.PDX"), "help");
    EXPECT_NE(pc_chdir("nowhere"), 0);
}

TEST_F(InHarnessDir, PrinterAppendsToItsFile) {
    setenv("PENDULIX_PRINTER", "prn.out", 1);
    write("prn.out", "old\n");
    // The length is given because the text contains a zero byte: 8 for the line with its ending, 1
    // for 0x1A, 1 for the zero and 3 for "end".
    const std::string bytes("line 1\r\n\x1a\0end", 13);
    pc_prn_write(bytes.data(), bytes.size());
    pc_prn_printf("%d\f", 42);
    // Closing also lets the next write look at PENDULIX_PRINTER again; the default file below
    // depends on that.
    pc_prn_close();
    EXPECT_EQ(read("prn.out"), "old\n" + bytes + "42\f");

    unsetenv("PENDULIX_PRINTER");  // default: printer.out here
    pc_prn_write("x", 1);
    // A flush alone must make the byte readable in the file, while the printer stays open.
    pc_prn_flush();
    EXPECT_EQ(read("printer.out"), "x");
}

TEST_F(InHarnessDir, PrinterCommandGetsTheBytesWithoutAShell) {
    // A leading bar means a command that receives the bytes on its standard input. The two spaces
    // check that repeated blanks make no empty argument.
    setenv("PENDULIX_PRINTER", "|cp  /dev/stdin piped.out", 1);
    pc_prn_write("a;b $HOME\n", 10);
    pc_prn_close();  // waits for the command
    EXPECT_EQ(read("piped.out"), "a;b $HOME\n");
}

TEST_F(InHarnessDir, UnopenablePrinterSaysSoOnceAndDropsBytes) {
    setenv("PENDULIX_PRINTER", "no/such/folder/prn.out", 1);
    testing::internal::CaptureStderr();
    pc_prn_write("a", 1);
    pc_prn_write("b", 1);
    pc_prn_flush();
    std::string err = testing::internal::GetCapturedStderr();
    // A failed open is remembered: the second write and the flush add no further message, and none
    // of the calls stops the program.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no/such/folder/prn.out"), std::string::npos);
}

TEST_F(InHarnessDir, FarHeapKeepsItsLimit) {
    struct Case {
        const char* env;
        uint32_t limit;
        bool complains;
    };
    const uint32_t def = 256u << 20;
    // The suffixes multiply by 1024 and by 1024 * 1024, in either case of letter as shown. An
    // unknown suffix, a negative number or a size beyond 32 bits brings a message and the default
    // limit.
    const Case cases[] = {{"4096", 4096, false}, {"64k", 65536, false}, {"2M", 2u << 20, false},
                          {"12Q", def, true},    {"-5", def, true},     {"99999999M", def, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        setenv("PENDULIX_FARHEAP", c.env, 1);
        testing::internal::CaptureStderr();
        // The variable is read during the start, so it has to be set before this call.
        harness_start();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pc_farcoreleft(), c.limit);
        EXPECT_EQ(!err.empty(), c.complains) << err;
    }
    pc_set_farheap_limit(1000);
    void* a = pc_farmalloc(600);
    ASSERT_NE(a, nullptr);
    // 600 + 500 would pass the limit of 1000. The refusal costs nothing, and 400 bytes are still
    // free.
    EXPECT_EQ(pc_farmalloc(500), nullptr);
    EXPECT_EQ(pc_farcoreleft(), 400u);
    // A failed resize leaves the old block valid and still owned by the caller, which is why the
    // result is not stored in a.
    EXPECT_EQ(pc_farrealloc(a, 1001), nullptr);
    // Only the difference counts: 300 more bytes fit in the 400 left, although 600 and 900
    // together would not.
    a = pc_farrealloc(a, 900);
    ASSERT_NE(a, nullptr);
    // The product is 2 to the power 32, which becomes 0 in 32 bits and would pass for a tiny
    // request.
    EXPECT_EQ(pc_farcalloc(0x10000, 0x10000), nullptr) << "an overflowing size is refused";
    // Takes exactly the 100 bytes that remain, so a request equal to the free space must succeed.
    auto* z = static_cast<uint8_t*>(pc_farcalloc(10, 10));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[99], 0);
    pc_farfree(z);
    pc_farfree(a);
    EXPECT_EQ(pc_farcoreleft(), 1000u);
}

TEST(ProgramEndDeathTest, ExecReplacesTheProgramOrReportsFailure) {
    harness_start();
    // A failed start returns to the caller, and the program goes on.
    EXPECT_EQ(pc_execlp("pendulix-no-such-program"), -1);
    // Runs in a child process, since a successful call never returns. Status 0 comes from the new
    // program; 5 would mean it was not started.
    EXPECT_EXIT(
        {
            pc_execlp("true");  // found along PATH, started without a shell
            exit(5);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ProgramEndDeathTest, ExitRequestTakesEffectAtTheNextPollPoint) {
    // The request alone does not end the run; the pc_kbhit after it does, with the requested
    // status 4. Status 9 would show that the request was missed.
    EXPECT_EXIT(
        {
            harness_start();
            pc_host_request_exit(4, 0);
            (void)pc_kbhit();
            exit(9);
        },
        testing::ExitedWithCode(4), "");
}

// The terminal's Ctrl-C: a program handler in vector 23h hears it; DOS's own ends the run.
int ctrlc_heard = 0;
void count_ctrlc() { ctrlc_heard++; }

TEST(ProgramEndDeathTest, TerminalInterruptGoesToVector23hOrEndsTheRun) {
    harness_start();
    // DOS's own handler is kept, because the second half of the test needs it back in the vector.
    pc_isr old = pc_getvect(0x23);
    pc_setvect(0x23, count_ctrlc);
    // Only notes the interrupt. The handler runs later, when the program next calls into the PC,
    // so it does not interrupt arbitrary code.
    pc_host_interrupt_signal();
    EXPECT_EQ(ctrlc_heard, 0);  // nothing happens outside the PC
    (void)pc_kbhit();
    EXPECT_EQ(ctrlc_heard, 1);
    pc_setvect(0x23, old);
    // With DOS's handler back, the same poll ends the run with 128 plus the signal number, the
    // usual shell status for an interrupted program.
    EXPECT_EXIT(
        {
            pc_host_interrupt_signal();
            (void)pc_kbhit();
            exit(9);
        },
        testing::ExitedWithCode(128 + SIGINT), "");
}

TEST(Random, IsThePortableGenerator) {
    harness_start();
    // the C standard's example with seed 1
    EXPECT_EQ(pc_rand(), 16838);
    EXPECT_EQ(pc_rand(), 5758);
    EXPECT_EQ(pc_rand(), 10113);
    pc_srand(1);
    EXPECT_EQ(pc_rand(), 16838);
    uint32_t next = 0xFFFFFFFFu;  // the state wraps at 32 bits
    pc_srand(next);
    // Repeats the generator's step in unsigned arithmetic, which drops everything above 32 bits.
    // From 0xFFFFFFFF the state becomes 3191464396; divided by 65536 that is 48697, and modulo
    // 32768 the result is 15929.
    next = next * 1103515245u + 12345u;
    EXPECT_EQ(pc_rand(), int((next / 65536) % 32768));
}

TEST(Memory, FarPointersAndBiosData) {
    harness_start();
    EXPECT_EQ(pc_mk_fp(0xA000, 10), pc_vga_mem + 10);
    EXPECT_EQ(pc_mk_fp(0xB800, 2), pc_color_text + 2);
    EXPECT_EQ(pc_mk_fp(0xB000, 0), pc_mono_text);
    // 80 * 25 cells of two bytes are 4000, so this offset is the first one past the text screen.
    EXPECT_EQ(pc_mk_fp(0xB800, 4000), nullptr);
    EXPECT_EQ(pc_mk_fp(0x1234, 0), nullptr);
    pc_bios_data[0] = 0xF8;
    pc_bios_data[1] = 0x03;
    // Words are stored low byte first, so 0xF8 followed by 0x03 reads as 0x03F8.
    EXPECT_EQ(pc_bios_word(0), 0x03F8);
    // A word at offset 255 would also need the byte at 256; the expected answer is 0.
    EXPECT_EQ(pc_bios_word(255), 0);
}

}  // namespace

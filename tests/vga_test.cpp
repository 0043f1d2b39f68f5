// SPDX-License-Identifier: MIT
// The game's palette, DAC loads, the palette stack, fades and the rectangle helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics_reset.h"
#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "support/harness.h"

namespace {

using Pal = std::array<uint8_t, 768>;

// Checks the VGA palette and rectangle routines against results the tests work out for themselves.
// The fixture starts the harness, enters mode 13h and calls graphics_reset, then calls
// graphics_reset again after the test. DAC contents are mostly read straight from pc_dac, so a
// fault in pal_get cannot hide a fault in a load. Fades are watched through pal_dac_hook, whose
// callbacks take no argument and therefore record into globals that must be cleared before a run.
// The default-table and rectangle tests run without the fixture.
class Vga : public ::testing::Test {
protected:
    void SetUp() override {
        harness_start();
        pc_regs r;
        r.ax = 0x0013;
        pc_int86(0x10, &r);
        graphics_reset();
    }
    void TearDown() override { graphics_reset(); }
};

Pal dac_now() {
    Pal p;
    memcpy(p.data(), pc_dac, 768);
    return p;
}

Pal filled(uint8_t v) {
    Pal p;
    p.fill(v);
    return p;
}

// A palette with a different value in each component, seeded so two seeds differ everywhere.
Pal pattern(int seed) {
    Pal p;
    // Staying below 64 matters because the DAC keeps six bits, so a pattern reads back exactly as
    // loaded. For seed 1 the first components are 13, 20 and 27.
    for (int k = 0; k < 768; k++) p[k] = uint8_t((k * 7 + seed * 13) % 64);
    return p;
}

// ---------------------------------------------------------------------------------------------
// pal_default, built here from its description
// ---------------------------------------------------------------------------------------------

TEST(PalDefault, FollowsTheRule) {
    std::vector<std::array<int, 3>> want = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    // These sixteen greys take entries 16 to 31, after the sixteen colours above.
    for (int v : {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63}) want.push_back({v, v, v});
    // A step names the red, green and blue levels in that order: H is the block's highest level, L
    // its lowest, and a, b, c the levels rising between them.
    const char* steps[24] = {"LLH", "aLH", "bLH", "cLH", "HLH", "HLc", "HLb", "HLa",
                             "HLL", "HaL", "HbL", "HcL", "HHL", "cHL", "bHL", "aHL",
                             "LHL", "LHa", "LHb", "LHc", "LHH", "LcH", "LbH", "LaH"};
    // The columns are ordered H, L, a, b, c to match the lookup string below. Nine blocks of 24
    // steps give 216 entries, which fill 32 to 247.
    const int blocks[9][5] = {{63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
                              {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
                              {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
    for (const auto& b : blocks) {
        for (const char* s : steps) {
            std::array<int, 3> e{};
            // The letter's position in the string is the column in the block, so "aLH" in the
            // first block becomes 16, 0, 63.
            for (int c = 0; c < 3; c++) e[c] = b[std::string("HLabc").find(s[c])];
            want.push_back(e);
        }
    }
    for (int i = 248; i < 256; i++) want.push_back({0, 0, 0});
    want[254] = {25, 25, 8};
    // Must stop the test on a wrong count, because the loop below indexes want up to 255.
    ASSERT_EQ(want.size(), 256u);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(pal_default[i * 3 + c], want[i][c]) << "entry " << i << " component " << c;
}

// ---------------------------------------------------------------------------------------------
// DAC loads
// ---------------------------------------------------------------------------------------------

TEST_F(Vga, PartialSetLoadsFromTheStartOfTheTable) {
    pal_set(pal_default, 256, 0);
    Pal before = dac_now();
    // The 24 bytes run from 60 down to 37, within six bits, so the DAC returns them unchanged.
    for (int k = 0; k < 24; k++) palette[k] = uint8_t(60 - k);
    pal_set(palette, 8, 24);
    Pal after = dac_now();
    for (int k = 0; k < 768; k++) {
        // Entries 24 to 31 occupy DAC bytes 72 to 95. The first of them must come from palette[0],
        // not palette[72], and the bytes on both sides must keep the default colours.
        if (k >= 72 && k < 96) ASSERT_EQ(after[k], palette[k - 72]) << k;
        else ASSERT_EQ(after[k], before[k]) << k;
    }

    // The 99s are markers: reading one entry may change only the first three bytes, and the last
    // three must survive.
    uint8_t got[6] = {99, 99, 99, 99, 99, 99};
    pal_get(got, 1, 254);
    EXPECT_EQ(std::vector<int>(got, got + 6), (std::vector<int>{25, 25, 8, 99, 99, 99}));
}

TEST_F(Vga, WholeTableRoutines) {
    Pal p = pattern(1);
    memcpy(palette, p.data(), 768);
    pal_set_all();
    EXPECT_EQ(dac_now(), p);

    // Cleared first, so that a match afterwards can only come from what pal_get_all read out of
    // the DAC.
    memset(palette, 0, 768);
    pal_get_all();
    EXPECT_EQ(0, memcmp(palette, p.data(), 768));

    pal_dup_low();
    Pal dup = p;
    memcpy(dup.data() + 384, p.data(), 384);
    EXPECT_EQ(dac_now(), dup);

    pal_dac_write(pattern(2).data());
    EXPECT_EQ(dac_now(), pattern(2));

    Pal eight;
    // The cast wraps k at 256, so the 768 bytes hold each 8-bit value three times. The conversion
    // works in place and rounds down: 255 becomes 63 and 3 becomes 0.
    for (int k = 0; k < 768; k++) eight[k] = uint8_t(k);
    pal_8to6(eight.data());
    for (int k = 0; k < 768; k++) ASSERT_EQ(eight[k], uint8_t(k) / 4) << k;
}

// ---------------------------------------------------------------------------------------------
// Fades: every DAC write is seen through the hook
// ---------------------------------------------------------------------------------------------

std::vector<Pal> g_writes;
// Set to true before a fade and only ever lowered by the hook, so a single write outside retrace
// is remembered to the end.
bool g_all_in_retrace;
void record_write() {
    g_writes.push_back(dac_now());
    if (!pc_in_retrace()) g_all_in_retrace = false;
}

struct FadeCase {
    const char* name;
    Pal from, to;
    int16_t steps;
};

TEST_F(Vga, FadeWritesFromEachStepThenTo) {
    const Pal p = pattern(3);
    // With zero or negative steps the loop that builds want does not run, leaving just two
    // expected writes, from and to.
    const FadeCase cases[] = {
        {"steps 0", pattern(4), p, 0},
        {"negative steps", pattern(4), p, -3},
        {"black to p", filled(0), p, 8},
        {"63 to 0", filled(63), filled(0), 8},
        {"one step", p, pattern(5), 1},
        {"p to p", p, p, 3},
        {"long fade", filled(0), filled(63), 600},  // 63 * 599 does not fit in 16 bits
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_writes.clear();
        g_all_in_retrace = true;
        // Installed only around the fade, so that no other DAC write is counted.
        pal_dac_hook = record_write;
        pal_fade(c.from.data(), c.to.data(), c.steps, 0);
        pal_dac_hook = nullptr;

        std::vector<Pal> want{c.from};
        for (int i = 0; i < c.steps; i++) {
            Pal s;
            // The division truncates toward zero after the multiplication. From 63 to 0 in 8
            // steps, step 2 is 63 + (-126 / 8) = 63 - 15 = 48. Step 0 repeats from, and the last
            // step stops short of to, which is why to is written separately.
            for (int k = 0; k < 768; k++) s[k] = uint8_t(c.from[k] + (c.to[k] - c.from[k]) * i / c.steps);
            want.push_back(s);
        }
        want.push_back(c.to);
        ASSERT_EQ(g_writes.size(), want.size());
        for (size_t w = 0; w < want.size(); w++) EXPECT_EQ(g_writes[w], want[w]) << "write " << w;
        EXPECT_TRUE(g_all_in_retrace);
    }

    // the decreasing case spelled out: 63, then 63 56 48 40 32 24 16 8, then 0
    g_writes.clear();
    pal_dac_hook = record_write;
    pal_fade(filled(63).data(), filled(0).data(), 8, 0);
    std::vector<int> firsts;
    for (const Pal& w : g_writes) firsts.push_back(w[0]);
    EXPECT_EQ(firsts, (std::vector<int>{63, 63, 56, 48, 40, 32, 24, 16, 8, 0}));
}

std::vector<uint16_t> g_tick_lasts;
// Samples tick_last at a DAC write, which shows whether a wait took place since the previous one.
void record_tick_last() { g_tick_lasts.push_back(tick_last); }

TEST_F(Vga, FadeWithWaitWaitsForATickAfterEachStep) {
    pal_dac_hook = record_tick_last;
    for (uint16_t wait : {0, 1}) {
        g_tick_lasts.clear();
        pal_fade(filled(0).data(), filled(40).data(), 4, wait);
        // from, four steps, to: the tick of the last wait is seen by the next write
        ASSERT_EQ(g_tick_lasts.size(), 6u);
        // Write 0 is from and write 1 is the first step, with no wait between them. The first wait
        // follows write 1, so the tick can first have moved at write 2.
        for (size_t i = 1; i < 6; i++) {
            if (wait == 1 && i >= 2) EXPECT_GT(g_tick_lasts[i], g_tick_lasts[i - 1]) << i;
            else EXPECT_EQ(g_tick_lasts[i], g_tick_lasts[i - 1]) << "wait " << wait << " write " << i;
        }
    }
}

TEST_F(Vga, Blend) {
    const Pal a = pattern(6), b = pattern(7);
    // The fraction may lie outside 0 to 1. With -1/3, component 62 goes from 0 toward 13 and gives
    // -4, which is 252 as a byte in pal_work and 60 in the DAC.
    struct {
        int16_t num, den;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {-1, 3}, {5, 7}};
    for (auto c : cases) {
        pal_blend(a.data(), b.data(), c.num, c.den);
        Pal want, dac;
        for (int k = 0; k < 768; k++) {
            want[k] = uint8_t(a[k] + (b[k] - a[k]) * c.num / c.den);
            dac[k] = want[k] & 63;  // the DAC keeps six bits
        }
        EXPECT_EQ(dac_now(), dac) << c.num << "/" << c.den;
        EXPECT_EQ(0, memcmp(pal_work, want.data(), 768));
    }
    pal_blend(a.data(), b.data(), 3, 0);  // nothing to divide by: all the way
    EXPECT_EQ(dac_now(), b);
}

// ---------------------------------------------------------------------------------------------
// Palette stack
// ---------------------------------------------------------------------------------------------

TEST_F(Vga, StackHoldsFivePalettes) {
    for (int n = 1; n <= 6; n++) {
        pal_dac_write(pattern(n).data());
        pal_stack(PAL_PUSH);  // the sixth is ignored
    }
    // A palette that was never pushed, so an unwanted pop by the invalid operation would show.
    pal_dac_write(pattern(9).data());
    pal_stack(3);  // not an operation
    EXPECT_EQ(dac_now(), pattern(9));
    // Popping starts at 5, which proves that the ignored sixth push did not overwrite the top
    // palette.
    for (int n = 5; n >= 1; n--) {
        pal_stack(PAL_POP);
        EXPECT_EQ(dac_now(), pattern(n)) << n;
    }
    pal_dac_write(pattern(9).data());
    pal_pop();  // empty: nothing happens
    EXPECT_EQ(dac_now(), pattern(9));

    pal_push();  // usable again after emptying
    pal_dac_write(pattern(8).data());
    pal_pop();
    EXPECT_EQ(dac_now(), pattern(9));
}

TEST_F(Vga, PushWithoutMemoryEnds) {
    // The fast style forks without running the program again, so the child goes on with the state
    // the fixture has set up.
    GTEST_FLAG_SET(death_test_style, "fast");
    // EXPECT_EXIT matches its text against stderr only, so the child first points stdout there.
    // With the heap limit at 0 the push cannot get its memory.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            pc_set_farheap_limit(0);
            pal_push();
        },
        ::testing::ExitedWithCode(AB_NOMEM),
        "insufficient conventional ram available\nclue:'Can't Push Palette'");
}

// ---------------------------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------------------------

TEST(Rect, ContainsAndNear) {
    // The corners are x1, y1, x2, y2 and all four edges belong to the rectangle, so this one holds
    // exactly one point.
    const rect dot{10, 20, 10, 20};
    struct {
        int16_t x, y, in;
    } pts[] = {{10, 20, 1}, {9, 20, 0}, {11, 20, 0}, {10, 19, 0}, {10, 21, 0}};
    for (auto p : pts) EXPECT_EQ(rect_contains(&dot, p.x, p.y), p.in) << p.x << "," << p.y;
    const rect box{-5, -5, 5, 5};
    EXPECT_EQ(rect_contains(&box, -5, 5), 1);
    EXPECT_EQ(rect_contains(&box, 6, 0), 0);

    // A distance equal to the limit still counts as near. In the last row the distance is 60000,
    // which would wrap to -5536 in 16 bits and wrongly pass a limit of 5536, so the difference
    // needs a wider type.
    struct {
        int16_t ax, ay, bx, by, dx, dy, want;
    } near[] = {{0, 0, 3, -4, 3, 4, 1}, {0, 0, 4, 0, 3, 4, 0},        {0, 0, 0, -5, 3, 4, 0},
                {5, 5, 5, 5, 0, 0, 1},  {-100, 0, 100, 0, 200, 0, 1}, {30000, 0, -30000, 0, 5536, 0, 0}};
    for (auto n : near)
        EXPECT_EQ(rect_near(n.ax, n.ay, n.bx, n.by, n.dx, n.dy), n.want) << n.ax << " " << n.bx;
}

TEST(Rect, OverlapIsStrictIntersectIncludesEdges) {
    // The output is the larger of the low corners and the smaller of the high ones, and it is
    // expected even when there is no intersection: the apart case gives x1 = 11 and x2 = 10, an
    // inverted rectangle. Callers must go by the return value.
    struct {
        rect a, b;
        int16_t overlap, intersect;
        rect out;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, 1, {10, 0, 10, 10}},  // shared edge
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 1, 1, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, 0, 0, {11, 0, 10, 10}},  // apart
        {{0, 0, 10, 10}, {2, 2, 3, 3}, 1, 1, {2, 2, 3, 3}},        // inside
        {{0, 0, 10, 10}, {0, 10, 10, 20}, 0, 1, {0, 10, 10, 10}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(rect_overlap(&c.a, &c.b), c.overlap);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(rect_overlap(&c.b, &c.a), c.overlap);
        rect out{};
        EXPECT_EQ(rect_intersect(&c.a, &c.b, &out), c.intersect);
        EXPECT_EQ(std::vector<int>({out.x1, out.y1, out.x2, out.y2}),
                  std::vector<int>({c.out.x1, c.out.y1, c.out.x2, c.out.y2}));
        rect a = c.a;  // the result may overwrite an argument
        rect_intersect(&a, &c.b, &a);
        EXPECT_EQ(std::vector<int>({a.x1, a.y1, a.x2, a.y2}),
                  std::vector<int>({c.out.x1, c.out.y1, c.out.x2, c.out.y2}));
    }
}

TEST(Screen, DescriptorPointsAtVideoMemory) {
    EXPECT_EQ(vga_ptr, pc_vga_mem);
    EXPECT_EQ(vga_screen, pc_vga_mem);
    EXPECT_EQ(vga_width, 320);
    EXPECT_EQ(vga_height, 200);
}

}  // namespace

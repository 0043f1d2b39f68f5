// SPDX-License-Identifier: MIT
// The craft: steering, the band, crash tests, the grace frame, the beam; the debris.
#include "game_fixture.h"

#include <set>

namespace {

// Runs the craft one frame at a time on a headless mode 13h screen, then the particles that follow
// a crash. Each test puts state straight into the game's globals, calls craft_update() or
// debris_update(), and reads back the globals and the pixels in video memory. The pixels count as
// much as the variables, because a crash comes from what is painted where the craft was or is
// going. CraftTest starts wave 1 without balls and spends the grace frame; DebrisTest builds on
// that, then clears the screen and marks the particles dead.
class CraftTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        wave_next();     // what the first frame does: wave 1, a cleared field
        ball_clear();    // no balls in the way
        craft_update();  // the grace frame draws the craft
        ASSERT_FALSE(game_dying);
    }
    // Clearing the screen wipes the craft's old picture, which would count as a crash, so the
    // grace frame has to be set before craft_update() draws the craft at its new place. That call
    // uses the grace up: the next craft_update() in a test is an ordinary frame with full crash
    // checks.
    void place(int x, int y) {
        clear_screen();
        craft_x = int16_t(x);
        craft_y = int16_t(y);
        game_grace = 1;
        game_dying = 0;
        craft_update();
        ASSERT_FALSE(game_dying);
    }
    // The craft's 20x7 area at (x, y) is all colour 9.
    static bool craft_at(int x, int y) { return count_colour_in(x, y, x + 19, y + 6, 9) == 140; }
};

// A plain step is 6 pixels sideways or 4 up or down. Ctrl widens only the sideways step, to 20,
// and moves nothing by itself. With opposite keys held the result is a full step right or down,
// not a standstill.
TEST_F(CraftTest, KeysSteerWithRightAndDownWinning) {
    struct Case {
        const char* name;
        std::vector<uint8_t> held;
        int dx, dy;
    };
    const Case cases[] = {
        {"left", {SC_LEFT}, -6, 0},
        {"K", {SC_K}, -6, 0},
        {"right", {SC_RIGHT}, 6, 0},
        {"L", {SC_L}, 6, 0},
        {"up", {SC_UP}, 0, -4},
        {"A", {SC_A}, 0, -4},
        {"down", {SC_DOWN}, 0, 4},
        {"Z", {SC_Z}, 0, 4},
        {"left+right", {SC_LEFT, SC_RIGHT}, 6, 0},
        {"K+right", {SC_K, SC_RIGHT}, 6, 0},
        {"up+down", {SC_UP, SC_DOWN}, 0, 4},
        {"A+Z", {SC_A, SC_Z}, 0, 4},
        {"ctrl+left", {SC_CTRL, SC_LEFT}, -20, 0},
        {"ctrl+L+up", {SC_CTRL, SC_L, SC_UP}, 20, -4},
        {"ctrl+down", {SC_CTRL, SC_DOWN}, 0, 4},
        {"ctrl only", {SC_CTRL}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        place(150, 130);
        for (uint8_t sc : k.held) kbd_state[sc] = KBD_HELD | KBD_LATCHED;
        craft_update();
        release_all_keys();
        EXPECT_FALSE(game_dying);
        EXPECT_EQ(craft_x, 150 + k.dx);
        EXPECT_EQ(craft_y, 130 + k.dy);
        EXPECT_TRUE(craft_at(150 + k.dx, 130 + k.dy));
        // The craft is 20 by 7 pixels, so 140 pixels of colour 9 across the whole band mean one
        // craft and no remains of the old one.
        EXPECT_EQ(count_colour_in(0, 100, 319, 180, 9), 140) << "old position erased";
    }
}

// Steering goes by the held bit alone; the latched bit, which outlasts the release, must not move
// the craft.
TEST_F(CraftTest, AReleasedKeyLatchedInTheTableDoesNotSteer) {
    place(150, 130);
    kbd_state[SC_LEFT] = KBD_LATCHED;
    craft_update();
    EXPECT_EQ(craft_x, 150);
}

TEST_F(CraftTest, TheBandHoldsTheCraft) {
    struct Case {
        int x, y;
        uint8_t sc;
        bool ctrl;
        int want_x, want_y;
    };
    // The craft's corner stays within x 0 to 300 and y 100 to 174, and a step past an edge is cut
    // to the edge, not refused: 15 - 20 gives 0, 290 + 20 gives 300, 102 - 4 gives 100 and 172 + 4
    // gives 174. At x 300 the 20 pixel wide craft ends in column 319.
    for (Case k : {Case{3, 130, SC_LEFT, false, 0, 130}, Case{15, 130, SC_LEFT, true, 0, 130},
                   Case{297, 130, SC_RIGHT, false, 300, 130}, Case{290, 130, SC_RIGHT, true, 300, 130},
                   Case{300, 130, SC_RIGHT, true, 300, 130}, Case{150, 102, SC_UP, false, 150, 100},
                   Case{150, 172, SC_DOWN, false, 150, 174}, Case{150, 174, SC_DOWN, false, 150, 174}}) {
        place(k.x, k.y);
        kbd_state[k.sc] = 3;
        if (k.ctrl) kbd_state[SC_CTRL] = 3;
        craft_update();
        release_all_keys();
        EXPECT_EQ(craft_x, k.want_x) << "from " << k.x << "," << k.y;
        EXPECT_EQ(craft_y, k.want_y) << "from " << k.x << "," << k.y;
        EXPECT_FALSE(game_dying);
    }
    // At the bottom the lowest row is 180, one above the dotted line.
    EXPECT_EQ(pix(160, 180), 9);
    // Both pixel checks rely on the last case of the loop having left the craft at (150, 174),
    // where it covers columns 150 to 169 and rows 174 to 180.
    EXPECT_NE(pix(160, 181), 9);
}

TEST_F(CraftTest, BoundaryDotsEverySeventhColumnAcrossSixteenFrames) {
    // The frame drawn in SetUp() may already have left dots, so both boundary rows are blanked and
    // the dot position is set back to 0; what is counted below then comes from these 16 frames
    // alone.
    std::fill(pc_vga_mem + 99 * 320, pc_vga_mem + 100 * 320, uint8_t(0));
    std::fill(pc_vga_mem + 181 * 320, pc_vga_mem + 182 * 320, uint8_t(0));
    craft_dotx = 0;
    for (int n = 0; n < 16; n++) craft_update();
    for (int x = 0; x < 320; x++) {
        EXPECT_EQ(pix(x, 99), 8) << x;
        EXPECT_EQ(pix(x, 181), 8) << x;
    }
    // The dotted rows 99 and 181 lie just outside the rows 100 to 180 that the craft can cover, so
    // drawing them never crashes it.
    EXPECT_FALSE(game_dying);
}

// Something painted over the craft crashes it on the next frame, even when the craft moves
// away; something in its way crashes it too, and the craft is still drawn whole there.
TEST_F(CraftTest, PaintedOverOrInTheWayCrashes) {
    struct Case {
        const char* what;
        int x, y;
        uint8_t colour;
    };
    // The craft goes from (150, 130) to (156, 134). The first two pixels lie only in the old area,
    // columns 150 to 169 and rows 130 to 136; the other three lie only in the new one, columns 156
    // to 175 and rows 134 to 140. Each case therefore exercises just one of the two checks. (175,
    // 140) is the new area's last corner.
    for (Case k : {Case{"ball over the craft", 155, 133, 27}, Case{"icicle over the craft", 160, 130, 40},
                   Case{"ball in the way", 172, 138, 24}, Case{"icicle in the way", 175, 140, 100},
                   Case{"boundary dot in the way", 170, 136, 8}}) {
        SCOPED_TRACE(k.what);
        place(150, 130);
        game_dying = 0;
        setpix(k.x, k.y, k.colour);
        kbd_state[SC_RIGHT] = 3;
        kbd_state[SC_DOWN] = 3;
        craft_update();
        release_all_keys();
        EXPECT_TRUE(game_dying);
        // The crash frame itself leaves the full count of 60, and the craft still makes its move
        // in that frame.
        EXPECT_EQ(game_dyingcount, 60);
        EXPECT_EQ(craft_x, 156);
        EXPECT_EQ(craft_y, 134);
    }
}

TEST_F(CraftTest, CrashInTheWayStillDrawsTheCraftWhole) {
    place(150, 130);
    // After the step right the craft covers columns 156 to 175, so this pixel is its top right
    // corner. The craft must be painted over it for all 140 pixels to be colour 9.
    setpix(175, 130, 100);
    kbd_state[SC_RIGHT] = 3;
    craft_update();
    EXPECT_TRUE(game_dying);
    EXPECT_TRUE(craft_at(156, 130));
}

// Grace lifts only the check that the old picture is still intact; the check of the new position
// stays on.
TEST_F(CraftTest, GraceFrameIgnoresTheClearedOldPositionOnly) {
    place(150, 130);
    clear_screen();  // a wave start wiped the craft
    game_grace = 1;
    craft_update();
    EXPECT_FALSE(game_dying);
    EXPECT_TRUE(craft_at(150, 130));

    clear_screen();
    game_grace = 1;
    setpix(172, 133, 34);  // but an icicle pixel at the new position still counts
    kbd_state[SC_RIGHT] = 3;
    craft_update();
    EXPECT_TRUE(game_dying);
}

// With the grace spent, a blank old position counts as painted over, so wiping the screen without
// setting game_grace again is a crash.
TEST_F(CraftTest, GraceLastsOneFrame) {
    place(150, 130);
    clear_screen();
    craft_update();  // grace was used up by place()
    EXPECT_TRUE(game_dying);
}

TEST_F(CraftTest, BeamInTheLast144FramesOfTheWave) {
    struct Case {
        int wave, frame;
        bool beam;
    };
    // The pairs straddle the switch: in wave 1 the beam is off at frame 396 and on at 397, in wave
    // 3 off at 756 and on at 757.
    for (Case k : {Case{1, 395, false}, Case{1, 396, false}, Case{1, 397, true}, Case{1, 539, true},
                   Case{3, 756, false}, Case{3, 757, true}}) {
        // place() still runs with the wave and frame of the case before. Going from frame 539 of
        // wave 1 to frame 756 of wave 3, it draws a lit beam that the next craft_update() must
        // erase.
        place(150, 130);
        game_wave = int16_t(k.wave);
        wave_frame = int16_t(k.frame);
        craft_update();
        EXPECT_EQ(craft_beam, k.beam) << "wave " << k.wave << " frame " << k.frame;
        // The beam is as wide as the craft and three rows high, 60 pixels, starting 12 rows below
        // the craft's top. The same count over the whole screen shows that no beam pixel is left
        // elsewhere.
        EXPECT_EQ(count_colour_in(150, 142, 169, 144, 13), k.beam ? 60 : 0);
        EXPECT_EQ(count_colour_in(0, 0, 319, 199, 13), k.beam ? 60 : 0);
    }
}

TEST_F(CraftTest, BeamFollowsTheCraftOverWhateverIsThere) {
    place(150, 130);
    wave_frame = 500;
    craft_update();
    ASSERT_TRUE(craft_beam);
    setpix(145, 143, 40);  // an icicle tip where the beam is drawn next
    kbd_state[SC_LEFT] = 3;
    craft_update();
    EXPECT_EQ(count_colour_in(144, 142, 163, 144, 13), 60);
    // One step left moves the beam from columns 150 to 169 to columns 144 to 163. Only 164 to 169
    // are uncovered, 6 columns by 3 rows. The icicle pixel under the beam is no crash, since the
    // beam's area is not part of the crash check.
    EXPECT_EQ(count_colour_in(164, 142, 169, 144, 0), 18) << "old beam erased";
    EXPECT_FALSE(game_dying);
}

TEST_F(CraftTest, ACrashedCraftNoLongerMovesMeltsOrScores) {
    place(150, 130);
    // Column 8 is the one under the craft's middle, (150 + 10) / 20, so a craft that still melted
    // would shorten it and score.
    icicle[8].length = 200;
    game_dying = 1;
    game_dyingcount = 60;
    uint32_t score = game_score;
    kbd_state[SC_LEFT] = 3;
    craft_update();
    EXPECT_EQ(craft_x, 150);
    EXPECT_EQ(icicle[8].length, 200);
    EXPECT_EQ(game_score, score);
    EXPECT_TRUE(debris_ready);
}

// ---------------------------------------------------------------------------------------------

class DebrisTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        ASSERT_EQ(debris_count, 900);
        clear_screen();
        game_dying = 1;
        game_dyingcount = 60;
        debris_ready = 1;
        // A particle with x 0 is dead, so after this only the particles a test fills in can move
        // or be copied.
        for (int i = 0; i < debris_count; i++) debris[i] = {};
    }
};

// Positions are in 1/64 pixel and start on whole pixels within the craft's 20 by 7 area. Speeds
// use the same unit: up to 5 pixels a frame to either side, and nearly 10 upwards, never down. The
// values are random, so only their ranges are checked.
TEST_F(DebrisTest, InitScattersParticlesOverTheCraft) {
    craft_x = 100;
    craft_y = 120;
    debris_init();
    for (int i = 0; i < debris_count; i++) {
        const debris_particle& d = debris[i];
        ASSERT_EQ(d.x % 64, 0);
        ASSERT_EQ(d.y % 64, 0);
        ASSERT_GE(d.x / 64, 100);
        ASSERT_LE(d.x / 64, 119);
        ASSERT_GE(d.y / 64, 120);
        ASSERT_LE(d.y / 64, 126);
        ASSERT_GE(d.vx, -320);
        ASSERT_LE(d.vx, 319);
        ASSERT_GE(d.vy, -639);
        ASSERT_LE(d.vy, 0);
        ASSERT_GE(d.delay, 0);
        ASSERT_LE(d.delay, 19);
    }
}

TEST_F(DebrisTest, ParticleMovesErasesItsTrailAndFalls) {
    // The fields are x, y, vx, vy and delay. x becomes 6410 + 70 = 6480, which is column 101, and
    // y becomes 3200 - 64 = 3136, row 49. The speed changes after the move: vy gains 5 a frame,
    // from -64 to -59 to -54.
    debris[5] = {100 * 64 + 10, 50 * 64, 70, -64, 0};
    setpix(100, 50, 40);
    debris_update();
    EXPECT_EQ(pix(100, 50), 0);
    EXPECT_EQ(debris[5].x, 100 * 64 + 80);
    EXPECT_EQ(debris[5].y, 49 * 64);
    EXPECT_EQ(debris[5].vy, -59);
    uint8_t c = pix(101, 49);
    EXPECT_TRUE(c == 15 || (c >= debris_hue && c <= debris_hue + 3)) << int(c);
    debris_update();
    EXPECT_EQ(pix(101, 49), 0);
    EXPECT_EQ(debris[5].y, 49 * 64 - 59);
    EXPECT_EQ(debris[5].vy, -54);
}

TEST_F(DebrisTest, DelayedParticleWaitsAndDeadParticleStays) {
    // A delay of 2 costs two frames, in which only the delay counts down; the third frame is the
    // first that moves the particle.
    debris[0] = {64 * 10, 64 * 10, 64, 0, 2};
    debris[1] = {0, 64 * 20, 64, 64, 0};  // x exactly 0: dead
    setpix(0, 20, 15);
    debris_update();
    debris_update();
    EXPECT_EQ(debris[0].x, 640);
    EXPECT_EQ(debris[0].delay, 0);
    debris_update();
    EXPECT_EQ(debris[0].x, 704);
    EXPECT_EQ(debris[1].x, 0);
    EXPECT_EQ(debris[1].y, 64 * 20);
    EXPECT_EQ(pix(0, 20), 15) << "a dead particle is not erased";
}

TEST_F(DebrisTest, ParticleThatLeavesRespawnsFromALiveOne) {
    // With just two particles the only live one to copy is number 1, so the result is known up to
    // the speed change of -14 to +13. Particle 0 reaches column 320 and is replaced, but does not
    // move again in the same frame.
    debris_count = 2;
    debris[0] = {319 * 64, 100 * 64, 64, 0, 0};  // about to leave on the right
    debris[1] = {50 * 64, 60 * 64, 100, -200, 0};
    debris_update();
    // Particle 0 copied particle 1 before particle 1 moved, with a varied speed.
    EXPECT_EQ(debris[0].x, 50 * 64);
    EXPECT_EQ(debris[0].y, 60 * 64);
    EXPECT_GE(debris[0].vx, 100 - 14);
    EXPECT_LE(debris[0].vx, 100 + 13);
    EXPECT_GE(debris[0].vy, -200 - 14);
    EXPECT_LE(debris[0].vy, -200 + 13);
    EXPECT_EQ(pix(319, 100), 0);
    debris_count = 900;
}

TEST_F(DebrisTest, ParticleThatLeavesWithNobodyToCopyStaysDead) {
    struct Case {
        debris_particle d;
    };
    // One case for each edge: right, left, top and bottom. At the bottom, y 199 * 64 + 1 already
    // counts as gone, although dividing by 64 would still give row 199.
    for (Case k : {Case{{319 * 64, 100 * 64, 64, 0, 0}}, Case{{64, 100 * 64, -65, 0, 0}},
                   Case{{64 * 9, 64, 0, -65, 0}}, Case{{64 * 9, 199 * 64, 0, 1, 0}}}) {
        for (int i = 0; i < debris_count; i++) debris[i] = {};
        debris[3] = k.d;
        debris_update();
        EXPECT_EQ(debris[3].x, 0);
        EXPECT_EQ(count_colour_in(0, 0, 319, 199, 0), 64000) << "nothing drawn";
    }
}

TEST_F(DebrisTest, HueSwingsBetween32And48) {
    debris_hue = 47;
    debris_huedir = 1;
    std::vector<int> seen;
    for (int n = 0; n < 4; n++) {
        debris_update();
        seen.push_back(debris_hue);
    }
    // Turning costs a frame: at 48 the direction flips while the hue stays, hence 48 twice. The
    // same happens at 32 below.
    EXPECT_EQ(seen, (std::vector<int>{48, 48, 47, 46}));
    debris_hue = 33;
    debris_huedir = -1;
    debris_update();
    debris_update();
    EXPECT_EQ(debris_hue, 32);
    EXPECT_EQ(debris_huedir, 1);
}

// The array gets the largest of 100, 200, ..., 900 particles that the heap would give, or
// none; what the heap would give is probed block by block.
TEST_F(DebrisTest, TrialAllocationTakesWhatTheHeapGives) {
    craft_reset();  // the fixture's array back to the heap: each case below allocates its own
    constexpr uint32_t kBig = 1u << 30;
    pc_farfree(debris);  // the fixture's array: each case makes its own
    debris = nullptr;
    pc_set_farheap_limit(kBig);
    // What the rest of the program holds on the far heap. A limit of this plus extra leaves extra
    // bytes free for the particles.
    uint32_t used = kBig - pc_farcoreleft();
    std::set<int> counts;
    for (uint32_t extra : {0u, 700u, 1500u, 4200u, 5600u, 9500u, 30000u}) {
        pc_set_farheap_limit(used + extra);
        int fits = 0;
        for (int n = 100; n <= 900; n += 100) {
            // Each trial block is freed at once, so the next size sees the whole room again.
            // Asking the heap, instead of dividing by 10 bytes a particle, lets its own overhead
            // count.
            void* p = pc_farcalloc(uint32_t(n), 10);
            if (!p) break;
            pc_farfree(p);
            fits = n;
        }
        uint32_t left = pc_farcoreleft();
        debris_alloc();
        EXPECT_EQ(debris_count, fits) << "room for " << extra << " bytes";
        EXPECT_EQ(debris == nullptr, fits == 0);
        if (fits) {
            EXPECT_LT(pc_farcoreleft(), left);
            EXPECT_EQ(debris[fits - 1].x | debris[fits - 1].delay, 0) << "zero-filled";
        }
        counts.insert(fits);
        // The array must go back before the next limit is set, because used was measured without
        // it.
        craft_reset();
    }
    pc_set_farheap_limit(kBig);
    EXPECT_GE(counts.size(), 4u) << "the cases cover none, some and all";
    EXPECT_TRUE(counts.count(0) && counts.count(900));
    debris_alloc();
}

}  // namespace

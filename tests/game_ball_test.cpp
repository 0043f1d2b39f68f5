// SPDX-License-Identifier: MIT
// Bouncing balls: entry, walls, new speeds, colours, icicles, the beam and its bonus.
#include "game_fixture.h"

#include <array>
#include <set>

namespace {

// Checks the bouncing balls through the game's own globals: the ball slots, the screen pixels and
// the DAC registers. A test fills slots with ball_add, or with put when it needs an exact position
// and speed, steps the game with ball_update, and reads the picture back with ball_pixels,
// count_colour_in and dac_balls. SetUp clears the screen because the counts of colour 0 expect
// nothing else there. Tests that set game_dying put it back to 0 before they end.
class BallTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        game_wave = 1;
        wave_frame = 0;
        clear_screen();
    }
    // Replaces the whole slot, so no speed or state of an earlier case carries over; the other
    // slots keep what they hold.
    static void put(int slot, int x, int y, int vx, int vy) {
        ball[slot] = {1, int16_t(x), int16_t(y), int16_t(vx), int16_t(vy), 0};
    }
    // The 12 ball pixels of the box at (x, y), as ball_shape lays them out.
    static int ball_pixels(int x, int y) {
        int n = 0;
        for (const auto& o : ball_shape) {
            uint8_t c = pix(x + o[0], y + o[1]);
            // Any of the eight ball colours counts, so 12 means a complete ball whatever shades
            // its pixels have.
            n += c >= 24 && c <= 31;
        }
        return n;
    }
    static std::array<uint8_t, 24> dac_balls() {
        std::array<uint8_t, 24> a{};
        // Laid out flat, component c of register 24 + i at i * 3 + c, so two snapshots compare
        // with a single ==.
        for (int i = 0; i < 8; i++)
            for (int c = 0; c < 3; c++) a[i * 3 + c] = pc_dac[24 + i][c];
        return a;
    }
};

TEST_F(BallTest, ShapeIsAFourSquareWithoutCorners) {
    std::set<std::pair<int, int>> cells;
    // The set drops repeated offsets, so a size of 12 shows twelve different cells.
    for (const auto& o : ball_shape) cells.insert({o[0], o[1]});
    EXPECT_EQ(cells.size(), 12u);
    for (auto corner : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 3}, std::pair{3, 3}})
        EXPECT_EQ(cells.count(corner), 0u);
}

TEST_F(BallTest, AddFillsFreeSlotsUpTo25) {
    for (int n = 0; n < 30; n++) ball_add();
    for (const auto& b : ball) {
        EXPECT_EQ(b.active, 1);
        EXPECT_EQ(b.x, 0);
        EXPECT_EQ(b.y, 30);
        EXPECT_GE(b.vx, 6);
        EXPECT_LE(b.vx, 9);
        EXPECT_EQ(b.vy, 0);
    }
    // Slot 7 is now the only free one, so the next add has to reuse it.
    ball[7].active = 0;
    ball_add();
    EXPECT_EQ(ball[7].active, 1);
}

TEST_F(BallTest, NewBallRunsAlongRow30ToTheRightWall) {
    ball_add();
    int vx = ball[0].vx;
    // Reaching 315 exactly is not yet a bounce. At speed 9 the ball stands on 315 after 35 steps;
    // at speed 6 it is at 312 after 52. Either way the next update aims past 315, is held there
    // and turns the ball round.
    for (int n = 1; 0 + n * vx <= 315; n++) {
        ball_update();
        ASSERT_EQ(ball[0].x, n * vx);
        ASSERT_EQ(ball[0].y, 30);
        EXPECT_EQ(ball_pixels(ball[0].x, 30), 12);
    }
    ball_update();
    EXPECT_EQ(ball[0].x, 315);
    EXPECT_LT(ball[0].vx, 0);
    EXPECT_NE(ball[0].vy, 0);
    // The ball's box now starts at column 315, so columns 0 to 314 must be empty.
    EXPECT_EQ(count_colour_in(0, 0, 314, 199, 0), 315 * 200) << "every old position erased";
}

TEST_F(BallTest, NewVelocityCoversItsRangesAndIsNeverZero) {
    std::set<int> vxs, vys;
    // The speeds are random; 3000 draws are plenty for each allowed value to turn up, so the sets
    // can be compared for equality.
    for (int n = 0; n < 3000; n++) {
        ball_newvel(4);
        vxs.insert(ball[4].vx);
        vys.insert(ball[4].vy);
    }
    EXPECT_EQ(vxs, (std::set<int>{-5, -4, -3, -2, -1, 1, 2, 3, 4, 5}));
    EXPECT_EQ(vys, (std::set<int>{-3, -2, -1, 1, 2, 3}));
}

TEST_F(BallTest, SideWallsSendTheBallBackWithANewSpeed) {
    struct Case {
        int x, vx;
        int wall;
        // The direction vx must have after the bounce; multiplying by it lets one check of 1 to 5
        // serve both walls.
        int sign;
    };
    for (Case k : {Case{2, -5, 0, 1}, Case{0, -1, 0, 1}, Case{312, 9, 315, -1}, Case{315, 3, 315, -1}}) {
        // Repeated because the new speed is drawn at random.
        for (int n = 0; n < 50; n++) {
            clear_screen();
            put(0, k.x, 100, k.vx, 2);
            ball_update();
            ASSERT_EQ(ball[0].x, k.wall);
            ASSERT_NE(ball[0].vy, 0);
            ASSERT_GE(ball[0].vy, -3);
            ASSERT_LE(ball[0].vy, 3);
            ASSERT_GE(ball[0].vx * k.sign, 1) << "points away from the wall";
            ASSERT_LE(ball[0].vx * k.sign, 5);
            ASSERT_EQ(ball[0].y, 102) << "the move uses the old vertical speed";
        }
    }
}

// A side-wall bounce sounds 5000 Hz, unless the sound is off or the craft is dying.
TEST_F(BallTest, BounceToneFollowsTheSoundSetting) {
    struct Case {
        int16_t mode, dying;
        bool tone;
    };
    for (Case k : {Case{1, 0, true}, Case{3, 0, true}, Case{0, 0, false}, Case{1, 1, false}}) {
        boot("");
        clear_screen();
        game_wave = 1;
        snd_mode = k.mode;
        game_dying = k.dying;
        put(0, 313, 100, 5, 1);
        ball_update();
        ASSERT_EQ(ball[0].x, 315);
        // The leading space and the newline keep a longer number, such as 15000, from matching.
        bool tone = harness_file("sound.log").find(" tone 5000\n") != std::string::npos;
        EXPECT_EQ(tone, k.tone) << "mode " << k.mode << " dying " << k.dying;
        pc_nosound();
        game_dying = 0;
    }
}

TEST_F(BallTest, TopAndBottomReflectTheVerticalSpeed) {
    struct Case {
        int y, vy, want_y, want_vy;
    };
    // The row is held at the limit and the speed only changes sign: 32 - 3 = 29 becomes 30, and
    // 186 + 2 = 188 becomes 187.
    for (Case k : {Case{32, -3, 30, 3}, Case{30, -1, 30, 1}, Case{186, 2, 187, -2}, Case{187, 3, 187, -3}}) {
        clear_screen();
        put(0, 100, k.y, 4, k.vy);
        ball_update();
        EXPECT_EQ(ball[0].y, k.want_y);
        EXPECT_EQ(ball[0].vy, k.want_vy);
        EXPECT_EQ(ball[0].vx, 4);
        EXPECT_EQ(ball_pixels(104, k.want_y), 12);
    }
}

// DAC 24..31 change only on the frames a ball meets a side wall, all eight together, to
// eight shades of one hue: 63 - 4 * i in the lit components, 20 in the others.
TEST_F(BallTest, BallColoursChangeOnlyAtSideWallBounces) {
    for (int s = 0; s < 6; s++) ball_add();
    put(6, 150, 100, 2, 1);
    auto before = dac_balls();
    const uint8_t bg[3] = {pc_dac[0][0], pc_dac[0][1], pc_dac[0][2]};
    int bounces = 0, changes = 0;
    std::set<std::array<uint8_t, 24>> hues;
    for (int frame = 0; frame < 600; frame++) {
        std::array<int16_t, BALL_SLOTS> vx_before;
        // Kept from before the move, since a bounce is recognised by vx changing sign at a wall;
        // standing at 315 alone does not prove one.
        for (int s = 0; s < BALL_SLOTS; s++) vx_before[s] = ball[s].vx;
        ball_update();
        bool bounced = false;
        for (int s = 0; s < BALL_SLOTS; s++)
            if (ball[s].active && (ball[s].x == 0 || ball[s].x == 315) &&
                (ball[s].vx > 0) != (vx_before[s] > 0))
                bounced = true;
        auto now = dac_balls();
        // A bounce that picks the hue already showing would go unseen here, so the test asks only
        // that no change comes without a bounce.
        if (now != before) {
            changes++;
            EXPECT_TRUE(bounced) << "frame " << frame;
            // Register 24 shows which components are lit, one bit each. With red and blue lit the
            // mask is 5, and register 26 must then hold 55, 20, 55. Three bits that are not all
            // zero leave seven hues.
            int mask = 0;
            for (int c = 0; c < 3; c++) mask |= (now[c] == 63) << c;
            EXPECT_NE(mask, 0);
            for (int i = 0; i < 8; i++)
                for (int c = 0; c < 3; c++)
                    EXPECT_EQ(now[i * 3 + c], (mask >> c & 1) ? 63 - 4 * i : 20) << "register " << 24 + i;
            hues.insert(now);
        }
        bounces += bounced;
        before = now;
    }
    EXPECT_GT(bounces, 10);
    EXPECT_GT(changes, 5);
    EXPECT_EQ(hues.size(), 7u) << "all seven hues appear";
    EXPECT_TRUE(std::equal(bg, bg + 3, pc_dac[0])) << "the background register is not touched";
}

TEST_F(BallTest, BallPassesThroughIciclesLeavingThemIntact) {
    // The block holds only colours 32 to 128, varied by position so that a shifted or partly
    // restored pixel shows up.
    for (int y = 90; y < 110; y++)
        for (int x = 120; x < 140; x++) setpix(x, y, uint8_t(32 + (x + y) % 97));
    put(0, 100, 98, 3, 0);
    // Fifteen steps take the ball to column 145, past the block's last column 139, so nothing
    // covers the pixels compared below.
    for (int n = 1; n <= 15; n++) {
        ball_update();
        ASSERT_EQ(ball[0].x, 100 + 3 * n);
        ASSERT_EQ(ball[0].vx, 3);
    }
    for (int y = 90; y < 110; y++)
        for (int x = 120; x < 140; x++) ASSERT_EQ(pix(x, y), 32 + (x + y) % 97) << x << "," << y;
}

TEST_F(BallTest, BallPaintsOverAndErasesEverythingOutsideTheIcicleBand) {
    for (uint8_t c : {uint8_t(8), uint8_t(9), uint8_t(15), uint8_t(27), uint8_t(129), uint8_t(255)}) {
        clear_screen();
        put(0, 100, 100, 4, 0);
        for (const auto& o : ball_shape) setpix(104 + o[0], 100 + o[1], c);
        ball_update();
        EXPECT_EQ(ball_pixels(104, 100), 12) << int(c);
        ball_update();
        // The second update has moved the ball on to column 108, so the 8 by 4 box over its two
        // earlier places must be empty.
        EXPECT_EQ(count_colour_in(100, 100, 107, 103, 0), 32) << int(c);
    }
}

TEST_F(BallTest, BeamDestroysTheBallForWaveTimes1000) {
    struct Case {
        int wave;
        bool dying;
        uint32_t points;
    };
    // 40000 does not fit in a signed 16-bit number, so the bonus must be computed wider than
    // game_wave. A dying craft earns nothing, yet the ball still goes.
    for (Case k : {Case{1, false, 1000}, Case{40, false, 40000}, Case{3, true, 0}}) {
        clear_screen();
        game_wave = int16_t(k.wave);
        game_dying = k.dying;
        game_tune = 0;
        uint32_t score = game_score;
        put(0, 100, 100, 4, 0);
        ball_plot(100, 100, 1);
        setpix(106, 102, 13);  // a beam pixel under the ball's next position
        ball_update();
        EXPECT_EQ(ball[0].active, 0);
        EXPECT_EQ(game_score - score, k.points);
        EXPECT_EQ(game_tune, 5);
        EXPECT_EQ(count_colour_in(95, 95, 115, 110, 0), 21 * 16) << "erased at both places";
    }
    game_dying = 0;
}

TEST_F(BallTest, BeamUnderTheOldPositionDestroysTheBallWithoutDrawing) {
    put(0, 100, 100, 4, 0);
    // Offset (1, 0) belongs to the ball's shape; a corner such as (0, 0) would not count as a hit.
    setpix(101, 100, 13);
    ball_update();
    EXPECT_EQ(ball[0].active, 0);
    EXPECT_EQ(count_colour_in(100, 100, 107, 103, 0), 32);
}

}  // namespace

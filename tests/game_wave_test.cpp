// SPDX-License-Identifier: MIT
// Waves: their start, lengths, background tints, balls and speeds; the status line; the tune
// and the sweep.
#include "game_fixture.h"

#include <cstring>

namespace {

// Drives the game's wave, score and sound code through its globals, either one function at a time
// or by whole frames, and checks what comes out in those globals, the DAC registers and the
// 320x200 screen memory. Each test sets the state its case depends on, then makes the call. Status
// text is judged by pixels: expected_row draws the wanted text with the game's own text routines
// on the live screen, and the result is compared with what score_add left there.
class WaveTest : public GameFixture {
protected:
    // The status row (pixel rows 192..199) as it is now.
    static std::vector<uint8_t> status_row() {
        // One byte a pixel: offsets 61440 up to, but not including, 64000.
        return std::vector<uint8_t>(pc_vga_mem + 192 * 320, pc_vga_mem + 200 * 320);
    }
    // The status row as the given texts look when printed at their columns in colour 14 on
    // an opaque black background.
    static std::vector<uint8_t> expected_row(const char* score_text, const char* wave_text) {
        // The screen is put back at the end because EXPECT_EQ may evaluate its arguments in either
        // order: status_row() must read the same pixels before or after this call.
        std::vector<uint8_t> saved(pc_vga_mem, pc_vga_mem + 64000);
        std::memset(pc_vga_mem + 192 * 320, 0, 8 * 320);
        txt_bgcolor = 0;
        txt_opaque = 1;
        txt_color = 14;
        txt_gotoxy(1, 25);
        txt_puts(score_text);
        // With a null wave_text the columns from 30 on stay black.
        if (wave_text) {
            txt_gotoxy(30, 25);
            txt_puts(wave_text);
        }
        auto row = status_row();
        std::copy(saved.begin(), saved.end(), pc_vga_mem);
        return row;
    }
    static int active_balls() {
        int n = 0;
        for (const auto& b : ball) n += b.active;
        return n;
    }
};

TEST_F(WaveTest, BackgroundByWaveModSeven) {
    struct Case {
        int wave;
        uint8_t r, g, b;
    };
    // Waves 7 and 8 wrap round to the tints of 0 and 1; 19 mod 7 is 5, so 19 shares 2, 10, 10 with
    // wave 5.
    for (Case k : {Case{0, 10, 2, 2}, Case{1, 2, 10, 2}, Case{2, 2, 2, 10}, Case{3, 10, 2, 10},
                   Case{4, 10, 10, 2}, Case{5, 2, 10, 10}, Case{6, 10, 10, 10}, Case{7, 10, 2, 2},
                   Case{8, 2, 10, 2}, Case{19, 2, 10, 10}}) {
        game_wave = int16_t(k.wave);
        pc_dac[1][0] = 33;
        wave_setbg();
        EXPECT_EQ(pc_dac[0][0], k.r) << "wave " << k.wave;
        EXPECT_EQ(pc_dac[0][1], k.g) << "wave " << k.wave;
        EXPECT_EQ(pc_dac[0][2], k.b) << "wave " << k.wave;
        EXPECT_EQ(pc_dac[1][0], 33) << "only register 0 is loaded";
    }
}

TEST_F(WaveTest, EachWaveAddsBallsSpeedsUpAndClearsTheField) {
    // Indexed by wave, entry 0 unused. Wave w adds w + 1 balls: 2, 5, 9, 14, 20. Wave 6 would make
    // 27 but stops at 25, and wave 7 adds none.
    const int most_balls[] = {0, 2, 5, 9, 14, 20, 25, 25};
    for (int w = 1; w <= 7; w++) {
        // Dirty everything wave_next has to reset. The balls and game_wave are left alone between
        // rounds, so that the totals build up.
        std::memset(pc_vga_mem, 77, 64000);
        icicle[4].length = 300;
        game_grace = 0;
        game_sweep = 0;
        wave_frame = 999;
        wave_next();
        EXPECT_EQ(game_wave, w);
        EXPECT_EQ(wave_growth, w);
        EXPECT_EQ(wave_melt, 17 * w);
        EXPECT_EQ(wave_frame, 0);
        EXPECT_EQ(game_sweep, 36);
        EXPECT_EQ(game_grace, 1);
        EXPECT_EQ(icicle[4].length, 0);
        EXPECT_EQ(active_balls(), most_balls[w]);
        EXPECT_EQ(count_colour_in(0, 0, 319, 199, 0), 64000);
    }
}

TEST_F(WaveTest, StatusLineShowsScorePaddedAndTheWaveWhenItChanges) {
    std::memset(pc_vga_mem, 0, 64000);
    game_wave = 1;
    score_add(7);
    // The number is padded to eight places after one space.
    EXPECT_EQ(status_row(), expected_row("Score:        7", "Wave: 1"));
    // Two blank rows would compare equal too, so make sure something was drawn.
    EXPECT_GT(count_colour_in(0, 192, 319, 199, 14), 0);

    // The wave is printed only when it differs from the one shown.
    std::memset(pc_vga_mem + 192 * 320, 0, 8 * 320);
    score_add(1000);
    EXPECT_EQ(status_row(), expected_row("Score:     1007", nullptr));

    game_wave = 12;
    // Brings the total to 123456789, nine digits, which widens the field by one instead of being
    // cut. The row is not cleared first, so the new text must also cover the old digits.
    score_add(123456789 - 1007);
    EXPECT_EQ(status_row(), expected_row("Score: 123456789", "Wave: 12"));
}

TEST_F(WaveTest, NothingIsScoredWhileDying) {
    std::memset(pc_vga_mem, 0, 64000);
    game_dying = 1;
    score_add(500);
    EXPECT_EQ(game_score, 0u);
    EXPECT_EQ(count_colour_in(0, 0, 319, 199, 0), 64000) << "nor printed";
}

TEST_F(WaveTest, WavesLast540720And900Frames) {
    // Frames run with the craft parked in a corner and no balls, so nothing crashes it.
    ball_clear();
    std::vector<int> starts;
    int16_t last = game_wave;
    // Wave 4 is due at frame 1 + 540 + 720 + 900 = 2161; the bound only stops a run in which it
    // never comes.
    for (int frame = 1; frame <= 2200 && game_wave < 4; frame++) {
        // Repeated every frame, since the start of a wave adds balls.
        ball_clear();
        craft_x = 0;
        craft_y = 174;
        ASSERT_EQ(game_frame(), 0) << "frame " << frame;
        ASSERT_FALSE(game_dying) << "frame " << frame;
        if (game_wave != last) {
            starts.push_back(frame);
            last = game_wave;
        }
    }
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0], 1) << "the first frame starts wave 1";
    EXPECT_EQ(starts[1] - starts[0], 540);
    EXPECT_EQ(starts[2] - starts[1], 720);
    EXPECT_EQ(starts[3] - starts[2], 900);
}

TEST_F(WaveTest, NoWaveStartsWhileDyingButTheFrameCountGoesOn) {
    game_wave = 2;
    // One short of wave 2's 720 frames, so the next frame reaches the count at which wave 3 would
    // otherwise start.
    wave_frame = 719;
    game_dying = 1;
    game_dyingcount = 60;
    game_frame();
    EXPECT_EQ(game_wave, 2);
    EXPECT_EQ(wave_frame, 720);
    game_frame();
    EXPECT_EQ(game_wave, 2);
    EXPECT_EQ(wave_frame, 721);
}

TEST_F(WaveTest, TuneHoldsTheSweepAndRunsDownSilentlyWithSoundOff) {
    game_sweep = 36;
    game_tune = 5;
    snd_mode = 0;
    game_sound();
    EXPECT_EQ(game_tune, 4);
    EXPECT_EQ(game_sweep, 36);
    // Takes the tune from 4 to 0; only the call after these finds no tune in the way of the sweep.
    for (int n = 0; n < 4; n++) game_sound();
    EXPECT_EQ(game_tune, 0);
    game_sound();
    EXPECT_EQ(game_sweep, 36) << "the sweep waits with sound off";
    snd_mode = 1;
    game_sound();
    EXPECT_EQ(game_sweep, 35);
    game_dying = 1;
    game_tune = 3;
    game_sound();
    EXPECT_EQ(game_tune, 3) << "nothing plays while dying";
    EXPECT_EQ(game_sweep, 35);
}

}  // namespace

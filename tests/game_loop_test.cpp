// SPDX-License-Identifier: MIT
// The frame loop: command keys, the pause, F10, Esc, Scroll Lock, the dying frames, and the
// speaker through a game's start.
#include "game_fixture.h"

#include <cstdio>

#include "hiscore/hisc.h"

namespace {

class LoopTest : public GameFixture {
protected:
    // A game as the main loop plays it, on a PC fed by the script, up to the hall of fame.
    void play(const std::string& script) {
        boot(script);
        game_round();
        end_tick_ = uint32_t(harness_elapsed_ticks());
    }
    // A game set up as the main loop starts one, before its first frame.
    static void start_game() {
        boot("");
        game_new();
        icicle_reset();
        kbd_install();
        wave_setbg();
    }
    // Frames in which no ball is in play, so nothing crashes the craft or sounds a bounce.
    static void frames_without_balls(int n) {
        for (int i = 0; i < n; i++) {
            ball_clear();
            ASSERT_EQ(game_frame(), 0);
        }
    }
    // Frames played: the first frame starts wave 1 with wave_frame 0.
    static int frames_played() { return wave_frame + 1; }

    uint32_t end_tick_ = 0;
};

TEST_F(LoopTest, F10EndsTheGameAndHandsOverScoreAndWave) {
    play("at 30 key down F10\nat 30 key up F10\n");
    EXPECT_EQ(game_wave, 1);
    EXPECT_FALSE(game_dying);
    EXPECT_EQ(hisc_lastscore, int32_t(game_score));
    EXPECT_EQ(hisc_lastwave, 1);
    EXPECT_EQ(kbd_installed, 0) << "the game end takes the handler out";
    EXPECT_EQ(count_colour_in(0, 0, 319, 199, 0), 64000) << "and clears the screen";
    // One frame per tick, frame n waiting for tick n: the 30th frame's wait brings the tap at
    // tick 30, and its F10 step ends the game.
    EXPECT_EQ(frames_played(), 30);
}

// A key tapped between two frames still reaches the game, once: the pause starts once and
// ends with Enter, so the game runs on until the F10.
TEST_F(LoopTest, TappedPauseKeyIsActedOnOnce) {
    play(
        "at 10 key down P\nat 10 key up P\n"
        "at 20 key down Enter\nat 20 key up Enter\n"
        "at 40 key down F10\nat 40 key up F10\n");
    // Frame 11 sees P (tapped during frame 10's wait) and pauses until tick 20; its own wait
    // then returns at once, and from frame 12 on frame n waits for tick n + 9.
    EXPECT_EQ(frames_played(), 31);
}

TEST_F(LoopTest, PauseIgnoresOtherKeysAndEndsWithEachOfItsKeys) {
    for (const char* key : {"Enter", "Space", "P"}) {
        SCOPED_TRACE(key);
        play(std::string("at 10 key down P\nat 10 key up P\n"
                         "at 12 type x7\nat 13 key down Left\nat 13 key up Left\n"
                         "at 20 key down ") +
             key + "\nat 20 key up " + key +
             "\n"
             "at 40 key down F10\nat 40 key up F10\n");
        EXPECT_EQ(frames_played(), 31);
    }
}

TEST_F(LoopTest, F10InThePauseEndsTheGame) {
    play("at 10 key down P\nat 10 key up P\nat 15 key down F10\nat 15 key up F10\n");
    EXPECT_EQ(frames_played(), 11);
    EXPECT_EQ(end_tick_, 15u);
    EXPECT_EQ(hisc_lastwave, 1);
}

TEST_F(LoopTest, EscEndsTheProgramAsTheExitDialogsYes) {
    // Esc opens the exit dialog, Y is its Yes: the farewell screen waits for a key, status 0.
    EXPECT_EXIT(play("at 10 key down Esc\nat 10 key up Esc\nat 12 type y\n"
                     "at 20 key down Enter\nat 20 key up Enter\n"),
                testing::ExitedWithCode(0), "");
    EXPECT_EXIT(play("at 10 key down P\nat 10 key up P\nat 12 key down Esc\n"
                     "at 12 key up Esc\nat 14 type y\n"
                     "at 20 key down Enter\nat 20 key up Enter\n"),
                testing::ExitedWithCode(0), "");
}

// No in the exit dialog goes back where the player was: to play, or to the pause.
TEST_F(LoopTest, ExitDialogsNoReturnsToPlayOrToThePause) {
    play(
        "at 10 key down Esc\nat 10 key up Esc\nat 12 type n\n"
        "at 30 key down F10\nat 30 key up F10\n");
    EXPECT_GT(frames_played(), 11) << "play went on after No";
    play(
        "at 10 key down P\nat 10 key up P\nat 12 key down Esc\nat 12 key up Esc\n"
        "at 14 type n\nat 15 key down F10\nat 15 key up F10\n");
    EXPECT_EQ(frames_played(), 11) << "still paused: F10 ends the game from the pause";
    EXPECT_EQ(end_tick_, 15u);
}

// Scroll Lock takes the handler out; the next key comes through the console, is read by the
// frame and the handler goes back in, so a held arrow steers again.
TEST_F(LoopTest, KeyAfterScrollLockReinstallsTheHandler) {
    play(
        "at 10 key down 46\nat 10 key up 46\nat 12 type x\n"
        "at 20 key down Right\nat 26 key up Right\nat 30 key down F10\nat 30 key up F10\n");
    EXPECT_GT(craft_x, 160);
}

TEST_F(LoopTest, CrashEndsTheGameAfter60Frames) {
    struct Case {
        int heap_particles;
    };
    for (Case k : {Case{900}, Case{0}}) {
        SCOPED_TRACE(k.heap_particles);
        start_game();
        if (k.heap_particles == 0) debris_count = 0;
        ASSERT_EQ(game_frame(), 0);
        setpix(craft_x + 3, craft_y + 2, 27);  // a ball pixel over the craft
        int frames = 0;
        while (!game_frame()) frames++;
        EXPECT_TRUE(game_dying);
        EXPECT_EQ(frames, 59) << "the crash frame and 59 more; the 60th ends the game";
        EXPECT_EQ(game_dyingcount, 0);
    }
}

// Dying frames are paced by their own tick copy, set at start-up and by dying frames only:
// the crash frame does not wait at all, each dying frame after it waits one tick.
TEST_F(LoopTest, DyingFramesRunOnePerTickAfterAFreeFirstOne) {
    start_game();
    game_lasttick = tick_now();
    for (int n = 0; n < 5; n++) ASSERT_EQ(game_frame(), 0);
    setpix(craft_x + 3, craft_y + 2, 27);
    uint32_t t0 = tick_long();
    game_frame();
    ASSERT_TRUE(game_dying);
    EXPECT_EQ(tick_long(), t0);
    for (uint32_t n = 1; n <= 3; n++) {
        game_frame();
        EXPECT_EQ(tick_long(), t0 + n);
    }
}

// The speaker log's lines as written.
std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    std::istringstream in(harness_file("sound.log"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The tones and offs of the log, keeping only the last of several at the same instant: what
// sounds is the final state (the PC reports each port write of a reprogramming, and a note
// that follows the tick's speaker-off at once leaves no gap).
std::vector<std::string> log_events() {
    std::vector<std::string> out;
    std::string last_time;
    for (const std::string& line : log_lines()) {
        std::string time = line.substr(0, line.find(' '));
        if (time == last_time && !out.empty()) out.pop_back();
        out.push_back(line);
        last_time = time;
    }
    return out;
}

// The first frames of a game: the sweep rises from 380 Hz to 1955 Hz as one tone, then the
// speaker goes off; a destroyed ball's tune plays one note a frame.
TEST_F(LoopTest, SweepAndTuneOnTheSpeaker) {
    start_game();
    frames_without_balls(40);
    game_tune = 5;
    frames_without_balls(6);

    // Frame n runs at tick n - 1.
    std::vector<std::string> want;
    for (int n = 36; n >= 1; n--)
        want.push_back(std::to_string(36 - n) + ".000 tone " + std::to_string(2000 - 45 * n));
    want.push_back("36.000 off");
    int tick = 40;
    for (int hz : {2000, 2500, 2000, 2500, 4000})
        want.push_back(std::to_string(tick++) + ".000 tone " + std::to_string(hz));
    want.push_back("45.000 off");
    EXPECT_EQ(log_events(), want);
}

// With sound off nothing reaches the speaker: no sweep, no bounce tones, no crackle.
TEST_F(LoopTest, SilentGameLeavesTheSpeakerAlone) {
    start_game();
    snd_mode = 0;
    int bounces = 0;
    for (int n = 0; n < 80; n++) {
        int16_t before = ball[0].vx;
        ASSERT_EQ(game_frame(), 0);
        bounces += (ball[0].vx > 0) != (before > 0);
    }
    ASSERT_GT(bounces, 0);
    setpix(craft_x + 3, craft_y + 2, 27);
    while (!game_frame()) {}
    for (const std::string& e : log_lines()) EXPECT_EQ(e.substr(e.find(' ') + 1), "off");
}

// Every particle drawn in the crash frame clicks the speaker (count 60); near the end of the
// count few do. The crash frame itself does not wait, so none of its clicks come from the
// pacing loop.
TEST_F(LoopTest, CrashCracklesDenselyThenFades) {
    struct Case {
        int16_t count_after_crash;
        int lo, hi;
    };
    for (Case k : {Case{60, 100, 100}, Case{2, 0, 15}}) {
        SCOPED_TRACE(k.count_after_crash);
        start_game();
        frames_without_balls(40);
        debris_ready = 1;
        for (int i = 0; i < debris_count; i++) debris[i] = {};
        for (int i = 0; i < 100; i++) debris[i] = {int16_t(64 * (10 + 3 * i)), 64 * 60, 64, 0, 0};
        if (k.count_after_crash != 60) {
            game_dying = 1;
            game_dyingcount = int16_t(k.count_after_crash + 1);
        } else {
            setpix(craft_x + 3, craft_y + 2, 27);
        }
        size_t before = log_lines().size();
        game_lasttick = tick_now() - 1;  // this frame does not wait
        ball_clear();
        game_frame();
        ASSERT_TRUE(game_dying);
        int clicks = 0;
        auto lines = log_lines();
        for (size_t i = before; i < lines.size(); i++) clicks += lines[i].find(" click") != std::string::npos;
        EXPECT_GE(clicks, k.lo);
        EXPECT_LE(clicks, k.hi);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The real-time hosts' sound queue: fades instead of clicks when it runs dry or drops, and a
// level that follows the card's clock when the PC's runs a little fast or slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/sound_queue.h"
#include "host/speaker.h"
#include "pc/pc.h"

namespace {

constexpr uint32_t TARGET = 1536;

// A tone from the speaker synthesiser: what the queue carries in the game.
std::vector<float> tone(size_t n, uint32_t divisor = PC_TIMER_HZ / 880) {
    SpeakerSynth synth;
    synth.edge({SpeakerEdge::TONE, 0, divisor});
    std::vector<float> out;
    synth.render(uint64_t(double(n + 40) * PC_TIMER_HZ / SPEAKER_RATE), out);
    out.erase(out.begin(), out.begin() + 40);  // past the start's own step
    out.resize(n);
    return out;
}

float max_step(const std::vector<float>& v) {
    float m = 0;
    for (size_t i = 1; i < v.size(); i++) m = std::max(m, std::fabs(v[i] - v[i - 1]));
    return m;
}

// The queue runs dry in the middle of a loud tone, and again after it refills: the output
// never steps further from one sample to the next than the tone itself does.
TEST(SoundQueue, UnderrunFadesInsteadOfClicking) {
    const std::vector<float> t = tone(SPEAKER_RATE);
    const float own = max_step(t);
    ASSERT_GT(own, 0.01f);
    SoundQueue q(TARGET, 96);
    std::vector<float> heard;
    size_t fed = 0;
    auto feed = [&](size_t n) {
        q.push(t.data() + fed, n);
        fed += n;
    };
    auto play = [&](size_t n) {
        std::vector<float> out(n);
        q.pull(out.data(), n);
        heard.insert(heard.end(), out.begin(), out.end());
    };
    feed(2 * TARGET);
    for (int i = 0; i < 10; i++) play(512);  // 5120 played, 3072 fed: dry for a while
    EXPECT_TRUE(q.dry());
    EXPECT_EQ(heard.back(), 0.0f);
    feed(3 * TARGET);  // back: it fades in again
    for (int i = 0; i < 6; i++) play(512);
    EXPECT_FALSE(q.dry());
    for (int i = 0; i < 12; i++) play(512);  // and dry again at the end
    EXPECT_LE(max_step(heard), own * 1.01f + 1e-6f);
    // Something was heard at full level in between.
    EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 0.8f * *std::max_element(t.begin(), t.end()));
}

// A burst far beyond the target (the window stalled, then the PC caught up) is dropped down to
// the target behind a fade, not played late for ever.
TEST(SoundQueue, BurstIsDroppedBehindAFade) {
    const std::vector<float> t = tone(SPEAKER_RATE);
    SoundQueue q(TARGET, 96);
    std::vector<float> heard(512);
    q.push(t.data(), TARGET);
    q.pull(heard.data(), 512);
    q.push(t.data() + TARGET, 8 * TARGET);
    std::vector<float> all = heard;
    for (int i = 0; i < 4; i++) {
        q.pull(heard.data(), 512);
        all.insert(all.end(), heard.begin(), heard.end());
    }
    EXPECT_LE(q.queued(), 2 * size_t(TARGET));
    EXPECT_LE(max_step(all), max_step(t) * 1.01f + 1e-6f);
}

// The PC's clock runs 0.4% fast or slow against the card's: the queue reads a little faster or
// slower and never runs dry or piles up, over a minute of sound.
TEST(SoundQueue, LevelFollowsTheCardsClock) {
    const std::vector<float> t = tone(4800);
    for (double skew : {1.004, 0.996, 1.0}) {
        SCOPED_TRACE(skew);
        SoundQueue q(TARGET, 96);
        std::vector<float> out(480);
        double owed = 0;
        size_t lo = SIZE_MAX, hi = 0;
        for (int i = 0; i < 6000; i++) {  // 60 s in 10 ms steps
            owed += 480 * skew;
            const size_t n = size_t(owed);
            owed -= double(n);
            q.push(t.data(), n);
            q.pull(out.data(), out.size());
            if (i > 300) {  // after settling
                lo = std::min(lo, q.queued());
                hi = std::max(hi, q.queued());
                ASSERT_FALSE(q.dry()) << "step " << i;
            }
        }
        EXPECT_GT(lo, size_t(TARGET) / 4);
        EXPECT_LT(hi, 3 * size_t(TARGET));
    }
}

}  // namespace

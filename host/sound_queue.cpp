// SPDX-License-Identifier: MIT
// sound_queue.cpp -- the speaker's samples queued for a sound card, kept at a target latency.
#include "host/sound_queue.h"

#include <algorithm>

namespace {
constexpr double MAX_SKEW = 0.005;        // read at most half a percent fast or slow
constexpr double SMOOTHING = 1.0 / 4800;  // the level is followed over about 0.1 s
}  // namespace

SoundQueue::SoundQueue(uint32_t target, uint32_t ramp)
    : target_(std::max<uint32_t>(target, 1)),
      ramp_(std::max<uint32_t>(ramp, 1)),
      ring_(size_t(target_) * 8 + 4096, 0.0f) {}

void SoundQueue::push(const float* s, size_t n) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < n; i++) {
        // Full (nobody has read for a long time): the oldest go, the fade takes the jump.
        if (level() + 2 >= ring_.size()) {
            rd_++;
            if (state_ == State::PLAY || state_ == State::IN) state_ = State::DROP;
        }
        ring_[size_t(wr_++ % ring_.size())] = s[i];
    }
}

size_t SoundQueue::queued() const {
    std::lock_guard<std::mutex> lock(mu_);
    return level();
}

bool SoundQueue::dry() const {
    std::lock_guard<std::mutex> lock(mu_);
    return state_ == State::DRY && gain_ == 0;
}

float SoundQueue::next_sample() {
    const float step = 1.0f / float(ramp_);
    if (state_ == State::DRY) {
        if (level() >= target_) {
            state_ = State::IN;
            smooth_ = double(level());
            rate_ = 1;
            frac_ = 0;
        } else {
            gain_ = std::max(0.0f, gain_ - step);  // the last value, fading out
            return last_ * gain_;
        }
    }
    // Far behind (a burst after a stall): following the clock would take too long to catch up.
    if (state_ == State::PLAY && level() > 4 * size_t(target_)) state_ = State::DROP;
    if (state_ == State::DROP && gain_ == 0) {  // faded out: drop down to the target
        rd_ = wr_ - std::min<uint64_t>(wr_ - rd_, target_);
        frac_ = 0;
        smooth_ = double(level());
        state_ = State::IN;
    }
    // Need two samples to read between; fewer means the card outran the PC: fade out.
    if (level() < 2) {
        state_ = State::DRY;
        gain_ = std::max(0.0f, gain_ - step);
        return last_ * gain_;
    }
    smooth_ += (double(level()) - smooth_) * SMOOTHING;
    rate_ = 1 + std::clamp((smooth_ - target_) / target_ * MAX_SKEW * 2, -MAX_SKEW, MAX_SKEW);
    const float a = at(rd_), b = at(rd_ + 1);
    last_ = float(a + (b - a) * frac_);
    frac_ += rate_;
    const uint64_t whole = uint64_t(frac_);
    rd_ += whole;
    frac_ -= double(whole);
    if (state_ == State::IN) {
        gain_ = std::min(1.0f, gain_ + step);
        if (gain_ >= 1) state_ = State::PLAY;
    } else if (state_ == State::DROP) {
        gain_ = std::max(0.0f, gain_ - step);
    }
    return last_ * gain_;
}

void SoundQueue::pull(float* out, size_t n) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < n; i++) out[i] = next_sample();
}

// SPDX-License-Identifier: MIT
// sound_queue.h -- the speaker's samples between the PC clock and a sound card's clock.
//
// The host renders samples as the PC clock moves; the card takes them at its own rate from
// another thread. The queue keeps about `target` samples between them: the reader follows the
// card's clock by reading a fraction of a percent faster or slower as the queue runs fuller or
// emptier, so the two clocks never drift into gaps. When it runs dry all the same (a stalled
// window) the sound fades out over a few milliseconds instead of dropping to zero, waits until
// the target is queued again and fades back in; an overfull queue (a burst after a stall) fades
// out, drops the oldest samples down to the target and fades back in. Pure: every real-time
// host (the window, the browser) uses it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class SoundQueue {
public:
    // target: samples kept queued; ramp: the length of a fade (96 = 2 ms at 48 kHz).
    explicit SoundQueue(uint32_t target = 1536, uint32_t ramp = 96);

    void push(const float* s, size_t n);  // the host's side
    void pull(float* out, size_t n);      // the card's side (any thread)
    size_t queued() const;
    bool dry() const;  // faded out, waiting for the target to fill again

private:
    float next_sample();  // with the lock held
    size_t level() const { return size_t(wr_ - rd_); }
    float at(uint64_t i) const { return ring_[size_t(i % ring_.size())]; }

    const uint32_t target_, ramp_;
    mutable std::mutex mu_;
    std::vector<float> ring_;
    uint64_t wr_ = 0, rd_ = 0;   // samples written, whole samples read
    double frac_ = 0;            // read position between rd_ and rd_ + 1
    double rate_ = 1;            // samples read per sample out
    double smooth_ = 0;          // the queue's level, smoothed
    float gain_ = 0, last_ = 0;  // the fade, and the last value it faded
    enum class State { DRY, IN, PLAY, DROP } state_ = State::DRY;
};

// SPDX-License-Identifier: MIT
// speaker.cpp -- the speaker synthesiser: the PC speaker's edges as 48 kHz samples.
//
// Every step of the cone becomes a band-limited impulse (a windowed sinc, tabled by sub-sample
// phase) added into a short ring; the running sum of the ring is the band-limited cone signal.
// The impulse is made causal by delaying it half its length, so a sample is final as soon as
// the clock has passed it. Pure: every host that plays or writes sound uses it.
#include "host/speaker.h"

#include "pc/pc.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr uint64_t PIT_HZ = PC_TIMER_HZ;
constexpr int TAPS = 32;                 // impulse length in samples
constexpr int HALF = TAPS / 2;           // its delay
constexpr int PHASES = 256;              // sub-sample positions tabled
constexpr double CUTOFF = 0.36;          // of the sample rate (17 kHz at 48 kHz)
constexpr uint32_t ULTRASONIC_DIV = 60;  // faster than ~20 kHz: the cone just sits mid-way
constexpr double HIGHPASS_HZ = 100;
constexpr double LOWPASS_HZ = 7000;
constexpr double VOLUME = 0.6;
constexpr size_t RING = 64;  // > TAPS, a power of two

// The windowed sinc at x samples from the impulse's centre (Blackman window).
double impulse_tap(double x) {
    if (x <= -HALF || x >= HALF) return 0;
    const double pi = 3.14159265358979323846;
    const double s = x == 0 ? 2 * CUTOFF : std::sin(2 * pi * CUTOFF * x) / (pi * x);
    const double u = (x + HALF) / TAPS;  // 0..1 across the window
    return s * (0.42 - 0.5 * std::cos(2 * pi * u) + 0.08 * std::cos(4 * pi * u));
}

// Taps 1..TAPS after the impulse's sample for a fraction `frac` of a sample, summing to 1 so
// that a step always ends exactly at its height.
void impulse_taps(double frac, double* out) {
    double sum = 0;
    for (int j = 0; j < TAPS; j++) sum += out[j] = impulse_tap(j + 1 - frac - HALF);
    for (int j = 0; j < TAPS; j++) out[j] /= sum;
}

struct ImpulseTable {
    std::array<std::array<double, TAPS>, PHASES> t;
    ImpulseTable() {
        for (int p = 0; p < PHASES; p++) impulse_taps(double(p) / PHASES, t[p].data());
    }
};
const ImpulseTable& impulse_table() {
    static const ImpulseTable table;
    return table;
}

// Sample position of an instant in half clocks: whole sample and remainder over 2 * PIT_HZ.
struct SamplePos {
    uint64_t index;
    uint64_t rem;
};
SamplePos sample_pos(uint64_t half_clocks, uint32_t rate) {
    const unsigned __int128 num = (unsigned __int128)half_clocks * rate;
    return {uint64_t(num / (2 * PIT_HZ)), uint64_t(num % (2 * PIT_HZ))};
}

uint32_t real_divisor(uint32_t d) { return d == 0 ? PC_DIVISOR_MAX : d; }

}  // namespace

SpeakerFilter::SpeakerFilter(uint32_t rate) {
    const double pi = 3.14159265358979323846;
    const double rc = 1 / (2 * pi * HIGHPASS_HZ);
    hp_a = rc / (rc + 1.0 / rate);
    const double w = 2 * pi * LOWPASS_HZ / rate, q = std::sqrt(0.5);
    const double alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    b0 = (1 - c) / 2 / a0;
    b1 = (1 - c) / a0;
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}

float SpeakerFilter::run(double x) {
    hy = hp_a * (hy + x - hx);
    hx = x;
    const double y = b0 * hy + z1;
    z1 = b1 * hy - a1 * y + z2;
    z2 = b2 * hy - a2 * y;
    return float(y * VOLUME);
}

SpeakerSynth::SpeakerSynth(uint32_t rate) : rate_(rate), acc_(RING, 0.0), filter_(rate) {}

void SpeakerSynth::emit_until(uint64_t end) {
    for (; next_sample_ < end; next_sample_++) {
        double& a = acc_[next_sample_ & (RING - 1)];
        integ_ += a;
        a = 0;
        done_.push_back(filter_.run(integ_));
    }
}

void SpeakerSynth::step_to(uint64_t clock2x, double level) {
    const double d = level - level_;
    level_ = level;
    if (d == 0) return;
    SamplePos p = sample_pos(clock2x, rate_);
    // An edge never lands in samples already sent; a late one is placed at the first free one.
    if (p.index + 1 < next_sample_) p = {next_sample_ - 1, 0};
    // Finish the samples this step can't touch first, so the ring only ever holds one
    // impulse's length ahead.
    emit_until(p.index + 1);
    const auto& taps = impulse_table().t[p.rem * PHASES / (2 * PIT_HZ)];
    for (int j = 0; j < TAPS; j++) acc_[(p.index + 1 + j) & (RING - 1)] += d * taps[j];
}

void SpeakerSynth::run_tone_until(uint64_t clock2x) {
    if (!tone_ || divisor_ < ULTRASONIC_DIV) return;
    // Transition k of the square wave sits at start + k * divisor half clocks; the cone is
    // up after even ones, down after odd ones.
    for (;;) {
        const uint64_t t = tone_start2x_ + tone_half_ * divisor_;
        if (t >= clock2x) return;
        step_to(t, tone_half_ % 2 == 0 ? 1.0 : 0.0);
        tone_half_++;
    }
}

void SpeakerSynth::edge(const SpeakerEdge& e) {
    const uint64_t at = e.clock * 2;
    run_tone_until(at);
    switch (e.kind) {
    case SpeakerEdge::TONE:
        tone_ = true;
        divisor_ = real_divisor(e.value);
        tone_start2x_ = at;
        tone_half_ = 0;
        if (divisor_ < ULTRASONIC_DIV) step_to(at, 0.5);
        else run_tone_until(at + 1);  // the first step, up, at the start
        break;
    case SpeakerEdge::OFF:
        tone_ = false;
        step_to(at, 0.0);
        break;
    case SpeakerEdge::LEVEL:
        tone_ = false;
        step_to(at, e.value ? 1.0 : 0.0);
        break;
    }
}

bool SpeakerSynth::at_rest() const {
    if (tone_ && divisor_ >= ULTRASONIC_DIV) return false;
    return std::all_of(acc_.begin(), acc_.end(), [](double a) { return a == 0; });
}

bool SpeakerSynth::silent() const {
    constexpr double TAIL = 1e-12;
    return done_.empty() && std::fabs(filter_.hy) < TAIL && std::fabs(filter_.z1) < TAIL &&
           std::fabs(filter_.z2) < TAIL && filter_.hx == integ_ && at_rest();
}

void SpeakerSynth::skip_silence(uint64_t clock) {
    if (!silent()) return;
    filter_.hy = filter_.z1 = filter_.z2 = 0;
    next_sample_ = std::max(next_sample_, sample_pos(clock * 2, rate_).index + 1);
}

void SpeakerSynth::render(uint64_t clock, std::vector<float>& out) {
    run_tone_until(clock * 2);
    // Edges still to come sit at `clock` or later, so they touch only samples after this one.
    emit_until(sample_pos(clock * 2, rate_).index + 1);
    out.insert(out.end(), done_.begin(), done_.end());
    done_.clear();
}

std::vector<float> speaker_reference(const std::vector<SpeakerEdge>& edges, uint64_t end_clock,
                                     uint32_t rate) {
    // Every step of the cone, in half clocks, with its new level: expanded straight from the
    // edge list, tone by tone.
    std::vector<std::pair<uint64_t, double>> steps;
    for (size_t i = 0; i < edges.size(); i++) {
        const SpeakerEdge& e = edges[i];
        const uint64_t start = e.clock * 2;
        if (e.kind == SpeakerEdge::OFF) steps.push_back({start, 0.0});
        if (e.kind == SpeakerEdge::LEVEL) steps.push_back({start, e.value ? 1.0 : 0.0});
        if (e.kind != SpeakerEdge::TONE) continue;
        const uint64_t stop = (i + 1 < edges.size() ? edges[i + 1].clock : end_clock) * 2;
        const uint32_t div = real_divisor(e.value);
        if (div < ULTRASONIC_DIV) {
            steps.push_back({start, 0.5});
            continue;
        }
        for (uint64_t k = 0; start + k * div < stop || k == 0; k++)
            steps.push_back({start + k * div, k % 2 == 0 ? 1.0 : 0.0});
    }
    const size_t n = sample_pos(end_clock * 2, rate).index + 1;
    std::vector<double> impulses(n + TAPS + 1, 0.0);
    double level = 0;
    double taps[TAPS];
    for (const auto& [t, to] : steps) {
        const double d = to - level;
        level = to;
        const SamplePos p = sample_pos(t, rate);
        impulse_taps(double(p.rem) / (2 * PIT_HZ), taps);
        for (int j = 0; j < TAPS; j++) impulses[p.index + 1 + j] += d * taps[j];
    }
    SpeakerFilter filter(rate);
    std::vector<float> out(n);
    double integ = 0;
    for (size_t i = 0; i < n; i++) out[i] = filter.run(integ += impulses[i]);
    return out;
}

float speaker_volume_gain(int volume) {
    const float f = float(volume < 0 ? 0 : volume > 100 ? 100 : volume) / 100.0f;
    return f * f;
}

void speaker_apply_volume(std::vector<float>& samples, int volume) {
    if (volume >= 100) return;
    const float g = speaker_volume_gain(volume);
    for (float& v : samples) v *= g;
}

// SPDX-License-Identifier: MIT
// speaker.h -- the PC speaker as 48 kHz sound: a band-limited synthesiser of the speaker's
// edges. Pure, so every host (window, browser, export) makes the same samples of the same edges.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SPEAKER_RATE = 48000;

// One change of the speaker, as the PC reports it.
struct SpeakerEdge {
    enum Kind : uint8_t { TONE, OFF, LEVEL } kind;
    uint64_t clock;  // timer clocks since start
    uint32_t value;  // TONE: the divisor (0 = 65536); LEVEL: the cone's level (0 or 1)
};

// Edges in, samples out. The cone is a two-level signal: the timer's square wave while a tone
// runs, rest (0) after off, or the level a click left it at. Steps are placed with a
// band-limited impulse so high tones don't alias, then a small-speaker filter (high-pass
// ~100 Hz, low-pass ~7 kHz) shapes it. The same edges always give the same samples.
// The small speaker: a one-pole high-pass, then a second-order Butterworth low-pass.
struct SpeakerFilter {
    double hp_a, b0, b1, b2, a1, a2;
    double hx = 0, hy = 0, z1 = 0, z2 = 0;
    explicit SpeakerFilter(uint32_t rate);
    float run(double x);
};

class SpeakerSynth {
public:
    explicit SpeakerSynth(uint32_t rate = SPEAKER_RATE);
    void edge(const SpeakerEdge& e);  // edges in clock order, none before the last render
    // Append every sample that lies wholly before `clock` (a fixed delay of a few samples
    // for the impulse's tail is part of the sound's latency).
    void render(uint64_t clock, std::vector<float>& out);
    uint64_t samples_done() const { return next_sample_; }
    // No audible tone runs and no step is still on its way out: only the filter's tail, if
    // anything, is left to hear.
    bool at_rest() const;
    // At rest, and the filter's tail has died below 1e-12 (rounding may hold it there for
    // ever): nothing audible comes until the next edge.
    bool silent() const;
    // While silent(): settle the filter at rest exactly and move the clock on to `clock`
    // without making the samples; a host that plays nothing meanwhile (the window's, when its
    // speaker is quiet) saves the work. Output that must match render() sample for sample
    // (a recording) does not call it.
    void skip_silence(uint64_t clock);

private:
    void step_to(uint64_t clock2x, double level);  // the cone moves, at a time in half clocks
    void run_tone_until(uint64_t clock2x);
    void emit_until(uint64_t sample);  // finish the samples before this one

    uint32_t rate_;
    double level_ = 0;  // cone level now
    bool tone_ = false;
    uint64_t tone_start2x_ = 0;  // tone start, in half clocks
    uint32_t divisor_ = 0;
    uint64_t tone_half_ = 0;   // next transition index of the running tone
    std::vector<double> acc_;  // pending impulse sums from next_sample_ on (ring)
    uint64_t next_sample_ = 0;
    double integ_ = 0;  // running sum: the band-limited cone signal
    SpeakerFilter filter_;
    std::vector<float> done_;  // finished samples not yet handed out by render()
};

// The slow reference: the same edges evaluated sample by sample with the exact windowed sinc
// (no tables), through the same filter. For tests.
std::vector<float> speaker_reference(const std::vector<SpeakerEdge>& edges, uint64_t end_clock,
                                     uint32_t rate = SPEAKER_RATE);

// The player's volume (0..100) as a gain on the samples: the square of its fraction, so that
// equal steps sound about equally far apart; 100 leaves the samples as they are, 0 is silence.
// Only what is heard changes: the speaker's edges, and every log made of them, stay the same.
float speaker_volume_gain(int volume);
void speaker_apply_volume(std::vector<float>& samples, int volume);

// SPDX-License-Identifier: MIT
// The window host's pure parts and its sound: the picture's rectangle, pointer mapping, key
// bytes, the speaker synthesiser against its reference, and the SDL audio path through SDL's
// disk audio driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include "host/sdl/sdl_audio.h"
#include "host/hid_keys.h"
#include "host/view.h"
#include "pc/pc.h"

namespace {

constexpr double PIT = PC_TIMER_HZ;

// Graphics and text fill one rectangle: the largest 4:3 fit, or whole multiples of 320x240.
TEST(SdlView, FourThreeFitOrWholeMultiples) {
    struct Case {
        int win_w, win_h;
        bool integer;
        HostRect want;
    };
    const Case cases[] = {
        {1280, 960, false, {0, 0, 1280, 960}},
        {1000, 800, false, {0, 25, 1000, 750}},     // the help viewer as big as the game
        {1000, 800, true, {20, 40, 960, 720}},      // 3x with borders
        {1920, 1080, false, {240, 0, 1440, 1080}},  // height limits
        {1920, 1080, true, {320, 60, 1280, 960}},
        {2560, 1600, true, {320, 80, 1920, 1440}},  // high-DPI drawable: 6x
        {321, 241, true, {0, 0, 320, 240}},
        {300, 400, true, {0, 87, 300, 225}},  // smaller than 1x: the largest 4:3 fit
        {600, 300, false, {100, 0, 400, 300}},
        {0, 0, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const HostRect r = host_view_rect(c.win_w, c.win_h, c.integer);
        EXPECT_EQ(r.x, c.want.x) << c.win_w << "x" << c.win_h << " integer " << c.integer;
        EXPECT_EQ(r.y, c.want.y) << c.win_w << "x" << c.win_h << " integer " << c.integer;
        EXPECT_EQ(r.w, c.want.w) << c.win_w << "x" << c.win_h << " integer " << c.integer;
        EXPECT_EQ(r.h, c.want.h) << c.win_w << "x" << c.win_h << " integer " << c.integer;
    }
    HostScaler s;
    EXPECT_TRUE(host_scaler_parse("integer", s) && s == HostScaler::INTEGER);
    EXPECT_TRUE(host_scaler_parse("nearest", s) && s == HostScaler::NEAREST);
    EXPECT_FALSE(host_scaler_parse("Sharp ", s));
    EXPECT_FALSE(host_scaler_parse(nullptr, s));
}

TEST(SdlView, PointerMapsToDriverCoordinatesAndBack) {
    struct Case {
        uint8_t mode;
        int sx, sy;
        int16_t dx, dy;
    };
    const Case cases[] = {
        {0x13, 0, 0, 0, 0},      {0x13, 160, 100, 320, 100}, {0x13, 319, 199, 638, 199},
        {0x13, 400, -5, 638, 0}, {0x03, 0, 0, 0, 0},         {0x03, 639, 399, 632, 192},
        {0x03, 20, 40, 16, 16},  {0x03, 700, 500, 632, 192},
    };
    for (const Case& c : cases) {
        int16_t x, y;
        host_view_to_driver(c.mode, c.sx, c.sy, x, y);
        EXPECT_EQ(x, c.dx) << int(c.mode) << " " << c.sx << "," << c.sy;
        EXPECT_EQ(y, c.dy) << int(c.mode) << " " << c.sx << "," << c.sy;
        // Warping to a driver position lands on a pixel that maps back to it.
        int bx, by;
        host_view_from_driver(c.mode, x, y, bx, by);
        int16_t x2, y2;
        host_view_to_driver(c.mode, bx, by, x2, y2);
        EXPECT_EQ(x2, x);
        EXPECT_EQ(y2, y);
    }
}

TEST(SdlKeys, SetOneBytes) {
    struct Case {
        uint16_t sc;
        bool down, ctrl;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {HID_A, true, false, {0x1E}},
        {HID_A, false, false, {0x9E}},
        {HID_ESCAPE, true, false, {0x01}},
        {HID_0, true, false, {0x0B}},
        {HID_RETURN, true, false, {0x1C}},
        {HID_KP_ENTER, true, false, {0xE0, 0x1C}},
        {HID_F10, true, false, {0x44}},
        {HID_F12, false, false, {0xD8}},
        {HID_LEFT, true, false, {0xE0, 0x4B}},
        {HID_LEFT, false, false, {0xE0, 0xCB}},
        {HID_KP_4, true, false, {0x4B}},  // the keypad's own arrow: no prefix
        {HID_PAGEDOWN, true, false, {0xE0, 0x51}},
        {HID_DELETE, false, false, {0xE0, 0xD3}},
        {HID_RCTRL, false, false, {0xE0, 0x9D}},
        {HID_LCTRL, true, false, {0x1D}},
        {HID_RALT, true, false, {0xE0, 0x38}},
        {HID_KP_DIVIDE, true, false, {0xE0, 0x35}},
        {HID_SLASH, true, false, {0x35}},
        {HID_PRINTSCREEN, true, false, {0xE0, 0x2A, 0xE0, 0x37}},
        {HID_PRINTSCREEN, false, false, {0xE0, 0xB7, 0xE0, 0xAA}},
        {HID_PAUSE, true, false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {HID_PAUSE, false, false, {}},
        {HID_PAUSE, true, true, {0xE0, 0x46, 0xE0, 0xC6}},  // Ctrl+Break
        {HID_F13, true, false, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[8];
        const int n = hid_key_bytes(c.sc, c.down, c.ctrl, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.want)
            << SDL_GetScancodeName(SDL_Scancode(c.sc)) << (c.down ? " down" : " up");
    }
}

// ---------------------------------------------------------------------------------------------
// Speaker
// ---------------------------------------------------------------------------------------------

uint64_t seconds(double s) { return uint64_t(s * PIT); }

// Synthesise edges, rendering in uneven slices the way the host's polls would.
std::vector<float> synth(const std::vector<SpeakerEdge>& edges, uint64_t end, uint64_t slice) {
    SpeakerSynth s;
    std::vector<float> out;
    uint64_t t = 0;
    size_t i = 0;
    while (t < end) {
        t = std::min(end, t + slice + (t / 7) % 3001);
        while (i < edges.size() && edges[i].clock <= t) {
            s.render(edges[i].clock, out);
            s.edge(edges[i++]);
        }
        s.render(t, out);
    }
    return out;
}

// Rising zero crossings, linearly interpolated, from sample `from` on.
std::vector<double> rising_crossings(const std::vector<float>& v, size_t from) {
    std::vector<double> x;
    for (size_t i = from + 1; i < v.size(); i++)
        if (v[i - 1] < 0 && v[i] >= 0) x.push_back(double(i - 1) + v[i - 1] / (v[i - 1] - v[i]));
    return x;
}

// Magnitude of the Hann-windowed spectrum at `hz`.
double magnitude(const std::vector<float>& v, size_t from, size_t n, double hz) {
    const double pi = 3.14159265358979323846;
    std::complex<double> acc = 0;
    for (size_t i = 0; i < n; i++) {
        const double w = 0.5 - 0.5 * std::cos(2 * pi * double(i) / double(n));
        acc += w * double(v[from + i]) * std::polar(1.0, -2 * pi * hz * double(i) / SPEAKER_RATE);
    }
    return std::abs(acc);
}

TEST(SpeakerSynth, SquareWavePeriodMatchesDivisor) {
    for (uint32_t div : {2712u, 239u}) {  // 440 Hz and 5000 Hz as a program asks for them
        const std::vector<float> v = synth({{SpeakerEdge::TONE, 1000, div}}, seconds(1.0), 5000);
        const double period = SPEAKER_RATE * div / PIT;
        const std::vector<double> x = rising_crossings(v, SPEAKER_RATE / 4);
        ASSERT_GT(x.size(), size_t(0.7 * PIT / div)) << div;
        for (size_t i = 1; i < x.size(); i++)
            ASSERT_NEAR(x[i] - x[i - 1], period, 1.0) << "divisor " << div << " period " << i;
        const double mean = (x.back() - x.front()) / double(x.size() - 1);
        EXPECT_NEAR(mean, period, 0.01) << div;
    }
}

TEST(SpeakerSynth, HighToneHasNoAliasBelowItsFundamental) {
    const uint32_t div = 239;  // 4992 Hz: a point-sampled square folds its 9th harmonic to ~3 kHz
    const std::vector<float> v = synth({{SpeakerEdge::TONE, 0, div}}, seconds(1.2), 3000);
    const size_t from = SPEAKER_RATE / 5, n = SPEAKER_RATE;
    ASSERT_GE(v.size(), from + n);
    const double f0 = PIT / div;
    const double fundamental = magnitude(v, from, n, f0);
    double worst = 0, worst_hz = 0;
    for (double hz = 150; hz < f0 - 300; hz += 7) {
        const double m = magnitude(v, from, n, hz);
        if (m > worst) worst = m, worst_hz = hz;
    }
    EXPECT_LT(20 * std::log10(worst / fundamental), -60) << "whistle at " << worst_hz << " Hz";
}

TEST(SpeakerSynth, MatchesReferenceAndIsDeterministic) {
    const std::vector<SpeakerEdge> edges = {
        {SpeakerEdge::TONE, 500, 2712},           {SpeakerEdge::TONE, seconds(0.05), 1193},
        {SpeakerEdge::OFF, seconds(0.09), 0},     {SpeakerEdge::LEVEL, seconds(0.10), 1},
        {SpeakerEdge::LEVEL, seconds(0.1003), 0}, {SpeakerEdge::TONE, seconds(0.12), 239},
        {SpeakerEdge::TONE, seconds(0.15), 20},  // ultrasonic: the cone rests mid-way
        {SpeakerEdge::TONE, seconds(0.16), 0},   // divisor 0 counts 65536
        {SpeakerEdge::OFF, seconds(0.19), 0},
    };
    const uint64_t end = seconds(0.25);
    const std::vector<float> ref = speaker_reference(edges, end);
    const std::vector<float> a = synth(edges, end, 700);
    const std::vector<float> b = synth(edges, end, 9000);
    ASSERT_EQ(a.size(), ref.size());
    ASSERT_EQ(a, b);  // the same edges give the same samples however they are sliced
    double worst = 0, peak = 0;
    for (size_t i = 0; i < a.size(); i++) {
        worst = std::max(worst, double(std::fabs(a[i] - ref[i])));
        peak = std::max(peak, double(std::fabs(ref[i])));
    }
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(worst, 2e-3);
    // After the last off the sound dies away instead of sticking at a level.
    EXPECT_LT(std::fabs(a.back()), 0.01);
}

TEST(SdlSpeaker, DiskDriverWritesTheTone) {
    const std::string file = testing::TempDir() + "pendulix_speaker." + std::to_string(getpid()) + ".raw";
    std::remove(file.c_str());
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "no disk audio: " << SDL_GetError();
    std::string err;
    SdlSpeaker out;
    if (!out.open(err)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        GTEST_SKIP() << "no disk audio: " << err;
    }
    const uint32_t div = 2712;  // 440 Hz
    // Fed as the host feeds it, a little at a time as real time passes; kept 50 ms ahead so
    // that a stall of this thread on a busy machine does not starve the device.
    out.edge({SpeakerEdge::TONE, 0, div});
    const auto start = std::chrono::steady_clock::now();
    for (double t = 0; t < 0.3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        t = std::min(0.3,
                     0.05 + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        out.update(seconds(t));
    }
    out.edge({SpeakerEdge::OFF, seconds(0.3), 0});
    out.update(seconds(0.31));
    // The disk driver plays at the real rate: wait until the tone and a little after it are
    // in the file (a loaded machine may take a while), at most 20 s.
    const auto wanted = std::streamoff(sizeof(float) * SPEAKER_RATE * 4 / 10);
    for (int i = 0; i < 400; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream probe(file, std::ios::binary | std::ios::ate);
        if (probe && probe.tellg() >= wanted) break;
    }
    out.close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    std::ifstream in(file, std::ios::binary);
    std::vector<float> v;
    float f;
    while (in.read(reinterpret_cast<char*>(&f), sizeof f)) v.push_back(f);
    ASSERT_GT(v.size(), size_t(SPEAKER_RATE / 3));
    const std::vector<double> x = rising_crossings(v, 0);
    const size_t periods = size_t(0.3 * PIT / div);  // 132 in the tone, then the off's decay
    ASSERT_GE(x.size(), periods);
    const double period = SPEAKER_RATE * div / PIT;
    // Skip the first few (the high-pass settling), then every period is the tone's.
    for (size_t i = 6; i < periods - 2; i++) ASSERT_NEAR(x[i] - x[i - 1], period, 1.0) << i;
    std::remove(file.c_str());
}

}  // namespace

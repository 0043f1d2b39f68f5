// SPDX-License-Identifier: MIT
// logo_start_bench.cpp -- time from a fresh PC to the start-up logo's first fade step.
//
// Each iteration attaches a fresh headless PC (what start-up does), then runs logo_show on a
// 320x200 logo in a temporary folder: the existence check, the mode set, the black DAC, the
// line-by-line decode into video memory. The clock stops at the first DAC load of the fade
// (`to_first_fade_step`, target under 150 ms) and, separately, when logo_show returns
// (`logo_show`, all eight fade steps). On the headless host the fade's retrace waits cost no
// real time; in a window each of them waits up to one frame (about 14 ms) more.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/lcr.h"
#include "graphics/logo.h"
#include "graphics/picfile.h"
#include "graphics/vga.h"
#include "host/headless/headless_host.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

using bench_clock = std::chrono::steady_clock;

std::string bench_dir;
bench_clock::time_point first_step;
bool stepped;

void on_dac() {
    if (!stepped) first_step = bench_clock::now();
    stepped = true;
}

// A logo with smooth areas and detail, like a drawn one: bands, a grid and a diagonal.
void make_logo() {
    char tmpl[] = "/tmp/logo_benchXXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        exit(1);
    }
    bench_dir = tmpl;
    pic_image img;
    img.width = 320;
    img.height = 200;
    img.pixels.resize(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            img.pixels[size_t(y) * 320 + x] = uint8_t((x % 40 == 0 || y % 25 == 0) ? 15
                                                      : (x == y + 60)              ? 200
                                                                                   : 32 + (y / 8) + (x / 64));
    for (int i = 0; i < 768; i++) img.palette[i] = uint8_t(i % 64);
    std::string err;
    if (!pic_write(bench_dir + "/" + LOGO_FILE, PIC_LCR, img, &err)) {
        fprintf(stderr, "%s\n", err.c_str());
        exit(1);
    }
    if (chdir(bench_dir.c_str()) != 0) exit(1);
}

void run(benchmark::State& state, bool to_first_step) {
    for (auto _ : state) {
        auto t0 = bench_clock::now();
        pc_host_attach(headless_host_create("", bench_dir, ""), 946684800);
        stepped = false;
        pal_dac_hook = on_dac;
        logo_show();
        auto t1 = to_first_step ? first_step : bench_clock::now();
        pal_dac_hook = nullptr;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}

void to_first_fade_step(benchmark::State& state) { run(state, true); }
void whole_logo_show(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(to_first_fade_step)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(whole_logo_show)->Name("logo_show")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    make_logo();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    (void)system(("rm -rf '" + bench_dir + "'").c_str());
    return 0;
}

// timedemo -- a long scripted session replayed on the headless host: games of steering and
// crashing, back to back, at least 5,000 frames. Prints frames per CPU second and the peak
// memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "game/craft.h"
#include "game/game.h"
#include "game/game_reset.h"
#include "host/headless/headless_host.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "text/txt.h"

namespace {

constexpr int kFrames = 6000;

// Sweeps left and right with and without Ctrl, up and down, a new pattern every 40 ticks.
std::string timedemo_script() {
    static const char* const keys[] = {"Left", "Right", "Up", "Down"};
    std::string s;
    for (int t = 10, n = 0; t < kFrames + 200; t += 40, n++) {
        const char* k = keys[n % 4];
        bool ctrl = n % 3 == 0;
        if (ctrl) s += "at " + std::to_string(t) + " key down Ctrl\n";
        s += "at " + std::to_string(t) + " key down " + k + "\n";
        s += "at " + std::to_string(t + 25) + " key up " + k + "\n";
        if (ctrl) s += "at " + std::to_string(t + 25) + " key up Ctrl\n";
    }
    return s;
}

// The headless module keeps its hosts and frees the old ones itself. Each run is a fresh
// program on a fresh PC.
void timedemo_boot() {
    pc_host_attach(headless_host_create(timedemo_script(), "/tmp", ""), 946684800);
    game_reset_all();
    pc_regs r;
    r.ax = 0x13;
    pc_int86(0x10, &r);
    pc_srand(1);
    txt_setfont(txt_font8x8);
    tick_last = tick_now();
    debris_alloc();
}

// Plays kFrames frames, a new game whenever one ends; returns the games played.
int timedemo_run() {
    int games = 1;
    game_start();
    for (int f = 0; f < kFrames; f++)
        if (game_frame()) {
            games++;
            game_start();
        }
    return games;
}

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_Timedemo(benchmark::State& state) {
    for (auto _ : state) {
        timedemo_boot();
        benchmark::DoNotOptimize(timedemo_run());
    }
    state.counters["frames"] = kFrames;
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Timedemo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    timedemo_boot();
    double t0 = cpu_seconds();
    int games = timedemo_run();
    double t1 = cpu_seconds();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("timedemo: %d frames in %d games, %.3f CPU s, %.0f frames per CPU second, "
                "peak memory %.1f MB\n",
                kFrames, games, t1 - t0, double(kFrames) / (t1 - t0), double(ru.ru_maxrss) / 1024.0);
    return 0;
}

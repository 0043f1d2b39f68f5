// SPDX-License-Identifier: MIT
// record_bench.cpp -- what the recorder costs for one second of play (18 ticks): at every tick
// boundary it keeps a copy of the screen, every 18th it hashes it and writes the check, and
// each input is a line. `second_gfx` (mode 13h, 64,768 bytes a screen) and `second_text`
// (4,000 bytes) run 18 tick boundaries with the recorder on and two keys a tick;
// `second_bare` the same without it. The difference over one second is the recorder's share
// of a core (target: under 0.2%, 2 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/headless/headless_host.h"
#include "host/record.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

constexpr int TICKS_A_SECOND = 18;

void run_second(benchmark::State& state, uint16_t mode, bool record) {
    pc_host_attach(headless_host_create("", "/tmp", ""), 946684800);
    pc_regs r;
    r.ax = mode;
    pc_int86(0x10, &r);
    char path[] = "/tmp/record_benchXXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    std::string err;
    if (record && !host_record_start(path, 946684800, err)) state.SkipWithError(err.c_str());
    uint64_t clock = 0;
    for (auto _ : state) {
        for (int t = 0; t < TICKS_A_SECOND; t++) {
            pc_host_key(0x1E);
            pc_host_key(0x9E);
            pc_vga_mem[t] = uint8_t(clock);  // the picture moves
            clock += PC_CLOCKS_PER_TICK;
            pc_host_set_clock(clock);
            (void)pc_bios_ticks();  // a poll point: the keys go to the BIOS
        }
    }
    pc_host_set_tap(nullptr);  // the recorder stays unfinished: this process ends without it
    unlink(path);
}

void second_gfx(benchmark::State& s) { run_second(s, 0x13, true); }
void second_text(benchmark::State& s) { run_second(s, 0x03, true); }
void second_bare(benchmark::State& s) { run_second(s, 0x13, false); }

}  // namespace

BENCHMARK(second_gfx)->Unit(benchmark::kMicrosecond);
BENCHMARK(second_text)->Unit(benchmark::kMicrosecond);
BENCHMARK(second_bare)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

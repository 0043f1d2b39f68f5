// SPDX-License-Identifier: MIT
// timedemo -- whole games on the headless host, back to back, played by a scripted player that
// dodges the balls and icicles, so that games run through several waves (thousands of frames).
//
//   timedemo_bench [FRAMES] [benchmark flags]      (6000 frames by default)
//
// Prints frames per CPU second, the games and waves played and the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "game/ball.h"
#include "game/craft.h"
#include "game/game.h"
#include "game/game_reset.h"
#include "game/title.h"
#include "hiscore/hisc.h"
#include "host/headless/headless_host.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "text/txt.h"

namespace {

int g_frames = 6000;  // frames to play: the first argument, when it is a number

// The player: before each frame it looks at the balls and the screen and holds the arrows (with
// Ctrl for speed) that move the craft away from what would hit it within a few frames. Its keys
// go through the PC's keyboard like a player's and act from the next frame on.
struct Dodger {
    bool held[4] = {};  // left, right, up, down
    bool ctrl = false;

    static void send(uint8_t code, bool grey, bool down) {
        if (grey) pc_host_key(0xE0);
        pc_host_key(uint8_t(down ? code : code | 0x80));
    }
    // How much is in the way of the craft at (x, y) over the next frames.
    static int danger(int x, int y) {
        if (x < CRAFT_XMIN || x > CRAFT_XMAX || y < CRAFT_YMIN || y > CRAFT_YMAX) return 1 << 20;
        int d = 0;
        for (const ball_slot& b : ball) {
            if (!b.active) continue;
            for (int k = 1; k <= 4; k++) {
                const int bx = b.x + b.vx * k, by = b.y + b.vy * k, m = 3 + 2 * k;
                if (bx + 4 + m > x && bx - m < x + CRAFT_W && by + 4 + m > y && by - m < y + CRAFT_H)
                    d += 100 / k;
            }
        }
        // Icicles and anything else painted where the craft would be.
        for (int r = -2; r < CRAFT_H; r++)
            for (int c = 0; c < CRAFT_W; c++) {
                const int px = x + c, py = y + r;
                if (py < 0 || px < 0 || px >= 320) continue;
                const uint8_t v = pc_vga_mem[py * 320 + px];
                if (v && v != CRAFT_COLOUR && v != CRAFT_BEAMCOLOUR && v != CRAFT_DOTCOLOUR) d += 20;
            }
        return d;
    }
    void step() {
        int best = INT32_MAX, bdx = 0, bdy = 0;
        bool bfast = false;
        for (bool fast : {false, true})
            for (int sx : {0, -1, 1})
                for (int sy : {0, -1, 1}) {
                    const int dx = sx * craft_speeds[fast ? 3 : 0], dy = sy * 4;
                    // Staying low and near the middle is a tie-breaker.
                    const int cost = danger(craft_x + dx, craft_y + dy) * 10 + (fast ? 2 : 0) +
                                     std::abs(craft_x + dx - 150) / 40 + std::abs(craft_y + dy - 150) / 20;
                    if (cost < best) best = cost, bdx = sx, bdy = sy, bfast = fast;
                }
        const bool want[4] = {bdx<0, bdx> 0, bdy<0, bdy> 0};
        const uint8_t codes[4] = {SC_LEFT, SC_RIGHT, SC_UP, SC_DOWN};
        if (bfast != ctrl) send(SC_CTRL, false, ctrl = bfast);
        for (int i = 0; i < 4; i++)
            if (want[i] != held[i]) send(codes[i], true, held[i] = want[i]);
    }
};

// The headless module keeps its hosts and frees the old ones itself. Each run is a fresh
// program on a fresh PC.
void timedemo_boot() {
    // The headless host stops a run whose script has ended long ago; this one ends well after.
    const std::string script = "at " + std::to_string(2 * g_frames + 10000) + " quit\n";
    pc_host_attach(headless_host_create(script, "/tmp", ""), 946684800);
    game_reset_all();
    pc_regs r;
    r.ax = 0x13;
    pc_int86(0x10, &r);
    pc_srand(1);
    txt_setfont(txt_font8x8);
    tick_last = tick_now();
    debris_alloc();
}

struct Played {
    int games = 0, waves = 0;
};

// Plays g_frames frames with the dodging player, a new game whenever one ends.
Played timedemo_run() {
    Played p;
    p.games = 1;
    Dodger player;
    game_start();
    for (int f = 0; f < g_frames; f++) {
        player.step();
        if (game_frame()) {
            p.waves += game_wave;
            p.games++;
            game_start();
        }
    }
    p.waves += game_wave;
    return p;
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
    state.counters["frames"] = g_frames;
    state.counters["frames_per_s"] =
        benchmark::Counter(double(g_frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Timedemo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Boot to the title and the hall of fame after a game, CPU seconds each, on a fresh headless PC
// in a scratch folder holding copies of the game's files from `run_dir`. Their waits for the
// player cost no real time on the headless host; what is timed is the work.
struct Screens {
    double boot = -1, hall = -1;
};
std::string g_scratch;

void remove_scratch() {
    for (const char* f : {"orva.lcr", "pndxttl.crx", "readme.pdx", "pndxhis.dat", "joystick.pdx"})
        std::remove((g_scratch + "/" + f).c_str());
    rmdir(g_scratch.c_str());
}

Screens time_screens(const std::string& run_dir) {
    Screens out;
    char tmpl[] = "/tmp/timedemo-XXXXXX";
    if (!mkdtemp(tmpl)) return out;
    g_scratch = tmpl;
    for (const char* f : {"orva.lcr", "pndxttl.crx", "readme.pdx"}) {
        std::ifstream in(run_dir + "/" + f, std::ios::binary);
        std::ofstream o(g_scratch + "/" + f, std::ios::binary);
        o << in.rdbuf();
    }
    if (chdir(g_scratch.c_str()) != 0) return out;
    // The logo, the start-up and the title picture; Enter once the title waits.
    pc_host_attach(
        headless_host_create("at 400 key down Enter\nat 401 key up Enter\nat 100000 quit\n", g_scratch, ""),
        946684800);
    double t0 = cpu_seconds();
    game_init();
    title_show();
    out.boot = cpu_seconds() - t0;
    // Runs before the exit routines game_init put on the list: they find no folder to write in.
    atexit(remove_scratch);
    // A game that ends with the best score: the counting, the name entry, the listing.
    hisc_lastscore = 999999;
    hisc_lastwave = 5;
    pc_host_attach(headless_host_create("at 60 type Timedemo\nat 90 key down Enter\nat 91 key up Enter\n"
                                        "at 200 key down Esc\nat 201 key up Esc\nat 300 key down Esc\n"
                                        "at 301 key up Esc\nat 100000 quit\n",
                                        g_scratch, ""),
                   946684800);
    t0 = cpu_seconds();
    hisc_show(HISC_GAMEOVER);
    hisc_show(HISC_LIST);
    out.hall = cpu_seconds() - t0;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9') {
        g_frames = std::max(1, atoi(argv[1]));
        for (int i = 1; i + 1 <= argc; i++) argv[i] = argv[i + 1];
        argc--;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    timedemo_boot();
    double t0 = cpu_seconds();
    const Played p = timedemo_run();
    double t1 = cpu_seconds();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf(
        "timedemo: %d frames in %d games (%d waves, %d frames a game), %.3f CPU s, "
        "%.0f frames per CPU second, peak memory %.1f MiB\n",
        g_frames, p.games, p.waves, g_frames / p.games, t1 - t0, double(g_frames) / (t1 - t0),
        double(ru.ru_maxrss) / 1024.0);
    // The game's files: TIMEDEMO_RUN, else the build's run folder beside this program's.
    std::string run = getenv("TIMEDEMO_RUN") ? getenv("TIMEDEMO_RUN") : "";
    if (run.empty()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        run = n > 0 ? std::string(self, size_t(n)) : std::string(".");
        run = run.substr(0, run.rfind('/')) + "/../run";
    }
    const Screens sc = time_screens(run);
    if (sc.boot < 0 || sc.hall < 0) {
        std::printf("timedemo: no game files in %s for the start-up and hall-of-fame figures\n", run.c_str());
        return 0;
    }
    std::printf("timedemo: boot to title %.1f ms CPU, hall of fame after a game %.1f ms CPU\n", sc.boot * 1e3,
                sc.hall * 1e3);
    return 0;
}

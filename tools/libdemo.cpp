// SPDX-License-Identifier: MIT
// libdemo.cpp -- a tour of the support library on the emulated PC: loads the demo shape file
// and the demo .ktf font, draws them beside the two built-in fonts, trims and blits shapes,
// keeps a piece of the screen in expanded memory and brings it back, traces every step to the
// debug console, and waits for a key.
//
//   libdemo [DATADIR]
// DATADIR holds demo.gsk, demo.gso and demo.ktf; by default $PENDULIX_DEMO_DIR, the "demo"
// folder beside the program (or run/demo beside it, where the build copies it), or the one
// among the game's installed files.
// The debug console follows "_DEBUG"; unset, the trace goes to a buffer shown on the screen.
// PENDULIX_HOST=headless runs it without a window.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "graphics/shape.h"
#include "graphics/vga.h"
#include "machine/dbg.h"
#include "machine/emm.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "text/fontfile.h"
#include "text/txt.h"

namespace {

constexpr int16_t DEMO_RAMP = 32;   // 16 shades of the ball
constexpr int16_t DEMO_WARM = 48;   // 7 shades of the file font, top to bottom
constexpr int16_t DEMO_PANEL = 60;  // panel background
constexpr int16_t SAVE_X = 8, SAVE_Y = 100, SAVE_W = 96, SAVE_H = 40;

// The folder given, else $PENDULIX_DEMO_DIR, else "demo" or "run/demo" beside the program,
// else the DOS name "demo", which the PC's file layer finds among the game's files (in the
// current folder when it holds them, else in the game's data folder).
std::string demo_dir(const char* given) {
    if (given) return given;
    if (const char* d = getenv("PENDULIX_DEMO_DIR"); d && *d) return d;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
        exe[n] = '\0';
        if (char* slash = strrchr(exe, '/')) *slash = '\0';
        dir = exe;
    }
    for (const char* sub : {"/demo", "/run/demo"})
        if (access((dir + sub + "/demo.gsk").c_str(), R_OK) == 0) return dir + sub;
    return "demo";
}

const char* const kUsage =
    "usage: libdemo [DATADIR]\n"
    "A tour of the Pendulix support library: shape files, font files, the debug\n"
    "console and expanded memory. DATADIR holds demo.gsk, demo.gso and demo.ktf\n"
    "(default: $PENDULIX_DEMO_DIR, else the demo folder beside the program, else the\n"
    "one among the game's files). _DEBUG=1 sends the trace to a monochrome screen;\n"
    "PENDULIX_HOST=headless runs it without a window.\n"
    "  -h, --help  print this text\n"
    "  --version   print the version\n"
    "See also libdemo(1).\n";

// The command line: one folder at most; --help and --version end here.
const char* read_options(int argc, char** argv) {
    const char* given = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            char found[PATH_MAX];
            const std::string dir = demo_dir(given);
            printf("The demo files of this run: %s\n",
                   pc_host_path(dir.c_str(), found, sizeof found) ? found : dir.c_str());
            exit(0);
        } else if (a == "--version") {
            printf("libdemo %s\n", PENDULIX_VERSION);
            exit(0);
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "libdemo: unknown option %s (libdemo --help lists the options)\n", argv[i]);
            exit(2);
        } else if (given) {
            fprintf(stderr, "libdemo: one folder at most (libdemo --help)\n");
            exit(2);
        }
        given = argv[i];
    }
    return given;
}

void set_palette() {
    pal_set(pal_default, 256, 0);  // the BIOS block write: no retrace wait needed here
    uint8_t ramp[16 * 3], warm[7 * 3], panel[3] = {6, 8, 16};
    for (int i = 0; i < 16; i++) {  // the ball: deep blue to near white
        ramp[i * 3] = uint8_t(4 + i * 3);
        ramp[i * 3 + 1] = uint8_t(8 + i * 3);
        ramp[i * 3 + 2] = uint8_t(20 + i * 2 + (i > 12 ? 1 : 0));
    }
    for (int i = 0; i < 7; i++) {  // the file font: yellow to red
        warm[i * 3] = 63;
        warm[i * 3 + 1] = uint8_t(60 - i * 8);
        warm[i * 3 + 2] = uint8_t(i < 2 ? 30 - i * 15 : 0);
    }
    pal_set(ramp, 16, DEMO_RAMP);
    pal_set(warm, 7, DEMO_WARM);
    pal_set(panel, 1, DEMO_PANEL);
}

void fill(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t c) {
    for (int16_t j = 0; j < h; j++) memset(vga_ptr + (y + j) * vga_width + x, c, size_t(w));
}

// A hot-spot shape drawn with its hot spot at (x, y).
void put_at(const uint8_t* s, int16_t x, int16_t y) {
    if (!s) return;
    vgashap_put_masked(int16_t(x - vgashap_w(s)), int16_t(y - vgashap_h(s)), s + VGASHAP_HOTSPOT);
}

void label(int16_t x, int16_t y, int16_t colour, const char* text) {
    txt_x = x;
    txt_y = y;
    txt_color = colour;
    txt_puts(text);
}

// Copies a screen area into expanded memory, wipes it, and brings it back from there.
const char* ems_round_trip() {
    emm_initialize();
    if (!emm_available()) return "no expanded memory";
    uint32_t bytes = VGASHAP_HEADER + uint32_t(SAVE_W) * SAVE_H;
    int16_t handle = emm_alloc(uint16_t(emm_pages(bytes)));
    dbg_printf("emm: version %x, %u of %u pages free, handle %d\n", unsigned(emm_version()),
               unsigned(emm_freepages), unsigned(emm_totalpages), handle);
    if (handle < 0) return "no expanded memory pages";
    if (emm_map(uint16_t(handle), 0, 0) != 0) return "page map failed";
    uint8_t* page = emm_pageptr(0);
    vgashap_get(SAVE_X, SAVE_Y, SAVE_W, SAVE_H, page);
    fill(SAVE_X, SAVE_Y, SAVE_W, SAVE_H, 0);
    dbg_printf("emm: %u bytes stored, screen area wiped\n", unsigned(bytes));
    // Map something else over the frame first, so the read really comes back from the handle.
    int16_t other = emm_alloc(1);
    if (other >= 0) {
        emm_map(uint16_t(other), 0, 0);
        memset(emm_pageptr(0), 0, EMM_PAGEBYTES);
        emm_map(uint16_t(handle), 0, 0);
    }
    vgashap_put(SAVE_X, SAVE_Y, page);
    bool ok = vgashap_w(page) == SAVE_W && vgashap_h(page) == SAVE_H;
    dbg_printf("emm: read back %dx%d\n", vgashap_w(page), vgashap_h(page));
    if (other >= 0) emm_free(uint16_t(other));
    emm_free(uint16_t(handle));
    return ok ? "expanded memory round trip: ok" : "expanded memory round trip: FAILED";
}

// The last lines of the trace buffer, in the small font.
void show_trace() {
    if (dbg_mode != DBG_BUFFER) return;
    constexpr int SHOWN = 5, COLS = 52;  // what fits below the panel
    char lines[25][COLS + 1];
    int count = 0;
    for (int row = 0; row < 25; row++) {
        char* line = lines[count];
        for (int c = 0; c < COLS; c++) {
            uint8_t ch = dbg_seg[(row * 80 + c) * 2];
            line[c] = ch >= 32 && ch < 127 ? char(ch) : ' ';
        }
        int end = COLS;
        while (end > 0 && line[end - 1] == ' ') end--;
        line[end] = '\0';
        if (end > 0) count++;
    }
    txt_setfont(txt_font6x8);
    label(8, 146, 7, "debug console, last lines:");
    for (int i = count > SHOWN ? count - SHOWN : 0, y = 156; i < count; i++, y += 8)
        label(8, int16_t(y), 10, lines[i]);
}

const char* libdemo_given;  // the folder named on the command line, if any

// The demo's files: its folder among the game's installed files, no player's files.
#ifndef PENDULIX_DATADIR
#define PENDULIX_DATADIR "/usr/local/share/pendulix"
#endif
#ifndef PENDULIX_DATADIR_FROM_BIN
#define PENDULIX_DATADIR_FROM_BIN "../share/pendulix"
#endif
const char* const kDemoData[] = {"demo/demo.gsk", "demo/demo.gso", "demo/demo.ktf", nullptr};
const pc_files kDemoFiles = {.marker = kDemoData[0],
                             .data = kDemoData,
                             .installed = PENDULIX_DATADIR,
                             .installed_from_bin = PENDULIX_DATADIR_FROM_BIN};

// The demo's main routine, run on the PC by pc_run.
int libdemo_main(int, char**) {
    std::string dir = demo_dir(libdemo_given);
    dbg_init();
    dbg_printf("libdemo: data in %s\n", dir.c_str());
    if (pc_chdir(dir.c_str()) != 0) {
        fprintf(stderr, "libdemo: cannot enter %s (give the folder of demo.gsk as argument)\n", dir.c_str());
        return 1;
    }

    pc_regs r;
    r.ax = 0x0013;
    pc_int86(0x10, &r);
    set_palette();
    fill(0, 0, 320, 200, DEMO_PANEL);

    // Built-in fonts.
    txt_initfonts();
    label(8, 4, 15, "Pendulix library demo");
    txt_setfont(txt_font6x8);
    label(8, 14, 7, "built-in 8x8 and 6x8 fonts, a .ktf file font,");
    label(8, 22, 7, "shapes from a .gsk/.gso pair");

    // The file font.
    static txt_fontrec demofont;
    loadktf(&demofont, "demo");
    dbg_printf("loadktf: %dx%d cells, %d codes\n", demofont.width, demofont.height, demofont.count);
    for (int i = 1; i <= 7; i++) txt_colormap[i] = uint8_t(DEMO_WARM + i - 1);
    txt_setfontfile(&demofont, nullptr);
    label(8, 36, 15, "Shapes and fonts: 0123456789!");

    // The art list: shapes with their hot spot in the middle.
    static artlist art;
    artlist_load("demo", &art);
    dbg_printf("artlist: %d numbers, hot spots %s\n", art.count, art.hotspot ? "on" : "off");
    loadat("demo");
    int16_t n;
    for (int16_t end = loadat_first(&n); !end; end = loadat_findnext(&n)) dbg_printf("loadat: shape %d\n", n);
    loadat_close();
    const int16_t row = 70;
    for (int16_t i = 0, x = 24; i < art.count; i++) {
        if (!art.shapes[i]) continue;
        put_at(art.shapes[i], x, row);
        dbg_printf("shape %d: %dx%d\n", i, vgashap_w(art.shapes[i] + VGASHAP_HOTSPOT),
                   vgashap_h(art.shapes[i] + VGASHAP_HOTSPOT));
        x = int16_t(x + 34);
    }

    // Blit the star into a copy of the frame with a colour map, and trim a ball in half.
    uint8_t* frame = vgashap_copy(artlist_get(&art, 7) + VGASHAP_HOTSPOT);
    uint8_t map[256];
    for (int i = 0; i < 256; i++) map[i] = uint8_t(i);
    map[14] = 12;
    map[6] = 4;
    vgashap_blit(frame, artlist_get(&art, 2) + VGASHAP_HOTSPOT, 6, -3, map);
    vgashap_put(170, 58, frame);
    uint8_t* half = vgashap_copy(artlist_get(&art, 1) + VGASHAP_HOTSPOT);
    vgashap_trim(half, half, 9, 0, 0, 0);
    vgashap_put_masked(206, 61, half);
    dbg_printf("blit: star into frame, trim: ball cut to %dx%d\n", vgashap_w(half), vgashap_h(half));
    pc_farfree(frame);
    pc_farfree(half);
    txt_setfont(txt_font6x8);
    label(170, 80, 7, "blit + map, trim");

    // Expanded memory: a piece of the screen goes there and comes back.
    txt_setfont(txt_font8x8);
    fill(SAVE_X, SAVE_Y, SAVE_W, SAVE_H, 1);
    for (int16_t i = 0; i < 3; i++) put_at(artlist_get(&art, 1), int16_t(SAVE_X + 16 + i * 32), SAVE_Y + 20);
    const char* ems = ems_round_trip();
    txt_setfont(txt_font6x8);
    label(112, 104, 15, ems);
    label(112, 114, 7, "the blue panel went to an EMS");
    label(112, 122, 7, "page and came back");
    dbg_printf("%s\n", ems);
    dbg_printf("press a key\n");
    show_trace();
    label(212, 190, 14, "press a key");

    kbd_getkey();
    artlist_free(&art);
    font_free(&demofont);
    r = pc_regs{};
    r.ax = 0x0003;
    pc_int86(0x10, &r);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    pc_set_files(&kDemoFiles);
    libdemo_given = read_options(argc, argv);  // before the PC starts: --help opens no window
    // Unset, the trace goes to a buffer that the demo shows on its own screen.
    if (!getenv("_DEBUG")) setenv("_DEBUG", "6", 1);
    pc_run(libdemo_main, argc, argv);
}

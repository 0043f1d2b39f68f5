// SPDX-License-Identifier: MIT
// logo.cpp -- the start-up logo (see logo.h).
//
// Depends on the LCR reader, the screen and palette routines, the keyboard manager and the
// emulated PC (files, video BIOS, console).
#include "graphics/logo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/lcr.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "pc/pc.h"

uint32_t logo_start;

namespace {

constexpr uint8_t LOGOL_MODE13 = 0x13;
constexpr uint32_t LOGOL_MAXPASSES = LOGO_MAXTICKS;  // a pass takes one tick

// Where the hint sends a player whose files were not unpacked. Our own pages, no one else's.
constexpr const char* LOGOL_HELP_ADDR = "https://pendulix.example/docs/install.html";
constexpr const char* LOGOL_UNPACK_ADDR = "https://pendulix.example/docs/unpacking.html";

/*
====================
= logol_hint: the program's files are not where it runs; say so and leave
====================
*/
[[noreturn]] void logol_hint() {
    pc_clrscr();
    pc_printf("\n\nProblem!  Unable to access file '%s'.\n\n", LOGO_FILE);
    pc_printf("Hint:  be sure to use the EXTRACT feature of WinZip first to extract all\n");
    pc_printf("game files to a new folder before running this program.\n\n");
    pc_printf("For more hints please visit our website at:\n\n");
    pc_printf("\t%s\n\n", LOGOL_HELP_ADDR);
    pc_printf("Winzip is available free at:\n\n");
    pc_printf("\t%s\n\n", LOGOL_UNPACK_ADDR);
    pc_printf("Thank you!! (Press Any Key)\n");
    kbd_getkey();
    exit(1);
}

}  // namespace

/*
====================
= logo_show: the whole logo is drawn under a black DAC, then faded in
====================
*/
void logo_show() {
    FILE* f = pc_fopen(LOGO_FILE, "rb");
    if (!f) logol_hint();
    fclose(f);

    pc_regs r;
    r.ax = LOGOL_MODE13;
    pc_int86(0x10, &r);

    uint8_t black[LCR_PALBYTES] = {};
    uint8_t logo[LCR_PALBYTES];
    pal_set(black, 256, 0);
    lcr_open(LOGO_FILE);
    lcr_palette(logo);
    lcr_getrect(0, 0, vga_width, vga_height, vga_ptr);
    lcr_close();
    pal_fade(black, logo, LOGO_FADESTEPS, 0);
    logo_start = tick_long();
}

/*
====================
= logo_wait
====================
*/
void logo_wait() {
    uint32_t pass = 0;
    bool done = false;
    do {
        pass++;
        uint32_t now = tick_long();
        tick_wait();
        if (pass > LOGO_MINTICKS || now > logo_start + LOGO_MINTICKS) {
            if (kbd_hit()) done = true;
        } else {
            kbd_flush();
        }
        if (pass > LOGOL_MAXPASSES || now > logo_start + LOGO_MAXTICKS) done = true;
    } while (!done);

    uint8_t black[LCR_PALBYTES] = {};
    uint8_t logo[LCR_PALBYTES];
    lcr_open(LOGO_FILE);
    lcr_palette(logo);
    lcr_close();
    pal_fade(logo, black, LOGO_FADESTEPS, 0);
    memset(vga_ptr, 0, uint32_t(vga_width) * uint32_t(vga_height));
    pal_set(pal_default, 256, 0);  // straight into the DAC: the working palette stays as it is
    kbd_flush();
}

void logo_reset() { logo_start = 0; }

// SPDX-License-Identifier: MIT
// hello.cpp -- a first program on the Pendulix kit, as a tutorial.
//
// A Pendulix program is a DOS program on an emulated PC. It sets the video mode through the
// video BIOS, draws into video memory, and waits only through the PC's idle primitive (every
// wait routine of the library does), so that the window host can sleep and the headless host
// can move its clock. It ends by returning from its main routine: pc_run then calls exit(),
// and the exit list runs (the mouse driver, the keyboard handler, the host).
//
//   hello [ARTDIR]    ARTDIR holds hello.gsk and hello.gso (a shape file) and hello.ktf (a
//                     font file); by default the current folder. The build puts them beside
//                     the program.
//   PENDULIX_HOST=headless PENDULIX_SCRIPT=keys.txt hello    runs it without a window.
#include <cstring>

#include "graphics/mouse.h"  // the mouse pointer, whose clicks become keys
#include "graphics/shape.h"  // shapes and shape files
#include "graphics/vga.h"    // the screen and its palette
#include "machine/kbd.h"     // keys and the clock
#include "pc/pc.h"           // the emulated PC: video BIOS, DOS files, pc_run
#include "text/fontfile.h"   // fonts loaded from files
#include "text/popup.h"      // popups and dialogs
#include "text/txt.h"        // text on the graphics screen

namespace {

// Colours of our own in the palette: the demo art's ball is shaded in 32..47, the font's
// pixels 1..7 are drawn in 48..54.
constexpr int16_t BALL_RAMP = 32, FONT_RAMP = 48, BACKDROP = 60;

// A video mode through int 10h function 00h, as a DOS program sets it. The mode set clears the
// video memory and loads the default DAC.
void set_mode(uint8_t mode) {
    pc_regs r;
    r.ax = mode;
    pc_int86(0x10, &r);
}

// Our palette in `palette` (the working palette of graphics/vga.h), in 6-bit DAC values.
void make_palette() {
    memcpy(palette, pal_default, sizeof palette);
    for (int i = 0; i < 16; i++) {  // deep blue to near white
        uint8_t* c = &palette[(BALL_RAMP + i) * 3];
        c[0] = uint8_t(4 + i * 3), c[1] = uint8_t(8 + i * 3), c[2] = uint8_t(20 + i * 2);
    }
    for (int i = 0; i < 7; i++) {  // yellow to red, top to bottom of a glyph
        uint8_t* c = &palette[(FONT_RAMP + i) * 3];
        c[0] = 63, c[1] = uint8_t(60 - i * 8), c[2] = 0;
    }
    uint8_t* b = &palette[BACKDROP * 3];
    b[0] = 6, b[1] = 8, b[2] = 16;
}

// A shape with a hot spot has the hot spot's x and y in front of an ordinary shape; draw it
// with that point at (x, y). Colour 0 is transparent in the masked routines.
void put_centred(const uint8_t* shape, int16_t x, int16_t y) {
    vgashap_put_masked(int16_t(x - vgashap_w(shape)), int16_t(y - vgashap_h(shape)), shape + VGASHAP_HOTSPOT);
}

// The program's main routine: argc and argv as main() got them; what it returns is the exit
// status.
int hello_main(int argc, char** argv) {
    // Files are opened by DOS names, relative to the current folder.
    if (argc > 1 && pc_chdir(argv[1]) != 0) {
        pc_printf("hello: cannot enter %s\n", argv[1]);
        return 1;
    }

    // Mode 13h: 320x200 pixels, one byte each. Black the DAC out while we draw.
    set_mode(0x13);
    static uint8_t black[768];
    pal_set(black, 256, 0);
    make_palette();
    txt_initfonts();  // the text renderer: both built-in fonts ready, 8x8 selected
    vga_clear(BACKDROP);

    // A shape file is a pair, hello.gsk (which shape numbers, where) and hello.gso (pixels);
    // the art list loads every shape of it. A missing or bad file ends the program through
    // abend with a message, as every loader of the kit does.
    static artlist art;
    artlist_load("hello", &art);
    put_centred(artlist_get(&art, 1), 160, 60);

    // A font file: loadktf fills a font record, txt_setfontfile selects it. Its pixels 1..7
    // are drawn in the colours txt_colormap names.
    static txt_fontrec font;
    loadktf(&font, "hello");
    for (int i = 1; i <= 7; i++) txt_colormap[i] = uint8_t(FONT_RAMP + i - 1);
    txt_setfontfile(&font, nullptr);
    txt_x = 160;
    txt_y = 96;
    txt_center("HELLO, PENDULIX!");  // the demo font has capitals, digits, a few signs

    // The built-in 8x8 font, for a line below.
    txt_setfont(txt_font8x8);
    txt_color = 7;
    txt_x = 160;
    txt_y = 120;
    txt_center("a key or a click ends");

    // Fade in: from black to our palette in 16 steps, a clock tick apart (the fade waits in
    // idle between them).
    pal_fade(black, palette, 16, 1);

    // A popup with an Ok button, drawn over the screen and taken away again: it waits for
    // Enter, Esc, space or a click on Ok.
    popup_ok(-1, "Hello", "A popup of the kit.", "Ok, Enter or Esc closes it.");

    // Wait for a key or a click. The software pointer turns a click into a key; the loop idles
    // once a turn, never spins.
    mouse_vga_on();
    while (!mouse_vga_poll()) pc_idle();
    kbd_getkey();
    mouse_vga_off();

    // Give back what we took and leave in text mode, as a DOS program does.
    font_free(&font);
    artlist_free(&art);
    set_mode(0x03);
    return 0;
}

}  // namespace

// pc_run picks the host from PENDULIX_HOST, attaches it, runs hello_main and ends through
// exit() with its status.
// The program tells the PC its files first: the three beside it, its shape file marking the
// folder; it keeps no file of the player's.
const char* const kHelloData[] = {"hello.gsk", "hello.gso", "hello.ktf", nullptr};
const pc_files kHelloFiles = {.marker = kHelloData[0], .data = kHelloData};

int main(int argc, char** argv) {
    pc_set_files(&kHelloFiles);
    pc_run(hello_main, argc, argv);
}

// SPDX-License-Identifier: MIT
// title.cpp -- the title screen (see title.h).
//
// The picture is loaded afresh on every visit and copied to the screen while the DAC is
// black, so it appears at once and whole; its palette then comes in with the game's 16 text
// colours laid over entries 0-15.
#include "game/title.h"

#include <cstring>

#include "game/game.h"
#include "graphics/rix.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "text/txt.h"
#include "text/txtinput.h"

namespace {

constexpr int16_t TITLEL_WHITE = 15;
constexpr int16_t TITLEL_GREY = 8;           // background of the score cells
constexpr uint32_t TITLEL_TEXTPAL = 16 * 3;  // entries 0-15: the game's text colours
constexpr int16_t TITLEL_CURSORON = 4, TITLEL_CURSOROFF = 2;

rix_rec titlel_pic;  // the title's own picture record

/*
====================
= titlel_picture: the picture under a black DAC, then its palette with the text colours
====================
*/
void titlel_picture() {
    rix_services(RIX_INIT, &titlel_pic, 0);
    rix_services(RIX_LOAD_CRX, &titlel_pic, TITLE_PICTURE);

    std::memset(palette, 0, sizeof palette);
    pal_set_all();
    rix_services(RIX_SHOW, &titlel_pic);

    std::memcpy(palette, titlel_pic.palette, RIX_PALBYTES);
    std::memcpy(palette, pal_default, TITLEL_TEXTPAL);
    pal_set_all();
    rix_services(RIX_RELEASE, &titlel_pic);
}

/*
====================
= titlel_texts: notice, last score (after a game that scored), prompt
====================
*/
void titlel_texts() {
    txt_gotoxy(1, 23);
    txt_color = TITLEL_WHITE;
    txt_printf("%s", TITLE_NOTICE);

    if (game_score != 0) {
        uint8_t opaque = txt_opaque;
        txt_color = TITLEL_WHITE;
        txt_bgcolor = TITLEL_GREY;  // stays for the prompt's cursor cell
        txt_opaque = 0;
        txt_gotoxy(32, 14);
        txt_printf("Last Game");
        txt_gotoxy(32, 15);
        txt_printf("%9lu", (unsigned long)game_score);
        txt_opaque = opaque;
    }

    txt_gotoxy(1, 25);
    txt_color = TITLEL_WHITE;
    txt_printf("Press [Enter] to play:");
}

}  // namespace

/*
====================
= title_show
====================
*/
void title_show() {
    kbd_remove();
    while (kbd_hit()) kbd_getkey();
    txt_setfont(txt_font8x8);

    titlel_picture();
    titlel_texts();

    for (;;) {
        txt_cursorwait(' ', TITLEL_CURSORON, TITLEL_CURSOROFF, kbd_hit);
        int16_t k = kbd_getkey();
        if (k == KEY_ENTER || k == KEY_SPACE) break;
        // Esc and Alt-X: the exit dialog; F1 help, F2 hall of fame, F5 audio panel
        game_screenkey(k == KEY_ALTX ? KEY_ESC : k);
    }
    vga_clear(0);
}

/*
====================
= title_reset: the picture record as at program start
====================
*/
void title_reset() {
    if (titlel_pic.loaded) rix_services(RIX_RELEASE, &titlel_pic);
    titlel_pic = rix_rec{};
}

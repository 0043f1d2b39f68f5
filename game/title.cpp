// title.cpp -- a plain title screen: the game palette, a notice, the last score and the
// prompt; keys through the console.
#include "game/title.h"

#include <cstring>

#include "game/game.h"
#include "graphics/vga.h"
#include "machine/kbd.h"
#include "text/txt.h"

constexpr uint8_t TITLEL_COLOUR = 15;

/* ------------------------------------------------------------------ title_show */
void title_show() {
    kbd_remove();
    while (kbd_hit()) kbd_getkey();
    txt_setfont(txt_font8x8);

    std::memcpy(palette, pal_default, sizeof palette);
    pal_set_all();
    vga_clear(0);

    txt_gotoxy(1, 23);
    txt_color = TITLEL_COLOUR;
    txt_printf("Pendulix - melt the ice, dodge the balls");
    if (game_score != 0) {
        txt_gotoxy(32, 14);
        txt_printf("Last Game");
        txt_gotoxy(32, 15);
        txt_printf("%9lu", (unsigned long)game_score);
    }
    txt_gotoxy(1, 25);
    txt_color = TITLEL_COLOUR;
    txt_printf("Press [Enter] to play:");

    for (;;) {
        int16_t k = kbd_getkey();
        if (k == KEY_ENTER || k == KEY_SPACE) break;
        game_screenkey(k == KEY_ALTX ? KEY_ESC : k);
    }
    vga_clear(0);
}

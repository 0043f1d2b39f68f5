// SPDX-License-Identifier: MIT
// game.cpp -- the game's state, start-up, the frame loop, the pause and the game end.
//
// One frame per BIOS tick. The order of the steps inside a frame matters: collisions are read
// back from the screen, so each routine sees what the ones before it drew.
#include "game/game.h"

#include <cstdio>
#include <cstring>

#include "game/ball.h"
#include "game/craft.h"
#include "game/icicle.h"
#include "game/title.h"
#include "game/wave.h"
#include "graphics/logo.h"
#include "graphics/mouse.h"
#include "graphics/vga.h"
#include "hiscore/hisc.h"
#include "machine/joy.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "text/audio.h"
#include "text/filevue.h"
#include "text/popup.h"
#include "text/txt.h"

// The game's and the wave's figures, set by gamel_figures: at program start, by game_new and
// by game_reset.
uint32_t game_score;
int16_t game_wave;
int16_t wave_frame;
int16_t wave_growth;
int16_t wave_melt;
int16_t wave_shown;
int16_t game_grace;
int16_t game_dying;
int16_t game_dyingcount;
int16_t game_sweep;
int16_t game_tune;
uint16_t game_lasttick = 0;

constexpr uint16_t GAMEL_SPKPORT = 0x61;
constexpr uint8_t GAMEL_SPKDATA = 0x02;
constexpr int16_t GAMEL_CRACKLE = 10;  // 1 in 10 turns of the dying wait clicks

/* ------------------------------------------------------------------ game_rand */
int16_t game_rand(int16_t n) { return int16_t(int32_t(pc_rand()) * n / 32768); }

/* ------------------------------------------------------------------ wave_length */
int16_t wave_length(int16_t w) { return int16_t(w * 180 + 360); }

/* ------------------------------------------------------------------ gamel_figures */
// The figures before any game.
static void gamel_figures() {
    game_score = 0;
    game_wave = 0;
    wave_frame = wave_length(0);
    wave_growth = 0;
    wave_melt = 0;
    wave_shown = -1;
    game_grace = 1;
    game_dying = 0;
    game_dyingcount = 0;
    game_sweep = 0;
    game_tune = 0;
}
[[maybe_unused]] static const bool gamel_started = (gamel_figures(), true);

/* ------------------------------------------------------------------ game_click */
void game_click() { pc_outportb(GAMEL_SPKPORT, uint8_t(pc_inportb(GAMEL_SPKPORT) ^ GAMEL_SPKDATA)); }

/* ------------------------------------------------------------------ game_init */
void game_init() {
    logo_show();

    pc_srand(uint32_t(pc_time()));
    txt_setfont(txt_font8x8);
    popup_sethelp(game_help);
    hisc_title = "*** Pendulix Hall Of Fame ***";
    hisc_start = 1000;
    std::snprintf(hisc_path, sizeof hisc_path, "%s", "pndxhis.dat");
    mouse_drv_init();
    joy_init();
    debris_alloc();
    snd_init();
    logo_wait();
}

/* ------------------------------------------------------------------ game_new */
void game_new() {
    gamel_figures();
    craft_x = 160;
    craft_y = 150;
    craft_speedidx = 0;
    debris_ready = 0;
    ball_clear();
    vga_clear(0);
    std::memcpy(palette, pal_default, sizeof palette);
    pal_set_all();
}

/* ------------------------------------------------------------------ game_help */
void game_help() {
    kbd_remove();
    pc_nosound();
    fv_view("readme.pdx");
}

/* ------------------------------------------------------------------ game_exitdialog */
void game_exitdialog() {
    pc_nosound();
    popup_confirmexit();
}

/* ------------------------------------------------------------------ game_screenkey */
void game_screenkey(int16_t k) {
    switch (k) {
    case KEY_ESC: game_exitdialog(); break;
    case KEY_F1: game_help(); break;
    case KEY_F2: hisc_show(HISC_LIST); break;
    case KEY_F5: audio_menu(); break;
    default: break;
    }
}

/* ------------------------------------------------------------------ game_pause */
// Nothing is drawn: the field stays frozen while the keys come through the console.
int16_t game_pause() {
    kbd_state[SC_P] = 0;
    kbd_state[SC_SPACE] = 0;
    pc_nosound();
    kbd_remove();
    for (;;) {
        int16_t k = kbd_getkey();
        if (k == KEY_ENTER || k == KEY_SPACE || k == 'P' || k == 'p') break;
        if (k == KEY_F10) return 1;
        game_screenkey(k);
    }
    kbd_install();
    return 0;
}

/* ------------------------------------------------------------------ gamel_pace */
// Living frames wait for the next tick; a tone started in the frame sounds until then.
// Dying frames wait on their own tick copy and crackle while they wait.
static void gamel_pace() {
    if (game_dying) {
        while (tick_now() == game_lasttick) {
            if (game_rand(GAMEL_CRACKLE) == 0 && snd_mode != 0) game_click();
            pc_idle();
        }
        game_lasttick = tick_now();
    } else {
        tick_wait();
        if (game_sweep == 0) pc_nosound();
    }
}

/* ------------------------------------------------------------------ game_frame */
int16_t game_frame() {
    wave_frame = int16_t(wave_frame + 1);
    if (wave_frame >= wave_length(game_wave) && !game_dying) wave_next();

    // A key in the console means the handler took itself out (Scroll Lock).
    if (kbd_hit()) {
        if (kbd_getkey() == KEY_ESC) game_exitdialog();
        kbd_install();
    }
    if (kbd_state[SC_ESC]) {
        kbd_state[SC_ESC] = 0;
        game_exitdialog();
    }

    icicle_grow();
    ball_update();
    craft_update();

    if (game_dying) {
        game_dyingcount = int16_t(game_dyingcount - 1);
        if (game_dyingcount <= 0) return 1;
    }
    game_sound();

    if (kbd_state[SC_F1]) {
        game_help();
        kbd_install();
    }
    if (kbd_state[SC_F2]) {
        kbd_state[SC_F2] = 0;
        pc_nosound();
        kbd_remove();
        hisc_show(HISC_LIST);
        kbd_install();
    }
    if (kbd_state[SC_F5]) {
        audio_menu();
        kbd_state[SC_F5] = 0;
    }
    if (kbd_state[SC_P] && game_pause()) return 1;

    gamel_pace();
    if (snd_mode == 0) pc_nosound();

    if (kbd_state[SC_F10]) {
        kbd_state[SC_F10] = 0;
        return 1;
    }
    return 0;
}

/* ------------------------------------------------------------------ game_start */
void game_start() {
    game_new();
    icicle_reset();
    kbd_install();
    wave_setbg();
}

/* ------------------------------------------------------------------ game_round */
// One game from its first frame to its end, the score handed to the hall of fame.
void game_round() {
    game_start();
    while (!game_frame()) {}

    kbd_remove();
    pc_nosound();
    vga_clear(0);
    hisc_lastscore = int32_t(game_score);
    hisc_lastwave = uint16_t(game_wave);
}

/* ------------------------------------------------------------------ game_play */
void (*game_over_observer)() = nullptr;

void game_play() {
    game_round();
    hisc_show(HISC_GAMEOVER);
    if (game_over_observer) game_over_observer();
    hisc_show(HISC_LIST);
}

/* ------------------------------------------------------------------ game_main */
void game_main() {
    for (;;) {
        title_show();
        game_play();
    }
}

/* ------------------------------------------------------------------ game_reset */
// The game's and the wave's figures as at program start (game_new starts a game instead).
void game_reset() {
    gamel_figures();
    game_lasttick = 0;
}

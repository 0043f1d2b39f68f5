// SPDX-License-Identifier: MIT
// audio.cpp -- the sound setting, the audio panel and the tune player.
#include "text/audio.h"

#include <cstdlib>

#include "graphics/vga.h"
#include "graphics/vgazip.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "text/popup.h"
#include "text/txt.h"
#include "text/txtinput.h"

int16_t snd_mode = 1;
int16_t snd_confirm = 1;

const char* const audio_options[3] = {"Audio Status:", " 0) Silence", " 1) PC Spkr."};

namespace {

constexpr int16_t SNDL_PANELCOLS = 21, SNDL_PANELROWS = 8;  // panel size in cells
constexpr int16_t SNDL_INTERIOR = 2;                        // green
constexpr int16_t SNDL_TEXT = 14;                           // yellow
constexpr int16_t SNDL_FRAME = 15;                          // white
constexpr int16_t SNDL_CURSOR_ON = 4, SNDL_CURSOR_OFF = 2;  // blink of the prompt, ticks
constexpr unsigned SNDL_TONES[3] = {5000, 2000, 4000};      // the confirmation, one tick each

/* ------------------------------------------------------------------ sndl_atoi */
// The leading decimal integer of s, as atoi reads it (blanks, a sign, digits), but held to the
// 16-bit range so that a long run of digits cannot overflow.
// differences.md S5: ZEBSOUND held to 16 bits
int16_t sndl_atoi(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    int32_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > 32768) v = 32768;
    }
    if (neg) v = -v;
    if (v > INT16_MAX) v = INT16_MAX;
    return int16_t(v);
}

/* ------------------------------------------------------------------ sndl_drawpanel */
// Interior, the texts and the outline; the text cursor ends after the prompt.
void sndl_drawpanel(int16_t px, int16_t py, int16_t pw, int16_t ph) {
    uint8_t fill = uint8_t(SNDL_INTERIOR);
    for (int16_t row = 1; row <= ph - 2; row++)
        for (int16_t col = 1; col <= pw - 2; col++)
            vga_ptr[uint16_t((py + row) * vga_width + px + col)] = fill;

    txt_bgcolor = SNDL_INTERIOR;
    txt_color = SNDL_TEXT;
    txt_opaque = 0;
    for (int16_t i = 0; i < 3; i++) {
        txt_x = int16_t(px + txt_cellw);
        txt_y = int16_t(py + (2 + i) * txt_cellh);
        txt_printf("%s", audio_options[i]);
    }
    txt_x = int16_t(px + txt_cellw);
    txt_y = int16_t(py + 5 * txt_cellh);
    txt_printf("  Select:");
    int16_t cx = txt_x, cy = txt_y;
    popup_box(px, py, pw, ph, SNDL_FRAME, nullptr);
    txt_x = cx;
    txt_y = cy;
}

}  // namespace

/* ------------------------------------------------------------------ snd_init */
void snd_init() {
    snd_reset();
    if (const char* env = std::getenv("ZEBSOUND")) snd_mode = sndl_atoi(env);
}

/* ------------------------------------------------------------------ audio_select */
void audio_select() {
    uint8_t* oldptr = vga_ptr;
    vga_ptr = static_cast<uint8_t*>(pc_mk_fp(PC_SEG_VGA, 0));
    uint8_t kbdwas = kbd_installed;
    kbd_remove();
    pc_nosound();
    txt_push();

    txt_initfonts();
    int16_t pw = int16_t(SNDL_PANELCOLS * txt_cellw), ph = int16_t(SNDL_PANELROWS * txt_cellh);
    int16_t px = int16_t((vga_width - pw) >> 1), py = int16_t((vga_height - ph) >> 1);
    txt_bgimage = nullptr;
    txt_setglyphfn(nullptr);

    for (bool done = false; !done;) {
        vgazip_handle under = vgazip(px, py, pw, ph);
        sndl_drawpanel(px, py, pw, ph);
        txt_cursorwait(' ', SNDL_CURSOR_ON, SNDL_CURSOR_OFF, kbd_hit);
        switch (kbd_getkey()) {
        case KEY_ENTER:
        case KEY_ESC:
        case KEY_SPACE: done = true; break;
        case '0':
            snd_mode = 0;
            snd_confirm = 0;
            done = true;
            break;
        case '1':
            snd_mode = 1;
            done = true;
            break;
        case KEY_F1:
            if (popup_help) {
                popup_help();
                kbd_remove();
            }
            break;
        default: break;
        }
        kbd_hit();
        vgaunzip(under);  // a panel that stays is drawn again by the next pass
        kbd_hit();
    }

    txt_pop();
    vga_ptr = oldptr;
    if (kbdwas) kbd_install();
}

/* ------------------------------------------------------------------ audio_menu */
void audio_menu() {
    audio_select();
    if (snd_mode != 0 || snd_confirm) {
        tick_wait();
        for (unsigned hz : SNDL_TONES) {
            pc_sound(hz);
            tick_wait();
        }
    }
    pc_nosound();
}

/* ------------------------------------------------------------------ snd_playtune */
// The tone runs on from one note into the next without a gap.
void snd_playtune(const snd_note* tune, snd_stopfn stop) {
    tick_wait();
    int16_t stopped = 0;
    for (const snd_note* n = tune; n && n->hz != 0; n++) {
        if (snd_mode != 0) pc_sound(n->hz);
        for (uint16_t t = 0; t < n->ticks; t++) {
            if (stop) stopped = stop();
            tick_wait();
        }
        if (stopped != 0) break;
    }
    pc_nosound();
}

// Back to the state at program start (ZEBSOUND is not read: that is snd_init's).
void snd_reset() {
    snd_mode = 1;
    snd_confirm = 1;
}

// SPDX-License-Identifier: MIT
// kbd.cpp -- keyboard manager: the vector-9 handler and its key table, console keys with one
// pushed-back key, poll hooks, and the BIOS clock tick that paces the game.
//
// Depends on the emulated PC only (vectors, ports 20h/60h/61h, console, clock, idle).
#include "machine/kbd.h"

#include <cstdlib>

#include "pc/pc.h"

// =============================================================================================
// Globals
// =============================================================================================

volatile uint8_t kbd_state[128];
uint8_t kbd_installed;
uint8_t kbd_xt;
int16_t kbd_pending = -1;
kbd_hookfn kbd_pollhooks[3];
kbd_hookfn tick_idlehook;
uint16_t tick_last;

namespace {

constexpr uint8_t KBDL_VECTOR = 9;
constexpr uint16_t KBDL_DATA = 0x60;  // scan code, bit 7 = release
constexpr uint16_t KBDL_CTRL = 0x61;  // bit 7 pulsed for the XT acknowledge
constexpr uint16_t KBDL_PIC = 0x20;
constexpr uint8_t KBDL_EOI = 0x20;  // non-specific end of interrupt
constexpr uint8_t KBDL_BREAK = 0x80;
constexpr int KBDL_NOKEY = -1;
constexpr int KBDL_EXTENDED = 256;  // added to the scan code after a 0 / E0h prefix

pc_isr kbdl_oldisr;        // the handler we replaced, put back by kbd_remove
uint8_t kbdl_atexit_done;  // kbd_remove is already on the exit list

void kbdl_atexit() { kbd_remove(); }

// The pushed-back key, handed out once.
int16_t kbdl_take_pending() {
    int16_t key = kbd_pending;
    kbd_pending = KBDL_NOKEY;
    return key;
}

void kbdl_runhooks() {
    for (kbd_hookfn fn : kbd_pollhooks)
        if (fn) fn();
}

}  // namespace

// =============================================================================================
// Handler
// =============================================================================================

/*
====================
= kbd_isr: marks make/break codes in kbd_state; never chains to the old handler
====================
*/
void kbd_isr() {
    uint8_t code = pc_inportb(KBDL_DATA);
    if (kbd_xt) {
        uint8_t ctrl = pc_inportb(KBDL_CTRL);
        pc_outportb(KBDL_CTRL, uint8_t(ctrl | 0x80));
        pc_outportb(KBDL_CTRL, ctrl);
    }
    if (code & KBDL_BREAK) kbd_state[code & 0x7F] = uint8_t(kbd_state[code & 0x7F] & KBD_LATCHED);
    else kbd_state[code] = uint8_t(kbd_state[code] | KBD_HELD | KBD_LATCHED);

    // Scroll Lock held: hand the keyboard back to the previous handler from the next key on
    if (kbd_state[SC_SCROLL] & KBD_HELD) kbd_remove();

    pc_outportb(KBDL_PIC, KBDL_EOI);
}

/*
====================
= kbd_install
====================
*/
int16_t kbd_install() {
    if (!kbdl_atexit_done) {
        atexit(kbdl_atexit);
        kbdl_atexit_done = 1;
    }
    kbd_xt = getenv("KBDXT") != nullptr;
    if (kbd_installed) return 0;

    kbdl_oldisr = pc_getvect(KBDL_VECTOR);
    for (auto& b : kbd_state) b = 0;  // keys pressed while we were out are not held

    pc_disable();
    pc_setvect(KBDL_VECTOR, kbd_isr);
    kbd_installed = 1;
    pc_enable();

    kbd_flush();
    return 0;
}

/*
====================
= kbd_remove: safe inside kbd_isr, it only rewrites the vector and the flag
====================
*/
int16_t kbd_remove() {
    if (kbd_installed) {
        pc_disable();
        pc_setvect(KBDL_VECTOR, kbdl_oldisr);
        pc_enable();
        kbd_installed = 0;
    }
    return 0;
}

// =============================================================================================
// Console keys
// =============================================================================================

/*
====================
= kbd_hit
====================
*/
int16_t kbd_hit() {
    kbdl_runhooks();
    if (kbd_pending != KBDL_NOKEY) return 1;
    return pc_kbhit() ? 1 : 0;
}

/*
====================
= kbd_getkey: the character, or 256 + scan code after a 0 / E0h prefix; leaves the handler out
====================
*/
int16_t kbd_getkey() {
    kbdl_runhooks();
    pc_fflush_stdout();
    if (kbd_pending != KBDL_NOKEY) return kbdl_take_pending();

    kbd_remove();
    while (!kbd_hit()) pc_idle();
    // differences.md M10: a pushed key is returned at once
    // a poll hook may have pushed a key while we waited: that is the key
    if (kbd_pending != KBDL_NOKEY) return kbdl_take_pending();

    int c = pc_getch() & 0xFF;
    if ((c == 0 || c == 0xE0) && kbd_hit() && pc_kbhit()) return int16_t(KBDL_EXTENDED + (pc_getch() & 0xFF));
    return int16_t(c);
}

/*
====================
= kbd_flush
====================
*/
void kbd_flush() {
    while (kbd_hit()) kbd_getkey();
}

void kbd_push(int16_t key) { kbd_pending = key; }

/*
====================
= kbd_spin: n polls, then the result of one more
====================
*/
int16_t kbd_spin(int16_t n) {
    for (int16_t i = 0; i < n; i++) kbd_hit();
    return kbd_hit();
}

void kbd_addhook(kbd_hookfn fn) {
    for (kbd_hookfn& slot : kbd_pollhooks) {
        if (!slot) {
            slot = fn;
            return;
        }
    }
}

void kbd_delhook(kbd_hookfn fn) {
    for (kbd_hookfn& slot : kbd_pollhooks)
        if (slot == fn) slot = nullptr;
}

// =============================================================================================
// Key queries on the table: either key of a pair, held or latched
// =============================================================================================

static int16_t kbdl_either(uint8_t a, uint8_t b) { return int16_t(kbd_state[a] | kbd_state[b]); }

int16_t kbd_up() { return kbdl_either(SC_UP, SC_A); }
int16_t kbd_down() { return kbdl_either(SC_DOWN, SC_Z); }
int16_t kbd_left() { return kbdl_either(SC_LEFT, SC_K); }
int16_t kbd_right() { return kbdl_either(SC_RIGHT, SC_L); }
int16_t kbd_fire1() { return kbdl_either(SC_SPACE, SC_CTRL); }
int16_t kbd_fire2() { return kbdl_either(SC_ENTER, SC_ALT); }

// =============================================================================================
// Clock
// =============================================================================================

/*
====================
= tick_wait: returns at once when the tick has moved since the last return
====================
*/
uint16_t tick_wait() {
    for (;;) {
        if (tick_idlehook) tick_idlehook();
        uint16_t now = uint16_t(pc_bios_ticks());
        if (now != tick_last) {
            tick_last = now;
            return now;
        }
        pc_idle();
    }
}

uint16_t tick_now() { return uint16_t(pc_bios_ticks()); }

uint32_t tick_long() { return pc_bios_ticks(); }

/*
====================
= tick_delay
====================
*/
void tick_delay(int16_t n) {
    for (int16_t i = 0; i < n; i++) {
        tick_wait();
        kbd_hit();
    }
}

/*
====================
= kbd_reset: the key table, handler flag, hooks and clock copy as at program start
====================
*/
void kbd_reset() {
    for (auto& b : kbd_state) b = 0;
    kbd_installed = 0;
    kbd_xt = 0;
    kbd_pending = KBDL_NOKEY;
    for (kbd_hookfn& h : kbd_pollhooks) h = nullptr;
    tick_idlehook = nullptr;
    tick_last = 0;
    kbdl_oldisr = nullptr;
}

// kbd.h -- keyboard handler, key table, console keys and the clock tick.
//
// During play kbd_isr owns vector 9 and only marks kbd_state; menus and dialogs read keys
// through the console with the handler taken out again.
#pragma once
#include <cstdint>

using kbd_hookfn = void (*)();

// Key codes of kbd_getkey: the character, or 256 + scan code for an extended key.
constexpr int16_t KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32;
constexpr int16_t KEY_F1 = 315, KEY_F2 = 316, KEY_F5 = 319, KEY_F10 = 324, KEY_ALTX = 301;
constexpr int16_t KEY_UP = 328, KEY_DOWN = 336, KEY_PGUP = 329, KEY_PGDN = 337;
constexpr int16_t KEY_HOME = 327, KEY_END = 335, KEY_LEFT = 331, KEY_RIGHT = 333, KEY_INS = 338,
                  KEY_DEL = 339;

// Scan codes the program tests in kbd_state.
constexpr uint8_t SC_ESC = 0x01, SC_P = 0x19, SC_SPACE = 0x39, SC_F1 = 0x3B, SC_F2 = 0x3C,
                  SC_F5 = 0x3F, SC_F10 = 0x44, SC_CTRL = 0x1D, SC_UP = 0x48, SC_A = 0x1E,
                  SC_DOWN = 0x50, SC_Z = 0x2C, SC_LEFT = 0x4B, SC_K = 0x25, SC_RIGHT = 0x4D,
                  SC_L = 0x26, SC_ENTER = 0x1C, SC_ALT = 0x38, SC_SCROLL = 0x46;

constexpr uint8_t KBD_HELD = 1;     // bit 0: held now
constexpr uint8_t KBD_LATCHED = 2;  // bit 1: pressed since the byte was last cleared

extern volatile uint8_t kbd_state[128];
extern uint8_t kbd_installed;
extern uint8_t kbd_xt;
extern int16_t kbd_pending;
extern kbd_hookfn kbd_pollhooks[3];
extern kbd_hookfn tick_idlehook;
extern uint16_t tick_last;

void kbd_isr();
int16_t kbd_install();
int16_t kbd_remove();
int16_t kbd_hit();
int16_t kbd_getkey();
void kbd_flush();
void kbd_push(int16_t key);
int16_t kbd_spin(int16_t n);
void kbd_addhook(kbd_hookfn fn);
void kbd_delhook(kbd_hookfn fn);
int16_t kbd_up();
int16_t kbd_down();
int16_t kbd_left();
int16_t kbd_right();
int16_t kbd_fire1();
int16_t kbd_fire2();

uint16_t tick_wait();
uint16_t tick_now();
uint32_t tick_long();
void tick_delay(int16_t n);

// Back to the state at program start, on a PC that was reset too (touches no vector).
void kbd_reset();

// SPDX-License-Identifier: MIT
// kbd.h -- keyboard handler, key table, console keys and the clock tick.
//
// During play kbd_isr owns vector 9 and only marks kbd_state; menus and dialogs read keys
// through the console with the handler taken out again.
#pragma once
#include <cstdint>

using kbd_hookfn = void (*)();  // a poll hook, or the clock's idle hook

// Key codes of kbd_getkey: the character, or 256 + scan code for an extended key.
constexpr int16_t KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32;
constexpr int16_t KEY_F1 = 315, KEY_F2 = 316, KEY_F5 = 319, KEY_F10 = 324, KEY_ALTX = 301;
constexpr int16_t KEY_UP = 328, KEY_DOWN = 336, KEY_PGUP = 329, KEY_PGDN = 337;
constexpr int16_t KEY_HOME = 327, KEY_END = 335, KEY_LEFT = 331, KEY_RIGHT = 333, KEY_INS = 338,
                  KEY_DEL = 339;

// Scan codes the program tests in kbd_state.
constexpr uint8_t SC_ESC = 0x01, SC_P = 0x19, SC_SPACE = 0x39, SC_F1 = 0x3B, SC_F2 = 0x3C, SC_F5 = 0x3F,
                  SC_F10 = 0x44, SC_CTRL = 0x1D, SC_UP = 0x48, SC_A = 0x1E, SC_DOWN = 0x50, SC_Z = 0x2C,
                  SC_LEFT = 0x4B, SC_K = 0x25, SC_RIGHT = 0x4D, SC_L = 0x26, SC_ENTER = 0x1C, SC_ALT = 0x38,
                  SC_SCROLL = 0x46;

constexpr uint8_t KBD_HELD = 1;     // bit 0: held now
constexpr uint8_t KBD_LATCHED = 2;  // bit 1: pressed since the byte was last cleared

extern volatile uint8_t kbd_state[128];  // per scan code: KBD_HELD | KBD_LATCHED
extern uint8_t kbd_installed;            // kbd_isr holds vector 9
extern uint8_t kbd_xt;                   // acknowledge each byte on port 61h (KBDXT set)
extern int16_t kbd_pending;              // the pushed-back key, -1 = none
extern kbd_hookfn kbd_pollhooks[3];      // run at every kbd_hit and kbd_getkey; null = free slot
extern kbd_hookfn tick_idlehook;         // run at every turn of tick_wait (null = none)
extern uint16_t tick_last;               // the tick tick_wait last returned

// The key-table handler: marks make and break codes in kbd_state and never chains to the old
// handler; with Scroll Lock held it gives the keyboard back from the next key on.
void kbd_isr();
// Puts kbd_isr on vector 9 (clearing the table) and kbd_remove on the exit list; 0.
int16_t kbd_install();
int16_t kbd_remove();  // the old handler back (safe inside kbd_isr); 0
int16_t kbd_hit();     // runs the poll hooks; 1 when a key (or the pushed one) waits
// Waits (in idle) for a key with the handler taken out: the character, or 256 + scan code for
// an extended key (KEY_F1 ...). The pushed-back key comes first.
int16_t kbd_getkey();
void kbd_flush();                 // reads every key that waits
void kbd_push(int16_t key);       // the key the next kbd_getkey returns (one deep)
int16_t kbd_spin(int16_t n);      // n polls of kbd_hit, then the result of one more
void kbd_addhook(kbd_hookfn fn);  // into the first free poll-hook slot; none free: ignored
void kbd_delhook(kbd_hookfn fn);  // out of every slot that holds it
// The game's controls on the key table, nonzero while either key of the pair is held or
// latched: Up or A, Down or Z, Left or K, Right or L, Space or Ctrl (fire 1), Enter or Alt.
int16_t kbd_up();
int16_t kbd_down();   // Down or Z
int16_t kbd_left();   // Left or K
int16_t kbd_right();  // Right or L
int16_t kbd_fire1();  // Space or Ctrl
int16_t kbd_fire2();  // Enter or Alt

// Waits (in idle) until the BIOS tick differs from the one last returned and returns it; at
// once when it has moved already. The pace of every loop that runs once a tick.
uint16_t tick_wait();
uint16_t tick_now();         // the BIOS tick count, low 16 bits
uint32_t tick_long();        // the BIOS tick count since midnight
void tick_delay(int16_t n);  // n tick_waits, polling the keyboard after each

// Back to the state at program start, on a PC that was reset too (touches no vector).
void kbd_reset();

// SPDX-License-Identifier: MIT
// txtinput.h -- keyboard input on the graphics screen: a blinking cursor cell that waits for a
// poll routine, and a one-line editor working in place in the caller's buffer.
//
// Both draw with the text renderer (text/txt.h) at the text cursor, in opaque mode with
// fixed-width cells whatever the caller had set, and leave txt_propwidth at 0. Callers place
// the text cursor and set txt_color / txt_bgcolor first. Keys come through routine pointers so
// that callers can mix in the mouse or the joystick; null stands for kbd_hit / kbd_getkey.
#pragma once
#include <cstdint>

// Returns 0 while nothing has happened yet.
using txt_pollfn = int16_t (*)();
// Returns a key code of kbd_getkey (character, or 256 + scan code).
using txt_keyfn = int16_t (*)();

// txt_input flags
constexpr uint16_t TXTIN_ALPHA = 0x0001;      // letters accepted
constexpr uint16_t TXTIN_DIGIT = 0x0002;      // digits accepted
constexpr uint16_t TXTIN_OTHER = 0x0004;      // other printables (and the space without SPACE)
constexpr uint16_t TXTIN_SPACE = 0x0008;      // the space accepted
constexpr uint16_t TXTIN_UPPER = 0x0100;      // letters folded to upper case
constexpr uint16_t TXTIN_LOWER = 0x0200;      // letters folded to lower case (wins over UPPER)
constexpr uint16_t TXTIN_MASK = 0x0400;       // text shown as asterisks
constexpr uint16_t TXTIN_AUTOEXIT = 0x0800;   // a character typed past the last position ends it
constexpr uint16_t TXTIN_ATEND = 0x1000;      // cursor starts after the existing text
constexpr uint16_t TXTIN_REPLACE = 0x2000;    // an accepted first key at position 0 clears the text
constexpr uint16_t TXTIN_OVERWRITE = 0x4000;  // start in overwrite mode (default insert)

constexpr int16_t TXTIN_MAXLEN = 58;     // longest field (the work line holds 60 bytes)
constexpr int16_t TXT_CURSORCELL = 128;  // most pixels a block cursor (ch 0) saves

// Blinks a cell at the text cursor until poll returns non-zero, and returns that value. ch is
// drawn with txt_printf("%c"); ch 0 is a block over the pixels already there. The first normal
// look lasts one tick, then the inverse look (colours, and colour-map entries 0 and 1, swapped)
// lasts onticks and the normal look offticks, alternately. poll is called once a tick; the cell
// ends in its normal look. txt_opaque, the text cursor and txt_colormap come back as they were.
int16_t txt_cursorwait(int16_t ch, int16_t onticks, int16_t offticks, txt_pollfn poll);

// Edits the zero-terminated text in buf (at least maxlen + 1 bytes; maxlen is held to
// 0..TXTIN_MAXLEN) as a field of maxlen cells at the text cursor. Keys: Enter, F1-F10, Up, Down,
// PgUp, PgDn end with 13; Esc ends with 27; Home, End, Left, Right move; Insert toggles insert/
// overwrite; Backspace and Delete remove. keyhit tells whether a key is there, getkey reads it,
// cursorpoll ends each cursor wait (a 13 or 27 from it ends the input with that result).
// Returns 13, 27, or with TXTIN_AUTOEXIT the character that ended it. The buffer holds the edited
// text in every case; the text cursor is left at the last cursor cell.
int16_t txt_input(char* buf, int16_t maxlen, uint16_t flags, txt_pollfn keyhit, txt_keyfn getkey,
                  txt_pollfn cursorpoll);

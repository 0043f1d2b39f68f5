// SPDX-License-Identifier: MIT
// abend.h -- the one way out of the program, normal (farewell screen) or fatal.
#pragma once
#include <cstdint>

// abcodes raised by this program
constexpr int16_t AB_NORMAL = 20;    // Yes in the exit dialog: farewell screen, status 0
constexpr int16_t AB_NOMEM = 10;     // insufficient conventional ram
constexpr int16_t AB_NOTFOUND = 30;  // file not found
constexpr int16_t AB_GENERIC = 105;  // inconsistent use or data
constexpr int16_t AB_EMS = 130;      // expanded-memory error

// Clues printed below the abend message: two texts and a number (0 = none).
extern const char* ab_clue;
extern const char* ab_clue2;
extern uint32_t ab_cluenum;

// The end of the program: text mode, keyboard handler out, speaker off, then for 0 and
// AB_NORMAL the farewell screen and status 0, else the abcode's message and the clues, and
// the abcode as exit status. Ends through exit(), so the exit list runs.
[[noreturn]] void abend(int16_t abcode);
// abend's last step is exit(status). A harness that runs the program's routines many times in
// one process (the fuzz targets) may put a routine here that is called instead; it must not
// return (it throws back to the harness).
extern void (*ab_exit_hook)(int status);
void ab_setclue(const char* text);  // ab_clue = a copy of text (the text itself without memory)
constexpr int AB_CLUEMAX = 400;     // the clue buffer of ab_failf, with its NUL
// ab_setclue with a formatted text (cut to AB_CLUEMAX - 1 characters), then abend.
[[noreturn]] void ab_failf(int16_t abcode, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ab_setcluenum(int16_t n);  // ab_cluenum = n
void ab_exitscreen();           // the farewell screen in text mode, then ab_exitprompt
void ab_exitprompt();           // "Press any key to exit" on row 25 until a key or a mouse button
void ab_reset();                // no clues, as at program start

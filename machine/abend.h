// abend.h -- the one way out of the program, normal (farewell screen) or fatal.
#pragma once
#include <cstdint>

// abcodes raised by this program
constexpr int16_t AB_NORMAL = 20;      // Yes in the exit dialog: farewell screen, status 0
constexpr int16_t AB_NOMEM = 10;       // insufficient conventional ram
constexpr int16_t AB_NOTFOUND = 30;    // file not found
constexpr int16_t AB_GENERIC = 105;    // inconsistent use or data
constexpr int16_t AB_EMS = 130;        // expanded-memory error

extern const char* ab_clue;
extern const char* ab_clue2;
extern uint32_t ab_cluenum;

[[noreturn]] void abend(int16_t abcode);
// abend's last step is exit(status). A harness that runs the program's routines many times in
// one process (the fuzz targets) may put a routine here that is called instead; it must not
// return (it throws back to the harness).
extern void (*ab_exit_hook)(int status);
void ab_setclue(const char* text);
// ab_setclue with a formatted text (cut to AB_CLUEMAX - 1 characters), then abend.
constexpr int AB_CLUEMAX = 400;
[[noreturn]] void ab_failf(int16_t abcode, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ab_setcluenum(int16_t n);
void ab_exitscreen();
void ab_exitprompt();

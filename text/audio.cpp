// audio.cpp -- the sound setting.
#include "text/audio.h"

#include <cstdint>
#include <cstdlib>

int16_t snd_mode = 1;
int16_t snd_confirm = 1;

/* ------------------------------------------------------------------ SNDL_atoi */
// The leading decimal integer of s, as atoi reads it (blanks, a sign, digits), but held to the
// 16-bit range so that a long run of digits cannot overflow.
static int16_t SNDL_atoi(const char* s) {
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

/* ------------------------------------------------------------------ snd_init */
void snd_init() {
    snd_mode = 1;
    snd_confirm = 1;
    if (const char* env = std::getenv("ZEBSOUND")) snd_mode = SNDL_atoi(env);
}

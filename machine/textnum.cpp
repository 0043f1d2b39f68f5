// SPDX-License-Identifier: MIT
// textnum.cpp -- numbers read from text files and settings.
#include "machine/textnum.h"

#include <cstdint>

long textnum_atol(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    bool neg = false;
    if (*s == '-' || *s == '+') neg = *s++ == '-';
    long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        v = v > (INT32_MAX - (*s - '0')) / 10 ? INT32_MAX : v * 10 + (*s - '0');
    return neg ? -v : v;
}

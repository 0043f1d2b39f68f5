// SPDX-License-Identifier: MIT
// need.h -- NEED(c): a check inside a death-test child. On failure it says what and where on
// stderr and leaves with status 99, which no scenario expects, so the parent's EXPECT_EXIT fails.
#pragma once
#include <cstdio>
#include <unistd.h>

#define NEED(c)                                                      \
    do {                                                             \
        if (!(c)) {                                                  \
            fprintf(stderr, "failed: %s (line %d)\n", #c, __LINE__); \
            fflush(stderr);                                          \
            _exit(99);                                               \
        }                                                            \
    } while (0)

// SPDX-License-Identifier: MIT
// expect_abend.h -- EXPECT_ABEND(statement, abcode, clue): the statement ends the program
// through abend with that exit status, and the clue it left is exactly `clue`.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "machine/abend.h"

// Regex-safe text for the death-test matcher.
inline std::string quoted(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

// In a death test: report the clue on stderr when the program ends.
inline void clue_at_exit() {
    atexit([] { fprintf(stderr, "[clue:%s]\n", ab_clue ? ab_clue : "(none)"); });
}

#define EXPECT_ABEND(stmt, code, clue)                                   \
    EXPECT_EXIT((clue_at_exit(), stmt), ::testing::ExitedWithCode(code), \
                quoted("[clue:" + std::string(clue) + "]"))

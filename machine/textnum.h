// SPDX-License-Identifier: MIT
// textnum.h -- numbers read from text files and settings.
#pragma once

// The decimal number at the start of s like atol (leading blanks and tabs, a sign, digits),
// but held to -2147483647..2147483647 instead of overflowing.
long textnum_atol(const char* s);

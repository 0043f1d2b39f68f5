// SPDX-License-Identifier: MIT
// fail.cpp -- the hosts' one print-and-exit.
#include "host/fail.h"

#include <cstdio>
#include <cstdlib>

void host_fail(const std::string& msg, int status, bool own_line) {
    fprintf(stderr, "%spendulix: %s\n", own_line ? "\n" : "", msg.c_str());
    exit(status);
}

// SPDX-License-Identifier: MIT
// fail.h -- how a host stops on an error it cannot go on from: one line on standard error,
// "pendulix: " and the message, then exit with `status`.
#pragma once
#include <string>

// `own_line`: start on a new line first, after a progress line that has no end yet.
[[noreturn]] void host_fail(const std::string& msg, int status = 2, bool own_line = false);

// SPDX-License-Identifier: MIT
// fuzz_script.cpp -- the headless host's script parser on any text: a script it accepts has
// its events in tick order.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_harness.h"
#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    HlScript s;
    std::string err;
    if (!hl_parse_script(std::string(reinterpret_cast<const char*>(data), size), s, err)) return 0;
    for (size_t i = 1; i < s.actions.size(); i++)
        if (s.actions[i].tick < s.actions[i - 1].tick) {
            fprintf(stderr, "script: events out of tick order\n");
            abort();
        }
    return 0;
}

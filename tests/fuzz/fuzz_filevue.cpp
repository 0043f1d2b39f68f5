// SPDX-License-Identifier: MIT
// fuzz_filevue.cpp -- the file viewer on any text: shown in text mode (the harness's host
// answers the wait with Esc), then loaded again and printed.
#include <cstdlib>

#include "fuzz_harness.h"
#include "text/filevue.h"

namespace {

void body() {
    fv_run("f.txt");
    fv_load("f.txt");
    fv_print();
    fv_free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    setenv("PENDULIX_PRINTER", "/dev/null", 1);
    fuzz_file("f.txt", data, size);
    fuzz_run(body, fv_free);
    return 0;
}

// SPDX-License-Identifier: MIT
// fuzz_rix.cpp -- the RIX picture load (rix_services 110) and show on any file.
#include "fuzz_harness.h"
#include "graphics/rix.h"

namespace {

rix_rec pic;

void body() {
    rix_services(RIX_INIT, &pic);
    rix_services(RIX_LOAD_RIX, &pic, "f.rix");
    rix_services(RIX_SHOW, &pic);
    rix_services(RIX_RELEASE, &pic);
}
void release() { rix_services(RIX_RELEASE, &pic); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    fuzz_file("f.rix", data, size);
    fuzz_run(body, release);
    return 0;
}

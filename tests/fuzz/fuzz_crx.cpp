// SPDX-License-Identifier: MIT
// fuzz_crx.cpp -- the CRX picture load (rix_services 210, the LZSS stream into a fresh
// picture), the show, and the reload into the same buffers (211).
#include <cstring>

#include "fuzz_harness.h"
#include "graphics/rix.h"

namespace {

rix_rec pic;

void body() {
    rix_services(RIX_INIT, &pic);
    rix_services(RIX_LOAD_CRX, &pic, "f");  // f.crx
    rix_services(RIX_SHOW, &pic);
    memset(pic.pixels, 0, pic.size);
    rix_services(RIX_RELOAD_CRX, &pic, "f.crx");
    rix_services(RIX_RELEASE, &pic);
}
void release() { rix_services(RIX_RELEASE, &pic); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    fuzz_file("f.crx", data, size);
    fuzz_run(body, release);
    return 0;
}

// SPDX-License-Identifier: MIT
// fuzz_shape.cpp -- the shape-file loader: a key file and a data file (one input, split at
// FUZZ_SPLIT) loaded as an art list, every shape drawn (past its hot spot when it has one), then
// freed.
#include "fuzz_harness.h"
#include "graphics/shape.h"
#include "graphics/vga.h"

namespace {

artlist art;

void body() {
    art = artlist{};
    artlist_load("f", &art);
    // Shapes that carry a hot spot are drawn from behind it, as every caller draws them.
    for (int16_t i = 0; i < art.count; i++) {
        const uint8_t* shape = artlist_get(&art, i);
        if (shape) vgashap_put_masked(10, 10, shape + (art.hotspot ? VGASHAP_HOTSPOT : 0));
    }
    artlist_free(&art);
    loadat_close();
}
void release() {
    artlist_free(&art);
    loadat_close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    FuzzPart gsk, gso;
    fuzz_split(data, size, &gsk, &gso);
    fuzz_file("f.gsk", gsk.data, gsk.size);
    fuzz_file("f.gso", gso.data, gso.size);
    artlist_autotrim = int16_t(gsk.size & 1);  // the trim on for half the inputs
    fuzz_run(body, release);
    return 0;
}

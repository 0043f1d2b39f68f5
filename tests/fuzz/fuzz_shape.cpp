// fuzz_shape.cpp -- the shape-file loader: a key file and a data file (one input, split at
// FUZZ_SPLIT) loaded as an art list, every shape drawn, then freed.
#include "fuzz_harness.h"
#include "graphics/shape.h"
#include "graphics/vga.h"

namespace {

artlist art;

void body() {
    art = artlist{};
    artlist_load("f", &art);
    for (int16_t i = 0; i < art.count; i++) vgashap_put_masked(10, 10, artlist_get(&art, i));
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

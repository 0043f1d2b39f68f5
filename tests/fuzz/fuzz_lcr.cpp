// SPDX-License-Identifier: MIT
// fuzz_lcr.cpp -- the LCR reader on any file: header and line table, palette, every pixel of
// the screen through rectangles and single reads, and a shape cut from it.
#include <vector>

#include "fuzz_harness.h"
#include "graphics/lcr.h"

namespace {

void body() {
    lcr_open("f.lcr");
    uint8_t pal[LCR_PALBYTES];
    lcr_palette(pal);
    std::vector<uint8_t> rect(320 * 200);
    lcr_getrect(0, 0, 320, 200, rect.data());
    for (int16_t y = 0; y < 400; y += 37) (void)getpixel(int16_t(y * 3), y);
    std::vector<uint8_t> shape(4 + 40 * 30);
    lcr_getshape(300, 190, 40, 30, shape.data());
    lcr_close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    fuzz_file("f.lcr", data, size);
    fuzz_run(body, lcr_close);
    return 0;
}

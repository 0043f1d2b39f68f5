// SPDX-License-Identifier: MIT
// fuzz_font.cpp -- the font files: a .ktf font (loadktf), or the three files of
// vgaprn_font_load (.fnt, .gsk, .gso, split at FUZZ_SPLIT), loaded and freed again. The
// first byte of the input chooses.
#include "fuzz_harness.h"
#include "text/fontfile.h"

namespace {

txt_fontrec font;
bool three;

void body() {
    font = txt_fontrec{};
    if (three) vgaprn_font_load(&font, "g");
    else loadktf(&font, "f");
    font_free(&font);
}
void release() { font_free(&font); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    if (size == 0) return 0;
    three = data[0] & 1;
    if (three) {
        FuzzPart fnt, rest, gsk, gso;
        fuzz_split(data + 1, size - 1, &fnt, &rest);
        fuzz_split(rest.data, rest.size, &gsk, &gso);
        fuzz_file("g.fnt", fnt.data, fnt.size);
        fuzz_file("g.gsk", gsk.data, gsk.size);
        fuzz_file("g.gso", gso.data, gso.size);
    } else {
        fuzz_file("f.ktf", data + 1, size - 1);
    }
    fuzz_run(body, release);
    return 0;
}

// SPDX-License-Identifier: MIT
// fuzz_hiscore.cpp -- the high-score file in any of its formats: the game's load (hisc_load,
// through pc_fopen and hisc_read), then the table written and read back unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_harness.h"
#include "hiscore/hisc.h"

namespace {

void body() {
    hisc_load();
    // What the game would write reads back as the same table and count.
    std::vector<uint8_t> img(HISC_FILESIZE);
    hisc_image(hisc_table, hisc_plays, img.data());
    std::vector<hisc_entry> back(HISC_ENTRIES);
    hisc_fileinfo info = hisc_parse(img.data(), img.size(), back.data(), 0);
    if (info.format != 3 || info.records != HISC_ENTRIES || !info.plays_ok || info.plays != hisc_plays ||
        memcmp(back.data(), hisc_table, sizeof(hisc_entry) * HISC_ENTRIES) != 0) {
        fprintf(stderr, "hiscore: the table saved does not read back as it was\n");
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    if (!hisc_table) fuzz_setup(hisc_init);  // the table lives for the whole run, as in the game
    fuzz_file("pndxhis.dat", data, size);
    fuzz_run(body, nullptr);
    return 0;
}

// SPDX-License-Identifier: MIT
// fuzz_lzss.cpp -- the LZSS decoder on any stream, and any input encoded and decoded back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_harness.h"
#include "graphics/lzss.h"

namespace {

const uint8_t* in_data;
size_t in_size;

void body() {
    const int32_t n = int32_t(in_size < 65536 ? in_size : 65536);
    // Any stream decodes into a bounded buffer: what does not fit is counted, never written.
    std::vector<uint8_t> out(65536);
    int32_t produced = 0;
    lzss_decode_buf(in_data, n, out.data(), int32_t(out.size()), &produced);
    if (produced < 0) abort();

    // Every input comes back from its own encoding (a literal costs 9 bits at worst).
    std::vector<uint8_t> packed(size_t(n) + size_t(n) / 8 + 16);
    int32_t packed_len = 0;
    lzss_encode_buf(in_data, n, packed.data(), int32_t(packed.size()), &packed_len);
    if (packed_len > int32_t(packed.size())) {
        fprintf(stderr, "lzss: %d bytes encoded to %d, more than the worst case\n", n, packed_len);
        abort();
    }
    std::vector<uint8_t> back(size_t(n) + 1);
    int32_t back_len = 0;
    lzss_decode_buf(packed.data(), packed_len, back.data(), int32_t(back.size()), &back_len);
    if (back_len != n || memcmp(back.data(), in_data, size_t(n)) != 0) {
        fprintf(stderr, "lzss: %d bytes did not come back from their encoding\n", n);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_init();
    in_data = data;
    in_size = size;
    fuzz_run(body, nullptr);
    return 0;
}

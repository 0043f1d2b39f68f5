// SPDX-License-Identifier: MIT
// lzss_bench.cpp -- encode and decode throughput of the LZSS codec on the fixed corpus.
//
// The corpus folder comes from LZSS_CORPUS (default: ./lzss-corpus); bench/lzss_corpus.sh
// writes it and runs this program. Before timing anything, every file is encoded and checked
// byte for byte against the plain reference encoder and decoded back; a mismatch ends the
// program with status 1. Throughput counts uncompressed bytes in both directions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/lzss_reference.h"
#include "graphics/lzss.h"

namespace {

using bytes = std::vector<uint8_t>;

// One verified corpus file. packed keeps the encoder's output, so the decode kinds have their
// input ready and no encoding falls inside their timing.
struct corpus_file {
    std::string name;
    bytes plain;
    bytes packed;
};

std::vector<corpus_file> corpus;
size_t corpus_bytes;

// A file that cannot be opened gives an empty vector, not an error; load_and_verify takes empty as
// unreadable.
bytes load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

bytes encode(const bytes& in) {
    // Room for the worst case: eight literals cost one flag byte more, nine bytes in all, and the
    // 64 spare bytes cover the rounding and a last partial group. One input byte gets 1 * 9 / 8 +
    // 64 = 65 bytes and needs two.
    bytes out(in.size() * 9 / 8 + 64);
    int32_t produced = 0;
    lzss_encode_buf(in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &produced);
    out.resize(size_t(produced));
    return out;
}

bool load_and_verify() {
    const char* dir = getenv("LZSS_CORPUS");
    std::string base = dir && *dir ? dir : "lzss-corpus";
    for (const char* name : {"pic.bin", "text.bin", "rand.bin", "runs.bin"}) {
        corpus_file f{name, load(base + "/" + name), {}};
        if (f.plain.empty()) {
            fprintf(stderr, "lzss_bench: cannot read %s/%s (run bench/lzss_corpus.sh)\n", base.c_str(), name);
            return false;
        }
        f.packed = encode(f.plain);
        if (f.packed != lzss_ref::encode(f.plain)) {
            fprintf(stderr, "lzss_bench: %s: encoder output differs from the reference\n", name);
            return false;
        }
        // Already full-size and zeroed, so comparing contents alone would miss a decode that
        // stopped before trailing zero bytes; hence the test of produced as well.
        bytes back(f.plain.size());
        int32_t produced = 0;
        lzss_decode_buf(f.packed.data(), int32_t(f.packed.size()), back.data(), int32_t(back.size()),
                        &produced);
        if (size_t(produced) != f.plain.size() || back != f.plain) {
            fprintf(stderr, "lzss_bench: %s: round trip failed\n", name);
            return false;
        }
        fprintf(stderr, "%-9s %8zu -> %8zu bytes, verified\n", name, f.plain.size(), f.packed.size());
        // Has to come before the push, which moves f's contents away.
        corpus_bytes += f.plain.size();
        corpus.push_back(std::move(f));
    }
    return true;
}

// Routine-pointer variants: the interface the picture services use.
const bytes* r_in;
size_t r_pos;
uint8_t* r_out;
// Gives the next input byte as 0 to 255 and -1 at the end, which 16 bits keep apart from byte
// 0xFF.
int16_t r_source() { return r_pos < r_in->size() ? (*r_in)[r_pos++] : -1; }
// Has no limit to check against: r_out must point at a buffer that holds the whole result.
int16_t r_sink(uint8_t c) {
    *r_out++ = c;
    return 0;
}

enum kind { ENCODE_BUF, DECODE_BUF, ENCODE_ROUTINES, DECODE_ROUTINES, ENCODE_REFERENCE };

void run(benchmark::State& state, kind k, const corpus_file& f, bytes& out) {
    switch (k) {
    case ENCODE_BUF:
    case DECODE_BUF: {
        const bytes& in = k == ENCODE_BUF ? f.plain : f.packed;
        int32_t produced = 0;
        if (k == ENCODE_BUF)
            lzss_encode_buf(in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &produced);
        else lzss_decode_buf(in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &produced);
        benchmark::DoNotOptimize(produced);
        break;
    }
    case ENCODE_ROUTINES:
    case DECODE_ROUTINES:
        // The callbacks take no context argument, so the cursors are globals, and each pass has to
        // rewind them or the source would report the end at once.
        r_in = k == ENCODE_ROUTINES ? &f.plain : &f.packed;
        r_pos = 0;
        r_out = out.data();
        if (k == ENCODE_ROUTINES) lzss_encode(r_source, r_sink);
        else lzss_decode(r_source, r_sink);
        break;
    // The reference returns a new vector and leaves out alone, so its time includes growing that
    // vector.
    case ENCODE_REFERENCE: benchmark::DoNotOptimize(lzss_ref::encode(f.plain)); break;
    }
    (void)state;
}

// One benchmark over a single file (index) or the whole corpus (index -1).
void bm(benchmark::State& state, kind k, int index) {
    // 2 MiB, allocated once outside the timed loop and reused for every file; it must hold the
    // largest output of any kind.
    bytes out(2 << 20);
    for (auto _ : state) {
        if (index >= 0) {
            run(state, k, corpus[size_t(index)], out);
        } else {
            for (const auto& f : corpus) run(state, k, f, out);
        }
    }
    size_t n = index >= 0 ? corpus[size_t(index)].plain.size() : corpus_bytes;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Comes before registration, since the benchmark names and indexes below are taken from the
    // filled corpus.
    if (!load_and_verify()) return 1;
    struct named {
        const char* name;
        kind k;
    };
    const named kinds[] = {{"encode_buf", ENCODE_BUF},
                           {"decode_buf", DECODE_BUF},
                           {"encode_routines", ENCODE_ROUTINES},
                           {"decode_routines", DECODE_ROUTINES},
                           {"encode_reference", ENCODE_REFERENCE}};
    // Gives names such as encode_buf/corpus (index -1) and encode_buf/pic.bin (index 0): five
    // kinds times the corpus plus four files, 25 benchmarks.
    for (const auto& kd : kinds) {
        benchmark::RegisterBenchmark((std::string(kd.name) + "/corpus").c_str(), bm, kd.k, -1)
            ->Unit(benchmark::kMillisecond);
        for (size_t i = 0; i < corpus.size(); i++)
            benchmark::RegisterBenchmark((std::string(kd.name) + "/" + corpus[i].name).c_str(), bm, kd.k,
                                         int(i))
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
// Tests of the LZSS codec: exact encoder output, round trips, cut streams, the memory sink's
// capacity, the routine and file entry points, work areas and the out-of-memory exit.
#include "graphics/lzss.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/lzss_reference.h"
#include "pc/pc.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes of(const std::string& s) { return bytes(s.begin(), s.end()); }

// Encodes into a buffer with room to spare; checks that the produced length fits.
bytes encode(const bytes& in) {
    // The worst case is all literals, one flag byte for each 8 of them, or 9 bytes out for 8 in.
    // 30000 random bytes need at most 33750, and the extra 64 covers rounding on tiny inputs.
    bytes out(in.size() * 9 / 8 + 64);
    int32_t produced = -1;
    lzss_encode_buf(in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &produced);
    EXPECT_GE(produced, 0);
    EXPECT_LE(size_t(produced), out.size());
    // Clamped at 0, because -1 turned into a size_t would ask for a huge buffer after the check
    // above has already failed.
    out.resize(size_t(std::max<int32_t>(produced, 0)));
    return out;
}

// The codec reports the full decoded length even when it stored less, so the result is cut to
// whichever is smaller. With room for 100 and 5000 produced, 100 bytes come back.
bytes decode(const bytes& in, size_t room) {
    bytes out(room);
    int32_t produced = -1;
    lzss_decode_buf(in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &produced);
    EXPECT_GE(produced, 0);
    out.resize(std::min(out.size(), size_t(std::max<int32_t>(produced, 0))));
    return out;
}

// Deterministic inputs of the kinds a picture or a text file holds.
bytes random_bytes(size_t n, uint32_t seed) {
    bytes b(n);
    for (auto& c : b) {
        // The same seed gives the same bytes on each run. The output is taken from bit 16 up
        // because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        c = uint8_t(seed >> 16);
    }
    return b;
}

// Runs of 1 to 40 equal bytes with values 0..15. Many are longer than the 18 bytes one reference
// can cover, so the encoder has to split them. The last run is cut to end at n.
bytes runs(size_t n) {
    bytes b(n);
    uint32_t seed = 7;
    for (size_t i = 0; i < n;) {
        seed = seed * 1103515245u + 12345u;
        size_t run = 1 + (seed >> 16) % 40;
        uint8_t v = uint8_t(seed >> 24) & 0x0F;
        for (; run && i < n; --run) b[i++] = v;
    }
    return b;
}

// Picks words until n is reached and then trims the last one. The seed is fixed, so a shorter text
// is a prefix of a longer one.
bytes text(size_t n) {
    static const char* words[] = {"the ",  "icicle ",   "melts ", "under ", "a ", "craft ",
                                  "ball ", "bounces\n", "wave ",  "score ", "  ", "Pendulix! "};
    bytes b;
    uint32_t seed = 3;
    while (b.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 12];
        b.insert(b.end(), w, w + strlen(w));
    }
    b.resize(n);
    return b;
}

// ---------------------------------------------------------------------------------------------
// Encoder output
// ---------------------------------------------------------------------------------------------

struct vector_case {
    const char* name;
    std::string input;
    bytes stream;
};

TEST(LzssEncode, KnownStreams) {
    // Flag bits are used from the lowest up: 1 is a literal, 0 a two-byte reference. The first
    // byte and the high half of the second give the ring position, the low half the length minus
    // 3. Output starts at 4078 (0xFEE), with spaces before it. So EE F6 copies 9 bytes from 0xFEE,
    // extending the single 'a' to ten. ED FA copies 13 bytes from 0xFED, the last fill space
    // followed by "Hello, Hello", which is partly written during the copy.
    const vector_case cases[] = {
        {"empty", "", {}},
        {"three literals", "abc", {0x07, 0x61, 0x62, 0x63}},
        {"run overlapping itself", std::string(10, 'a'), {0x01, 0x61, 0xEE, 0xF6}},
        {"match into the fill spaces", std::string(20, ' '), {0x06, 0xDC, 0xFF, 0x20, 0x20}},
        {"repeat reaching back into the fill",
         "Hello, Hello, Hello!",
         {0xBF, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0xED, 0xFA, 0x21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes in = of(c.input);
        EXPECT_EQ(encode(in), c.stream);
        // The 16 spare bytes let output that runs too long show up as a mismatch instead of being
        // cut off.
        EXPECT_EQ(decode(c.stream, in.size() + 16), in);
    }
}

// The fast encoder writes exactly what the plain tree encoder writes, and the decoder
// restores the input: sizes around the ring and look-ahead lengths and every kind of data.
TEST(LzssEncode, MatchesPlainEncoderAndRoundTrips) {
    struct input_case {
        const char* name;
        bytes data;
    };
    // The sizes sit on either side of the limits: 18 is the longest match, 4096 the ring, 4078 the
    // ring less one match and 4114 the ring plus one.
    std::vector<input_case> cases = {
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0xFF}},
        {"seventeen zeros", bytes(17, 0)},
        {"eighteen bytes", of("eighteen bytes!!!!")},
        {"nineteen bytes", of("nineteen bytes!!!!!")},
        {"text 4077", text(4077)},
        {"text 4078", text(4078)},
        {"random 4095", random_bytes(4095, 1)},
        {"random 4096", random_bytes(4096, 2)},
        {"random 4097", random_bytes(4097, 3)},
        {"runs 4114", runs(4114)},
        {"zeros 9000", bytes(9000, 0)},
        {"spaces 9000", bytes(9000, ' ')},
        {"text 30000", text(30000)},
        {"runs 30000", runs(30000)},
        {"random 30000", random_bytes(30000, 4)},
    };
    // A picture-like mix: random rows repeated with small changes.
    bytes mix;
    // Ten rows in turn share a seed, and each has one byte changed at its own column. A row thus
    // nearly repeats the one 320 bytes back, well within the ring, with matches broken at a
    // different place each time.
    for (int row = 0; row < 100; row++) {
        bytes line = random_bytes(320, uint32_t(row / 10));
        line[size_t(row) % 320] ^= 0x5A;
        mix.insert(mix.end(), line.begin(), line.end());
    }
    cases.push_back({"rows", mix});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes stream = encode(c.data);
        // Comparing streams checks the encoder alone; the decode on the next line checks that the
        // pair restores the data.
        EXPECT_EQ(stream, lzss_ref::encode(c.data));
        EXPECT_EQ(decode(stream, c.data.size() + 16), c.data);
    }
}

// ---------------------------------------------------------------------------------------------
// Decoder
// ---------------------------------------------------------------------------------------------

TEST(LzssDecode, HandWrittenStreams) {
    struct decode_case {
        const char* name;
        bytes stream;
        bytes output;
    };
    const bytes sp(18, ' ');
    // An item cut short yields nothing, while those before it are kept. DC FF reads 18 bytes from
    // 4060, ending at 4077, the last space. F0 F0 reads 3 bytes from 4080, which nothing has
    // filled yet. FE F1 reads 4 bytes from 4094: two zeros at 4094 and 4095, then two spaces at 0
    // and 1.
    const decode_case cases[] = {
        {"empty stream", {}, {}},
        {"only a flag byte", {0xFF}, {}},
        {"cut inside a literal group", {0x07, 0x61, 0x62}, of("ab")},
        {"cut between the bytes of a reference", {0x01, 0x61, 0xEE}, of("a")},
        {"cut after a full group's flag byte", {0x01, 0x61, 0xEE, 0xF6, 0x00}, of("aaaaaaaaaa")},
        {"18 fill spaces", {0x00, 0xDC, 0xFF}, sp},
        {"unwritten ring end is zero", {0x00, 0xF0, 0xF0}, {0, 0, 0}},
        {"reference wraps past 4095", {0x00, 0xFE, 0xF1}, {0, 0, ' ', ' '}},
        {"unused flag bits are ignored", {0x03, 0x41, 0x42}, of("AB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.stream, 64), c.output);
    }
}

// Every prefix of a valid stream decodes quietly to a prefix of the input, never longer as
// the prefix gets shorter.
TEST(LzssDecode, CutStreamsGivePrefixes) {
    const bytes in = text(2000);
    const bytes stream = encode(in);
    size_t previous = 0;
    // The last cut is the whole stream, which is why the length left in previous must equal the
    // full input at the end.
    for (size_t cut = 0; cut <= stream.size(); cut++) {
        bytes part(stream.begin(), stream.begin() + long(cut));
        bytes out = decode(part, in.size() + 16);
        // Has to come before the comparison, which would otherwise read past the end of the input.
        ASSERT_LE(out.size(), in.size()) << "cut " << cut;
        ASSERT_TRUE(std::equal(out.begin(), out.end(), in.begin())) << "cut " << cut;
        ASSERT_GE(out.size(), previous) << "cut " << cut;
        previous = out.size();
    }
    EXPECT_EQ(previous, in.size());
}

// Arbitrary bytes are a legal stream: any 12-bit position may be referenced.
TEST(LzssDecode, GarbageIsSafe) {
    for (uint32_t seed = 1; seed <= 20; seed++) {
        bytes junk = random_bytes(500 + seed * 37, seed);
        // Even the shortest junk, 537 bytes, decodes to more than 200, so each pass also runs the
        // sink past its capacity.
        bytes out(200);
        int32_t produced = 0;
        lzss_decode_buf(junk.data(), int32_t(junk.size()), out.data(), int32_t(out.size()), &produced);
        EXPECT_GT(produced, 0);
        // A reference turns two bytes into at most 18, so 18 for each stream byte is a bound that
        // cannot be passed.
        EXPECT_LE(produced, int32_t(junk.size()) * 18);
    }
}

// ---------------------------------------------------------------------------------------------
// Memory wrappers
// ---------------------------------------------------------------------------------------------

TEST(LzssMemory, SinkKeepsCapacityAndReportsFullLength) {
    const bytes in = runs(330);
    const bytes stream = encode(in);

    struct cap_case {
        int32_t cap;
        size_t kept;
    };
    // The capacity limits what is stored, not how far decoding goes, so all five cases report 330.
    // A capacity of -5 stores nothing, just like 0.
    for (const cap_case c : {cap_case{320, 320}, {330, 330}, {1, 1}, {0, 0}, {-5, 0}}) {
        SCOPED_TRACE(c.cap);
        bytes out(340, 0xAA);  // guard bytes past the capacity stay as they were
        int32_t produced = 0;
        lzss_decode_buf(stream.data(), int32_t(stream.size()), out.data(), c.cap, &produced);
        EXPECT_EQ(produced, 330);
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + long(c.kept), out.begin()));
        for (size_t i = c.kept; i < out.size(); i++) ASSERT_EQ(out[i], 0xAA) << "byte " << i;
    }

    // The encoder's sink follows the same rule: a cut stream, its full length reported.
    bytes small(3, 0xAA);
    int32_t produced = 0;
    // With room for 2 bytes the third must keep its 0xAA, while the length is that of the complete
    // stream.
    lzss_encode_buf(in.data(), int32_t(in.size()), small.data(), 2, &produced);
    EXPECT_EQ(produced, int32_t(stream.size()));
    EXPECT_EQ(small[0], stream[0]);
    EXPECT_EQ(small[1], stream[1]);
    EXPECT_EQ(small[2], 0xAA);
}

TEST(LzssMemory, NullAndNegativeArguments) {
    const bytes stream = encode(of("abcabcabcabc"));
    int32_t produced = -1;
    lzss_decode_buf(stream.data(), int32_t(stream.size()), nullptr, 100, &produced);
    EXPECT_EQ(produced, 12);  // nothing stored, everything counted
    // A negative length counts as an empty input, and so does the null pointer with length 50
    // below. Both must set the length to 0 rather than leave the earlier 12.
    lzss_decode_buf(stream.data(), -1, nullptr, 0, &produced);
    EXPECT_EQ(produced, 0);
    lzss_encode_buf(nullptr, 50, nullptr, 0, &produced);
    EXPECT_EQ(produced, 0);
    // The pointer for the length may be null too, and so may both descriptors; these two calls
    // only have to return.
    lzss_decode_buf(stream.data(), int32_t(stream.size()), nullptr, 0, nullptr);
    lzss_decode_mem(nullptr, nullptr);
}

TEST(LzssMemory, DescriptorsReportProducedLength) {
    bytes in = text(5000);
    bytes packed(6000), unpacked(5000);
    lzss_buf src{int32_t(in.size()), in.data()};
    // The len of the target goes in as the capacity and comes back as the produced length, so it
    // must be set again before the descriptor is reused.
    lzss_buf dst{int32_t(packed.size()), packed.data()};
    lzss_encode_mem(&src, &dst);
    bytes expected = lzss_ref::encode(in);
    ASSERT_EQ(dst.len, int32_t(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), packed.begin()));

    lzss_buf back_src{dst.len, packed.data()};
    lzss_buf back_dst{100, unpacked.data()};
    lzss_decode_mem(&back_src, &back_dst);
    EXPECT_EQ(back_dst.len, 5000);  // cut at 100, full length reported
    EXPECT_TRUE(std::equal(unpacked.begin(), unpacked.begin() + 100, in.begin()));
    // The buffer began as zeros and the text contains none, so a 0 here proves that storing
    // stopped at 100.
    EXPECT_EQ(unpacked[100], 0);
}

// ---------------------------------------------------------------------------------------------
// Routine cores and file wrappers
// ---------------------------------------------------------------------------------------------

const bytes* g_in;
size_t g_pos;
bytes g_out;
uint8_t g_level_seen;

// The wider return type keeps a 0xFF byte, returned as 255, apart from the -1 that ends the input.
int16_t vec_source() { return g_pos < g_in->size() ? (*g_in)[g_pos++] : -1; }
int16_t vec_sink(uint8_t c) {
    g_level_seen = lzss_level;
    g_out.push_back(c);
    return 0;
}

// Rewinds the source and empties the output before the run, so one call leaves nothing behind for
// the next.
bytes run_routines(void (*core)(lzss_source, lzss_sink), const bytes& in) {
    g_in = &in;
    g_pos = 0;
    g_out.clear();
    core(vec_source, vec_sink);
    return g_out;
}

TEST(LzssRoutines, CoresMatchWrappersAndHoldWorkAreasOnlyDuringARun) {
    const bytes in = text(10000);
    // The free heap is compared with this value after the runs; a work area still held would make
    // it smaller.
    const uint32_t heap_before = pc_farcoreleft();

    bytes stream = run_routines(lzss_encode, in);
    EXPECT_EQ(stream, lzss_ref::encode(in));
    // The sink notes the level while the run is going: 2 when encoding, 1 when decoding. Outside a
    // run it must be back at 0.
    EXPECT_EQ(g_level_seen, 2);
    EXPECT_EQ(lzss_level, 0);

    EXPECT_EQ(run_routines(lzss_decode, stream), in);
    EXPECT_EQ(g_level_seen, 1);
    EXPECT_EQ(lzss_level, 0);
    EXPECT_EQ(pc_farcoreleft(), heap_before);

    // Null routines: an empty input, a sink that drops everything.
    lzss_encode(nullptr, vec_sink);
    lzss_decode(vec_source, nullptr);
    EXPECT_EQ(lzss_level, 0);
    EXPECT_EQ(pc_farcoreleft(), heap_before);
}

// A sink that starts another run, or releases the work areas, gets nothing done and leaves
// the outer run intact.
int16_t nesting_sink(uint8_t c) {
    // Runs for each decoded byte, in the middle of the outer decode. If the release took effect,
    // the level would drop from 1 and the outer run would lose its ring.
    lzss_free();
    EXPECT_EQ(lzss_level, 1);
    bytes scratch(64, 0xAA);
    int32_t produced = -1;
    // A flag byte and two literals, which would store "xy" if the inner run were carried out.
    // Instead it must report 0 and leave the buffer alone.
    const uint8_t junk[] = {0xFF, 'x', 'y'};
    lzss_decode_buf(junk, 3, scratch.data(), 64, &produced);
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(scratch[0], 0xAA);
    g_out.push_back(c);
    return 0;
}

TEST(LzssRoutines, NestedRunAndEarlyFreeDoNothing) {
    const bytes in = text(3000);
    const bytes stream = lzss_ref::encode(in);
    g_in = &stream;
    g_pos = 0;
    g_out.clear();
    lzss_decode(vec_source, nesting_sink);
    // Thousands of refused inner calls later, the output still matches, so none of them disturbed
    // the outer run's ring or position.
    EXPECT_EQ(g_out, in);
}

// tmpfile gives a nameless file that vanishes when closed. It can fail, so a test has to check f
// before using it.
struct temp_file {
    FILE* f = tmpfile();
    ~temp_file() {
        if (f) fclose(f);
    }
    // Leaves the file at its start, where the codec will begin reading.
    void write(const bytes& b) {
        fwrite(b.data(), 1, b.size(), f);
        rewind(f);
    }
    // Reads from the start whatever the position was, and rewinds afterwards so that the same file
    // can serve as the next input. The test below decodes packed straight after reading it this
    // way.
    bytes read() {
        fflush(f);
        rewind(f);
        bytes b;
        for (int c; (c = fgetc(f)) != EOF;) b.push_back(uint8_t(c));
        rewind(f);
        return b;
    }
};

TEST(LzssFile, EncodeAndDecodeFiles) {
    const bytes in = runs(20000);
    temp_file plain, packed, unpacked;
    ASSERT_TRUE(plain.f && packed.f && unpacked.f);
    plain.write(in);

    lzss_encode_file(plain.f, packed.f);
    EXPECT_EQ(packed.read(), lzss_ref::encode(in));
    lzss_decode_file(packed.f, unpacked.f);
    EXPECT_EQ(unpacked.read(), in);

    // A null file is an empty input or a sink that drops everything.
    temp_file out;
    lzss_encode_file(nullptr, out.f);
    lzss_decode_file(nullptr, out.f);
    EXPECT_TRUE(out.read().empty());
    // The first encode left this file at its end; without the rewind the null sink would be tried
    // with no input at all.
    rewind(plain.f);
    lzss_encode_file(plain.f, nullptr);
    EXPECT_EQ(lzss_level, 0);
}

// ---------------------------------------------------------------------------------------------
// Out of memory: text mode, the message on stdout, status 1
// ---------------------------------------------------------------------------------------------

std::string read_all(const std::string& path) {
    // A file that cannot be opened gives an empty string, so the searches for the message then
    // fail instead of crashing.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// In the child: stdout to a file, graphics mode, a small heap, one run. An exit handler
// records the video mode the program ends in.
void run_out_of_memory(const std::string& path, uint32_t heap_limit, bool encoding) {
    // Flushed before descriptor 1 is redirected, or text still buffered by the test program would
    // end up in the file.
    fflush(stdout);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    pc_regs r;
    // Function 0 of int 10h with mode 13h, so that a final mode of 03 proves the program switched
    // back to text.
    r.ax = 0x0013;
    pc_int86(0x10, &r);
    atexit([] { printf("\nmode %02X\n", pc_video_mode()); });
    pc_set_farheap_limit(heap_limit);
    const uint8_t data[] = {1, 2, 3};
    uint8_t out[16];
    if (encoding) lzss_encode_buf(data, 3, out, 16, nullptr);
    else lzss_decode_buf(data, 3, out, 16, nullptr);
    // Reached only if the run did not end the program. _exit skips the exit handler, so the status
    // is 0 and no mode line is written.
    _exit(0);
}

TEST(LzssDeathTest, OutOfMemoryEndsWithStatusOne) {
    struct oom_case {
        const char* name;
        uint32_t heap_limit;  // enough for the ring in the second case, not for the trees
        bool encoding;
    };
    const oom_case cases[] = {{"decoder, no ring", 64, false}, {"encoder, no trees", 6000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = testing::TempDir() + "lzss_oom_stdout.txt";
        // Both cases use the same path, so the old file goes first; otherwise the message of one
        // case could satisfy the next.
        remove(path.c_str());
        // The empty pattern accepts anything on stderr, because the message goes to stdout and is
        // looked up in the file afterwards.
        EXPECT_EXIT(run_out_of_memory(path, c.heap_limit, c.encoding), testing::ExitedWithCode(1), "");
        std::string said = read_all(path);
        EXPECT_NE(said.find("lzss: out of memory"), std::string::npos) << said;
        EXPECT_NE(said.find("mode 03"), std::string::npos) << said;
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// digest.cpp -- SHA-256 and base64 for recordings, and the screen bytes they hash.
#include "host/digest.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <cpuid.h>
#include <immintrin.h>
// Set at build time, for x86-64 outside Emscripten. The processor may still lack the instructions,
// so have_sha_ni decides again at run time.
#define HOST_SHA_NI 1
#endif

#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' gives -1 like any other character outside the alphabet, so host_unbase64 has to deal with
// padding before it calls this.
int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

#ifdef HOST_SHA_NI
// One block with the processor's SHA instructions, where it has them: several times faster,
// which is most of what checking a long replay costs.
__attribute__((target("sha,sse4.1,ssse3"))) void sha_ni_block(uint32_t h[8], const uint8_t* p) {
    // Reverses the bytes within each 32-bit word, because SHA-256 reads its message big-endian:
    // bytes 61 62 63 80 must become the word 0x61626380.
    const __m128i order = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The SHA instructions want the state split as ABEF and CDGH, so h is regrouped here and put
    // back in order before the store.
    __m128i t = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0])), 0xB1);   // CDAB
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4])), 0x1B);  // EFGH
    __m128i s0 = _mm_alignr_epi8(t, s1, 8);                                                          // ABEF
    s1 = _mm_blend_epi16(s1, t, 0xF0);                                                               // CDGH
    const __m128i abef = s0, cdgh = s1;
    __m128i m[4];
    for (int g = 0; g < 16; g++) {
        // m is a ring holding the last 16 schedule words, four to a slot. From g = 4 on, w is the
        // oldest slot and is overwritten: at g = 4, words 0-3 become words 16-19.
        __m128i& w = m[g % 4];
        if (g < 4) w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), order);
        else
            w = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w, m[(g + 1) % 4]),
                                                   _mm_alignr_epi8(m[(g + 3) % 4], m[(g + 2) % 4], 4)),
                                     m[(g + 3) % 4]);
        __m128i k = _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K[4 * g])));
        s1 = _mm_sha256rnds2_epu32(s1, s0, k);
        // Each rnds2 does two rounds with the low two words of k, so 0x0E brings the upper two
        // down for the second pair. The halves swap roles at each call, and after two calls s0 is
        // ABEF again.
        s0 = _mm_sha256rnds2_epu32(s0, s1, _mm_shuffle_epi32(k, 0x0E));
    }
    s0 = _mm_add_epi32(s0, abef);
    s1 = _mm_add_epi32(s1, cdgh);
    t = _mm_shuffle_epi32(s0, 0x1B);                                                    // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);                                                   // DCHG
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), _mm_blend_epi16(t, s1, 0xF0));  // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), _mm_alignr_epi8(s1, t, 8));     // HGFE
}
// Asked of CPUID itself: not every compiler's __builtin_cpu_supports knows "sha".
bool cpu_has_sha_ni() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}
// Set during static initialisation. A hash taken before that sees false and goes through the
// portable loop, with the same digest.
const bool have_sha_ni = cpu_has_sha_ni();
#endif

}  // namespace

HostSha256Ctx::HostSha256Ctx()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Reads exactly 64 bytes at p, which may be unaligned, and folds them into h_. Both routes must
// leave the same h_.
void HostSha256Ctx::block(const uint8_t* p) {
#ifdef HOST_SHA_NI
    if (have_sha_ni) return sha_ni_block(h_, p);
#endif
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
               p[4 * i + 3];
    // Each further word mixes four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14]. Sums
    // wrap modulo 2^32, as the algorithm requires.
    for (int i = 16; i < 64; i++) {
        const uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; i++) {
        const uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable is copied on before it is overwritten, and e needs the
        // old d.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
}

// Between calls fill_ stays below 64. With 60 bytes held, adding 10 takes 4 to complete and hash
// the block, then keeps the other 6 in buf_.
void HostSha256Ctx::add(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_ += n;
    if (fill_) {
        const size_t take = std::min(n, sizeof buf_ - fill_);
        memcpy(buf_ + fill_, p, take);
        fill_ += take;
        p += take;
        n -= take;
        // Still short of a block, so take was all of n and nothing is left to process.
        if (fill_ < sizeof buf_) return;
        block(buf_);
        fill_ = 0;
    }
    for (; n >= 64; p += 64, n -= 64) block(p);
    memcpy(buf_, p, n);
    fill_ = n;
}

// Pads through add, which changes h_ and the counters, so a context gives one digest and takes no
// more data afterwards.
HostSha256 HostSha256Ctx::finish() {
    // Taken before the padding, since add counts the padding bytes in bytes_ too.
    const uint64_t bits = bytes_ * 8;
    const uint8_t one = 0x80, zero = 0;
    // For "abc", 0x80 makes 4 bytes, 52 zeros bring fill_ to 56, and the length (24 bits)
    // completes the block. If fill_ is already past 56, the zeros run through the end of this
    // block and into another.
    add(&one, 1);
    while (fill_ != 56) add(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; i++) len[i] = uint8_t(bits >> (56 - 8 * i));
    add(len, 8);
    HostSha256 out;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 4; j++) out[size_t(4 * i + j)] = uint8_t(h_[i] >> (24 - 8 * j));
    return out;
}

HostSha256 host_sha256(const void* data, size_t n) {
    HostSha256Ctx c;
    c.add(data, n);
    return c.finish();
}

std::string host_hex(const HostSha256& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// On false, out may already hold the bytes parsed before the bad digit. "7f" gives 7 * 16 + 15 =
// 127.
bool host_parse_hex(const std::string& s, HostSha256& out) {
    if (s.size() != 64) return false;
    for (size_t i = 0; i < 32; i++) {
        int v = 0;
        for (char c : {s[2 * i], s[2 * i + 1]}) {
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out[i] = uint8_t(v);
    }
    return true;
}

std::vector<uint8_t> host_screen_bytes() {
    const PcHostView v = pc_host_view();
    if (v.mode == 0x13) {
        std::vector<uint8_t> b(PC_GFX_PIXELS + PC_DAC_BYTES);
        memcpy(b.data(), v.vga, PC_GFX_PIXELS);
        memcpy(b.data() + PC_GFX_PIXELS, v.dac, PC_DAC_BYTES);
        return b;
    }
    return std::vector<uint8_t>(v.text, v.text + PC_TEXT_BYTES);
}

// Hashes the same bytes in the same order as host_screen_bytes returns, without building the
// vector; the two must change together.
HostSha256 host_screen_sha256() {
    const PcHostView v = pc_host_view();
    HostSha256Ctx c;
    if (v.mode == 0x13) {
        c.add(v.vga, PC_GFX_PIXELS);
        c.add(&v.dac[0][0], PC_DAC_BYTES);
    } else {
        c.add(v.text, PC_TEXT_BYTES);
    }
    return c.finish();
}

std::string host_base64(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::string s;
    // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters.
    s.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        // Bytes past the end count as zero. The single byte 0x4D gives v = 0x4D0000, whose first
        // two sextets are 19 and 16: "TQ==".
        const uint32_t v =
            uint32_t(p[i]) << 16 | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
        s += B64[v >> 18];
        s += B64[(v >> 12) & 63];
        s += i + 1 < n ? B64[(v >> 6) & 63] : '=';
        s += i + 2 < n ? B64[v & 63] : '=';
    }
    return s;
}

// An empty string succeeds with empty out. On false, out may hold the groups decoded before the
// bad one.
bool host_unbase64(const std::string& s, std::vector<uint8_t>& out) {
    out.clear();
    if (s.size() % 4) return false;
    for (size_t i = 0; i < s.size(); i += 4) {
        const bool last = i + 4 == s.size();
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; j++) {
            const char c = s[i + size_t(j)];
            // Padding can only be the third or fourth character of the last group; elsewhere '='
            // falls through to b64_value and is refused.
            if (c == '=' && last && j >= 2) {
                v[j] = 0;
                pad++;
                continue;
            }
            if (pad) return false;  // a character after padding
            v[j] = b64_value(c);
            if (v[j] < 0) return false;
        }
        const uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(uint8_t(w >> 16));
        // Each '=' drops one byte: "TQ==" has pad 2 and yields just 0x4D.
        if (pad < 2) out.push_back(uint8_t(w >> 8));
        if (pad < 1) out.push_back(uint8_t(w));
    }
    return true;
}

// SPDX-License-Identifier: MIT
// lzss.cpp -- the LZSS codec: tree encoder, ring decoder, memory and file wrappers.
//
// Depends on the far heap (work areas), the video BIOS and stdout (out-of-memory exit).
// Both cores are templates over a byte source and a byte sink, so the routine-pointer entry
// points and the memory and file wrappers share one implementation while the wrappers avoid
// an indirect call per byte.
#include "graphics/lzss.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"

/*
=============================================================================

                              GLOBALS

=============================================================================
*/

uint8_t lzss_level;

namespace {

constexpr unsigned N = LZSS_N;
constexpr unsigned F = LZSS_F;
constexpr unsigned NIL = LZSS_NIL;
constexpr unsigned RING_MASK = N - 1;
constexpr unsigned RING_BYTES = N + F - 1;  // 17 mirrored bytes so a comparison never wraps
constexpr unsigned ROOT0 = N + 1;           // root of the tree of first byte b: ROOT0 + b
constexpr unsigned LSON_ENTRIES = N + 1;
constexpr unsigned RSON_ENTRIES = N + 257;
constexpr unsigned DAD_ENTRIES = N + 1;

uint8_t* lzssl_ring;
uint16_t* lzssl_lson;
uint16_t* lzssl_rson;
uint16_t* lzssl_dad;
bool lzssl_running;  // a run is active: a nested one does nothing

[[noreturn]] void lzssl_out_of_memory() {
    pc_regs r;
    r.ax = 0x0003;  // 80x25 text mode
    pc_int86(0x10, &r);
    pc_printf("lzss: out of memory\n");
    pc_fflush_stdout();
    exit(1);
}

void* lzssl_calloc(uint32_t bytes) {
    void* p = pc_farcalloc(bytes, 1);
    if (!p) lzssl_out_of_memory();
    return p;
}

/*
=============================================================================

                         SOURCES AND SINKS

=============================================================================
*/

struct routine_source {
    lzss_source fn;
    int get() {
        if (!fn) return -1;
        int c = fn();
        return c < 0 ? -1 : (c & 0xFF);
    }
};

struct routine_sink {
    lzss_sink fn;
    void put(uint8_t c) {
        if (fn) fn(c);
    }
};

struct mem_source {
    const uint8_t* p;
    const uint8_t* end;
    mem_source(const void* src, int32_t len) : p(static_cast<const uint8_t*>(src)), end(p) {
        if (p && len > 0) end = p + len;
    }
    int get() { return p < end ? *p++ : -1; }
};

// Counts every byte offered; stores only those within the capacity.
struct mem_sink {
    uint8_t* dst;
    int64_t cap;
    int64_t count = 0;
    mem_sink(void* d, int32_t capacity) : dst(static_cast<uint8_t*>(d)), cap(d ? capacity : 0) {}
    void put(uint8_t c) {
        if (count < cap) dst[count] = c;
        ++count;
    }
    int32_t produced() const { return count > INT32_MAX ? INT32_MAX : int32_t(count); }
};

struct file_source {
    FILE* f;
    int get() {
        if (!f) return -1;
        int c = getc_unlocked(f);
        return c == EOF ? -1 : c;
    }
};

struct file_sink {
    FILE* f;
    void put(uint8_t c) {
        if (f) putc_unlocked(c, f);
    }
};

/*
=============================================================================

                              ENCODER

=============================================================================
*/

struct encoder {
    uint8_t* ring;
    uint16_t* lson;
    uint16_t* rson;
    uint16_t* dad;
    unsigned match_pos = 0;
    unsigned match_len = 0;

    static uint64_t load8(const uint8_t* p) {
        uint64_t v;
        memcpy(&v, p, 8);
        return v;
    }

    // Put the string at ring position r into its tree and find the longest match on the way
    // down; an equal string already there is replaced by r. The key's bytes 1..17 are held
    // in registers and compared eight at a time (byte 0 is equal by choice of tree).
    void insert(unsigned r) {
        static_assert(std::endian::native == std::endian::little);
        const uint8_t* key = ring + r;
        const uint64_t k1 = load8(key + 1), k9 = load8(key + 9);
        const uint8_t k17 = key[17];
        unsigned p = ROOT0 + key[0];
        rson[r] = lson[r] = uint16_t(NIL);
        unsigned len = 0;
        uint16_t* link = &rson[p];
        for (;;) {
            unsigned next = *link;
            if (next == NIL) {
                *link = uint16_t(r);
                dad[r] = uint16_t(p);
                match_len = len;
                return;
            }
            p = next;
            const uint8_t* node = ring + p;
            unsigned i;
            bool greater;  // key above the node's string: go right
            uint64_t y = load8(node + 1);
            if (k1 != y) {
                i = 1 + unsigned(std::countr_zero(k1 ^ y)) / 8;
                greater = __builtin_bswap64(k1) > __builtin_bswap64(y);
            } else if ((y = load8(node + 9)) != k9) {
                i = 9 + unsigned(std::countr_zero(k9 ^ y)) / 8;
                greater = __builtin_bswap64(k9) > __builtin_bswap64(y);
            } else if (k17 != node[17]) {
                i = 17;
                greater = k17 > node[17];
            } else {
                i = F;
                greater = true;
            }
            // Strictly longer: the first node met wins among equals. Written without a
            // branch, which the tree walk would mispredict half of the time.
            unsigned longer = 0u - unsigned(i > len);  // all ones when longer
            match_pos = (p & longer) | (match_pos & ~longer);
            len = (i & longer) | (len & ~longer);
            if (len >= F) break;
            link = greater ? &rson[p] : &lson[p];
        }
        match_len = len;
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = uint16_t(r);
        dad[rson[p]] = uint16_t(r);
        take_place(p, r);
    }

    // x takes p's place under p's parent (the right link tested first); p leaves the tree.
    void take_place(unsigned p, unsigned x) {
        dad[x] = dad[p];
        if (rson[dad[p]] == p) rson[dad[p]] = uint16_t(x);
        else lson[dad[p]] = uint16_t(x);
        dad[p] = uint16_t(NIL);
    }

    void remove(unsigned p) {
        if (dad[p] == NIL) return;
        unsigned q;
        if (rson[p] == NIL) {
            q = lson[p];
        } else if (lson[p] == NIL) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != NIL) {
                do q = rson[q];
                while (rson[q] != NIL);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = uint16_t(q);
            }
            rson[q] = rson[p];
            dad[rson[p]] = uint16_t(q);
        }
        take_place(p, q);
    }
};

// Starts a run, or refuses a nested one. Work areas of the level, the ring filled with spaces
// before the start position and zeros from there (mirror included), so that the output never
// depends on what an earlier run left.
bool lzssl_begin(uint8_t level) {
    // differences.md S6: a nested run does nothing
    if (lzssl_running) return false;
    lzssl_running = true;
    lzss_alloc(level);
    memset(lzssl_ring, LZSS_FILL, LZSS_START);
    memset(lzssl_ring + LZSS_START, 0, RING_BYTES - LZSS_START);
    return true;
}

void lzssl_end() {
    lzssl_running = false;
    lzss_free();
}

template <class Sink>
void lzssl_put_group(Sink& sink, const uint8_t* group, unsigned n) {
    for (unsigned i = 0; i < n; i++) sink.put(group[i]);
}

template <class Source, class Sink>
void lzssl_encode_run(Source& source, Sink& sink) {
    if (!lzssl_begin(2)) return;
    encoder e{lzssl_ring, lzssl_lson, lzssl_rson, lzssl_dad};
    uint8_t* const ring = e.ring;
    for (unsigned i = ROOT0; i < RSON_ENTRIES; i++) e.rson[i] = uint16_t(NIL);
    for (unsigned i = 0; i < N; i++) e.dad[i] = uint16_t(NIL);

    unsigned s = 0, r = LZSS_START;
    bool eof = false;
    unsigned len = 0;
    for (; len < F; len++) {
        int c = source.get();
        if (c < 0) {
            eof = true;
            break;
        }
        ring[r + len] = uint8_t(c);
    }

    if (len > 0) {
        for (unsigned i = 1; i <= F; i++) e.insert(r - i);
        e.insert(r);

        uint8_t group[17];
        group[0] = 0;
        unsigned gp = 1;
        uint8_t mask = 1;
        do {
            if (e.match_len > len) e.match_len = len;
            if (e.match_len <= unsigned(LZSS_THRESHOLD)) {
                e.match_len = 1;
                group[0] |= mask;
                group[gp++] = ring[r];
            } else {
                group[gp++] = uint8_t(e.match_pos);
                group[gp++] = uint8_t(((e.match_pos >> 4) & 0xF0) | (e.match_len - 3));
            }
            mask = uint8_t(mask << 1);
            if (mask == 0) {
                lzssl_put_group(sink, group, gp);
                group[0] = 0;
                gp = 1;
                mask = 1;
            }

            unsigned last = e.match_len, i = 0;
            for (; i < last && !eof; i++) {
                int c = source.get();
                if (c < 0) {
                    eof = true;
                    break;
                }
                e.remove(s);
                ring[s] = uint8_t(c);
                if (s < F - 1) ring[s + N] = uint8_t(c);
                s = (s + 1) & RING_MASK;
                r = (r + 1) & RING_MASK;
                e.insert(r);
            }
            for (; i < last; i++) {  // input exhausted: let the look-ahead run dry
                e.remove(s);
                s = (s + 1) & RING_MASK;
                r = (r + 1) & RING_MASK;
                if (--len) e.insert(r);
            }
        } while (len > 0);
        if (gp > 1) lzssl_put_group(sink, group, gp);
    }
    lzssl_end();
}

/*
=============================================================================

                              DECODER

=============================================================================
*/

template <class Source, class Sink>
void lzssl_decode_run(Source& source, Sink& sink) {
    if (!lzssl_begin(1)) return;
    uint8_t* const ring = lzssl_ring;

    unsigned r = LZSS_START;
    unsigned flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            int c = source.get();
            if (c < 0) break;
            flags = unsigned(c) | 0xFF00;
        }
        if (flags & 1) {
            int c = source.get();
            if (c < 0) break;
            sink.put(uint8_t(c));
            ring[r] = uint8_t(c);
            r = (r + 1) & RING_MASK;
        } else {
            int b0 = source.get();
            if (b0 < 0) break;
            int b1 = source.get();
            if (b1 < 0) break;
            unsigned pos = unsigned(b0) | ((unsigned(b1) & 0xF0) << 4);
            unsigned n = (unsigned(b1) & 0x0F) + LZSS_THRESHOLD + 1;
            for (unsigned k = 0; k < n; k++) {  // byte by byte: a reference may overlap itself
                uint8_t c = ring[(pos + k) & RING_MASK];
                sink.put(c);
                ring[r] = c;
                r = (r + 1) & RING_MASK;
            }
        }
    }
    lzssl_end();
}

}  // namespace

/*
=============================================================================

                           WORK AREAS

=============================================================================
*/

// differences.md S7: missing trees added
void lzss_alloc(uint8_t level) {
    if (level == 0 || lzss_level >= level) return;  // already there: used as they are
    if (!lzssl_ring) lzssl_ring = static_cast<uint8_t*>(lzssl_calloc(RING_BYTES));
    if (level >= 2) {
        lzssl_lson = static_cast<uint16_t*>(lzssl_calloc(LSON_ENTRIES * 2));
        lzssl_rson = static_cast<uint16_t*>(lzssl_calloc(RSON_ENTRIES * 2));
        lzssl_dad = static_cast<uint16_t*>(lzssl_calloc(DAD_ENTRIES * 2));
        level = 2;
    }
    lzss_level = level;
}

void lzss_free() {
    if (lzss_level == 0 || lzssl_running) return;  // nothing there, or a run still uses them
    pc_farfree(lzssl_ring);
    lzssl_ring = nullptr;
    if (lzss_level > 1) {
        pc_farfree(lzssl_lson);
        pc_farfree(lzssl_rson);
        pc_farfree(lzssl_dad);
        lzssl_lson = lzssl_rson = lzssl_dad = nullptr;
    }
    lzss_level = 0;
}

/*
=============================================================================

                          ENTRY POINTS

=============================================================================
*/

void lzss_encode(lzss_source source, lzss_sink sink) {
    routine_source in{source};
    routine_sink out{sink};
    lzssl_encode_run(in, out);
}

void lzss_decode(lzss_source source, lzss_sink sink) {
    routine_source in{source};
    routine_sink out{sink};
    lzssl_decode_run(in, out);
}

void lzss_decode_buf(const void* src, int32_t srclen, void* dst, int32_t dstcap, int32_t* produced) {
    mem_source in(src, srclen);
    mem_sink out(dst, dstcap);
    lzssl_decode_run(in, out);
    if (produced) *produced = out.produced();
}

void lzss_encode_buf(const void* src, int32_t srclen, void* dst, int32_t dstcap, int32_t* produced) {
    mem_source in(src, srclen);
    mem_sink out(dst, dstcap);
    lzssl_encode_run(in, out);
    if (produced) *produced = out.produced();
}

namespace {

// A buffer wrapper over descriptors: the produced length goes back into dst->len.
void lzssl_over_descriptors(void (*wrapper)(const void*, int32_t, void*, int32_t, int32_t*),
                            const lzss_buf* src, lzss_buf* dst) {
    int32_t produced = 0;
    wrapper(src ? src->ptr : nullptr, src ? src->len : 0, dst ? dst->ptr : nullptr, dst ? dst->len : 0,
            &produced);
    if (dst) dst->len = produced;
}

}  // namespace

void lzss_decode_mem(const lzss_buf* src, lzss_buf* dst) {
    lzssl_over_descriptors(lzss_decode_buf, src, dst);
}

void lzss_encode_mem(const lzss_buf* src, lzss_buf* dst) {
    lzssl_over_descriptors(lzss_encode_buf, src, dst);
}

void lzss_decode_file(FILE* in, FILE* out) {
    file_source src{in};
    file_sink snk{out};
    lzssl_decode_run(src, snk);
}

void lzss_encode_file(FILE* in, FILE* out) {
    file_source src{in};
    file_sink snk{out};
    lzssl_encode_run(src, snk);
}

/*
====================
= lzss_reset: no buffers, no run, as at program start
====================
*/
void lzss_reset() {
    pc_farfree(lzssl_ring);
    pc_farfree(lzssl_lson);
    pc_farfree(lzssl_rson);
    pc_farfree(lzssl_dad);
    lzssl_ring = nullptr;
    lzssl_lson = lzssl_rson = lzssl_dad = nullptr;
    lzssl_running = false;
    lzss_level = 0;
}

// SPDX-License-Identifier: MIT
// loadat.cpp -- the shape-file loader (a .gsk key file naming numbered shapes and their
// offsets, a .gso data file holding them) and the art list built on it.
//
// Depends on the PC's files and far heap, the shape routines and abend.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "graphics/shape.h"
#include "machine/abend.h"
#include "machine/textnum.h"
#include "pc/pc.h"

// =============================================================================================
// Globals
// =============================================================================================

int32_t* loadat_fileoffsets;
uint8_t loadat_header[LOADAT_HEADERBYTES];
int16_t artlist_autotrim = 0;
int16_t artlist_trimcolor = 0;

namespace {

constexpr int LDL_NAMEBYTES = 128;  // names are cut to fit, never overrun
constexpr uint8_t LDL_BANNER_END = 0x1A;
constexpr int32_t LDL_MAXNUMBER = 32766;  // the count, one more, must stay a 16-bit number

FILE* ldl_gso;
int32_t ldl_gsosize;  // bytes in the open .gso: nothing is read beyond them
int16_t ldl_count;
int16_t ldl_cursor;

[[noreturn]] void ldl_fail_name(int16_t code, const char* name) {
    ab_setclue(name);
    abend(code);
}

// Positions the key file after its banner: everything up to a 0x1A among the first 80 bytes
// (not counting the file's last byte).
void ldl_skip_banner(FILE* f) {
    rewind(f);
    uint8_t head[LOADAT_BANNERBYTES];
    size_t n = fread(head, 1, sizeof head, f);
    long start = 0;
    if (n > 0) {
        // At most the file length minus one: a 0x1A that is the last byte of the file is text.
        fseek(f, 0, SEEK_END);
        long len = ftell(f);
        size_t look = n;
        if (len >= 0 && long(look) > len - 1) look = size_t(len > 0 ? len - 1 : 0);
        for (size_t i = 0; i < look; i++)
            if (head[i] == LDL_BANNER_END) {
                start = long(i) + 1;
                break;
            }
    }
    clearerr(f);
    fseek(f, start, SEEK_SET);
}

// One key-file line into buf; the rest of a line longer than the buffer is dropped with it.
// differences.md S33: the rest of an over-long line dropped
bool ldl_readline(FILE* f, char* buf, int size) {
    if (!fgets(buf, size, f)) return false;
    size_t len = strlen(buf);
    if (len > 0 && buf[len - 1] != '\n' && !feof(f)) {
        int c;
        while ((c = getc(f)) != EOF && c != '\n') {}
    }
    return true;
}

// The shape number after the first '@' of a line, checked to fit the table.
// differences.md M35: shape numbers outside the table end the program
int16_t ldl_shapenumber(const char* at) {
    long n = textnum_atol(at + 1);
    if (n < 0 || n > LDL_MAXNUMBER) ab_failf(AB_GENERIC, "ill-formed GSK file: bad @-number: %ld", n);
    return int16_t(n);
}

void ldl_first_pass(FILE* key) {
    char line[LOADAT_LINEBYTES];
    int32_t count = -1;
    ldl_skip_banner(key);
    while (!feof(key) && ldl_readline(key, line, sizeof line)) {
        if (!line[0]) continue;
        if (const char* at = strchr(line, '@')) {
            int16_t n = ldl_shapenumber(at);
            if (n >= count) count = n + 1;
        }
    }
    if (count == -1) ldl_fail_name(AB_GENERIC, "loadat: opened file without @-numbered shapes");
    loadat_fileoffsets = static_cast<int32_t*>(pc_farcalloc(uint32_t(count), sizeof(int32_t)));
    if (!loadat_fileoffsets) ldl_fail_name(AB_NOMEM, "loadat_fileoffsets");
    ldl_count = int16_t(count);
}

void ldl_second_pass(FILE* key) {
    char line[LOADAT_LINEBYTES];
    ldl_skip_banner(key);
    while (!feof(key) && ldl_readline(key, line, sizeof line)) {
        if (!line[0]) continue;
        const char* at = strchr(line, '@');
        if (!at) continue;
        int16_t n = ldl_shapenumber(at);
        const char* colon = strchr(at, ':');
        if (!colon) ldl_fail_name(AB_GENERIC, "ill-formed GSK file: missing colon");
        if (loadat_fileoffsets[n] != 0) ab_failf(AB_GENERIC, "duplicate @-number:  %ld", long(n));
        long off = textnum_atol(colon + 1);
        // An offset outside the data file could never be read; it is refused when it is asked for.
        loadat_fileoffsets[n] = off < 0 || off > INT32_MAX ? -1 : int32_t(off);
    }
}

bool ldl_read(void* dst, uint32_t n) { return fread(dst, 1, n, ldl_gso) == n; }

}  // namespace

// =============================================================================================
// Loader
// =============================================================================================

/*
====================
= loadat
====================
*/
void loadat(const char* name) {
    loadat_close();
    char base[LDL_NAMEBYTES], keyname[LDL_NAMEBYTES + 4], dataname[LDL_NAMEBYTES + 4];
    snprintf(base, sizeof base, "%s", name ? name : "");
    if (char* dot = strchr(base, '.')) *dot = '\0';
    snprintf(keyname, sizeof keyname, "%s.gsk", base);
    snprintf(dataname, sizeof dataname, "%s.gso", base);

    FILE* key = pc_fopen(keyname, "rb");
    if (!key) ldl_fail_name(AB_NOTFOUND, keyname);
    ldl_skip_banner(key);

    ldl_gso = pc_fopen(dataname, "rb");
    if (!ldl_gso) {
        fclose(key);
        ldl_fail_name(AB_NOTFOUND, dataname);
    }
    fseek(ldl_gso, 0, SEEK_END);
    long size = ftell(ldl_gso);
    ldl_gsosize = size < 0 || size > INT32_MAX ? 0 : int32_t(size);
    rewind(ldl_gso);
    uint8_t lenbytes[2];
    if (!ldl_read(lenbytes, 2)) ldl_fail_name(AB_GENERIC, "loadat: no header in GSO file");
    uint16_t hlen = uint16_t(lenbytes[0] | lenbytes[1] << 8);
    // Only the first 32 header bytes are kept; a longer header is skipped over.
    uint16_t keep = hlen < LOADAT_HEADERBYTES ? hlen : uint16_t(LOADAT_HEADERBYTES);
    if (!ldl_read(loadat_header, keep)) ldl_fail_name(AB_GENERIC, "loadat: GSO header cut short");

    ldl_first_pass(key);
    ldl_second_pass(key);
    fclose(key);
}

int16_t loadat_count() { return ldl_count; }

int16_t loadat_isdefined(int16_t n) {
    return loadat_fileoffsets && n >= 0 && n < ldl_count && loadat_fileoffsets[n] != 0 ? 1 : 0;
}

/*
====================
= loadat_loadnum: a shape that would reach past the end of the data file is refused before
= anything is allocated
====================
*/
void loadat_loadnum(int16_t n, uint8_t** shape) {
    if (!loadat_fileoffsets) ldl_fail_name(AB_GENERIC, "loadat_loadnum: open not called first");
    if (!loadat_isdefined(n)) ab_failf(AB_GENERIC, "loadat_loadnum: undef @-number: %ld", long(uint16_t(n)));
    int32_t off = loadat_fileoffsets[n];
    uint32_t prefix = loadat_header[LOADAT_HOTSPOTBYTE] ? VGASHAP_HOTSPOT : 0;
    uint8_t wh[VGASHAP_HEADER];
    if (off < 0 || fseek(ldl_gso, off + long(prefix), SEEK_SET) != 0 || !ldl_read(wh, sizeof wh))
        ab_failf(AB_GENERIC, "loadat_loadnum: @-number %ld past end of file", long(uint16_t(n)));
    int16_t w = vgashap_w(wh), h = vgashap_h(wh);
    // differences.md M36: offsets and sizes checked against the file
    if (w < 0 || h < 0)
        ab_failf(AB_GENERIC, "loadat_loadnum: @-number %ld has a negative size", long(uint16_t(n)));
    uint32_t size = uint32_t(w) * uint32_t(h) + VGASHAP_HEADER + prefix;
    if (int64_t(off) + size > ldl_gsosize)
        ab_failf(AB_GENERIC, "loadat_loadnum: @-number %ld past end of file", long(uint16_t(n)));
    auto* block = static_cast<uint8_t*>(pc_farmalloc(size));
    if (!block) ldl_fail_name(AB_NOMEM, "loadat_loadnum(): newshape");
    if (fseek(ldl_gso, off, SEEK_SET) != 0 || !ldl_read(block, size)) {
        pc_farfree(block);
        ab_failf(AB_GENERIC, "loadat_loadnum: @-number %ld past end of file", long(uint16_t(n)));
    }
    *shape = block;
}

int16_t loadat_first(int16_t* n) {
    ldl_cursor = 0;
    return loadat_findnext(n);
}

int16_t loadat_findnext(int16_t* n) {
    if (!loadat_fileoffsets) ldl_fail_name(AB_GENERIC, "loadat_findnext: open not called first");
    for (; ldl_cursor < ldl_count; ldl_cursor++) {
        if (loadat_fileoffsets[ldl_cursor] != 0) {
            *n = ldl_cursor++;
            return 0;
        }
    }
    *n = -1;
    return 1;
}

void loadat_close() {
    if (loadat_fileoffsets) pc_farfree(loadat_fileoffsets);
    loadat_fileoffsets = nullptr;
    if (ldl_gso) fclose(ldl_gso);
    ldl_gso = nullptr;
    ldl_gsosize = 0;
    memset(loadat_header, 0, sizeof loadat_header);
    ldl_count = 0;
    ldl_cursor = 0;
}

// =============================================================================================
// Art list
// =============================================================================================

void artlist_load(const char* name, artlist* galp) {
    if (!galp) return;
    if (galp->loaded) ldl_fail_name(AB_GENERIC, "artlist already loaded");
    loadat(name);
    galp->hotspot = int8_t(loadat_header[LOADAT_HOTSPOTBYTE]);
    galp->count = loadat_count();
    galp->shapes = static_cast<uint8_t**>(pc_farcalloc(uint32_t(galp->count), sizeof(uint8_t*)));
    if (!galp->shapes) ldl_fail_name(AB_NOMEM, "galp->shapes");
    for (int16_t i = 0; i < galp->count; i++) {
        if (!loadat_isdefined(i)) continue;
        loadat_loadnum(i, &galp->shapes[i]);
        if (galp->hotspot) {
            uint8_t* s = galp->shapes[i];
            const uint8_t* rec = s + VGASHAP_HOTSPOT;
            vgashap_setsize(s, int16_t(vgashap_w(rec) >> 1), int16_t(vgashap_h(rec) >> 1));
            if (artlist_autotrim) galp->shapes[i] = vgashap_autotrim(s, artlist_trimcolor, 1);
        }
    }
    loadat_close();
    galp->loaded = 1;
}

uint8_t* artlist_get(artlist* galp, int16_t n) {
    if (!galp || !galp->shapes || galp->count <= 0) return nullptr;
    if (n < 0 || n >= galp->count || !galp->shapes[n]) return galp->shapes[0];
    return galp->shapes[n];
}

void artlist_free(artlist* galp) {
    if (!galp || !galp->loaded) return;
    galp->loaded = 0;
    if (!galp->shapes) return;
    for (int16_t i = 0; i < galp->count; i++)
        if (galp->shapes[i]) pc_farfree(galp->shapes[i]);
    pc_farfree(galp->shapes);
    galp->shapes = nullptr;
}

// Back to the state at program start: no pair open, the art list's trimming off.
void loadat_reset() {
    loadat_close();
    artlist_autotrim = 0;
    artlist_trimcolor = 0;
}

// SPDX-License-Identifier: MIT
// rix.cpp -- RIX and CRX picture services (see rix.h).
//
// Depends on the emulated PC (files, far heap, video BIOS, console), the LZSS codec, the
// keyboard manager and the exit routine.
#include "graphics/rix.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/lzss.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

namespace {

// =============================================================================================
// Globals
// =============================================================================================

// The packed header of a RIX file.
struct __attribute__((packed)) rixl_hdr {
    char sig[4];
    uint16_t width;
    uint16_t height;
    uint8_t paltype;
    uint8_t storage;
};
static_assert(sizeof(rixl_hdr) == RIX_HDRBYTES, "rix: hdr wrong size (compiler may be padding structs)");

constexpr uint8_t RIXL_TEXTMODE = 0x03;
constexpr char RIXL_MARK[3] = {'R', 'I', 'X'};

// The transfer of the CRX routines: one instance, set up by each CRX opcode.
uint16_t rixl_count;
uint8_t rixl_stop;
uint8_t* rixl_cptr;
FILE* rixl_file;
uint8_t rixl_writefailed;  // a byte of the save did not reach the file

// =============================================================================================
// Failures
// =============================================================================================

/*
====================
= rixl_fatal: text mode, the message, the BIOS keyboard back, one key, then abend
====================
*/
[[noreturn]] void rixl_fatal(const char* clue, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void rixl_fatal(const char* clue, const char* fmt, ...) {
    if (rixl_file) {
        fclose(rixl_file);
        rixl_file = nullptr;
    }
    pc_regs r;
    r.ax = RIXL_TEXTMODE;
    pc_int86(0x10, &r);

    char msg[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    pc_printf("%s", msg);

    kbd_remove();
    kbd_getkey();
    if (clue) ab_setclue(clue);
    abend(AB_GENERIC);
}

[[noreturn]] void rixl_cantopen(const char* name) {
    rixl_fatal(nullptr, "rix_services: can't open file %s", name);
}
[[noreturn]] void rixl_nomem(uint16_t opcode) {
    rixl_fatal(nullptr, "rix_services: out of memory, opcode = %u", opcode);
}
[[noreturn]] void rixl_truncated(const char* name) {
    rixl_fatal(name, "rix_services: file %s is truncated", name);
}

uint8_t* rixl_alloc(uint32_t n, uint16_t opcode) {
    auto* p = static_cast<uint8_t*>(pc_farcalloc(n, 1));
    if (!p) rixl_nomem(opcode);
    return p;
}

// =============================================================================================
// Transfers
// =============================================================================================

// The memory source of the save: the next pixel, -1 once the count is spent.
int16_t rixl_memsource() {
    if (rixl_count == 0) return -1;
    rixl_count--;
    return *rixl_cptr++;
}

int16_t rixl_filesink(uint8_t c) {
    if (fputc(c, rixl_file) == EOF) rixl_writefailed = 1;
    return 0;
}

void rixl_transfer(uint8_t* pixels, uint32_t count, FILE* f) {
    rixl_count = uint16_t(count);
    rixl_stop = 0;
    rixl_cptr = pixels;
    rixl_file = f;
}

// Bytes a CRX transfer may fill: a full picture, or less when the buffer is known to be smaller.
uint32_t rixl_crxbytes(const rix_rec* rixp) {
    return rixp->size && rixp->size < CRX_PIXELS ? rixp->size : CRX_PIXELS;
}

// =============================================================================================
// Services
// =============================================================================================

void rixl_init(rix_rec* rixp) {
    memset(rixp, 0, sizeof *rixp);
    memcpy(rixp->mark, RIXL_MARK, sizeof RIXL_MARK);
}

void rixl_release(rix_rec* rixp) {
    if (rixp->loaded) {
        if (rixp->palette) pc_farfree(rixp->palette);
        if (rixp->pixels) pc_farfree(rixp->pixels);
        rixp->palette = nullptr;
        rixp->pixels = nullptr;
    }
    rixl_init(rixp);
}

/*
====================
= rixl_load_rix: the whole picture must be in the file; its size is checked before allocating
====================
*/
void rixl_load_rix(rix_rec* rixp, const char* name, uint16_t opcode) {
    FILE* f = pc_fopen(name, "rb");
    if (!f) rixl_cantopen(name);
    rixl_file = f;
    rixl_hdr hdr;
    if (fread(&hdr, 1, sizeof hdr, f) != sizeof hdr) rixl_truncated(name);
    uint16_t w = hdr.width, h = hdr.height;  // little-endian on disk and here
    if (w == 0 || h == 0)
        // differences.md M29: size in 32 bits, bad sizes and short files reported
        rixl_fatal(name, "rix_services: bad picture size %ux%u in file %s", w, h, name);
    uint32_t n = uint32_t(w) * h;
    if (fseek(f, 0, SEEK_END) != 0 || ftell(f) < long(RIX_PIXOFS + n)) rixl_truncated(name);
    fseek(f, long(RIX_HDRBYTES), SEEK_SET);

    rixp->palette = rixl_alloc(RIX_PALBYTES, opcode);
    if (fread(rixp->palette, 1, RIX_PALBYTES, f) != RIX_PALBYTES) rixl_truncated(name);
    rixp->pixels = rixl_alloc(n, opcode);
    if (fread(rixp->pixels, 1, n, f) != n) rixl_truncated(name);
    rixp->size = n;
    rixp->width = w;
    rixp->height = h;
    rixp->loaded = 1;
    fclose(f);
    rixl_file = nullptr;
}

/*
====================
= rixl_load_crx: 210 into new buffers, 211 into the record's own
====================
*/
void rixl_load_crx(rix_rec* rixp, const char* name, uint16_t opcode) {
    if (opcode == RIX_RELOAD_CRX && (!rixp->palette || !rixp->pixels)) {
        ab_setclue("crx:ptrs not setup");
        abend(AB_GENERIC);
    }
    char fname[RIX_NAMEBYTES];
    // differences.md S31: the name copied with a bound
    snprintf(fname, sizeof fname, "%s", name);
    if (!strchr(fname, '.')) {
        size_t len = strlen(fname);
        snprintf(fname + len, sizeof fname - len, ".crx");
    }

    FILE* f = pc_fopen(fname, "rb");
    if (!f) rixl_cantopen(fname);
    rixl_file = f;
    if (opcode == RIX_LOAD_CRX) rixp->palette = rixl_alloc(RIX_PALBYTES, opcode);
    // differences.md M30: a short palette is reported
    if (fread(rixp->palette, 1, RIX_PALBYTES, f) != RIX_PALBYTES) rixl_truncated(fname);
    if (opcode == RIX_LOAD_CRX) {
        rixp->pixels = rixl_alloc(CRX_PIXELS, opcode);
        rixp->size = CRX_PIXELS;
    }
    uint32_t n = rixl_crxbytes(rixp);
    rixl_transfer(rixp->pixels, n, f);
    lzss_decode(rix_io0, rix_io1);
    rixp->size = n;
    rixp->width = CRX_WIDTH;
    rixp->height = uint16_t(n / CRX_WIDTH);
    rixp->loaded = 1;
    fclose(f);
    rixl_file = nullptr;
}

void rixl_save_crx(rix_rec* rixp, const char* name) {
    if (!rixp->loaded) return;
    FILE* f = pc_fopen(name, "wb");
    if (!f) rixl_cantopen(name);
    rixl_file = f;
    rixl_writefailed = fwrite(rixp->palette, 1, RIX_PALBYTES, f) != RIX_PALBYTES;
    rixl_transfer(rixp->pixels, rixp->pixels ? rixl_crxbytes(rixp) : 0, f);
    lzss_encode(rixl_memsource, rixl_filesink);
    rixl_file = nullptr;
    // a picture that did not reach the disk whole must not pass for saved
    // differences.md M31: a failed save is reported
    if (fclose(f) != 0 || rixl_writefailed) rixl_fatal(name, "rix_services: can't write file %s", name);
}

// differences.md M27: only the bytes the picture holds
void rixl_show(const rix_rec* rixp) {
    if (!rixp->pixels) return;
    // only what the picture holds: a small RIX picture leaves the rest of the screen alone
    memcpy(pc_mk_fp(PC_SEG_VGA, 0), rixp->pixels, rixl_crxbytes(rixp));
}

}  // namespace

// =============================================================================================
// Byte source and sink of the CRX loads
// =============================================================================================

int16_t rix_io0() {
    if (rixl_stop || !rixl_file) return -1;
    int c = fgetc(rixl_file);
    return c == EOF ? int16_t(-1) : int16_t(c);
}

/*
====================
= rix_io1: the pixels must still be 0 where decoded bytes land
====================
*/
int16_t rix_io1(uint8_t c) {
    if (rixl_count == 0) {
        rixl_stop = 1;  // the byte is dropped; the next request of the source ends the run
        return 0;
    }
    rixl_count--;
    // differences.md M28: abend(105), not the farewell
    if (*rixl_cptr != 0) rixl_fatal(nullptr, "rix_io1: *cptr not zero, count = %u", rixl_count);
    *rixl_cptr++ = c;
    return 0;
}

// =============================================================================================
// The entry point
// =============================================================================================

int16_t rix_services(uint16_t opcode, rix_rec* rixp, ...) {
    if (opcode != RIX_INIT && (!rixp || memcmp(rixp->mark, RIXL_MARK, sizeof RIXL_MARK) != 0))
        rixl_fatal(nullptr, "rix_services: invalid rixp, opcode = %u", opcode);

    const char* name = nullptr;
    if (opcode == RIX_LOAD_RIX || opcode == RIX_LOAD_CRX || opcode == RIX_RELOAD_CRX ||
        opcode == RIX_SAVE_CRX) {
        va_list ap;
        va_start(ap, rixp);
        name = va_arg(ap, const char*);
        va_end(ap);
        if (!name) rixl_cantopen("(null)");
    }

    switch (opcode) {
    case RIX_INIT:
        if (rixp) rixl_init(rixp);
        break;
    case RIX_RELEASE: rixl_release(rixp); break;
    case RIX_LOAD_RIX: rixl_load_rix(rixp, name, opcode); break;
    case RIX_LOAD_CRX:
    case RIX_RELOAD_CRX: rixl_load_crx(rixp, name, opcode); break;
    case RIX_SAVE_CRX: rixl_save_crx(rixp, name); break;
    case RIX_SHOW: rixl_show(rixp); break;
    // %d of a 16-bit opcode: 65535 shows as -1
    default: rixl_fatal(nullptr, "rix_services: bad opcode = %d", int(int16_t(opcode)));
    }
    return 0;
}

/*
====================
= rix_reset: no file, no run, as at program start
====================
*/
void rix_reset() {
    if (rixl_file) fclose(rixl_file);
    rixl_file = nullptr;
    rixl_count = 0;
    rixl_stop = 0;
    rixl_cptr = nullptr;
    rixl_writefailed = 0;
}

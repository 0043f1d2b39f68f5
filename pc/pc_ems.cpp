// SPDX-License-Identifier: MIT
// ems.cpp -- the expanded-memory manager of the emulated PC (int 67h).
//
// A LIM driver with a 64 KB page frame at E000h (four 16 KB physical pages) over 4 MB of
// logical pages. PENDULIX_EMS picks the driver: "4.0" (default), "3.2" (an older driver whose
// 4.0 functions answer 84h) or "off" (no driver; int 67h leads nowhere).
//
// Mapping copies: the frame holds the bytes of the mapped logical pages; before any change of
// the map every mapped physical page is written back to its logical page, then the newly
// mapped pages are copied in. What a program writes through the frame therefore persists in
// the logical page, and a page seen again later shows it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/pc_devices.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------
constexpr uint32_t EMS_PAGE = 16384;
constexpr int EMS_PHYS = 4;                // physical pages in the frame
constexpr uint16_t EMS_TOTAL_PAGES = 256;  // 4 MB of logical pages
constexpr int EMS_HANDLES = 255;           // handle 0 (the system's) and 1..254
constexpr uint16_t EMS_UNMAPPED = 0xFFFF;
constexpr uint16_t EMS_MAP_MAGIC = 0x4D45;  // first word of a saved page map ("EM")
constexpr uint8_t EMS_MAP_BYTES = 2 + EMS_PHYS * 4;

// LIM status codes (AH)
constexpr uint8_t ST_OK = 0x00;
constexpr uint8_t ST_BADHANDLE = 0x83;
constexpr uint8_t ST_BADFUNC = 0x84;
constexpr uint8_t ST_NOHANDLES = 0x85;
constexpr uint8_t ST_CONTEXT = 0x86;  // a saved map context exists for the handle
constexpr uint8_t ST_TOOMANY = 0x87;  // more pages than the manager has at all
constexpr uint8_t ST_NOTFREE = 0x88;  // more pages than are free
constexpr uint8_t ST_ZEROPAGES = 0x89;
constexpr uint8_t ST_BADLOGICAL = 0x8A;
constexpr uint8_t ST_BADPHYSICAL = 0x8B;
constexpr uint8_t ST_SAVED = 0x8D;  // the handle's context is saved already
constexpr uint8_t ST_NOTSAVED = 0x8E;
constexpr uint8_t ST_BADSUB = 0x8F;
constexpr uint8_t ST_BADMAP = 0xA3;  // a page map given to us is corrupt

struct Mapping {
    uint16_t handle = EMS_UNMAPPED;
    uint16_t logical = 0;
};
using PageMap = std::array<Mapping, EMS_PHYS>;

struct Handle {
    bool active = false;
    bool saved = false;  // a context from function 47h waits for 48h
    PageMap context{};
    std::vector<std::unique_ptr<uint8_t[]>> pages;
};

// ---------------------------------------------------------------------------------------------
// Driver state
// ---------------------------------------------------------------------------------------------
uint8_t emsl_version = 0x40;  // 0 = no driver
uint8_t emsl_frame[EMS_PHYS * EMS_PAGE];
Handle emsl_handles[EMS_HANDLES];
PageMap emsl_map{};
uint16_t emsl_used = 0;  // logical pages allocated

//==============================================================================================
// Helpers
//==============================================================================================

uint8_t* emsl_phys(int p) { return emsl_frame + p * EMS_PAGE; }

bool emsl_valid_handle(uint16_t h) { return h < EMS_HANDLES && emsl_handles[h].active; }

// differences.md S13: a map we did not write is refused
bool emsl_valid_mapping(const Mapping& m) {
    if (m.handle == EMS_UNMAPPED) return true;
    return emsl_valid_handle(m.handle) && m.logical < emsl_handles[m.handle].pages.size();
}

// Write every mapped physical page back to its logical page.
void emsl_flush() {
    for (int p = 0; p < EMS_PHYS; p++) {
        const Mapping& m = emsl_map[p];
        if (m.handle != EMS_UNMAPPED)
            memcpy(emsl_handles[m.handle].pages[m.logical].get(), emsl_phys(p), EMS_PAGE);
    }
}

// Make `next` the map: write back, then copy in what is newly mapped. Entries must be valid.
void emsl_setmap(const PageMap& next) {
    emsl_flush();
    for (int p = 0; p < EMS_PHYS; p++) {
        emsl_map[p] = next[p];
        if (next[p].handle != EMS_UNMAPPED)
            memcpy(emsl_phys(p), emsl_handles[next[p].handle].pages[next[p].logical].get(), EMS_PAGE);
    }
}

// Forget mappings of a handle's pages from `from` on (the pages go away; nothing to keep).
void emsl_drop_mappings(uint16_t h, uint16_t from) {
    for (Mapping& m : emsl_map)
        if (m.handle == h && m.logical >= from) m = Mapping{};
}

bool emsl_resize(Handle& hd, uint16_t pages) {
    while (hd.pages.size() > pages) {
        hd.pages.pop_back();
        emsl_used--;
    }
    while (hd.pages.size() < pages) {
        hd.pages.emplace_back(new uint8_t[EMS_PAGE]());
        emsl_used++;
    }
    return true;
}

uint8_t emsl_check_pages(uint32_t want, uint32_t have_now) {
    if (want > EMS_TOTAL_PAGES) return ST_TOOMANY;
    if (want > uint32_t(EMS_TOTAL_PAGES - emsl_used) + have_now) return ST_NOTFREE;
    return ST_OK;
}

void emsl_put_map(void* dest) {
    if (!dest) return;
    uint8_t* d = static_cast<uint8_t*>(dest);
    auto put16 = [&d](uint16_t v) {
        *d++ = uint8_t(v);
        *d++ = uint8_t(v >> 8);
    };
    put16(EMS_MAP_MAGIC);
    for (const Mapping& m : emsl_map) {
        put16(m.handle);
        put16(m.logical);
    }
}

// Read a page map a program hands us; false when it is not one we wrote or names pages that
// no longer exist.
bool emsl_get_map(const void* src, PageMap& out) {
    if (!src) return false;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    auto get16 = [&s]() {
        uint16_t v = uint16_t(s[0] | (s[1] << 8));
        s += 2;
        return v;
    };
    if (get16() != EMS_MAP_MAGIC) return false;
    for (Mapping& m : out) {
        m.handle = get16();
        m.logical = get16();
        if (m.handle == EMS_UNMAPPED) m.logical = 0;
        if (!emsl_valid_mapping(m)) return false;
    }
    return true;
}

//==============================================================================================
// The functions, one per AH
//==============================================================================================

uint8_t emsl_alloc(pc_regs* r) {
    uint16_t pages = r->bx;
    if (pages == 0) return ST_ZEROPAGES;
    if (uint8_t st = emsl_check_pages(pages, 0)) return st;
    for (uint16_t h = 1; h < EMS_HANDLES; h++) {
        Handle& hd = emsl_handles[h];
        if (hd.active) continue;
        hd = Handle{};
        hd.active = true;
        emsl_resize(hd, pages);
        r->dx = h;
        return ST_OK;
    }
    return ST_NOHANDLES;
}

uint8_t emsl_mappage(pc_regs* r) {
    uint16_t h = r->dx;
    if (!emsl_valid_handle(h)) return ST_BADHANDLE;
    uint8_t p = r->al();
    if (p >= EMS_PHYS) return ST_BADPHYSICAL;
    PageMap next = emsl_map;
    if (r->bx == EMS_UNMAPPED && emsl_version >= 0x40) {
        next[p] = Mapping{};  // 4.0: logical page FFFFh unmaps
    } else {
        if (r->bx >= emsl_handles[h].pages.size()) return ST_BADLOGICAL;
        next[p] = Mapping{h, r->bx};
    }
    emsl_setmap(next);
    return ST_OK;
}

uint8_t emsl_free(pc_regs* r) {
    uint16_t h = r->dx;
    if (!emsl_valid_handle(h)) return ST_BADHANDLE;
    Handle& hd = emsl_handles[h];
    if (hd.saved) return ST_CONTEXT;
    if (h == 0) {
        // The system's handle stays; freeing it only gives back its pages.
        emsl_drop_mappings(0, 0);
        emsl_resize(hd, 0);
        return ST_OK;
    }
    emsl_drop_mappings(h, 0);
    emsl_resize(hd, 0);
    hd = Handle{};
    return ST_OK;
}

uint8_t emsl_savectx(pc_regs* r) {
    Handle* hd = emsl_valid_handle(r->dx) ? &emsl_handles[r->dx] : nullptr;
    if (!hd) return ST_BADHANDLE;
    if (hd->saved) return ST_SAVED;
    hd->context = emsl_map;
    hd->saved = true;
    return ST_OK;
}

uint8_t emsl_restorectx(pc_regs* r) {
    Handle* hd = emsl_valid_handle(r->dx) ? &emsl_handles[r->dx] : nullptr;
    if (!hd) return ST_BADHANDLE;
    if (!hd->saved) return ST_NOTSAVED;
    PageMap next = hd->context;
    for (Mapping& m : next)
        if (!emsl_valid_mapping(m)) m = Mapping{};  // pages freed since the save
    emsl_setmap(next);
    hd->saved = false;
    return ST_OK;
}

uint16_t emsl_active_count() {
    uint16_t n = 0;
    for (const Handle& hd : emsl_handles) n = uint16_t(n + (hd.active ? 1 : 0));
    return n;
}

uint8_t emsl_handledir(pc_regs* r) {
    uint8_t* d = static_cast<uint8_t*>(r->ptr);
    uint16_t n = 0;
    for (uint16_t h = 0; h < EMS_HANDLES; h++) {
        if (!emsl_handles[h].active) continue;
        if (d) {
            uint16_t pages = uint16_t(emsl_handles[h].pages.size());
            d[0] = uint8_t(h);
            d[1] = uint8_t(h >> 8);
            d[2] = uint8_t(pages);
            d[3] = uint8_t(pages >> 8);
            d += 4;
        }
        n++;
    }
    r->bx = n;
    return ST_OK;
}

uint8_t emsl_pagemap(pc_regs* r) {
    PageMap next;
    switch (r->al()) {
    case 0:
        if (!r->ptr) return ST_BADMAP;
        emsl_flush();
        emsl_put_map(r->ptr);
        return ST_OK;
    case 1:
        if (!emsl_get_map(r->ptr_src, next)) return ST_BADMAP;
        emsl_setmap(next);
        return ST_OK;
    case 2:
        if (!r->ptr || !emsl_get_map(r->ptr_src, next)) return ST_BADMAP;
        emsl_put_map(r->ptr);
        emsl_setmap(next);
        return ST_OK;
    case 3: r->set_al(EMS_MAP_BYTES); return ST_OK;
    default: return ST_BADSUB;
    }
}

uint8_t emsl_realloc(pc_regs* r) {
    uint16_t h = r->dx;
    if (!emsl_valid_handle(h)) return ST_BADHANDLE;
    Handle& hd = emsl_handles[h];
    if (uint8_t st = emsl_check_pages(r->bx, uint32_t(hd.pages.size()))) return st;
    emsl_flush();
    emsl_drop_mappings(h, r->bx);
    emsl_resize(hd, r->bx);
    return ST_OK;
}

uint8_t emsl_handleinfo(pc_regs* r) {
    if (r->al() != 2) return ST_BADSUB;  // only "get total handles" is offered
    r->bx = EMS_HANDLES;
    return ST_OK;
}

uint8_t emsl_dispatch(pc_regs* r) {
    const bool v40 = emsl_version >= 0x40;
    switch (r->ah()) {
    case 0x40: return ST_OK;
    case 0x41: r->bx = PC_SEG_EMS; return ST_OK;
    case 0x42:
        r->bx = uint16_t(EMS_TOTAL_PAGES - emsl_used);
        r->dx = EMS_TOTAL_PAGES;
        return ST_OK;
    case 0x43: return emsl_alloc(r);
    case 0x44: return emsl_mappage(r);
    case 0x45: return emsl_free(r);
    case 0x46: r->set_al(emsl_version); return ST_OK;
    case 0x47: return emsl_savectx(r);
    case 0x48: return emsl_restorectx(r);
    case 0x4B: r->bx = emsl_active_count(); return ST_OK;
    case 0x4C:
        if (!emsl_valid_handle(r->dx)) return ST_BADHANDLE;
        r->bx = uint16_t(emsl_handles[r->dx].pages.size());
        return ST_OK;
    case 0x4D: return emsl_handledir(r);
    case 0x4E: return emsl_pagemap(r);
    case 0x51: return v40 ? emsl_realloc(r) : ST_BADFUNC;
    case 0x54: return v40 ? emsl_handleinfo(r) : ST_BADFUNC;
    default: return ST_BADFUNC;
    }
}

}  // namespace

//==============================================================================================
// Device interface
//==============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// pc_ems_reset: pick the driver from PENDULIX_EMS; every handle but the system's is gone.
///////////////////////////////////////////////////////////////////////////////////////////////
void pc_ems_reset() {
    const char* v = getenv("PENDULIX_EMS");
    emsl_version = 0x40;
    if (v && strcmp(v, "off") == 0) {
        emsl_version = 0;
    } else if (v && strcmp(v, "3.2") == 0) {
        emsl_version = 0x32;
    } else if (v && strcmp(v, "4.0") != 0) {
        fprintf(stderr, "pendulix: PENDULIX_EMS=\"%.40s\" is not off, 3.2 or 4.0; using 4.0\n", v);
    }
    for (Handle& hd : emsl_handles) hd = Handle{};
    emsl_handles[0].active = true;
    emsl_map = PageMap{};
    emsl_used = 0;
    memset(emsl_frame, 0, sizeof emsl_frame);
}

bool pc_ems_present() { return emsl_version != 0; }

///////////////////////////////////////////////////////////////////////////////////////////////
// pc_ems_int: int 67h. The status goes to AH; other registers as the function defines.
///////////////////////////////////////////////////////////////////////////////////////////////
void pc_ems_int(pc_regs* r) {
    if (!pc_ems_present()) return;
    r->set_ah(emsl_dispatch(r));
}

uint8_t* pc_ems_frame() { return emsl_frame; }

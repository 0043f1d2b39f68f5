// SPDX-License-Identifier: MIT
// emm.cpp -- expanded memory through the LIM driver on int 67h, and the break guard.
//
// Depends on the PC (int 67h, int 21h, vectors) and on abend for refusals. The handle table
// remembers which handles are the program's, so that whatever it forgets to free is given
// back at exit, while handles marked permanent outlive it.
#include "machine/emm.h"

#include <cstdlib>
#include <cstring>

#include "machine/abend.h"
#include "pc/pc.h"

// =============================================================================================
// Global state
// =============================================================================================

uint8_t emm_inited;
uint8_t emm_present;
uint8_t emm_ver;
uint8_t emm_laststatus;
uint8_t emm_initstatus;
uint16_t emm_pageframe;
uint16_t emm_freepages, emm_totalpages;
uint8_t emm_nhandles;
uint8_t emm_mapbytes;
uint8_t emm_maxhandles;
uint8_t emm_handles[EMM_TRACKED];
uint8_t emm_foreign;

namespace {

constexpr uint8_t EMM_INT = 0x67;
constexpr uint8_t DOS_INT = 0x21;
constexpr uint8_t VEC_CTRLC = 0x23;      // DOS Ctrl-C
constexpr uint8_t VEC_CTRLBREAK = 0x1B;  // BIOS Ctrl-Break
constexpr char EMM_DEVNAME[] = "EMMXXXX0";
constexpr uint8_t V30 = 0x30, V32 = 0x32, V40 = 0x40;

uint8_t brkl_counter;
uint8_t brkl_depth;
pc_isr brkl_old23, brkl_old1b;
uint8_t brkl_oldflag;
bool brkl_atexit_done;
bool emml_atexit_done;

// =============================================================================================
// Helpers
// =============================================================================================

void emml_need_version(uint8_t need) {
    if (emm_ver < need) ab_failf(AB_EMS, "EMM version: %02x, need %02x", unsigned(emm_ver), unsigned(need));
}

// The common checks, in their order: initialised, driver, version, ownership.
void emml_check(uint8_t need_version, bool own, uint16_t handle = 0) {
    if (!emm_inited) {
        ab_setclue("emm_initialize() not called");
        abend(AB_EMS);
    }
    if (!emm_present) {
        ab_setclue("no EMM driver");
        abend(AB_EMS);
    }
    emml_need_version(need_version);
    if (own && !emm_foreign && !(handle < EMM_TRACKED && (emm_handles[handle] & EMM_OURS)))
        ab_failf(AB_EMS, "hdl not ours: %u", unsigned(handle));
}

// One driver call; AH comes back as the last status.
uint8_t emml_call(pc_regs& r) {
    pc_int86(EMM_INT, &r);
    emm_laststatus = r.ah();
    return emm_laststatus;
}

uint8_t emml_call(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0) {
    pc_regs r;
    r.ax = ax;
    r.dx = dx;
    r.bx = bx;
    return emml_call(r);
}

void brkl_guard() { brkl_counter = uint8_t(brkl_counter + 1); }

void brkl_swap(uint8_t vec, pc_isr handler) {
    bool was = pc_interrupts_enabled();
    pc_disable();
    pc_setvect(vec, handler);
    if (was) pc_enable();
}

void brkl_atexit() { brk_remove(); }
void emml_atexit() { emm_release_all(); }

}  // namespace

// =============================================================================================
// Set-up and information
// =============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// emm_initialize: find the driver behind int 67h and read what it offers.
///////////////////////////////////////////////////////////////////////////////////////////////
void emm_initialize() {
    emm_inited = 1;
    pc_regs r;
    r.ax = 0x3500 | EMM_INT;  // DOS: get vector
    pc_int86(DOS_INT, &r);
    const char* name = pc_vector_device_name(EMM_INT);
    if (!name || strncmp(name, EMM_DEVNAME, 8) != 0) return;
    emm_present = 1;
    emm_version();
    emm_status();
    emm_frame();
    emm_pagecounts();
    emm_handlecount();
    // differences.md M4: on the exit list once
    if (!emml_atexit_done) {  // once per run, however often we are initialised
        emml_atexit_done = true;
        atexit(emml_atexit);
    }
    brk_install();
}

int16_t emm_available() { return int16_t(emm_inited && emm_present); }

///////////////////////////////////////////////////////////////////////////////////////////////
// emm_version: without a driver there is nobody to ask (and on DOS nothing behind the vector).
///////////////////////////////////////////////////////////////////////////////////////////////
int16_t emm_version() {
    // differences.md M3: no call into an absent driver
    if (!emm_present) return 0;
    pc_regs r;
    r.ax = 0x4600;
    if (emml_call(r) == 0) emm_ver = r.al();
    return emm_ver;
}

int16_t emm_status() {
    emml_need_version(V30);
    emm_initstatus = emml_call(0x4000);
    return emm_initstatus;
}

int16_t emm_frame() {
    emml_need_version(V30);
    pc_regs r;
    r.ax = 0x4100;
    if (emml_call(r) == 0) emm_pageframe = r.bx;
    return emm_laststatus;
}

int16_t emm_pagecounts() {
    emml_need_version(V30);
    pc_regs r;
    r.ax = 0x4200;
    if (emml_call(r) == 0) {
        emm_freepages = r.bx;
        emm_totalpages = r.dx;
    }
    return emm_laststatus;
}

int16_t emm_handlecount() {
    emml_need_version(V30);
    pc_regs r;
    r.ax = 0x4B00;
    if (emml_call(r) != 0) return -1;
    emm_nhandles = uint8_t(r.bx);
    return int16_t(r.bx);
}

int16_t emm_totalhandles() {
    emml_check(V40, false);
    pc_regs r;
    r.ax = 0x5402;
    if (emml_call(r) != 0) return 0;
    emm_maxhandles = uint8_t(r.bx);
    return int16_t(r.bx);
}

// differences.md M2: no wrap for counts near 4 GB
uint32_t emm_pages(uint32_t bytes) { return uint32_t((uint64_t(bytes) + EMM_PAGEBYTES - 1) / EMM_PAGEBYTES); }

// =============================================================================================
// Handles
// =============================================================================================

int16_t emm_alloc(uint16_t pages) {
    emml_check(V30, false);
    pc_regs r;
    r.ax = 0x4300;
    r.bx = pages;
    if (emml_call(r) != 0) return -1;
    if (r.dx < EMM_TRACKED) emm_handles[r.dx] = EMM_OURS;
    return int16_t(r.dx);
}

int16_t emm_free(uint16_t handle) {
    emml_check(V30, true, handle);
    if (handle < EMM_TRACKED && (emm_handles[handle] & EMM_PERMANENT))
        ab_failf(AB_EMS, "EMM hdl %u is permanent", unsigned(handle));
    if (emml_call(0x4500, handle) == 0 && handle < EMM_TRACKED)
        emm_handles[handle] = uint8_t(emm_handles[handle] & ~EMM_OURS);
    return emm_laststatus;
}

int16_t emm_realloc(uint16_t handle, uint16_t pages) {
    emml_check(V40, true, handle);
    return emml_call(0x5100, handle, pages);
}

int16_t emm_handlepages(uint16_t handle) {
    emml_check(V30, true, handle);
    pc_regs r;
    r.ax = 0x4C00;
    r.dx = handle;
    if (emml_call(r) != 0) return -1;
    return int16_t(r.bx);
}

int16_t emm_handledir(emm_handleinfo* array) {
    emml_check(V30, false);
    pc_regs r;
    r.ax = 0x4D00;
    r.ptr = array;
    if (emml_call(r) != 0) return -1;
    emm_nhandles = uint8_t(r.bx);
    return int16_t(r.bx);
}

void emm_keep(uint16_t handle) {
    emml_check(0, true, handle);
    if (handle < EMM_TRACKED) emm_handles[handle] |= EMM_PERMANENT;
}

void emm_unkeep(uint16_t handle) {
    emml_check(0, true, handle);
    if (handle < EMM_TRACKED) emm_handles[handle] = uint8_t(emm_handles[handle] & ~EMM_PERMANENT);
}

void emm_adopt(uint16_t handle) {
    emml_check(0, false);
    if (handle < EMM_TRACKED) emm_handles[handle] = EMM_OURS | EMM_PERMANENT;
}

///////////////////////////////////////////////////////////////////////////////////////////////
// emm_release_all: on the exit list. A handle's saved map is restored first, since the
// driver will not free a handle whose context is still saved.
///////////////////////////////////////////////////////////////////////////////////////////////
void emm_release_all() {
    if (!emm_inited || !emm_present) return;
    for (uint16_t h = 0; h < EMM_TRACKED; h++) {
        if ((emm_handles[h] & (EMM_OURS | EMM_PERMANENT)) != EMM_OURS) continue;
        emm_restoremap(h);
        emm_free(h);
    }
}

// =============================================================================================
// Mapping
// =============================================================================================

int16_t emm_map(uint16_t handle, uint8_t physical, uint16_t logical) {
    emml_check(V30, true, handle);
    return emml_call(uint16_t(0x4400 | physical), handle, logical);
}

///////////////////////////////////////////////////////////////////////////////////////////////
// emm_pageptr: page frame : physical * 16384, the offset kept to 16 bits as on the PC.
///////////////////////////////////////////////////////////////////////////////////////////////
uint8_t* emm_pageptr(int16_t physical) {
    emml_check(0, false);
    return static_cast<uint8_t*>(pc_mk_fp(emm_pageframe, uint16_t(physical * EMM_PAGEBYTES)));
}

int16_t emm_savemap(uint16_t handle) {
    emml_check(V30, true, handle);
    return emml_call(0x4700, handle);
}

int16_t emm_restoremap(uint16_t handle) {
    emml_check(V30, true, handle);
    return emml_call(0x4800, handle);
}

int16_t emm_getmap(void* dest) {
    emml_check(V32, false);
    pc_regs r;
    r.ax = 0x4E00;
    r.ptr = dest;
    return emml_call(r);
}

int16_t emm_setmap(const void* src) {
    emml_check(V32, false);
    pc_regs r;
    r.ax = 0x4E01;
    r.ptr_src = src;
    return emml_call(r);
}

int16_t emm_swapmap(const void* src, void* dest) {
    emml_check(V32, false);
    pc_regs r;
    r.ax = 0x4E02;
    r.ptr_src = src;
    r.ptr = dest;
    return emml_call(r);
}

int16_t emm_mapsize() {
    emml_check(V32, false);
    pc_regs r;
    r.ax = 0x4E03;
    if (emml_call(r) != 0) return -1;
    emm_mapbytes = r.al();
    return r.al();
}

// =============================================================================================
// Break guard
// =============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// brk_install: the first install takes vectors 23h and 1Bh and turns DOS break checking off.
///////////////////////////////////////////////////////////////////////////////////////////////
void brk_install() {
    if (brkl_depth == 0) {
        brkl_old23 = pc_getvect(VEC_CTRLC);
        brkl_swap(VEC_CTRLC, brkl_guard);
        brkl_old1b = pc_getvect(VEC_CTRLBREAK);
        brkl_swap(VEC_CTRLBREAK, brkl_guard);
        if (!brkl_atexit_done) {
            brkl_atexit_done = true;
            atexit(brkl_atexit);
        }
        pc_regs r;
        r.ax = 0x3300;  // get break flag
        pc_int86(DOS_INT, &r);
        brkl_oldflag = uint8_t(r.dx);
        r = pc_regs{};
        r.ax = 0x3301;  // set break flag, DL = 0: off
        pc_int86(DOS_INT, &r);
    }
    if (brkl_depth < UINT8_MAX) brkl_depth++;
    brkl_counter = 0;
}

void brk_remove() {
    if (brkl_depth == 1) {
        brkl_swap(VEC_CTRLC, brkl_old23);
        brkl_swap(VEC_CTRLBREAK, brkl_old1b);
        pc_regs r;
        r.ax = 0x3301;
        r.dx = brkl_oldflag;
        pc_int86(DOS_INT, &r);
    }
    if (brkl_depth > 0) brkl_depth--;
}

void brk_reset() { brkl_counter = 0; }

int16_t brk_count() { return brkl_counter; }

// =============================================================================================
// Reset
// =============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// emm_reset: the manager not yet asked and the break guard out, as at program start. The PC
// is reset with it, so no vector is put back and no page released.
///////////////////////////////////////////////////////////////////////////////////////////////
void emm_reset() {
    emm_inited = emm_present = emm_ver = 0;
    emm_laststatus = emm_initstatus = 0;
    emm_pageframe = 0;
    emm_freepages = emm_totalpages = 0;
    emm_nhandles = emm_mapbytes = emm_maxhandles = 0;
    for (uint8_t& h : emm_handles) h = 0;
    emm_foreign = 0;
    brkl_counter = brkl_depth = 0;
    brkl_old23 = brkl_old1b = nullptr;
    brkl_oldflag = 0;
}

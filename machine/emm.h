// SPDX-License-Identifier: MIT
// emm.h -- expanded memory through the LIM driver on int 67h, and the break guard.
//
// emm_initialize() must run first; it finds the driver, reads its version, page frame and
// counts, puts emm_release_all on the exit list and installs the break guard. Every operation
// below except emm_initialize, emm_available, emm_version and emm_pages ends the program
// through abend(130) with a clue when it is used wrongly: before emm_initialize, without a
// driver, on a driver too old for it, or on a handle the program does not own. Driver errors
// are not fatal: they come back as the status (AH, 0 = success) or as -1.
#pragma once
#include <cstdint>

constexpr uint32_t EMM_PAGEBYTES = 16384;  // bytes of a page
constexpr int EMM_PHYSPAGES = 4;           // physical pages in the 64 KB frame
constexpr int EMM_TRACKED = 128;           // handles 0..127 are kept in emm_handles
constexpr uint8_t EMM_OURS = 1;            // emm_handles bit 0: the handle is the program's
constexpr uint8_t EMM_PERMANENT = 2;       // bit 1: kept at exit, cannot be freed

// One entry of emm_handledir's array.
struct emm_handleinfo {
    uint16_t handle;  // the handle
    uint16_t pages;   // its pages
};

// Module state (zero at program start)
extern uint8_t emm_inited;      // emm_initialize has run
extern uint8_t emm_present;     // the driver was found
extern uint8_t emm_ver;         // the driver's version in BCD (32h, 40h)
extern uint8_t emm_laststatus;  // AH of the last driver call
extern uint8_t emm_initstatus;  // status of the driver during emm_initialize
extern uint16_t emm_pageframe;  // segment of the page frame
extern uint16_t emm_freepages, emm_totalpages;
extern uint8_t emm_nhandles;    // active handles (low byte)
extern uint8_t emm_mapbytes;    // size of a page map (emm_mapsize)
extern uint8_t emm_maxhandles;  // total handles of the driver (low byte)
extern uint8_t emm_handles[EMM_TRACKED];
extern uint8_t emm_foreign;  // nonzero: handles the program does not own are accepted

void emm_initialize();              // once, before any other operation (see above)
int16_t emm_available();            // 1 when initialised with a driver
int16_t emm_version();              // the driver's version (0 without a driver)
int16_t emm_status();               // the driver's status, also kept as emm_initstatus
int16_t emm_frame();                // status; on success emm_pageframe is set
int16_t emm_pagecounts();           // status; on success emm_freepages/emm_totalpages are set
int16_t emm_alloc(uint16_t pages);  // a new handle, or -1
int16_t emm_map(uint16_t handle, uint8_t physical, uint16_t logical);  // status
uint8_t* emm_pageptr(int16_t physical);    // the physical page's address in the frame
int16_t emm_free(uint16_t handle);         // status; a permanent handle ends the program
int16_t emm_savemap(uint16_t handle);      // status
int16_t emm_restoremap(uint16_t handle);   // status
int16_t emm_handlecount();                 // active handles, or -1
int16_t emm_handlepages(uint16_t handle);  // pages of the handle, or -1
// Fills `array` with one entry per active handle and returns their number, or -1. The array
// must have room for every handle of the driver (emm_totalhandles(), 255 at most).
int16_t emm_handledir(emm_handleinfo* array);
// Page maps: buffers of emm_mapsize() bytes.
int16_t emm_getmap(void* dest);                        // status
int16_t emm_setmap(const void* src);                   // status
int16_t emm_swapmap(const void* src, void* dest);      // status: saves into dest, loads src
int16_t emm_mapsize();                                 // bytes, or -1
int16_t emm_realloc(uint16_t handle, uint16_t pages);  // status; needs a 4.0 driver
int16_t emm_totalhandles();                            // total handles, or 0
void emm_keep(uint16_t handle);                        // the handle survives the program's end
void emm_unkeep(uint16_t handle);                      // the handle is freed at the end again
void emm_adopt(uint16_t handle);                       // take a handle from elsewhere as owned and permanent
uint32_t emm_pages(uint32_t bytes);                    // pages for a byte count, rounded up
void emm_release_all();  // on the exit list: frees every owned, non-permanent handle

// Break guard: while installed, Ctrl-C and Ctrl-Break only count. Installs nest.
void brk_install();   // the first install takes vectors 23h and 1Bh, DOS break checks off
void brk_remove();    // the last remove puts the vectors and the break flag back
void brk_reset();     // the count to 0
int16_t brk_count();  // breaks since the install or the last reset

// The manager's and the break guard's state back to program start, on a PC that was reset
// too (no vector is put back, no handle released). brk_reset above only zeroes the count.
void emm_reset();

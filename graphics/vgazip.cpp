// SPDX-License-Identifier: MIT
// vgazip.cpp -- screen-area save: a rectangle of the visible screen and the whole DAC, kept in
// far memory or, when memory is short, in a temporary file.
//
// Depends on the emulated PC (VGA memory at A000h, far heap), graphics/vga.h (DAC block reads
// and writes), machine/kbd.h (kbd_hit polling during copies) and machine/abend.h. The
// temporary file has a host path from mkstemp, so it is opened with the C library directly
// rather than through the PC's DOS names.
#include "graphics/vgazip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "graphics/vga.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

// =============================================================================================
// Private state and constants
// =============================================================================================
namespace {

constexpr uint16_t VGAZL_PALBYTES = 768;
constexpr uint16_t VGAZL_PALENTRIES = 256;
constexpr int VGAZL_POLLROWS = 21;         // kbd_hit after rows 0, 21, 42, ...
constexpr int VGAZL_SETTLE = 13;           // kbd_hit calls after a file transfer
constexpr uint32_t VGAZL_SEGMENT = 65536;  // screen offsets wrap inside segment A000h
// The block size is a 16-bit count: w*h + 777 must stay below 64K (the whole screen is 64777).
constexpr uint32_t VGAZL_MAXPIXELS = 0xFFFFu - VGAZIP_HEADER;
constexpr size_t VGAZL_PATHCAP = VGAZIP_DISKBLOCK - 1;  // path bytes, NUL included

// offsets inside an in-memory block
constexpr int VGAZL_KIND = 0, VGAZL_X = 1, VGAZL_Y = 3, VGAZL_W = 5, VGAZL_H = 7, VGAZL_PAL = 9;
// words at the start of the temporary file
constexpr int VGAZL_FILEWORDS = 4;

constexpr const char* VGAZL_TMPNAME = "pndxzip-XXXXXX";
constexpr const char* VGAZL_TMPSHORT = "XXXXXX";  // when the long name would not fit the block

// Temporary files not yet restored, removed at exit. The pid keeps a forked child (a death
// test) from deleting the files of the process that made them.
struct vgazl_tempfile {
    std::string path;
    pid_t owner;
};
std::vector<vgazl_tempfile> vgazl_live;
bool vgazl_atexit_set = false;

void vgazl_putword(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint16_t vgazl_word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// ---------------------------------------------------------------------------------------------
// The area fits a 16-bit block and has no negative side.
// ---------------------------------------------------------------------------------------------
bool vgazl_sane(int16_t w, int16_t h) {
    return w >= 0 && h >= 0 && uint32_t(w) * uint32_t(h) <= VGAZL_MAXPIXELS;
}

// Offset of screen pixel (x, y) in segment A000h, as a 16-bit far pointer computes it.
uint16_t vgazl_offset(int16_t x, int32_t row) { return uint16_t(row * vga_width + x); }

// ---------------------------------------------------------------------------------------------
// One row between the screen and a buffer; a row running past offset FFFFh wraps to 0 as it
// does in the real segment, so the copy never leaves the 64K of VGA memory.
// ---------------------------------------------------------------------------------------------
void vgazl_getrow(uint8_t* dst, uint16_t off, uint16_t w) {
    uint32_t first = VGAZL_SEGMENT - off < w ? VGAZL_SEGMENT - off : w;
    memcpy(dst, pc_vga_mem + off, first);
    memcpy(dst + first, pc_vga_mem, w - first);
}

void vgazl_putrow(const uint8_t* src, uint16_t off, uint16_t w) {
    uint32_t first = VGAZL_SEGMENT - off < w ? VGAZL_SEGMENT - off : w;
    memcpy(pc_vga_mem + off, src, first);
    memcpy(pc_vga_mem, src + first, w - first);
}

void vgazl_poll(int32_t row) {
    if (row % VGAZL_POLLROWS == 0) kbd_hit();
}

void vgazl_settle() {
    for (int i = 0; i < VGAZL_SETTLE; i++) kbd_hit();
}

// ---------------------------------------------------------------------------------------------
// Exit routine: delete every temporary file this process made and never restored.
// ---------------------------------------------------------------------------------------------
void vgazl_cleanup() {
    for (const vgazl_tempfile& t : vgazl_live)
        if (t.owner == getpid()) unlink(t.path.c_str());
    vgazl_live.clear();
}

void vgazl_track(const char* path) {
    if (!vgazl_atexit_set) {
        vgazl_atexit_set = true;
        atexit(vgazl_cleanup);
    }
    vgazl_live.push_back({path, getpid()});
}

void vgazl_untrack(const char* path) {
    for (size_t i = 0; i < vgazl_live.size(); i++) {
        if (vgazl_live[i].path == path) {
            vgazl_live.erase(vgazl_live.begin() + long(i));
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Creates a temporary file (mode 0600) whose path, NUL included, fits cap bytes: in $TMPDIR if
// that is an absolute path where one can be made, else in /tmp. Returns the descriptor, or -1.
// ---------------------------------------------------------------------------------------------
// differences.md M17: mkstemp, mode 0600, in $TMPDIR or /tmp
int vgazl_maketemp(char* path, size_t cap) {
    const char* env = getenv("TMPDIR");
    const char* dirs[2] = {env && env[0] == '/' ? env : nullptr, "/tmp"};
    for (const char* dir : dirs) {
        if (!dir) continue;
        size_t len = strlen(dir);
        const char* sep = len > 0 && dir[len - 1] == '/' ? "" : "/";
        for (const char* name : {VGAZL_TMPNAME, VGAZL_TMPSHORT}) {
            int n = snprintf(path, cap, "%s%s%s", dir, sep, name);
            if (n < 0 || size_t(n) >= cap) continue;
            int fd = mkstemp(path);
            if (fd >= 0) return fd;
            break;  // the folder refuses files: a shorter name would not help
        }
    }
    path[0] = '\0';
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Writes the area to a new temporary file; false (and no file left) when that cannot be done.
// ---------------------------------------------------------------------------------------------
bool vgazl_writefile(char* path, int16_t x, int16_t y, int16_t w, int16_t h) {
    int fd = vgazl_maketemp(path, VGAZL_PATHCAP);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(path);
        return false;
    }
    vgazl_track(path);

    uint8_t head[VGAZIP_FILEHEADER];
    vgazl_putword(head + 0, uint16_t(x));
    vgazl_putword(head + 2, uint16_t(y));
    vgazl_putword(head + 4, uint16_t(w));
    vgazl_putword(head + 6, uint16_t(h));
    pal_get(head + 2 * VGAZL_FILEWORDS, VGAZL_PALENTRIES, 0);
    // differences.md M19: every write and the close checked
    bool ok = fwrite(head, 1, sizeof head, f) == sizeof head;

    std::vector<uint8_t> row(size_t(w) + 1);
    for (int32_t i = 0; i < h; i++) {
        vgazl_getrow(row.data(), vgazl_offset(x, y + i), uint16_t(w));
        if (ok && w > 0) ok = fwrite(row.data(), 1, size_t(w), f) == size_t(w);
        vgazl_poll(i);
    }
    vgazl_settle();
    // a save that did not reach the disk whole would restore garbage: drop it
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        unlink(path);
        vgazl_untrack(path);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Puts back what a temporary file holds. A file too short for its header or palette draws
// nothing; one cut short in the pixels restores the rows it still has.
// ---------------------------------------------------------------------------------------------
void vgazl_readfile(FILE* f) {
    uint8_t head[VGAZIP_FILEHEADER];
    if (fread(head, 1, sizeof head, f) != sizeof head) return;
    int16_t x = int16_t(vgazl_word(head + 0));
    int16_t y = int16_t(vgazl_word(head + 2));
    int16_t w = int16_t(vgazl_word(head + 4));
    int16_t h = int16_t(vgazl_word(head + 6));
    if (!vgazl_sane(w, h)) return;
    pal_set(head + 2 * VGAZL_FILEWORDS, VGAZL_PALENTRIES, 0);

    std::vector<uint8_t> row(size_t(w) + 1);
    bool more = true;
    for (int32_t i = 0; i < h; i++) {
        if (more) {
            size_t got = w > 0 ? fread(row.data(), 1, size_t(w), f) : 0;
            vgazl_putrow(row.data(), vgazl_offset(x, y + i), uint16_t(got));
            more = got == size_t(w);
        }
        vgazl_poll(i);
    }
}

}  // namespace

// =============================================================================================
// Saving and restoring
// =============================================================================================

/////////////////////////////////////////////////////////////////////////////////////////////////
// Save an area and the DAC: in memory while 32000 bytes stay free beside it, else on disk.
/////////////////////////////////////////////////////////////////////////////////////////////////
vgazip_handle vgazip(int16_t x, int16_t y, int16_t w, int16_t h) {
    // differences.md M20: an area bigger than the screen ends the program
    if (!vgazl_sane(w, h)) {
        ab_setclue("vgazip(): area");
        abend(AB_GENERIC);
    }
    uint32_t size = uint32_t(w) * uint32_t(h) + VGAZIP_HEADER;
    auto* block = static_cast<uint8_t*>(pc_farmalloc(size));
    void* probe = pc_farmalloc(VGAZIP_PROBE);
    pc_farfree(probe);

    // differences.md M18: in memory only when both blocks were given
    if (block && probe) {
        block[VGAZL_KIND] = VGAZIP_MEMORY;
        vgazl_putword(block + VGAZL_X, uint16_t(x));
        vgazl_putword(block + VGAZL_Y, uint16_t(y));
        vgazl_putword(block + VGAZL_W, uint16_t(w));
        vgazl_putword(block + VGAZL_H, uint16_t(h));
        pal_get(block + VGAZL_PAL, VGAZL_PALENTRIES, 0);
        uint8_t* pixels = block + VGAZIP_HEADER;
        for (int32_t i = 0; i < h; i++) {
            vgazl_getrow(pixels + size_t(i) * size_t(w), vgazl_offset(x, y + i), uint16_t(w));
            vgazl_poll(i);
        }
        return block;
    }
    pc_farfree(block);

    block = static_cast<uint8_t*>(pc_farmalloc(VGAZIP_DISKBLOCK));
    if (!block) {
        ab_setclue("vgazip(): farmalloc");
        abend(AB_NOMEM);
    }
    memset(block, 0, VGAZIP_DISKBLOCK);
    block[VGAZL_KIND] = VGAZIP_DISK;
    if (!vgazl_writefile(reinterpret_cast<char*>(block + 1), x, y, w, h)) {
        pc_farfree(block);
        return nullptr;
    }
    return block;
}

/////////////////////////////////////////////////////////////////////////////////////////////////
// Put an area and the DAC back where they were saved, and release the handle.
/////////////////////////////////////////////////////////////////////////////////////////////////
// differences.md M21: a file cut short restores what it holds, inside video memory
void vgaunzip(vgazip_handle handle) {
    if (!handle) return;

    if (handle[VGAZL_KIND] == VGAZIP_MEMORY) {
        int16_t x = int16_t(vgazl_word(handle + VGAZL_X));
        int16_t y = int16_t(vgazl_word(handle + VGAZL_Y));
        int16_t w = int16_t(vgazl_word(handle + VGAZL_W));
        int16_t h = int16_t(vgazl_word(handle + VGAZL_H));
        pal_set(handle + VGAZL_PAL, VGAZL_PALENTRIES, 0);
        const uint8_t* pixels = handle + VGAZIP_HEADER;
        for (int32_t i = 0; i < h; i++) {
            vgazl_putrow(pixels + size_t(i) * size_t(w), vgazl_offset(x, y + i), uint16_t(w));
            vgazl_poll(i);
        }
        pc_farfree(handle);
        return;
    }

    if (handle[VGAZL_KIND] == VGAZIP_DISK) {
        char path[VGAZIP_DISKBLOCK];
        memcpy(path, handle + 1, VGAZL_PATHCAP);
        path[VGAZL_PATHCAP] = '\0';
        if (FILE* f = pc_fopen_host(path, "rb")) {
            vgazl_readfile(f);
            vgazl_settle();
            fclose(f);
            vgazl_settle();
        }
        unlink(path);
        vgazl_untrack(path);
        pc_farfree(handle);
    }
    // any other kind byte is not ours: leave the block alone
}

// Back to the state at program start: the temporary files not restored are removed.
void vgazip_reset() { vgazl_cleanup(); }

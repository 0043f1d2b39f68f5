// SPDX-License-Identifier: MIT
// headless_snap.cpp -- snapshots: an indexed PNG of mode 13h (palette = the DAC widened to 8
// bits) or an RGB PNG of the rendered text screen, and the raw memories beside it. The PNGs
// carry no time chunk, so the same screen always gives the same bytes. Built with
// HEADLESS_NO_PNG (the browser build, which has no libpng) it writes the .bin files only.
#include "host/headless/headless_snap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#ifndef HEADLESS_NO_PNG
#include <png.h>
#endif

#include "host/fail.h"
#include "host/textmode.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

constexpr int GW = PC_GFX_W, GH = PC_GFX_H;

[[noreturn]] void fail(const std::string& path) {
    host_fail("cannot write the snapshot \"" + path + "\": " + strerror(errno));
}

#ifndef HEADLESS_NO_PNG
// rows: `h` rows of `rowbytes`; palette: 256 RGB triples for an indexed picture, else null.
bool write_png(const std::string& path, int w, int h, const uint8_t* rows, size_t rowbytes,
               const uint8_t (*palette)[3]) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color pal[256];
    if (palette) {
        for (int i = 0; i < 256; i++) pal[i] = {palette[i][0], palette[i][1], palette[i][2]};
        png_set_PLTE(png, info, pal, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(rows + size_t(y) * rowbytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}
#endif

bool write_bin(const std::string& path, const void* a, size_t na, const void* b, size_t nb) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(a, 1, na, f) == na && (nb == 0 || fwrite(b, 1, nb, f) == nb);
    return fclose(f) == 0 && ok;
}

}  // namespace

void hl_snapshot(const std::string& dir, uint64_t tick, const std::string& name, uint64_t clock) {
    char base[96];
    snprintf(base, sizeof base, "snap-%06llu%s%s", (unsigned long long)tick, name.empty() ? "" : "-",
             name.c_str());
    const std::string stem = dir + "/" + base;
    const PcHostView v = pc_host_view();
    if (v.mode == 0x13) {
#ifndef HEADLESS_NO_PNG
        uint8_t pal[256][3];
        for (int i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++) pal[i][c] = host_dac8(v.dac[i][c]);
        if (!write_png(stem + ".png", GW, GH, v.vga, GW, pal)) fail(stem + ".png");
#endif
        if (!write_bin(stem + ".bin", v.vga, GW * GH, v.dac, PC_DAC_BYTES)) fail(stem + ".bin");
        return;
    }
#ifndef HEADLESS_NO_PNG
    std::vector<uint32_t> rgb(size_t(TEXTMODE_W) * TEXTMODE_H);
    host_render_text(rgb.data(), v.text, host_blink_phase(clock), host_cursor_phase(clock), v.cursor_col,
                     v.cursor_row, v.cursor_shape);
    std::vector<uint8_t> rows(rgb.size() * 3);
    for (size_t i = 0; i < rgb.size(); i++) {
        rows[3 * i] = uint8_t(rgb[i] >> 16);
        rows[3 * i + 1] = uint8_t(rgb[i] >> 8);
        rows[3 * i + 2] = uint8_t(rgb[i]);
    }
    if (!write_png(stem + ".png", TEXTMODE_W, TEXTMODE_H, rows.data(), size_t(TEXTMODE_W) * 3, nullptr))
        fail(stem + ".png");
#else
    (void)clock;
#endif
    if (!write_bin(stem + ".bin", v.text, PC_TEXT_BYTES, nullptr, 0)) fail(stem + ".bin");
}

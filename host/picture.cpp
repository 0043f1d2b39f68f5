// SPDX-License-Identifier: MIT
// picture.cpp -- video memory to a frame of pixels with the changed rectangles (picture.h).
// Graphics are compared in blocks of 8x8 pixels, text screens cell by cell through their
// signatures; a palette change recolours everything.
#include "host/picture.h"

#include <cstring>

#include "host/scale.h"
#include "host/textmode.h"

namespace {

constexpr int GFX_BLOCK = 8;
constexpr size_t GFX_BYTES = size_t(PC_GFX_W) * PC_GFX_H;

}  // namespace

// px_ is sized for the text screen, the larger of the two frames, so a change of mode needs no
// reallocation. full_ starts true, so the zeroed shown_ buffers are not compared before a first
// full draw.
HostPicture::HostPicture(HostScreen screen, HostColorMap colors)
    : screen_(screen),
      colors_(std::move(colors)),
      px_(size_t(TEXTMODE_W) * TEXTMODE_H),
      shown_vga_(GFX_BYTES),
      shown_dac_(PC_DAC_BYTES),
      shown_sig_(TEXTMODE_SIG_BYTES),
      next_sig_(TEXTMODE_SIG_BYTES) {}

int HostPicture::width() const { return graphics() ? PC_GFX_W : TEXTMODE_W; }
int HostPicture::height() const { return graphics() ? PC_GFX_H : TEXTMODE_H; }

// The text screen's cells as they are to be shown now, in next_sig_.
void HostPicture::signature(const PcHostView& v, uint64_t clock) {
    if (screen_ == HostScreen::MONO) {
        host_mono_signature(next_sig_.data(), v.mono, host_blink_phase(clock));
        return;
    }
    host_text_signature(next_sig_.data(), v.text, host_blink_phase(clock), host_cursor_phase(clock),
                        v.cursor_col, v.cursor_row, v.cursor_shape);
}

// A pending redraw or new mode is answered first, since the shown_ buffers may then describe
// another screen. mode_ is left alone so that update() still sees the change; for text only
// next_sig_ is overwritten, which update() fills again.
bool HostPicture::changed(const PcHostView& v, uint64_t clock) {
    if (full_ || (screen_ == HostScreen::MAIN && v.mode != mode_)) return true;
    if (graphics())
        return std::memcmp(shown_vga_.data(), v.vga, GFX_BYTES) ||
               std::memcmp(shown_dac_.data(), &v.dac[0][0], PC_DAC_BYTES);
    signature(v, clock);
    return std::memcmp(shown_sig_.data(), next_sig_.data(), TEXTMODE_SIG_BYTES) != 0;
}

std::vector<HostRect> HostPicture::update(const PcHostView& v, uint64_t clock) {
    // mode_ must be set before graphics() is asked, as it picks the path below and the frame's
    // size. Setting full_ also makes that path refill pal_, which text and graphics share.
    if (screen_ == HostScreen::MAIN && v.mode != mode_) {
        mode_ = v.mode;
        full_ = true;
    }
    if (graphics()) return update_graphics(v);
    signature(v, clock);
    if (full_) {
        const uint32_t* rgb = screen_ == HostScreen::MONO ? host_mono_colors : host_text_colors;
        const int n = screen_ == HostScreen::MONO ? HOST_MONO_SHADES : 16;
        // The table's colours are packed with red on top: 0xAA5500 splits into AAh, 55h and 00h.
        for (int i = 0; i < n; i++)
            pal_[i] = colors_(uint8_t(rgb[i] >> 16), uint8_t(rgb[i] >> 8), uint8_t(rgb[i]), i);
    }
    return update_text();
}

std::vector<HostRect> HostPicture::update_graphics(const PcHostView& v) {
    std::vector<HostRect> rects;
    // A DAC change alters pixels whose bytes in video memory stayed the same, so comparing memory
    // would miss them; the whole frame is redrawn with the new pal_.
    if (full_ || std::memcmp(shown_dac_.data(), &v.dac[0][0], PC_DAC_BYTES)) {
        std::memcpy(shown_dac_.data(), &v.dac[0][0], PC_DAC_BYTES);
        for (int i = 0; i < 256; i++)
            pal_[i] = colors_(host_dac8(v.dac[i][0]), host_dac8(v.dac[i][1]), host_dac8(v.dac[i][2]), i);
        rects.push_back({0, 0, PC_GFX_W, PC_GFX_H});
    } else {
        rects = host_dirty_rects(shown_vga_.data(), v.vga, PC_GFX_W, PC_GFX_H, GFX_BLOCK, GFX_BLOCK);
    }
    full_ = false;
    // Frame and video memory share one layout here, 320 to a row: pixel (10, 2) is index 2 * 320 +
    // 10 = 650 in both.
    for (const HostRect& r : rects)
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) px_[y * PC_GFX_W + x] = pal_[v.vga[y * PC_GFX_W + x]];
    // Copied only after the comparison above has used the old contents; with no rectangles the two
    // are already equal.
    if (!rects.empty()) std::memcpy(shown_vga_.data(), v.vga, GFX_BYTES);
    return rects;
}

// The cells whose signature changed (every cell after redraw_all), drawn; in pixels.
std::vector<HostRect> HostPicture::update_text() {
    std::vector<HostRect> rects;
    if (full_) {
        rects.push_back({0, 0, TEXTMODE_COLS, TEXTMODE_ROWS});
    } else {
        // The signature holds one cell in TEXTMODE_CELL_BYTES bytes: cells in, cells out.
        for (HostRect r :
             host_dirty_rects(shown_sig_.data(), next_sig_.data(), TEXTMODE_COLS * TEXTMODE_CELL_BYTES,
                              TEXTMODE_ROWS, TEXTMODE_CELL_BYTES, 1))
            rects.push_back({r.x / TEXTMODE_CELL_BYTES, r.y, r.w / TEXTMODE_CELL_BYTES, r.h});
    }
    full_ = false;
    // Drawing takes cell coordinates, so each rectangle is drawn first and only then turned into
    // pixels for the caller.
    for (HostRect& r : rects) {
        host_render_text_cells(px_.data(), next_sig_.data(), pal_, r.x, r.y, r.x + r.w, r.y + r.h);
        r = {r.x * TEXTMODE_CELL_W, r.y * TEXTMODE_CELL_H, r.w * TEXTMODE_CELL_W, r.h * TEXTMODE_CELL_H};
    }
    // The swap makes the drawn cells the next comparison's base without a copy. next_sig_ is left
    // with the older cells, so signature() has to run before update_text() is called again.
    shown_sig_.swap(next_sig_);
    return rects;
}

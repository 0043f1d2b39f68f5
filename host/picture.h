// SPDX-License-Identifier: MIT
// picture.h -- the PC's screen as a frame of pixels, and the rectangles that changed since the
// last frame: the one place video memory (mode 13h graphics, the colour text screen, the
// monochrome screen of a second adapter) becomes a picture, for the window, the page and the
// export alike.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "host/view.h"
#include "pc/pc_host.h"

// Which memory a picture shows: the main screen (graphics or colour text, by the mode), or the
// monochrome screen.
enum class HostScreen : uint8_t { MAIN, MONO };

// A colour (8 bits a channel) as the frame holds it: a platform's 32-bit pixel, RGBA bytes, or
// the colour's index itself (`index`: the DAC entry, the text colour or the monochrome shade).
using HostColorMap = std::function<uint32_t(uint8_t r, uint8_t g, uint8_t b, int index)>;

class HostPicture {
public:
    explicit HostPicture(HostScreen screen, HostColorMap colors);
    // Draw everything again at the next update (a new window surface, another pixel format:
    // the colours are mapped anew too).
    void redraw_all() { full_ = true; }
    // Whether an update now would change the frame. Draws nothing.
    bool changed(const PcHostView& v, uint64_t clock);
    // The frame brought up to the screen at timer clock `clock` (the text blink and cursor
    // phases); the rectangles that changed, in frame pixels (all of it after redraw_all or a
    // change of mode, or for a new palette); empty when nothing changed.
    std::vector<HostRect> update(const PcHostView& v, uint64_t clock);
    // The frame: width() pixels a row, 320x200 in mode 13h, 640x400 for a text screen.
    const uint32_t* pixels() const { return px_.data(); }
    int width() const;
    int height() const;
    bool graphics() const { return screen_ == HostScreen::MAIN && mode_ == 0x13; }

private:
    void signature(const PcHostView& v, uint64_t clock);
    std::vector<HostRect> update_graphics(const PcHostView& v);
    std::vector<HostRect> update_text();

    HostScreen screen_;
    HostColorMap colors_;
    bool full_ = true;
    uint8_t mode_ = 0;  // the mode of what the frame shows (the main screen)
    std::vector<uint32_t> px_;
    std::vector<uint8_t> shown_vga_, shown_dac_;  // graphics: the memory the frame shows
    std::vector<uint8_t> shown_sig_, next_sig_;   // text: the cells shown, and to be shown
    uint32_t pal_[256] = {};
};

// SPDX-License-Identifier: MIT
// scale.h -- presenting only what changed: the changed regions of a picture, and the
// nearest-neighbour scaling of a region into the window's pixels. Pure, no SDL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/view.h"

// Rectangles covering every block of bw x bh bytes of a w x h byte grid (w bytes a row) where
// `prev` and `cur` differ, in bytes and rows, clipped to the grid. Changed blocks next to each
// other in a block row form one run, and runs of consecutive block rows that overlap form one
// rectangle; while more than `max_rects` remain, the two whose union adds the least unchanged
// area are joined. Empty when nothing changed.
std::vector<HostRect> host_dirty_rects(const uint8_t* prev, const uint8_t* cur, int w, int h, int bw, int bh,
                                       size_t max_rects = 32);

// The window pixels [lo, hi) that show source pixels [s0, s1) when `src` source pixels are
// stretched over `dst` window pixels by nearest neighbour (window pixel i shows source pixel
// i * src / dst).
void host_scaled_span(int s0, int s1, int src, int dst, int& lo, int& hi);

// The window rectangle showing source rectangle `r` of a src_w x src_h picture shown at `view`.
HostRect host_scaled_rect(const HostRect& r, int src_w, int src_h, const HostRect& view);

// How the picture is stretched: nearest neighbour, or sharp (each source pixel first made an
// integer number of pixels, nearest, then one linear step to the window size: every row and
// column equally big, with at most one blended line at each edge between two source pixels).
enum class HostFilter : uint8_t { NEAREST, SHARP };

// Window pixel i of an axis: source pixel s, blended with s + 1 by w / 256.
struct HostTap {
    int s;
    uint16_t w;
};
// The taps of the `dst` window pixels that show `src` source pixels.
void host_taps(int src, int dst, HostFilter filter, std::vector<HostTap>& out);

// The taps of both axes for one picture size and view, kept between calls.
struct HostScaleMap {
    HostFilter filter = HostFilter::NEAREST;
    int src_w = 0, src_h = 0, dst_w = 0, dst_h = 0;
    HostFilter made = HostFilter::NEAREST;
    std::vector<HostTap> x, y;
    std::vector<uint32_t> row0, row1;  // scratch: source rows stretched across
    void prepare(int sw, int sh, int dw, int dh);
};

// The window rectangle whose pixels read source rectangle `r` of the picture shown at `view`.
HostRect host_map_rect(HostScaleMap& map, const HostRect& r, int src_w, int src_h, const HostRect& view);

// Scale source rectangle `r` of the 32-bit src_w x src_h picture `src` into the 32-bit pixels
// `dst` (dst_pitch pixels a row) where the whole picture is shown at `view`, by map.filter;
// returns the window rectangle written (every window pixel that reads a pixel of `r`).
HostRect host_scale_into(const uint32_t* src, int src_w, int src_h, const HostRect& r, uint32_t* dst,
                         int dst_pitch, const HostRect& view, HostScaleMap& map);

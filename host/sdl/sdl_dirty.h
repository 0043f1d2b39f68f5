// sdl_dirty.h -- presenting only what changed: the changed regions of a picture, and the
// nearest-neighbour scaling of a region into the window's pixels. Pure, no SDL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sdl/sdl_view.h"

// Rectangles covering every block of bw x bh bytes of a w x h byte grid (w bytes a row) where
// `prev` and `cur` differ, in bytes and rows, clipped to the grid. Changed blocks next to each
// other in a block row form one run, and runs of consecutive block rows that overlap form one
// rectangle; while more than `max_rects` remain, the two whose union adds the least unchanged
// area are joined. Empty when nothing changed.
std::vector<HostRect> sdl_dirty_rects(const uint8_t* prev, const uint8_t* cur, int w, int h,
                                      int bw, int bh, size_t max_rects = 32);

// The window pixels [lo, hi) that show source pixels [s0, s1) when `src` source pixels are
// stretched over `dst` window pixels by nearest neighbour (window pixel i shows source pixel
// i * src / dst).
void sdl_scaled_span(int s0, int s1, int src, int dst, int& lo, int& hi);

// The window rectangle showing source rectangle `r` of a src_w x src_h picture shown at `view`.
HostRect sdl_scaled_rect(const HostRect& r, int src_w, int src_h, const HostRect& view);

// Which source column each window column of the view shows, kept between calls.
struct SdlColumnMap {
    int src = 0, dst = 0;
    std::vector<int> x;
};

// Scale source rectangle `r` of the 32-bit src_w x src_h picture `src` into the 32-bit pixels
// `dst` (dst_pitch pixels a row) where the whole picture is shown at `view`; returns the window
// rectangle written.
HostRect sdl_scale_into(const uint32_t* src, int src_w, int src_h, const HostRect& r,
                        uint32_t* dst, int dst_pitch, const HostRect& view, SdlColumnMap& map);

// SPDX-License-Identifier: MIT
// scale.cpp -- changed regions of the PC's picture and their scaling into a window, so
// that a present touches only the pixels that changed.
#include "host/scale.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// A rectangle in blocks, ends exclusive.
struct Box {
    int x0, y0, x1, y1;
};

bool overlaps(const Box& b, int x0, int x1) { return b.x0 < x1 && x0 < b.x1; }
Box join(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
int64_t area(const Box& b) { return int64_t(b.x1 - b.x0) * (b.y1 - b.y0); }

// Past this many rectangles the pairwise joining would cost more than it saves: first take one
// strip per block row, from its leftmost to its rightmost change.
constexpr size_t STRIP_LIMIT = 64;
std::vector<Box> strips(const std::vector<Box>& boxes, int rows) {
    std::vector<Box> row(size_t(rows), Box{INT32_MAX, 0, -1, 0});
    for (const Box& b : boxes)
        for (int r = b.y0; r < b.y1; r++) {
            Box& s = row[size_t(r)];
            s = {std::min(s.x0, b.x0), r, std::max(s.x1, b.x1), r + 1};
        }
    std::vector<Box> out;
    for (const Box& s : row)
        if (s.x1 >= 0) out.push_back(s);
    return out;
}

}  // namespace

std::vector<HostRect> host_dirty_rects(const uint8_t* prev, const uint8_t* cur, int w, int h, int bw, int bh,
                                       size_t max_rects) {
    std::vector<HostRect> out;
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return out;
    const int cols = (w + bw - 1) / bw, rows = (h + bh - 1) / bh;
    std::vector<Box> boxes;
    std::vector<uint8_t> changed(size_t(cols), 0);
    for (int r = 0; r < rows; r++) {
        const int y0 = r * bh, y1 = std::min(h, y0 + bh);
        // Whole lines first: most of a frame is unchanged and memcmp skips it quickly.
        std::fill(changed.begin(), changed.end(), 0);
        bool any = false;
        for (int y = y0; y < y1; y++) {
            const uint8_t* a = prev + size_t(y) * size_t(w);
            const uint8_t* b = cur + size_t(y) * size_t(w);
            if (!std::memcmp(a, b, size_t(w))) continue;
            for (int c = 0; c < cols; c++) {
                if (changed[size_t(c)]) continue;
                const int x = c * bw, n = std::min(bw, w - x);
                if (std::memcmp(a + x, b + x, size_t(n))) changed[size_t(c)] = any = 1;
            }
        }
        if (!any) continue;
        for (int c = 0; c < cols;) {
            if (!changed[size_t(c)]) {
                c++;
                continue;
            }
            int e = c;
            while (e < cols && changed[size_t(e)]) e++;
            // Join the run to every rectangle reaching down to this row that it overlaps.
            Box run{c, r, e, r + 1};
            for (size_t i = 0; i < boxes.size();) {
                const Box& b = boxes[i];
                if (b.y1 >= r && overlaps(b, run.x0, run.x1)) {
                    run = {std::min(run.x0, b.x0), std::min(run.y0, b.y0), std::max(run.x1, b.x1), r + 1};
                    boxes.erase(boxes.begin() + std::ptrdiff_t(i));
                } else {
                    i++;
                }
            }
            boxes.push_back(run);
            c = e;
        }
    }
    if (boxes.empty()) return out;
    if (boxes.size() > STRIP_LIMIT) boxes = strips(boxes, rows);
    // Too many: join the two whose union covers the least extra area, until few enough.
    if (max_rects == 0) max_rects = 1;
    while (boxes.size() > max_rects) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < boxes.size(); i++)
            for (size_t j = i + 1; j < boxes.size(); j++) {
                const int64_t cost = area(join(boxes[i], boxes[j])) - area(boxes[i]) - area(boxes[j]);
                if (cost < best) {
                    best = cost;
                    bi = i;
                    bj = j;
                }
            }
        boxes[bi] = join(boxes[bi], boxes[bj]);
        boxes.erase(boxes.begin() + std::ptrdiff_t(bj));
    }
    for (const Box& b : boxes) {
        const int x = b.x0 * bw, y = b.y0 * bh;
        out.push_back({x, y, std::min(w, b.x1 * bw) - x, std::min(h, b.y1 * bh) - y});
    }
    return out;
}

void host_scaled_span(int s0, int s1, int src, int dst, int& lo, int& hi) {
    if (src <= 0 || dst <= 0) {
        lo = hi = 0;
        return;
    }
    // Window pixel i shows source pixel floor(i * src / dst), so source pixel s starts at
    // window pixel ceil(s * dst / src).
    auto first = [&](int s) { return int((int64_t(s) * dst + src - 1) / src); };
    lo = first(std::clamp(s0, 0, src));
    hi = first(std::clamp(s1, 0, src));
}

HostRect host_scaled_rect(const HostRect& r, int src_w, int src_h, const HostRect& view) {
    int x0, x1, y0, y1;
    host_scaled_span(r.x, r.x + r.w, src_w, view.w, x0, x1);
    host_scaled_span(r.y, r.y + r.h, src_h, view.h, y0, y1);
    return {view.x + x0, view.y + y0, x1 - x0, y1 - y0};
}

void host_taps(int src, int dst, HostFilter filter, std::vector<HostTap>& out) {
    out.assign(size_t(std::max(dst, 0)), HostTap{0, 0});
    if (src <= 0 || dst <= 0) return;
    if (filter == HostFilter::NEAREST) {
        for (int i = 0; i < dst; i++) out[size_t(i)] = {int(int64_t(i) * src / dst), 0};
        return;
    }
    // The prescaled picture is k times the source, k the least whole factor that is at least
    // the window's size, so that one prescaled pixel (the width of a blend) is at most one
    // window pixel; window pixel i samples it linearly at its centre,
    // (i + 1/2) * src * k / dst - 1/2 prescaled pixels: num / den below.
    const int64_t k = std::max(1, (dst + src - 1) / src), n = int64_t(src) * k, den = 2 * int64_t(dst);
    for (int i = 0; i < dst; i++) {
        const int64_t num = (2 * int64_t(i) + 1) * n - dst;
        int64_t p = num >= 0 ? num / den : -((-num + den - 1) / den);
        int64_t frac = num - p * den;  // 0 <= frac < den
        if (p < 0) p = 0, frac = 0;
        if (p >= n - 1) p = n - 1, frac = 0;
        const int s0 = int(p / k), s1 = int((p + 1) / k);
        int w = s1 == s0 ? 0 : int((frac * 256 + den / 2) / den);
        int s = s0;
        if (w >= 256) s = s1, w = 0;
        out[size_t(i)] = {s, uint16_t(w)};
    }
}

void HostScaleMap::prepare(int sw, int sh, int dw, int dh) {
    if (sw == src_w && sh == src_h && dw == dst_w && dh == dst_h && made == filter) return;
    src_w = sw;
    src_h = sh;
    dst_w = dw;
    dst_h = dh;
    made = filter;
    host_taps(sw, dw, filter, x);
    host_taps(sh, dh, filter, y);
    row0.resize(size_t(std::max(dw, 0)));
    row1.resize(size_t(std::max(dw, 0)));
}

namespace {

// The window pixels [lo, hi) of an axis whose taps read source pixels in [s0, s1).
void tap_span(const std::vector<HostTap>& t, int s0, int s1, int& lo, int& hi) {
    auto last = [](const HostTap& a) { return a.s + (a.w ? 1 : 0); };
    lo = int(std::partition_point(t.begin(), t.end(), [&](const HostTap& a) { return last(a) < s0; }) -
             t.begin());
    hi =
        int(std::partition_point(t.begin(), t.end(), [&](const HostTap& a) { return a.s < s1; }) - t.begin());
    if (hi < lo) hi = lo;
}

// a and b mixed by w / 256, all four bytes.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t lo = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t hi = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return lo | hi;
}

// Source row `in` stretched across window columns [x0, x1) of the view.
void stretch_row(const uint32_t* in, const HostTap* xs, int n, uint32_t* out) {
    for (int i = 0; i < n; i++) {
        const HostTap t = xs[i];
        out[i] = t.w ? mix(in[t.s], in[t.s + 1], t.w) : in[t.s];
    }
}

}  // namespace

HostRect host_map_rect(HostScaleMap& map, const HostRect& r, int src_w, int src_h, const HostRect& view) {
    map.prepare(src_w, src_h, view.w, view.h);
    int x0, x1, y0, y1;
    tap_span(map.x, r.x, r.x + r.w, x0, x1);
    tap_span(map.y, r.y, r.y + r.h, y0, y1);
    return {view.x + x0, view.y + y0, x1 - x0, y1 - y0};
}

HostRect host_scale_into(const uint32_t* src, int src_w, int src_h, const HostRect& r, uint32_t* dst,
                         int dst_pitch, const HostRect& view, HostScaleMap& map) {
    const HostRect d = host_map_rect(map, r, src_w, src_h, view);
    if (d.w <= 0 || d.h <= 0) return {d.x, d.y, 0, 0};
    const HostTap* xs = map.x.data() + (d.x - view.x);
    // row0 holds source row s0 stretched, row1 the row below it, made when first needed.
    int s0 = -1, s1 = -1;
    uint32_t* last_out = nullptr;
    HostTap last{-1, 0};
    for (int y = d.y; y < d.y + d.h; y++) {
        const HostTap t = map.y[size_t(y - view.y)];
        uint32_t* out = dst + size_t(y) * size_t(dst_pitch) + d.x;
        if (last_out && t.s == last.s && t.w == last.w) {
            // The next window line shows the same: copy the one just made.
            std::memcpy(out, last_out, size_t(d.w) * sizeof *out);
        } else if (!t.w) {
            stretch_row(src + size_t(t.s) * size_t(src_w), xs, d.w, out);
        } else {
            if (s0 != t.s && s1 == t.s) {  // the row below is this one's top row now
                std::swap(map.row0, map.row1);
                s0 = s1;
                s1 = -1;
            } else if (s0 != t.s) {
                stretch_row(src + size_t(t.s) * size_t(src_w), xs, d.w, map.row0.data());
                s0 = t.s;
            }
            if (s1 != t.s + 1) {
                stretch_row(src + size_t(t.s + 1) * size_t(src_w), xs, d.w, map.row1.data());
                s1 = t.s + 1;
            }
            for (int i = 0; i < d.w; i++) out[i] = mix(map.row0[size_t(i)], map.row1[size_t(i)], t.w);
        }
        last = t;
        last_out = out;
    }
    return d;
}

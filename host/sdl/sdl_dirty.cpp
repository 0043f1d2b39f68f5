// sdl_dirty.cpp -- changed regions of the PC's picture and their scaling into the window, so
// that a present touches only the pixels that changed.
#include "host/sdl/sdl_dirty.h"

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

std::vector<HostRect> sdl_dirty_rects(const uint8_t* prev, const uint8_t* cur, int w, int h,
                                      int bw, int bh, size_t max_rects) {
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
                    run = {std::min(run.x0, b.x0), std::min(run.y0, b.y0),
                           std::max(run.x1, b.x1), r + 1};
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

void sdl_scaled_span(int s0, int s1, int src, int dst, int& lo, int& hi) {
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

HostRect sdl_scaled_rect(const HostRect& r, int src_w, int src_h, const HostRect& view) {
    int x0, x1, y0, y1;
    sdl_scaled_span(r.x, r.x + r.w, src_w, view.w, x0, x1);
    sdl_scaled_span(r.y, r.y + r.h, src_h, view.h, y0, y1);
    return {view.x + x0, view.y + y0, x1 - x0, y1 - y0};
}

HostRect sdl_scale_into(const uint32_t* src, int src_w, int src_h, const HostRect& r,
                        uint32_t* dst, int dst_pitch, const HostRect& view, SdlColumnMap& map) {
    const HostRect d = sdl_scaled_rect(r, src_w, src_h, view);
    if (d.w <= 0 || d.h <= 0) return {d.x, d.y, 0, 0};
    if (map.src != src_w || map.dst != view.w) {
        map.src = src_w;
        map.dst = view.w;
        map.x.resize(size_t(view.w));
        for (int i = 0; i < view.w; i++) map.x[size_t(i)] = int(int64_t(i) * src_w / view.w);
    }
    const int* xs = map.x.data() + (d.x - view.x);
    int last_sy = -1;
    const uint32_t* last_row = nullptr;
    for (int y = d.y; y < d.y + d.h; y++) {
        const int sy = int(int64_t(y - view.y) * src_h / view.h);
        uint32_t* out = dst + size_t(y) * size_t(dst_pitch) + d.x;
        if (sy == last_sy) {
            // The next window line shows the same source line: copy the one just made.
            std::memcpy(out, last_row, size_t(d.w) * sizeof *out);
        } else {
            const uint32_t* in = src + size_t(sy) * size_t(src_w);
            for (int i = 0; i < d.w; i++) out[i] = in[xs[i]];
        }
        last_sy = sy;
        last_row = out;
    }
    return d;
}

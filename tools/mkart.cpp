// SPDX-License-Identifier: MIT
// mkart.cpp -- draws the game's own pictures: the maker's logo "orva.lcr", the title
// picture "pndxttl.crx" and the program's icon. Everything is computed: lettering from stroke
// outlines of our own, shaded as distance fields, skies and mountains from noise; the
// true-colour result is reduced to a palette by median cut and error diffusion.
//
//   mkart OUTDIR        writes OUTDIR/orva.lcr and OUTDIR/pndxttl.crx
//   mkart --icons OUTDIR SIZE...   writes the program's icon at each size (PNG) and as SVG
//   mkart --web-icons OUTDIR SIZE...  the same PNGs in 256 colours at most (a web page's)
//   mkart --icon-source FILE SIZE...  writes the icon the window shows, as a C++ source
//
// The title keeps its pixels in palette entries 16-255 (the game lays its text colours over
// 0-15) and keeps the cells the title writes to dark: rows 23 and 25, and the last game's
// score at the right of rows 14-15.
//
// Depends on the picture writers (graphics/picfile.h), the game palette (graphics/vga.h) and
// libpng (the icon's PNG pictures).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "graphics/picfile.h"
#include "graphics/vga.h"

// =============================================================================================
// What the title leaves calm (pixels, corners included)
// =============================================================================================
struct mkart_zone {
    int x1, y1, x2, y2;
};
constexpr mkart_zone MKART_CALM[] = {
    {248, 104, 319, 119},  // "Last Game" and the score, columns 32-41 of rows 14-15
    {0, 176, 319, 183},    // the notice, row 23
    {0, 192, 319, 199},    // the prompt, row 25
};
constexpr int MKART_TITLEFIRST = 16;  // first palette entry the title uses

pic_image mkart_logo();
pic_image mkart_title();

namespace {

constexpr int W = 320, H = 200;
constexpr float PI = 3.14159265f;

// =============================================================================================
// Colours and a canvas
// =============================================================================================
struct col {
    float r, g, b;
};
col operator+(col a, col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
col operator*(col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
col mix(col a, col b, float t) { return a * (1 - t) + b * t; }

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float smooth(float e0, float e1, float v) {
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct canvas {
    int w = W, h = H;
    std::vector<col> px = std::vector<col>(size_t(w) * h, col{0, 0, 0});
    col& at(int x, int y) { return px[size_t(y) * w + x]; }
    void blend(int x, int y, col c, float a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        at(x, y) = mix(at(x, y), c, clamp01(a));
    }
    void add(int x, int y, col c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        at(x, y) = at(x, y) + c;
    }
};

// =============================================================================================
// Noise: a hash of integers, value noise and a few octaves of it
// =============================================================================================
uint32_t hash(uint32_t a, uint32_t b = 0) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
float hashf(uint32_t a, uint32_t b = 0) { return float(hash(a, b) & 0xFFFFFF) / float(0x1000000); }

float noise1(float x, uint32_t seed) {
    float fl = std::floor(x);
    float t = x - fl;
    t = t * t * (3 - 2 * t);
    auto i = uint32_t(int32_t(fl) + 100000);
    return hashf(i, seed) * (1 - t) + hashf(i + 1, seed) * t;
}
float fbm1(float x, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; o++) {
        sum += amp * noise1(x, seed + uint32_t(o) * 131);
        norm += amp;
        x *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}
float noise2(float x, float y, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto ix = uint32_t(int32_t(fx) + 100000), iy = uint32_t(int32_t(fy) + 100000);
    float a = hashf(ix, iy * 7919 + seed), b = hashf(ix + 1, iy * 7919 + seed);
    float c = hashf(ix, (iy + 1) * 7919 + seed), d = hashf(ix + 1, (iy + 1) * 7919 + seed);
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

// =============================================================================================
// Lettering: each letter is a few strokes (segments and circular arcs) in a box one unit high,
// x to the right, y downwards. A stroke's distance minus the pen radius is the letter's edge.
// =============================================================================================
struct stroke {
    bool arc;
    float x1, y1, x2, y2;  // segment ends; arc: centre (x1, y1), radius x2
    float a0, a1;          // arc: from angle a0 to a1 (radians, y down: -PI/2 is up)
};
stroke seg(float x1, float y1, float x2, float y2) { return {false, x1, y1, x2, y2, 0, 0}; }
stroke arc(float cx, float cy, float r, float a0deg, float a1deg) {
    return {true, cx, cy, r, 0, a0deg * PI / 180, a1deg * PI / 180};
}

struct glyph {
    char ch;
    float width;
    std::vector<stroke> strokes;
};

const std::vector<glyph>& glyphs() {
    static const std::vector<glyph> g = {
        {'P',
         0.62f,
         {seg(0, 0, 0, 1), seg(0, 0, 0.36f, 0), seg(0, 0.52f, 0.36f, 0.52f),
          arc(0.36f, 0.26f, 0.26f, -90, 90)}},
        {'E', 0.56f, {seg(0, 0, 0, 1), seg(0, 0, 0.56f, 0), seg(0, 0.5f, 0.44f, 0.5f), seg(0, 1, 0.56f, 1)}},
        {'N', 0.66f, {seg(0, 0, 0, 1), seg(0.66f, 0, 0.66f, 1), seg(0, 0, 0.66f, 1)}},
        {'D',
         0.66f,
         {seg(0, 0, 0, 1), seg(0, 0, 0.3f, 0), seg(0, 1, 0.3f, 1), arc(0.3f, 0.36f, 0.36f, -90, 0),
          seg(0.66f, 0.36f, 0.66f, 0.64f), arc(0.3f, 0.64f, 0.36f, 0, 90)}},
        {'U', 0.66f, {seg(0, 0, 0, 0.67f), seg(0.66f, 0, 0.66f, 0.67f), arc(0.33f, 0.67f, 0.33f, 0, 180)}},
        {'L', 0.54f, {seg(0, 0, 0, 1), seg(0, 1, 0.54f, 1)}},
        {'I', 0.0f, {seg(0, 0, 0, 1)}},
        {'X', 0.66f, {seg(0, 0, 0.66f, 1), seg(0.66f, 0, 0, 1)}},
        {'O',
         0.72f,
         {arc(0.36f, 0.36f, 0.36f, 180, 360), seg(0, 0.36f, 0, 0.64f), seg(0.72f, 0.36f, 0.72f, 0.64f),
          arc(0.36f, 0.64f, 0.36f, 0, 180)}},
        {'R',
         0.64f,
         {seg(0, 0, 0, 1), seg(0, 0, 0.36f, 0), seg(0, 0.52f, 0.36f, 0.52f),
          arc(0.36f, 0.26f, 0.26f, -90, 90), seg(0.3f, 0.52f, 0.64f, 1)}},
        {'V', 0.72f, {seg(0, 0, 0.36f, 1), seg(0.72f, 0, 0.36f, 1)}},
        {'A', 0.72f, {seg(0, 1, 0.36f, 0), seg(0.36f, 0, 0.72f, 1), seg(0.15f, 0.64f, 0.57f, 0.64f)}},
    };
    return g;
}

const glyph* find_glyph(char c) {
    for (const glyph& g : glyphs())
        if (g.ch == c) return &g;
    return nullptr;
}

float dist_stroke(const stroke& s, float px, float py) {
    if (!s.arc) {
        float dx = s.x2 - s.x1, dy = s.y2 - s.y1;
        float len2 = dx * dx + dy * dy;
        float t = len2 > 0 ? clamp01(((px - s.x1) * dx + (py - s.y1) * dy) / len2) : 0;
        float ex = px - (s.x1 + t * dx), ey = py - (s.y1 + t * dy);
        return std::sqrt(ex * ex + ey * ey);
    }
    float rx = px - s.x1, ry = py - s.y1;
    float a = std::atan2(ry, rx);
    while (a < s.a0) a += 2 * PI;
    while (a > s.a0 + 2 * PI) a -= 2 * PI;
    if (a <= s.a1) return std::fabs(std::sqrt(rx * rx + ry * ry) - s.x2);
    float best = 1e9f;
    for (float e : {s.a0, s.a1}) {
        float ex = px - (s.x1 + s.x2 * std::cos(e)), ey = py - (s.y1 + s.x2 * std::sin(e));
        best = std::min(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

// A line of letters placed on the screen.
struct lettering {
    std::string text;
    float x0, top, size;       // left edge of the first stem, cap top, cap height (pixels)
    float pen;                 // pen radius in pixels
    float gap;                 // space between letters, in cap heights
    float slant;               // x shift per pixel above the baseline
    std::vector<float> lefts;  // left edge of each letter, pixels

    void layout() {
        lefts.clear();
        float x = x0;
        for (char c : text) {
            lefts.push_back(x);
            const glyph* g = find_glyph(c);
            x += ((g ? g->width : 0.5f) + gap) * size;
        }
    }
    float width() const {
        const glyph* g = find_glyph(text.back());
        return lefts.back() + (g ? g->width : 0.5f) * size - x0;
    }
    // Signed distance in pixels (negative inside).
    float dist(float px, float py) const {
        float best = 1e9f;
        float ux = px - slant * (top + size - py);  // undo the slant
        for (size_t i = 0; i < text.size(); i++) {
            const glyph* g = find_glyph(text[i]);
            if (!g) continue;
            float lx = (ux - lefts[i]) / size, ly = (py - top) / size;
            if (lx < -0.4f || lx > g->width + 0.4f || ly < -0.4f || ly > 1.4f) continue;
            for (const stroke& s : g->strokes) best = std::min(best, dist_stroke(s, lx, ly) * size);
        }
        return best - pen;
    }
};

// =============================================================================================
// Icicles: a taper from a root down to a point; their distance joins a shape smoothly
// =============================================================================================
struct icicle {
    float x, y0, len, halfw, lean;
};

float dist_icicle(const icicle& c, float px, float py) {
    float t = (py - c.y0) / c.len;
    if (t < -0.2f) return c.y0 - py;
    if (t > 1) return std::hypot(px - (c.x + c.lean), py - (c.y0 + c.len));
    float cx = c.x + c.lean * t * t;
    float hw = c.halfw * std::pow(1 - t, 0.85f);
    return (std::fabs(px - cx) - hw) * 0.9f;  // a steep taper: the edge distance overestimates
}

float dist_icicles(const std::vector<icicle>& list, float px, float py) {
    float best = 1e9f;
    for (const icicle& c : list) {
        float bound = std::fabs(px - c.x) - c.halfw - std::fabs(c.lean);  // never more than the distance
        best = std::min(best, bound > 10 ? bound : dist_icicle(c, px, py));
    }
    return best;
}

float smin(float a, float b, float k) {
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return b * (1 - h) + a * h - k * h * (1 - h);
}

// =============================================================================================
// Shading a distance field as a rounded, lit surface
// =============================================================================================
struct lit {
    float diffuse, specular, depth, coverage;
};

template <class F>
lit shade_surface(F dist, float px, float py, float radius) {
    float d = dist(px, py);
    lit out{0, 0, 0, clamp01(0.5f - d)};
    if (out.coverage <= 0) return out;
    const float e = 0.5f;
    float gx = (dist(px + e, py) - dist(px - e, py)) / (2 * e);
    float gy = (dist(px, py + e) - dist(px, py - e)) / (2 * e);
    float s = std::max(0.0f, -d);
    out.depth = clamp01(s / radius);
    // A tube: height sqrt(r^2 - (r - s)^2); its slope grows towards the edge.
    float hgt = std::sqrt(
        std::max(0.05f, radius * radius - (radius - std::min(s, radius)) * (radius - std::min(s, radius))));
    float slope = std::min(2.5f, (radius - std::min(s, radius)) / hgt);
    float nx = gx * slope, ny = gy * slope, nz = 1;
    float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= nl, ny /= nl, nz /= nl;
    const float lx = -0.48f, ly = -0.64f, lz = 0.6f;  // light from the upper left
    out.diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    float hx = lx, hy = ly, hz = lz + 1;
    float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    out.specular = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 28.0f);
    return out;
}

// =============================================================================================
// Reducing to a palette: median cut over the colours in use, then error diffusion
// =============================================================================================
struct qbox {
    size_t lo, hi;  // range of the colour list
};

// A colour in use (CH channels) and how many pixels have it.
template <int CH>
struct qentry {
    uint8_t c[CH];
    uint32_t n;
};

// Cut the colour list into at most `count` boxes, each a range of `list` (which it reorders):
// again and again the box whose widest side, weighted by how many pixels it holds, is largest,
// at the channel's median pixel. `stable`: colours equal on that channel keep their order (the
// icons); the title's art was made with the faster, unstable sort, and keeps its bytes.
template <int CH>
std::vector<qbox> median_cut(std::vector<qentry<CH>>& list, size_t count, bool stable) {
    std::vector<qbox> boxes = {{0, list.size()}};
    auto spread = [&](const qbox& b, int* axis) {
        int best = -1;
        for (int a = 0; a < CH; a++) {
            int lo = 255, hi = 0;
            for (size_t i = b.lo; i < b.hi; i++)
                lo = std::min<int>(lo, list[i].c[a]), hi = std::max<int>(hi, list[i].c[a]);
            if (hi - lo > best) best = hi - lo, *axis = a;
        }
        return best;
    };
    while (boxes.size() < count) {
        int pick = -1, axis = 0;
        double score = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            int a = 0;
            const int s = spread(boxes[i], &a);
            if (s <= 0) continue;
            double n = 0;
            for (size_t j = boxes[i].lo; j < boxes[i].hi; j++) n += list[j].n;
            const double sc = double(s) * std::sqrt(n);
            if (sc > score) score = sc, pick = int(i), axis = a;
        }
        if (pick < 0) break;
        const qbox b = boxes[size_t(pick)];
        const auto by_axis = [axis](const qentry<CH>& p, const qentry<CH>& q) {
            return p.c[axis] < q.c[axis];
        };
        if (stable) std::stable_sort(list.begin() + long(b.lo), list.begin() + long(b.hi), by_axis);
        else std::sort(list.begin() + long(b.lo), list.begin() + long(b.hi), by_axis);
        double total = 0, run = 0;
        for (size_t j = b.lo; j < b.hi; j++) total += list[j].n;
        size_t cut = b.lo + 1;
        for (size_t j = b.lo; j < b.hi - 1; j++) {
            run += list[j].n;
            cut = j + 1;
            if (run >= total / 2) break;
        }
        boxes[size_t(pick)] = {b.lo, cut};
        boxes.push_back({cut, b.hi});
    }
    return boxes;
}

// Colours as 6-bit DAC levels; count entries written from palette[first].
std::vector<uint8_t> quantise(const canvas& cv, uint8_t* palette, int first, int count) {
    std::vector<uint32_t> hist(64 * 64 * 64, 0);
    auto level = [](float v) { return int(std::lround(clamp01(v) * 63)); };
    for (const col& p : cv.px) hist[(level(p.r) << 12) | (level(p.g) << 6) | level(p.b)]++;
    std::vector<qentry<3>> list;
    for (uint32_t k = 0; k < hist.size(); k++)
        if (hist[k]) list.push_back({{uint8_t(k >> 12), uint8_t((k >> 6) & 63), uint8_t(k & 63)}, hist[k]});

    const std::vector<qbox> boxes = median_cut(list, size_t(count), false);

    std::vector<col> pal;
    for (const qbox& b : boxes) {
        double s[3] = {0, 0, 0}, n = 0;
        for (size_t j = b.lo; j < b.hi; j++) {
            for (int a = 0; a < 3; a++) s[a] += double(list[j].c[a]) * list[j].n;
            n += list[j].n;
        }
        pal.push_back({float(s[0] / n), float(s[1] / n), float(s[2] / n)});
    }
    for (size_t i = 0; i < pal.size(); i++) {
        uint8_t* p = palette + 3 * (first + int(i));
        p[0] = uint8_t(std::lround(pal[i].r));
        p[1] = uint8_t(std::lround(pal[i].g));
        p[2] = uint8_t(std::lround(pal[i].b));
        pal[i] = {float(p[0]), float(p[1]), float(p[2])};
    }

    // Floyd-Steinberg in DAC levels, serpentine.
    std::vector<col> work(cv.px.size());
    for (size_t i = 0; i < work.size(); i++) work[i] = cv.px[i] * 63.0f;
    std::vector<uint8_t> out(cv.px.size());
    const int w = cv.w, h = cv.h;
    for (int y = 0; y < h; y++) {
        bool ltr = (y & 1) == 0;
        for (int i = 0; i < w; i++) {
            int x = ltr ? i : w - 1 - i;
            col want = work[size_t(y * w + x)];
            want = {std::clamp(want.r, 0.0f, 63.0f), std::clamp(want.g, 0.0f, 63.0f),
                    std::clamp(want.b, 0.0f, 63.0f)};
            size_t best = 0;
            float bd = 1e30f;
            for (size_t k = 0; k < pal.size(); k++) {
                float dr = pal[k].r - want.r, dg = pal[k].g - want.g, db = pal[k].b - want.b;
                float dd = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                if (dd < bd) bd = dd, best = k;
            }
            out[size_t(y * w + x)] = uint8_t(first + int(best));
            col err = {want.r - pal[best].r, want.g - pal[best].g, want.b - pal[best].b};
            int dx = ltr ? 1 : -1;
            auto spill = [&](int xx, int yy, float k) {
                if (xx < 0 || xx >= w || yy >= h) return;
                work[size_t(yy * w + xx)] = work[size_t(yy * w + xx)] + err * k;
            };
            spill(x + dx, y, 7 / 16.0f);
            spill(x - dx, y + 1, 3 / 16.0f);
            spill(x, y + 1, 5 / 16.0f);
            spill(x + dx, y + 1, 1 / 16.0f);
        }
    }
    return out;
}

// =============================================================================================
// The logo: a ring crossed by an orbit with a small bright moon, and the word below
// =============================================================================================
void draw_logo(canvas& cv) {
    const float cx = 160, cy = 74;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float dx = (x - cx) / 200.0f, dy = (y - 95) / 140.0f;
            float v = clamp01(1 - std::sqrt(dx * dx + dy * dy));
            cv.at(x, y) = col{0.035f, 0.04f, 0.07f} * (v * v) + col{0.004f, 0.004f, 0.008f};
        }

    const float ring_r = 33, ring_w = 6.5f;
    const float orx = 58, ory = 15, tilt = -0.36f;
    auto ring = [&](float px, float py) {
        float dx = px - cx, dy = py - cy;
        return std::fabs(std::sqrt(dx * dx + dy * dy) - ring_r) - ring_w;
    };
    // The orbit: distance to a tilted ellipse, approximated by its normalised radius.
    auto orbit_frame = [&](float px, float py, float* ang) {
        float dx = px - cx, dy = py - cy;
        float c = std::cos(tilt), s = std::sin(tilt);
        float u = dx * c + dy * s, v = -dx * s + dy * c;
        float k = std::sqrt((u / orx) * (u / orx) + (v / ory) * (v / ory));
        if (ang) *ang = std::atan2(v / ory, u / orx);
        float gx = u / (orx * orx), gy = v / (ory * ory);
        float g = std::sqrt(gx * gx + gy * gy) + 1e-6f;
        return (k * k - 1) / (2 * g);  // first-order distance to the ellipse
    };
    const float moon_a = 0.55f;  // on the near side (positive v is in front)
    float mu = orx * std::cos(moon_a), mv = ory * std::sin(moon_a);
    float mx = cx + mu * std::cos(tilt) - mv * std::sin(tilt),
          my = cy + mu * std::sin(tilt) + mv * std::cos(tilt);

    const col gold_hi{1.0f, 0.86f, 0.52f}, gold_lo{0.42f, 0.2f, 0.04f}, silver{0.78f, 0.84f, 0.95f};
    for (int y = 0; y < 140; y++)
        for (int x = 40; x < 280; x++) {
            float px = x + 0.5f, py = y + 0.5f, ang;
            float od = orbit_frame(px, py, &ang);
            bool front = std::sin(ang) > 0;
            float orbit_cov = clamp01(1.2f - std::fabs(od));
            float orbit_glow = std::exp(-std::fabs(od) / 3.0f) * 0.12f;
            auto paint_orbit = [&] {
                cv.at(x, y) = cv.at(x, y) + col{0.3f, 0.4f, 0.6f} * orbit_glow;
                cv.at(x, y) =
                    mix(cv.at(x, y), silver * (0.55f + 0.45f * std::sin(ang + 2.2f) * std::sin(ang + 2.2f)),
                        orbit_cov * 0.9f);
            };
            if (!front) paint_orbit();
            // the ring's soft shadow on the background, then the ring
            float rd = ring(px, py);
            cv.at(x, y) =
                cv.at(x, y) + col{0.5f, 0.32f, 0.1f} * (0.18f * std::exp(-std::max(0.0f, rd) / 7.0f));
            lit l = shade_surface(ring, px, py, ring_w);
            if (l.coverage > 0) {
                float t = clamp01((py - (cy - ring_r)) / (2 * ring_r));
                col base = mix(gold_hi, gold_lo, t * 0.7f);
                col c = base * (0.25f + 0.95f * l.diffuse) + col{1, 0.95f, 0.8f} * (0.8f * l.specular);
                cv.at(x, y) = mix(cv.at(x, y), c, l.coverage);
            }
            if (front) paint_orbit();
            // the moon and its glow
            float mdx = px - mx, mdy = py - my, md = std::sqrt(mdx * mdx + mdy * mdy);
            cv.at(x, y) = cv.at(x, y) + col{0.5f, 0.7f, 1.0f} * (0.5f * std::exp(-md / 5.0f));
            float mcov = clamp01(5.2f - md);
            if (mcov > 0) {
                float hl =
                    clamp01(1 - std::sqrt((mdx + 1.8f) * (mdx + 1.8f) + (mdy + 1.8f) * (mdy + 1.8f)) / 5.0f);
                cv.at(x, y) = mix(cv.at(x, y), mix(col{0.55f, 0.75f, 1.0f}, col{1, 1, 1}, hl), mcov);
            }
        }

    lettering word{"ORVA", 0, 124, 31, 2.6f, 0.42f, 0, {}};
    word.layout();
    word.x0 = 160 - word.width() / 2;
    word.layout();
    auto wd = [&](float px, float py) { return word.dist(px, py); };
    for (int y = 110; y < 170; y++)
        for (int x = 60; x < 260; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            lit l = shade_surface(wd, px, py, word.pen);
            if (l.coverage <= 0) continue;
            float t = clamp01((py - word.top) / word.size);
            col base = mix(col{0.95f, 0.96f, 1.0f}, col{0.46f, 0.5f, 0.62f}, t);
            col c = base * (0.35f + 0.8f * l.diffuse) + col{1, 1, 1} * (0.6f * l.specular);
            cv.at(x, y) = mix(cv.at(x, y), c, l.coverage);
        }

    // a thin gold rule under the word, fading at its ends
    for (int x = 90; x < 230; x++) {
        float f = 1 - std::fabs((x + 0.5f) - 160) / 70;
        f = f * f * (3 - 2 * f);
        cv.blend(x, 170, col{0.95f, 0.72f, 0.32f}, 0.9f * f);
        cv.blend(x, 171, col{0.45f, 0.28f, 0.08f}, 0.7f * f);
    }
}

// =============================================================================================
// The title: night sky with an aurora and stars, mountains, icicles from the top edge, and
// "PENDULIX" in ice with snow on its tops and icicles hanging from it
// =============================================================================================
float near_ridge(float x) { return 158 + 5 * std::sin(x * 0.027f + 0.8f) + 6 * fbm1(x * 0.035f, 21, 3); }

col sky(float y) {
    const col top{0.008f, 0.012f, 0.06f}, mid{0.04f, 0.07f, 0.19f}, low{0.1f, 0.14f, 0.3f};
    if (y < 100) return mix(top, mid, smooth(0, 100, y));
    return mix(mid, low, smooth(100, 150, y));
}

void draw_title(canvas& cv) {
    // sky and aurora
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float fx = float(x);
            col c = sky(float(y));
            float base = 50 + 12 * std::sin(fx * 0.019f + 0.4f) + 7 * std::sin(fx * 0.053f + 1.9f);
            float up = base - float(y);
            float curtain = up < 0 ? std::exp(up * 0.35f) : std::exp(-up / 34.0f);
            float rays = 0.35f + 0.65f * std::pow(noise1(fx * 0.16f + float(y) * 0.012f, 5), 2.0f);
            float env = 0.25f + 0.75f * smooth(0.25f, 0.75f, fbm1(fx * 0.012f, 6, 2));
            float a = curtain * rays * env;
            col tint = mix(col{0.16f, 0.85f, 0.5f}, col{0.35f, 0.3f, 0.85f}, clamp01(up / 45.0f));
            c = c + tint * (0.5f * a);
            cv.at(x, y) = c;
        }

    // stars, kept out of the calm cells
    auto in_calm = [](int x, int y, int margin) {
        for (const mkart_zone& z : MKART_CALM)
            if (x >= z.x1 - margin && x <= z.x2 + margin && y >= z.y1 - margin && y <= z.y2 + margin)
                return true;
        return false;
    };
    for (uint32_t i = 0; i < 170; i++) {
        int x = int(hashf(i, 901) * W), y = int(std::pow(hashf(i, 902), 1.3f) * 140);
        if (in_calm(x, y, 4)) continue;
        float b = 0.25f + 0.75f * std::pow(hashf(i, 903), 3.0f);
        col tint = mix(col{0.7f, 0.8f, 1.0f}, col{1.0f, 0.95f, 0.85f}, hashf(i, 904));
        cv.add(x, y, tint * b);
        if (b > 0.7f) {
            for (int k = 1; k <= 2; k++) {
                float f = b * (k == 1 ? 0.45f : 0.18f);
                cv.add(x + k, y, tint * f), cv.add(x - k, y, tint * f);
                cv.add(x, y + k, tint * f), cv.add(x, y - k, tint * f);
            }
        }
    }

    // far mountains: peaks with a lit and a shadowed face and snow on their tops
    struct peak {
        float x, top, steep;
    };
    // lower on the right, under the last game's score
    const peak peaks[] = {{8, 116, 0.85f},  {60, 102, 0.72f},  {112, 119, 0.9f}, {158, 108, 0.7f},
                          {206, 115, 0.8f}, {254, 129, 0.95f}, {296, 127, 0.8f}, {334, 120, 1.0f}};
    for (int x = 0; x < W; x++) {
        float fx = x + 0.5f;
        const peak* pk = &peaks[0];
        float ry = 1e9f;
        for (const peak& p : peaks) {
            float r = p.top + p.steep * std::fabs(fx - p.x);
            if (r < ry) ry = r, pk = &p;
        }
        ry += 3 * (fbm1(fx * 0.12f, 11, 3) - 0.5f);
        for (int y = int(ry) - 1; y < H; y++) {
            float fy = y + 0.5f;
            float cov = clamp01(fy + 0.5f - ry);
            float h = fy - pk->top;
            bool lit_face = fx < pk->x + h * (0.18f + 0.3f * (noise1(fy * 0.25f, 33) - 0.5f));
            float haze = smooth(0, 45, fy - ry);
            col rock = lit_face ? col{0.1f, 0.13f, 0.25f} : col{0.045f, 0.06f, 0.14f};
            rock = mix(rock, col{0.035f, 0.045f, 0.11f}, haze);
            float line = 10 + 7 * noise2(fx * 0.12f, fy * 0.12f, 31) + 3 * noise2(fx * 0.5f, fy * 0.2f, 32);
            float snow = 1 - smooth(line - 1.5f, line + 1.5f, h);
            col white = lit_face ? col{0.62f, 0.7f, 0.88f} : col{0.24f, 0.3f, 0.5f};
            cv.blend(x, y, mix(rock, white, snow * 0.9f), cov);
        }
    }
    // near hills with pines, dark enough for the text rows below
    std::vector<float> hills(W);
    for (int x = 0; x < W; x++) hills[size_t(x)] = near_ridge(x + 0.5f);
    for (uint32_t i = 0; i < 34; i++) {
        float tx = hashf(i, 401) * W, th = 9 + 14 * hashf(i, 402), tw = th * (0.32f + 0.08f * hashf(i, 403));
        float ground = near_ridge(tx);
        for (int x = int(tx - tw) - 1; x <= int(tx + tw) + 1; x++) {
            if (x < 0 || x >= W) continue;
            float off = std::fabs(x + 0.5f - tx) / tw;
            // tiers of a fir: the outline steps in three times on the way up
            float tier = std::fmod((1 - off) * 3, 1.0f);
            float top = ground - th * (1 - off) - tier * 1.5f;
            hills[size_t(x)] = std::min(hills[size_t(x)], top);
        }
    }
    for (int x = 0; x < W; x++) {
        float ry = hills[size_t(x)];
        for (int y = int(ry) - 1; y < H; y++) {
            float cov = clamp01(float(y) + 1 - ry);
            float depth = float(y) - ry;
            col c = mix(col{0.05f, 0.07f, 0.14f}, col{0.012f, 0.016f, 0.04f}, smooth(0, 3, depth));
            cv.blend(x, y, c, cov);
        }
    }

    // the frozen top edge and its icicles
    std::vector<icicle> top_ice;
    for (float x = 1; x < W;) {
        uint32_t k = uint32_t(x * 17);
        float len = 5 + 13 * hashf(k, 501);
        if (hashf(k, 502) < 0.18f) len = 18 + 16 * hashf(k, 503);
        top_ice.push_back({x, 3, len, 1.4f + 2.0f * hashf(k, 504), (hashf(k, 505) - 0.5f) * 1.5f});
        x += 3 + 6 * hashf(k, 506);
    }
    auto ledge = [&](float px, float py) {
        float edge = 4 + 2.5f * fbm1(px * 0.08f, 51, 3);
        return smin(py - edge, dist_icicles(top_ice, px, py), 2.0f);
    };
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < W; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            lit l = shade_surface(ledge, px, py, 2.5f);
            if (l.coverage <= 0) continue;
            col base = mix(col{0.55f, 0.75f, 0.95f}, col{0.18f, 0.38f, 0.75f}, clamp01(py / 36));
            col c = base * (0.3f + 0.7f * l.diffuse) + col{0.9f, 0.97f, 1} * (0.7f * l.specular);
            cv.at(x, y) = mix(cv.at(x, y), c, l.coverage * 0.92f);
        }

    // the name
    lettering name{"PENDULIX", 0, 36, 40, 4.6f, 0.3f, 0.16f, {}};
    name.layout();
    name.x0 = 160 - name.width() / 2 - 4;
    name.layout();
    auto letters = [&](float px, float py) { return name.dist(px, py); };

    // icicles under the letters: from the lowest edge of each column they pass
    std::vector<icicle> hang;
    const float bottom = name.top + name.size;
    for (float x = name.x0 - 8; x < name.x0 + name.width() + 14;) {
        uint32_t k = uint32_t(x * 13);
        float low = -1;
        for (float y = name.top - 8; y < bottom + name.pen + 4; y += 0.5f)
            if (letters(x, y) < -1.2f) low = y;
        if (low > 0) {
            float len = 6 + 16 * hashf(k, 601);
            if (hashf(k, 602) < 0.3f) len += 10 + 12 * hashf(k, 603);
            float limit = x > 236 ? 97 : 128;
            len = std::min(len, limit - low);
            if (len > 3)
                hang.push_back(
                    {x, low - 2.5f, len, 1.6f + 2.0f * hashf(k, 604), (hashf(k, 605) - 0.5f) * 1.2f});
        }
        x += 3 + 5 * hashf(k, 606);
    }
    auto ice = [&](float px, float py) { return smin(letters(px, py), dist_icicles(hang, px, py), 2.5f); };

    for (int y = 20; y < 130; y++)
        for (int x = 0; x < W; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            float d = ice(px, py);
            // a faint cold glow, then a dark rim that lifts the ice off the sky
            if (d > 0) {
                cv.at(x, y) = cv.at(x, y) + col{0.2f, 0.45f, 0.9f} * (0.22f * std::exp(-d / 5.0f));
                cv.blend(x, y, col{0.01f, 0.02f, 0.07f}, clamp01(1.8f - d) * 0.8f);
            }
            lit l = shade_surface(ice, px, py, name.pen);
            if (l.coverage <= 0) continue;
            float t = clamp01((py - name.top) / (name.size + 30));
            col base = mix(col{0.78f, 0.94f, 1.0f}, col{0.1f, 0.44f, 0.88f}, t);
            base = base * (0.92f + 0.16f * noise2(px * 0.35f, py * 0.35f, 71));
            // deeper inside, the ice darkens as if light passed through it
            base = base * (1 - 0.3f * smooth(0.5f, 1, l.depth));
            col c = base * (0.25f + 0.9f * l.diffuse) + col{1, 1, 1} * (0.85f * l.specular);
            // snow lies where the ice is open to the sky a few pixels up
            float cap = 2.2f + 1.6f * noise1(px * 0.3f, 72);
            if (letters(px, py - cap) > 0 && letters(px, py) < 0.3f && py < bottom + 2) {
                float s = 0.85f + 0.15f * noise2(px * 0.7f, py * 0.7f, 73);
                c = mix(c, col{0.93f, 0.96f, 1.0f} * s, 0.9f);
            }
            cv.at(x, y) = mix(cv.at(x, y), c, l.coverage);
        }

    // the calm cells: no glints, a gentle darkening if anything bright came near
    for (const mkart_zone& z : MKART_CALM)
        for (int y = std::max(0, z.y1 - 2); y <= std::min(H - 1, z.y2 + 2); y++)
            for (int x = std::max(0, z.x1 - 2); x <= std::min(W - 1, z.x2 + 2); x++) {
                col& c = cv.at(x, y);
                float m = std::max(c.r, std::max(c.g, c.b));
                if (m > 0.3f) c = c * (0.3f / m);
            }
}

}  // namespace

/* ------------------------------------------------------------------ mkart_logo */
pic_image mkart_logo() {
    canvas cv;
    draw_logo(cv);
    pic_image img;
    img.width = W;
    img.height = H;
    img.pixels = quantise(cv, img.palette, 0, 256);
    return img;
}

/* ------------------------------------------------------------------ mkart_title */
pic_image mkart_title() {
    canvas cv;
    draw_title(cv);
    pic_image img;
    img.width = W;
    img.height = H;
    std::memcpy(img.palette, pal_default, 3 * MKART_TITLEFIRST);  // replaced by the game anyway
    img.pixels = quantise(cv, img.palette, MKART_TITLEFIRST, 256 - MKART_TITLEFIRST);
    return img;
}

/* ------------------------------------------------------------------ mkart_icon */
// The program's icon: the game's own shapes on its dark green field. Three icicles hang from
// the top, the craft waits under the middle one with its beam below it, and a ball flies at
// the right. Drawn for each size on that size's pixel grid: 16 pixels from a hand-set map,
// larger sizes from the shapes below with every straight edge on a pixel boundary. The same
// shapes make the scalable picture (mkart_icon_svg).
struct icon_rgba {
    int size = 0;
    std::vector<uint8_t> rgba;  // size * size pixels, R G B A, rows top down
};
// The same with a palette: up to 256 entries of R G B A, and an entry a pixel.
struct icon_indexed {
    int size = 0;
    std::vector<uint8_t> palette, index;
};

namespace {

// The shapes, on a grid of 32 units across.
struct icon_spike {
    float x0, x1, tip;  // top edge from x0 to x1 (at the ceiling), tip at (x0 + x1) / 2, tip
    col c, light;
};
constexpr float ICON_CEIL = 2.5f;  // the ceiling's lower edge
const icon_spike ICON_SPIKES[] = {
    {5, 11, 15, {0.25f, 0.80f, 0.85f}, {0.75f, 1.00f, 1.00f}},   // cyan
    {13, 19, 21, {1.00f, 0.50f, 0.08f}, {1.00f, 0.82f, 0.35f}},  // orange, over the craft
    {21, 27, 11, {0.55f, 0.25f, 0.95f}, {0.80f, 0.62f, 1.00f}},  // violet
};
constexpr float ICON_CRAFT[4] = {10, 22, 23, 26.5f};  // x0 x1 y0 y1
constexpr float ICON_BEAM[4] = {10, 22, 27.5f, 29};
constexpr float ICON_BALL[3] = {26.5f, 18.5f, 2.6f};     // centre and radius
constexpr float ICON_RADIUS = 5;                         // the tile's corners
constexpr float ICON_SHADOW = 0.75f, ICON_SHADE = 0.4f;  // the shadows' offset and darkness
const col ICON_FIELD_TOP{0.07f, 0.22f, 0.10f}, ICON_FIELD_LOW{0.03f, 0.12f, 0.05f};
const col ICON_RIM{0.20f, 0.45f, 0.25f}, ICON_CEILING{0.45f, 0.50f, 0.48f};
const col ICON_CRAFT_C{0.33f, 0.35f, 1.00f}, ICON_CRAFT_LIGHT{0.65f, 0.68f, 1.00f};
const col ICON_BEAM_C{1.00f, 0.35f, 1.00f};
const col ICON_BALL_C{0.30f, 0.78f, 0.30f}, ICON_BALL_LIGHT{0.85f, 1.00f, 0.80f};

// The 16-pixel icon, pixel by pixel.
const char* const ICON_16[16] = {
    ".eeeeeeeeeeeeee.", "ennnnnnnnnnnnnne", "egCccgOooogVvvge", "egCccgOooogVvvge",
    "eggCggOoooggVgge", "eggCggOoooggggge", "eggcgggOogggggge", "eggggggOogggWgge",
    "eggggggOoggGGGge", "eggggggoggggGgge", "egggggggggggggge", "eggggBBBBBBgggge",
    "eggggbbbbbbgggge", "egggggggggggggge", "eggggmmmmmmgggge", ".eeeeeeeeeeeeee.",
};

col icon16_colour(char k, int y, bool& transparent) {
    transparent = false;
    switch (k) {
    case 'e': return ICON_RIM;
    case 'n': return ICON_CEILING;
    case 'C': return ICON_SPIKES[0].light;
    case 'c': return ICON_SPIKES[0].c;
    case 'O': return ICON_SPIKES[1].light;
    case 'o': return ICON_SPIKES[1].c;
    case 'V': return ICON_SPIKES[2].light;
    case 'v': return ICON_SPIKES[2].c;
    case 'B': return ICON_CRAFT_LIGHT;
    case 'b': return ICON_CRAFT_C;
    case 'm': return ICON_BEAM_C;
    case 'G': return ICON_BALL_C;
    case 'W': return ICON_BALL_LIGHT;
    case 'g': return mix(ICON_FIELD_TOP, ICON_FIELD_LOW, y / 15.0f);
    default: transparent = true; return {0, 0, 0};
    }
}

// The shapes at `size` pixels: every edge of the tile, the ceiling, the craft and the beam on
// a pixel boundary, the icicles' tops too; their slopes and the ball are smoothed.
struct icon_paint {
    col c{0, 0, 0};
    float a = 0;
    void over(col k, float ka) {
        if (ka <= 0) return;
        const float na = ka + a * (1 - ka);
        c = (k * ka + c * (a * (1 - ka))) * (1 / na);
        a = na;
    }
};

float icon_snap(float units, int size) { return std::round(units * size / 32.0f); }

bool inside_rounded(float x, float y, float size, float r) {
    const float cx = std::clamp(x, r, size - r), cy = std::clamp(y, r, size - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The shapes over `p`: the icicles, the craft with its beam, the ball. True when one is there.
bool icon_shapes(float x, float y, int size, icon_paint& p) {
    const float u = size / 32.0f, ceil = icon_snap(ICON_CEIL, size);
    bool hit = false;
    auto paint = [&](col c) {
        p.over(c, 1);
        hit = true;
    };
    // an icicle: a triangle from its top edge down to the tip, its left half lit
    for (const icon_spike& k : ICON_SPIKES) {
        const float x0 = icon_snap(k.x0, size), x1 = icon_snap(k.x1, size), tip = icon_snap(k.tip, size);
        const float mid = (x0 + x1) / 2, half = (x1 - x0) / 2;
        if (y < ceil || y > tip) continue;
        const float w = half * (tip - y) / (tip - ceil);
        if (std::fabs(x - mid) <= w) paint(x < mid - w * 0.35f ? k.light : k.c);
    }
    auto box = [&](const float* b, col c) {
        if (x >= icon_snap(b[0], size) && x < icon_snap(b[1], size) && y >= icon_snap(b[2], size) &&
            y < icon_snap(b[3], size))
            paint(c);
    };
    box(ICON_CRAFT, ICON_CRAFT_C);
    const float lit[4] = {ICON_CRAFT[0], ICON_CRAFT[1], ICON_CRAFT[2], ICON_CRAFT[2] + 1};
    box(lit, ICON_CRAFT_LIGHT);
    box(ICON_BEAM, ICON_BEAM_C);
    // the ball, lit from the top left
    const float bx = ICON_BALL[0] * u, by = ICON_BALL[1] * u, br = ICON_BALL[2] * u;
    if (std::hypot(x - bx, y - by) <= br) {
        const float l = clamp01(1 - std::hypot(x - (bx - br * 0.4f), y - (by - br * 0.4f)) / (br * 1.3f));
        paint(mix(ICON_BALL_C, ICON_BALL_LIGHT, l * l));
    }
    return hit;
}

icon_paint icon_at(float x, float y, int size) {
    icon_paint p;
    const float s = float(size), u = s / 32;
    const float r = icon_snap(ICON_RADIUS, size);
    if (!inside_rounded(x, y, s, r)) return p;
    const float rim = std::max(1.0f, std::round(u * 0.75f));
    p.over(ICON_RIM, 1);
    if (inside_rounded(x - rim, y - rim, s - 2 * rim, std::max(0.0f, r - rim)))
        p.over(mix(ICON_FIELD_TOP, ICON_FIELD_LOW, y / s), 1);
    if (y >= rim && y < icon_snap(ICON_CEIL, size)) p.over(ICON_CEILING, 1);
    // from 48 pixels on the shapes cast a shadow down and to the right
    icon_paint shade;
    if (size >= 48 && icon_shapes(x - ICON_SHADOW * u, y - ICON_SHADOW * u, size, shade))
        p.over({0, 0, 0}, ICON_SHADE);
    icon_shapes(x, y, size, p);
    return p;
}

}  // namespace

icon_rgba mkart_icon(int size) {
    icon_rgba img;
    img.size = size;
    img.rgba.assign(size_t(size) * size * 4, 0);
    auto put = [&](int x, int y, col c, float a) {
        uint8_t* q = &img.rgba[(size_t(y) * size + x) * 4];
        q[0] = uint8_t(std::lround(clamp01(c.r) * 255));
        q[1] = uint8_t(std::lround(clamp01(c.g) * 255));
        q[2] = uint8_t(std::lround(clamp01(c.b) * 255));
        q[3] = uint8_t(std::lround(clamp01(a) * 255));
    };
    if (size == 16) {
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                bool clear;
                const col c = icon16_colour(ICON_16[y][x], y, clear);
                put(x, y, c, clear ? 0 : 1);
            }
        return img;
    }
    // 4x4 samples a pixel, averaged with their coverage
    constexpr int N = 4;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            col sum{0, 0, 0};
            float cover = 0;
            for (int j = 0; j < N; j++)
                for (int i = 0; i < N; i++) {
                    icon_paint p = icon_at(x + (i + 0.5f) / N, y + (j + 0.5f) / N, size);
                    sum = sum + p.c * p.a;
                    cover += p.a;
                }
            put(x, y, cover > 0 ? sum * (1 / cover) : col{0, 0, 0}, cover / (N * N));
        }
    return img;
}

// The icon with at most 256 colours, for a palette PNG (a web page's icons, a quarter of the
// size): its own colours when it has no more, else a median cut over R, G, B and alpha, each
// pixel then the nearest of the cut's colours. No dithering: it would only blur the edges.
icon_indexed mkart_icon_indexed(const icon_rgba& img) {
    auto key_of = [](const uint8_t* c) {
        return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
    };
    const size_t pixels = size_t(img.size) * img.size;
    std::vector<uint32_t> keys(pixels);
    for (size_t i = 0; i < pixels; i++) keys[i] = key_of(&img.rgba[i * 4]);
    std::vector<uint32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<qentry<4>> list;
    for (uint32_t k : sorted) {
        if (!list.empty() && key_of(list.back().c) == k) {
            list.back().n++;
            continue;
        }
        list.push_back({{uint8_t(k >> 24), uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)}, 1});
    }
    const std::vector<qbox> boxes = list.size() > 256 ? median_cut(list, 256, true) : std::vector<qbox>{};
    icon_indexed out;
    out.size = img.size;
    if (list.size() <= 256) {
        for (const qentry<4>& e : list) out.palette.insert(out.palette.end(), e.c, e.c + 4);
    } else {
        for (const qbox& b : boxes) {
            double s[4] = {0, 0, 0, 0}, n = 0;
            for (size_t j = b.lo; j < b.hi; j++) {
                for (int a = 0; a < 4; a++) s[a] += double(list[j].c[a]) * list[j].n;
                n += list[j].n;
            }
            for (int a = 0; a < 4; a++) out.palette.push_back(uint8_t(std::lround(s[a] / n)));
        }
    }
    // Each colour once to its nearest entry; a clear pixel stays clear.
    const size_t count = out.palette.size() / 4;
    std::vector<std::pair<uint32_t, uint8_t>> nearest;
    for (const qentry<4>& e : list) {
        size_t best = 0;
        long bd = -1;
        for (size_t k = 0; k < count; k++) {
            const uint8_t* p = &out.palette[k * 4];
            long d = 0;
            for (int a = 0; a < 4; a++) d += long(p[a] - e.c[a]) * (p[a] - e.c[a]);
            if ((e.c[3] == 0) != (p[3] == 0)) d += 1L << 30;
            if (bd < 0 || d < bd) bd = d, best = k;
        }
        nearest.push_back({key_of(e.c), uint8_t(best)});
    }
    std::sort(nearest.begin(), nearest.end());
    out.index.resize(pixels);
    for (size_t i = 0; i < pixels; i++)
        out.index[i] =
            std::lower_bound(nearest.begin(), nearest.end(), std::make_pair(keys[i], uint8_t(0)))->second;
    return out;
}

// The scalable icon: the same shapes on a 256-unit square.
std::string mkart_icon_svg() {
    auto hex = [](col c) {
        char b[8];
        snprintf(b, sizeof b, "#%02x%02x%02x", int(std::lround(clamp01(c.r) * 255)),
                 int(std::lround(clamp01(c.g) * 255)), int(std::lround(clamp01(c.b) * 255)));
        return std::string(b);
    };
    auto n = [](float v) {
        char b[32];
        snprintf(b, sizeof b, "%g", double(v));
        return std::string(b);
    };
    const float u = 8;
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        "  <title>Pendulix</title>\n"
        "  <defs>\n"
        "    <linearGradient id=\"field\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        "      <stop offset=\"0\" stop-color=\"" +
        hex(ICON_FIELD_TOP) +
        "\"/>\n"
        "      <stop offset=\"1\" stop-color=\"" +
        hex(ICON_FIELD_LOW) +
        "\"/>\n"
        "    </linearGradient>\n"
        "    <radialGradient id=\"ball\" cx=\"0.3\" cy=\"0.3\" r=\"0.8\">\n"
        "      <stop offset=\"0\" stop-color=\"" +
        hex(ICON_BALL_LIGHT) +
        "\"/>\n"
        "      <stop offset=\"1\" stop-color=\"" +
        hex(ICON_BALL_C) +
        "\"/>\n"
        "    </radialGradient>\n"
        "    <clipPath id=\"tile\">\n"
        "      <rect x=\"6\" y=\"6\" width=\"244\" height=\"244\" rx=\"" +
        n(ICON_RADIUS * u - 6) +
        "\"/>\n"
        "    </clipPath>\n"
        "  </defs>\n";
    out += "  <rect width=\"256\" height=\"256\" rx=\"" + n(ICON_RADIUS * u) + "\" fill=\"" + hex(ICON_RIM) +
           "\"/>\n";
    out += "  <g clip-path=\"url(#tile)\">\n";
    out += "  <rect x=\"6\" y=\"6\" width=\"244\" height=\"244\" fill=\"url(#field)\"/>\n";
    out += "  <rect x=\"6\" y=\"6\" width=\"244\" height=\"" + n(ICON_CEIL * u - 6) + "\" fill=\"" +
           hex(ICON_CEILING) + "\"/>\n";
    // the shapes, first as their shadow (in black), then in their colours
    for (bool shadow : {true, false}) {
        auto fill = [&](const std::string& f) { return shadow ? std::string("#000000") : f; };
        if (shadow)
            out += "  <g transform=\"translate(" + n(ICON_SHADOW * u) + "," + n(ICON_SHADOW * u) +
                   ")\" opacity=\"" + n(ICON_SHADE) + "\">\n";
        for (const icon_spike& k : ICON_SPIKES) {
            const float x0 = k.x0 * u, x1 = k.x1 * u, mid = (x0 + x1) / 2, top = ICON_CEIL * u,
                        tip = k.tip * u;
            const float lit = mid - (mid - x0) * 0.35f;
            out += "  <polygon points=\"" + n(x0) + "," + n(top) + " " + n(x1) + "," + n(top) + " " + n(mid) +
                   "," + n(tip) + "\" fill=\"" + fill(hex(k.c)) + "\"/>\n";
            if (!shadow)
                out += "  <polygon points=\"" + n(x0) + "," + n(top) + " " + n(lit) + "," + n(top) + " " +
                       n(mid) + "," + n(tip) + "\" fill=\"" + hex(k.light) + "\"/>\n";
        }
        auto rect = [&](const float* b, const std::string& f, float h) {
            out += "  <rect x=\"" + n(b[0] * u) + "\" y=\"" + n(b[2] * u) + "\" width=\"" +
                   n((b[1] - b[0]) * u) + "\" height=\"" + n(h) + "\" fill=\"" + fill(f) + "\"/>\n";
        };
        rect(ICON_CRAFT, hex(ICON_CRAFT_C), (ICON_CRAFT[3] - ICON_CRAFT[2]) * u);
        if (!shadow) rect(ICON_CRAFT, hex(ICON_CRAFT_LIGHT), u);
        rect(ICON_BEAM, hex(ICON_BEAM_C), (ICON_BEAM[3] - ICON_BEAM[2]) * u);
        out += "  <circle cx=\"" + n(ICON_BALL[0] * u) + "\" cy=\"" + n(ICON_BALL[1] * u) + "\" r=\"" +
               n(ICON_BALL[2] * u) + "\" fill=\"" + fill("url(#ball)") + "\"/>\n";
        if (shadow) out += "  </g>\n";
    }
    out += "  </g>\n</svg>\n";
    return out;
}

// The icon at the sizes given (smallest first) as a C++ source for the window host: the
// identity the game's window takes (its class, the desktop entry's id, and this icon).
std::string mkart_icon_source(const std::vector<int>& sizes) {
    std::string out =
        "// Made by mkart --icon-source: the game window's identity and icon.\n"
        "#include \"host/sdl/sdl_identity.h\"\n\nnamespace {\n";
    std::string list;
    for (int size : sizes) {
        const icon_rgba img = mkart_icon(size);
        const std::string name = "icon" + std::to_string(size);
        out += "const unsigned char " + name + "[] = {";
        for (size_t i = 0; i < img.rgba.size(); i++) {
            if (i % 16 == 0) out += "\n   ";
            out += " " + std::to_string(img.rgba[i]) + ",";
        }
        out += "\n};\n";
        list += "    {" + std::to_string(size) + ", " + name + "},\n";
    }
    out += "const SdlIcon icons[] = {\n" + list +
           "};\n"
           "const SdlIdentity identity = {\"org.pendulix.Pendulix\", \"Pendulix\", " +
           std::to_string(sizes.size()) +
           ", icons};\n"
           "const bool registered = (sdl_identity_set(&identity), true);\n"
           "}  // namespace\n";
    return out;
}

#ifndef MKART_NO_MAIN
namespace {

bool write_text(const std::string& path, const std::string& text, std::string* err) {
    FILE* f = fopen(path.c_str(), "w");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) ok = fclose(f) == 0 && ok;
    if (!ok && err) *err = "cannot write " + path;
    return ok;
}

// The icon's pixels into `png` (libpng's errors return here: nothing to keep across them).
bool png_rows(png_structp png, png_infop info, FILE* f, const icon_rgba& img, const icon_indexed* pal) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(img.size), png_uint_32(img.size), 8,
                 pal ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (pal) {
        std::vector<png_color> rgb;
        std::vector<png_byte> alpha;
        size_t alphas = 0;  // the alpha list ends at the last entry that is not opaque
        for (size_t i = 0; i < pal->palette.size(); i += 4) {
            const uint8_t* c = &pal->palette[i];
            rgb.push_back({c[0], c[1], c[2]});
            alpha.push_back(c[3]);
            if (c[3] != 255) alphas = alpha.size();
        }
        png_set_PLTE(png, info, rgb.data(), int(rgb.size()));
        if (alphas > 0) png_set_tRNS(png, info, alpha.data(), int(alphas), nullptr);
        png_set_compression_level(png, 9);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_write_info(png, info);
    for (int y = 0; y < img.size; y++)
        png_write_row(png, pal ? &pal->index[size_t(y) * img.size]
                               : const_cast<png_bytep>(&img.rgba[size_t(y) * img.size * 4]));
    png_write_end(png, nullptr);
    return true;
}

// The icon as a PNG: true colour with alpha, or (`indexed`) with a palette of at most 256
// colours, as small as zlib makes it.
bool write_png(const std::string& path, const icon_rgba& img, bool indexed, std::string* err) {
    const icon_indexed pal = indexed ? mkart_icon_indexed(img) : icon_indexed{};
    FILE* f = fopen(path.c_str(), "wb");
    png_structp png = f ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && png_rows(png, info, f, img, indexed ? &pal : nullptr);
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (f) ok = fclose(f) == 0 && ok;
    if (!ok && err) *err = "cannot write " + path;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* const usage =
        "usage: mkart OUTDIR                  writes OUTDIR/orva.lcr and OUTDIR/pndxttl.crx\n"
        "       mkart --icons OUTDIR SIZE...  writes OUTDIR/SIZE.png, the icon, and OUTDIR/icon.svg\n"
        "       mkart --web-icons OUTDIR SIZE...  writes OUTDIR/SIZE.png, the icon in 256 colours\n"
        "       mkart --icon-source FILE SIZE...  writes the window's icon as a C++ source\n";
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        fputs(usage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        printf("mkart %s\n", PENDULIX_VERSION);
        return 0;
    }
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-' && a != "--icons" && a != "--web-icons" && a != "--icon-source") {
            fprintf(stderr, "mkart: unknown option '%s' (mkart --help lists the options)\n", a.c_str());
            return 2;
        }
    std::string err;
    auto icon_size = [](const std::string& a) {
        const int size = atoi(a.c_str());
        if (size < 16 || size > 1024) {
            fprintf(stderr, "mkart: an icon size is 16 to 1024 pixels, not '%s'\n", a.c_str());
            exit(2);
        }
        return size;
    };
    if (args.size() >= 3 && (args[0] == "--icons" || args[0] == "--web-icons")) {
        const bool web = args[0] == "--web-icons";
        for (size_t i = 2; i < args.size(); i++) {
            const int size = icon_size(args[i]);
            if (!write_png(args[1] + "/" + std::to_string(size) + ".png", mkart_icon(size), web, &err)) {
                fprintf(stderr, "mkart: %s\n", err.c_str());
                return 1;
            }
        }
        if (!web && !write_text(args[1] + "/icon.svg", mkart_icon_svg(), &err)) {
            fprintf(stderr, "mkart: %s\n", err.c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() >= 3 && args[0] == "--icon-source") {
        std::vector<int> sizes;
        for (size_t i = 2; i < args.size(); i++) sizes.push_back(icon_size(args[i]));
        std::sort(sizes.begin(), sizes.end());
        if (!write_text(args[1], mkart_icon_source(sizes), &err)) {
            fprintf(stderr, "mkart: %s\n", err.c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() != 1 || args[0][0] == '-') {
        fputs(usage, stderr);
        return 2;
    }
    const std::string& dir = args[0];
    if (!pic_write(dir + "/orva.lcr", PIC_LCR, mkart_logo(), &err) ||
        !pic_write(dir + "/pndxttl.crx", PIC_CRX, mkart_title(), &err)) {
        fprintf(stderr, "mkart: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
#endif

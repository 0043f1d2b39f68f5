// mkart.cpp -- draws the game's own pictures: the maker's logo "orva.lcr" and the title
// picture "pndxttl.crx". Everything is computed: lettering from stroke outlines of our own,
// shaded as distance fields, skies and mountains from noise; the true-colour result is reduced
// to a palette by median cut and error diffusion.
//
//   mkart OUTDIR        writes OUTDIR/orva.lcr and OUTDIR/pndxttl.crx
//   mkart --icons OUTDIR SIZE...   writes the program's icon at each size, as RIX pictures
//
// The title keeps its pixels in palette entries 16-255 (the game lays its text colours over
// 0-15) and keeps the cells the title writes to dark: rows 23 and 25, and the last game's
// score at the right of rows 14-15.
//
// Depends on the picture writers (graphics/picfile.h) and the game palette (graphics/vga.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
        {'P', 0.62f, {seg(0, 0, 0, 1), seg(0, 0, 0.36f, 0), seg(0, 0.52f, 0.36f, 0.52f), arc(0.36f, 0.26f, 0.26f, -90, 90)}},
        {'E', 0.56f, {seg(0, 0, 0, 1), seg(0, 0, 0.56f, 0), seg(0, 0.5f, 0.44f, 0.5f), seg(0, 1, 0.56f, 1)}},
        {'N', 0.66f, {seg(0, 0, 0, 1), seg(0.66f, 0, 0.66f, 1), seg(0, 0, 0.66f, 1)}},
        {'D', 0.66f,
         {seg(0, 0, 0, 1), seg(0, 0, 0.3f, 0), seg(0, 1, 0.3f, 1), arc(0.3f, 0.36f, 0.36f, -90, 0),
          seg(0.66f, 0.36f, 0.66f, 0.64f), arc(0.3f, 0.64f, 0.36f, 0, 90)}},
        {'U', 0.66f, {seg(0, 0, 0, 0.67f), seg(0.66f, 0, 0.66f, 0.67f), arc(0.33f, 0.67f, 0.33f, 0, 180)}},
        {'L', 0.54f, {seg(0, 0, 0, 1), seg(0, 1, 0.54f, 1)}},
        {'I', 0.0f, {seg(0, 0, 0, 1)}},
        {'X', 0.66f, {seg(0, 0, 0.66f, 1), seg(0.66f, 0, 0, 1)}},
        {'O', 0.72f, {arc(0.36f, 0.36f, 0.36f, 180, 360), seg(0, 0.36f, 0, 0.64f), seg(0.72f, 0.36f, 0.72f, 0.64f), arc(0.36f, 0.64f, 0.36f, 0, 180)}},
        {'R', 0.64f,
         {seg(0, 0, 0, 1), seg(0, 0, 0.36f, 0), seg(0, 0.52f, 0.36f, 0.52f), arc(0.36f, 0.26f, 0.26f, -90, 90),
          seg(0.3f, 0.52f, 0.64f, 1)}},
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
    float x0, top, size;  // left edge of the first stem, cap top, cap height (pixels)
    float pen;            // pen radius in pixels
    float gap;            // space between letters, in cap heights
    float slant;          // x shift per pixel above the baseline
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
    float hgt = std::sqrt(std::max(0.05f, radius * radius - (radius - std::min(s, radius)) * (radius - std::min(s, radius))));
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

// Colours as 6-bit DAC levels; count entries written from palette[first].
std::vector<uint8_t> quantise(const canvas& cv, uint8_t* palette, int first, int count) {
    struct entry {
        uint8_t c[3];
        uint32_t n;
    };
    std::vector<uint32_t> hist(64 * 64 * 64, 0);
    auto level = [](float v) { return int(std::lround(clamp01(v) * 63)); };
    for (const col& p : cv.px) hist[(level(p.r) << 12) | (level(p.g) << 6) | level(p.b)]++;
    std::vector<entry> list;
    for (uint32_t k = 0; k < hist.size(); k++)
        if (hist[k]) list.push_back({{uint8_t(k >> 12), uint8_t((k >> 6) & 63), uint8_t(k & 63)}, hist[k]});

    std::vector<qbox> boxes = {{0, list.size()}};
    auto spread = [&](const qbox& b, int* axis) {
        int best = -1;
        for (int a = 0; a < 3; a++) {
            int lo = 63, hi = 0;
            for (size_t i = b.lo; i < b.hi; i++) lo = std::min<int>(lo, list[i].c[a]), hi = std::max<int>(hi, list[i].c[a]);
            if (hi - lo > best) best = hi - lo, *axis = a;
        }
        return best;
    };
    while (int(boxes.size()) < count) {
        // Split the box whose widest side, weighted by how many pixels it holds, is largest.
        int pick = -1, axis = 0;
        double score = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            int a = 0;
            int s = spread(boxes[i], &a);
            if (s == 0) continue;
            double n = 0;
            for (size_t j = boxes[i].lo; j < boxes[i].hi; j++) n += list[j].n;
            double sc = double(s) * std::sqrt(n);
            if (sc > score) score = sc, pick = int(i), axis = a;
        }
        if (pick < 0) break;
        qbox b = boxes[size_t(pick)];
        std::sort(list.begin() + long(b.lo), list.begin() + long(b.hi),
                  [axis](const entry& p, const entry& q) { return p.c[axis] < q.c[axis]; });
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
            want = {std::clamp(want.r, 0.0f, 63.0f), std::clamp(want.g, 0.0f, 63.0f), std::clamp(want.b, 0.0f, 63.0f)};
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
    float mx = cx + mu * std::cos(tilt) - mv * std::sin(tilt), my = cy + mu * std::sin(tilt) + mv * std::cos(tilt);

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
                cv.at(x, y) = mix(cv.at(x, y), silver * (0.55f + 0.45f * std::sin(ang + 2.2f) * std::sin(ang + 2.2f)), orbit_cov * 0.9f);
            };
            if (!front) paint_orbit();
            // the ring's soft shadow on the background, then the ring
            float rd = ring(px, py);
            cv.at(x, y) = cv.at(x, y) + col{0.5f, 0.32f, 0.1f} * (0.18f * std::exp(-std::max(0.0f, rd) / 7.0f));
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
                float hl = clamp01(1 - std::sqrt((mdx + 1.8f) * (mdx + 1.8f) + (mdy + 1.8f) * (mdy + 1.8f)) / 5.0f);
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
            if (x >= z.x1 - margin && x <= z.x2 + margin && y >= z.y1 - margin && y <= z.y2 + margin) return true;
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
    const peak peaks[] = {{8, 116, 0.85f}, {60, 102, 0.72f}, {112, 119, 0.9f}, {158, 108, 0.7f},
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
            if (len > 3) hang.push_back({x, low - 2.5f, len, 1.6f + 2.0f * hashf(k, 604), (hashf(k, 605) - 0.5f) * 1.2f});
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
// The program's icon, `size` pixels square: the title's first letter with the icicles hanging
// from it, cut from the title before its colours are reduced, so the icon is the title's own
// art. The cut-out is 46 by 50 title pixels, a little narrower than the letter's own shape.
pic_image mkart_icon(int size) {
    canvas title;
    draw_title(title);
    constexpr float X0 = 17, Y0 = 24, CW = 46, CH = 50;
    canvas cv;
    cv.w = cv.h = size;
    cv.px.assign(size_t(size) * size, col{0, 0, 0});
    // each icon pixel the mean of the title area it covers, read bilinearly at 4x4 points
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            col sum{0, 0, 0};
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++) {
                    float sx = X0 + (x + (i + 0.5f) / 4) * CW / size - 0.5f;
                    float sy = Y0 + (y + (j + 0.5f) / 4) * CH / size - 0.5f;
                    int ix = std::clamp(int(std::floor(sx)), 0, W - 2), iy = std::clamp(int(std::floor(sy)), 0, H - 2);
                    float fx = clamp01(sx - ix), fy = clamp01(sy - iy);
                    col top = mix(title.at(ix, iy), title.at(ix + 1, iy), fx);
                    col low = mix(title.at(ix, iy + 1), title.at(ix + 1, iy + 1), fx);
                    sum = sum + mix(top, low, fy);
                }
            cv.at(x, y) = sum * (1 / 16.0f);
        }
    pic_image img;
    img.width = img.height = uint16_t(size);
    img.pixels = quantise(cv, img.palette, 0, 256);
    return img;
}

#ifndef MKART_NO_MAIN
int main(int argc, char** argv) {
    const char* const usage =
        "usage: mkart OUTDIR               writes OUTDIR/orva.lcr and OUTDIR/pndxttl.crx\n"
        "       mkart --icons OUTDIR SIZE...  writes OUTDIR/pendulix-SIZE.rix, the icon\n";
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
        if (a.size() > 1 && a[0] == '-' && a != "--icons") {
            fprintf(stderr, "mkart: unknown option '%s' (mkart --help lists the options)\n", a.c_str());
            return 2;
        }
    std::string err;
    if (args.size() >= 3 && args[0] == "--icons") {
        for (size_t i = 2; i < args.size(); i++) {
            int size = atoi(args[i].c_str());
            if (size < 8 || size > 1024) {
                fprintf(stderr, "mkart: an icon size is 8 to 1024 pixels, not '%s'\n", args[i].c_str());
                return 2;
            }
            if (!pic_write(args[1] + "/pendulix-" + std::to_string(size) + ".rix", PIC_RIX, mkart_icon(size), &err)) {
                fprintf(stderr, "mkart: %s\n", err.c_str());
                return 1;
            }
        }
        return 0;
    }
    if (args.size() != 1 || args[0] == "--icons") {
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

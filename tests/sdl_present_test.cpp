// SPDX-License-Identifier: MIT
// The window host's partial presents: the changed regions of a picture, the nearest-neighbour
// mapping of a region into the window, the scaling itself against a pixel-by-pixel reference,
// and the text screen's cell signatures and phase changes that decide what to redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "host/scale.h"
#include "host/textmode.h"
#include "pc/pc.h"

namespace {

bool inside(const HostRect& r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Every changed byte lies in some rectangle, and every rectangle stays on the grid.
void expect_covers(const std::vector<HostRect>& rects, const std::vector<uint8_t>& a,
                   const std::vector<uint8_t>& b, int w, int h) {
    for (const HostRect& r : rects) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_GT(r.w, 0);
        EXPECT_GT(r.h, 0);
        EXPECT_LE(r.x + r.w, w);
        EXPECT_LE(r.y + r.h, h);
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (a[size_t(y * w + x)] == b[size_t(y * w + x)]) continue;
            EXPECT_TRUE(
                std::any_of(rects.begin(), rects.end(), [&](const HostRect& r) { return inside(r, x, y); }))
                << "changed byte " << x << "," << y << " not covered";
        }
}

TEST(DirtyRects, BlocksThatChangedAndNothingElse) {
    constexpr int W = 30, H = 14;  // blocks of 4x4: the last column and row are partial
    struct Spot {
        int x, y;
    };
    struct Case {
        const char* what;
        std::vector<Spot> spots;
        std::vector<HostRect> want;
    };
    const Case cases[] = {
        {"nothing changed", {}, {}},
        {"one byte: its block", {{5, 6}}, {{4, 4, 4, 4}}},
        {"last partial block is clipped", {{29, 13}}, {{28, 12, 2, 2}}},
        {"neighbours in a row: one run", {{1, 1}, {6, 2}, {9, 0}}, {{0, 0, 12, 4}}},
        {"apart in a row: two runs", {{1, 1}, {13, 1}}, {{0, 0, 4, 4}, {12, 0, 4, 4}}},
        {"a column down the rows: one", {{9, 0}, {9, 5}, {10, 9}, {9, 13}}, {{8, 0, 4, 14}}},
        {"runs that overlap grow together", {{1, 0}, {5, 0}, {5, 4}, {9, 4}}, {{0, 0, 12, 8}}},
        {"rows apart stay apart", {{1, 0}, {1, 9}}, {{0, 0, 4, 4}, {0, 8, 4, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> a(W * H, 7), b = a;
        for (const Spot& s : c.spots) b[size_t(s.y * W + s.x)] ^= 0x40;
        std::vector<HostRect> got = host_dirty_rects(a.data(), b.data(), W, H, 4, 4);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        auto order = [](const HostRect& p, const HostRect& q) {
            return std::tie(p.y, p.x) < std::tie(q.y, q.x);
        };
        std::sort(got.begin(), got.end(), order);
        std::vector<HostRect> want = c.want;
        std::sort(want.begin(), want.end(), order);
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x, want[i].x) << c.what;
            EXPECT_EQ(got[i].y, want[i].y) << c.what;
            EXPECT_EQ(got[i].w, want[i].w) << c.what;
            EXPECT_EQ(got[i].h, want[i].h) << c.what;
        }
    }
}

TEST(DirtyRects, FewRectanglesJoinTheNearestAndStillCoverEverything) {
    constexpr int W = 320, H = 200;
    std::vector<uint8_t> a(W * H, 0), b = a;
    // Two sprites side by side at the top, one far down: with room for two rectangles, the
    // pair is joined and the far one keeps its own, small rectangle.
    b[size_t(10 * W + 20)] = b[size_t(10 * W + 40)] = b[size_t(190 * W + 300)] = 1;
    const std::vector<HostRect> two = host_dirty_rects(a.data(), b.data(), W, H, 8, 8, 2);
    ASSERT_EQ(two.size(), 2u);
    expect_covers(two, a, b, W, H);
    for (const HostRect& r : two) EXPECT_EQ(r.w * r.h, r.y >= 100 ? 8 * 8 : 32 * 8);

    // Many scattered changes, at several limits: never more rectangles than allowed, every
    // change covered, and never a rectangle past the picture.
    std::mt19937 rng(1234);
    for (size_t limit : {1u, 3u, 32u}) {
        std::vector<uint8_t> c = a;
        for (int i = 0; i < 400; i++) c[rng() % c.size()] = uint8_t(1 + rng() % 255);
        const std::vector<HostRect> rects = host_dirty_rects(a.data(), c.data(), W, H, 8, 8, limit);
        EXPECT_LE(rects.size(), limit);
        EXPECT_FALSE(rects.empty());
        expect_covers(rects, a, c, W, H);
    }
}

TEST(ScaledSpan, WindowPixelsShowExactlyTheirSourcePixels) {
    struct Case {
        int src, dst;
    };
    const Case cases[] = {{200, 960}, {320, 1280}, {400, 960}, {640, 500}, {200, 375}, {7, 7}};
    for (const Case& c : cases) {
        for (int s0 = 0; s0 < c.src; s0 += std::max(1, c.src / 13)) {
            const int s1 = std::min(c.src, s0 + 1 + s0 % 5);
            int lo, hi;
            host_scaled_span(s0, s1, c.src, c.dst, lo, hi);
            // Window pixel i shows source pixel i * src / dst: [lo, hi) are exactly those in
            // [s0, s1).
            for (int i = std::max(0, lo - 2); i < std::min(c.dst, hi + 2); i++) {
                const int s = int(int64_t(i) * c.src / c.dst);
                EXPECT_EQ(i >= lo && i < hi, s >= s0 && s < s1)
                    << c.src << "->" << c.dst << " [" << s0 << "," << s1 << ") pixel " << i;
            }
        }
        int lo, hi;
        host_scaled_span(0, c.src, c.src, c.dst, lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, c.dst);
    }
}

TEST(ScaleInto, PartsMatchTheWholePictureAndTouchNothingElse) {
    constexpr uint32_t BORDER = 0xDEADBEEF;
    struct Case {
        int src_w, src_h;
        HostRect view;
        int dst_w, dst_h;
    };
    const Case cases[] = {
        {320, 200, {0, 0, 1280, 960}, 1280, 960},     // 4x across, 4.8x down
        {640, 400, {100, 40, 1000, 750}, 1210, 800},  // bars, non-integer both ways
        {320, 200, {3, 2, 300, 225}, 310, 230},       // smaller than the picture
    };
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        std::vector<uint32_t> src(size_t(c.src_w * c.src_h));
        for (uint32_t& p : src) p = rng();
        // The reference: each window pixel of the view straight from its source pixel.
        std::vector<uint32_t> ref(size_t(c.dst_w * c.dst_h), BORDER);
        for (int y = 0; y < c.view.h; y++)
            for (int x = 0; x < c.view.w; x++)
                ref[size_t((c.view.y + y) * c.dst_w + c.view.x + x)] =
                    src[size_t(int64_t(y) * c.src_h / c.view.h * c.src_w + int64_t(x) * c.src_w / c.view.w)];
        HostScaleMap map;
        std::vector<uint32_t> whole(ref.size(), BORDER);
        host_scale_into(src.data(), c.src_w, c.src_h, {0, 0, c.src_w, c.src_h}, whole.data(), c.dst_w, c.view,
                        map);
        EXPECT_EQ(whole, ref) << c.src_w << "x" << c.src_h << " into " << c.view.w << "x" << c.view.h;

        const HostRect parts[] = {{0, 0, 1, 1}, {c.src_w - 9, c.src_h - 5, 9, 5}, {17, 33, 40, 21}};
        for (const HostRect& p : parts) {
            std::vector<uint32_t> dst(ref.size(), BORDER);
            const HostRect d =
                host_scale_into(src.data(), c.src_w, c.src_h, p, dst.data(), c.dst_w, c.view, map);
            EXPECT_EQ(d.x, host_scaled_rect(p, c.src_w, c.src_h, c.view).x);
            for (int y = 0; y < c.dst_h; y++)
                for (int x = 0; x < c.dst_w; x++) {
                    const size_t i = size_t(y * c.dst_w + x);
                    ASSERT_EQ(dst[i], inside(d, x, y) ? ref[i] : BORDER)
                        << "part " << p.x << "," << p.y << " window pixel " << x << "," << y;
                }
        }
    }
}

// The sharp scaler at 1280x960: each of the 200 rows is 4.8 lines tall, as full lines of its own
// colour with at most one blended line at each edge; across, 4x exactly, nothing blended.
TEST(SharpScaler, EveryRowEquallyTallWithOneBlendedLineAtMost) {
    struct Case {
        int src_w, src_h, dst_w, dst_h;
    };
    const Case cases[] = {{320, 200, 1280, 960},
                          {640, 400, 1280, 960},
                          {320, 200, 1000, 750},
                          {640, 400, 1000, 750},
                          {640, 400, 960, 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + " -> " +
                     std::to_string(c.dst_w) + "x" + std::to_string(c.dst_h));
        // Rows alternate black and white, so a blend shows as a grey between them.
        std::vector<uint32_t> src(size_t(c.src_w * c.src_h));
        for (int y = 0; y < c.src_h; y++)
            for (int x = 0; x < c.src_w; x++) src[size_t(y * c.src_w + x)] = (x + y) % 2 ? 0xFFFFFF : 0;
        std::vector<uint32_t> dst(size_t(c.dst_w * c.dst_h));
        HostScaleMap map;
        map.filter = HostFilter::SHARP;
        const HostRect view{0, 0, c.dst_w, c.dst_h};
        host_scale_into(src.data(), c.src_w, c.src_h, {0, 0, c.src_w, c.src_h}, dst.data(), c.dst_w, view,
                        map);
        // Down the first column: how much of each source row shows, in pure lines and blend.
        const double want = double(c.dst_h) / c.src_h;
        std::vector<double> cover(size_t(c.src_h), 0.0);
        int pure_run = 0, blends = 0;
        for (int y = 0; y < c.dst_h; y++) {
            const uint32_t v = dst[size_t(y * c.dst_w)] & 0xFF;
            const HostTap t = map.y[size_t(y)];
            if (v == 0 || v == 0xFF) {
                EXPECT_EQ(t.w, 0) << "line " << y;
                cover[size_t(t.s)] += 1;
                pure_run++;
                blends = 0;
            } else {
                cover[size_t(t.s)] += 1 - t.w / 256.0;
                cover[size_t(t.s + 1)] += t.w / 256.0;
                EXPECT_LE(++blends, 1) << "two blended lines in a row at " << y;
            }
        }
        for (int r = 1; r + 1 < c.src_h; r++) EXPECT_NEAR(cover[size_t(r)], want, 0.5) << "row " << r;
        // Across: where the width is a whole multiple, no column is blended.
        if (c.dst_w % c.src_w == 0) {
            for (int x = 0; x < c.dst_w; x++) EXPECT_EQ(map.x[size_t(x)].w, 0) << "column " << x;
        }
    }
}

// A part drawn alone matches the whole picture's pixels, and covers every window pixel that
// changes when that part of the source changes.
TEST(SharpScaler, PartsMatchTheWholeAndCoverWhatChanges) {
    std::mt19937 rng(7);
    struct Case {
        int src_w, src_h;
        HostRect view;
        int dst_w, dst_h;
    };
    const Case cases[] = {{320, 200, {0, 0, 1280, 960}, 1280, 960},
                          {640, 400, {0, 25, 1000, 750}, 1000, 800},
                          {320, 200, {12, 0, 1000, 750}, 1024, 750}};
    for (const Case& c : cases) {
        std::vector<uint32_t> src(size_t(c.src_w * c.src_h));
        for (uint32_t& p : src) p = rng();
        HostScaleMap map;
        map.filter = HostFilter::SHARP;
        std::vector<uint32_t> before(size_t(c.dst_w * c.dst_h), 0);
        host_scale_into(src.data(), c.src_w, c.src_h, {0, 0, c.src_w, c.src_h}, before.data(), c.dst_w,
                        c.view, map);
        const HostRect parts[] = {{0, 0, 1, 1}, {c.src_w - 9, c.src_h - 5, 9, 5}, {17, 33, 40, 21}};
        for (const HostRect& p : parts) {
            for (int y = p.y; y < p.y + p.h; y++)
                for (int x = p.x; x < p.x + p.w; x++) src[size_t(y * c.src_w + x)] = rng();
            std::vector<uint32_t> after = before;
            host_scale_into(src.data(), c.src_w, c.src_h, {0, 0, c.src_w, c.src_h}, after.data(), c.dst_w,
                            c.view, map);
            std::vector<uint32_t> part = before;
            const HostRect d =
                host_scale_into(src.data(), c.src_w, c.src_h, p, part.data(), c.dst_w, c.view, map);
            ASSERT_EQ(part, after) << "part " << p.x << "," << p.y << " drawn at " << d.x << "," << d.y;
            before = after;
        }
    }
}

TEST(TextSignature, CellsThatLookAlikeSignAlike) {
    std::vector<uint8_t> text(4000);
    for (int i = 0; i < 2000; i++) {
        text[size_t(i * 2)] = uint8_t('A' + i % 26);
        text[size_t(i * 2 + 1)] = 0x07;
    }
    text[1] = 0x8C;  // cell 0 blinks
    uint8_t on[TEXTMODE_SIG_BYTES], off[TEXTMODE_SIG_BYTES], moved[TEXTMODE_SIG_BYTES];
    const uint16_t underline = 0x0E0F;
    host_text_signature(on, text.data(), true, true, 5, 0, underline);
    host_text_signature(off, text.data(), false, true, 5, 0, underline);
    host_text_signature(moved, text.data(), true, true, 6, 0, underline);
    auto cells_differing = [](const uint8_t* a, const uint8_t* b) {
        std::vector<int> cells;
        for (int c = 0; c < 2000; c++)
            if (std::memcmp(a + c * TEXTMODE_CELL_BYTES, b + c * TEXTMODE_CELL_BYTES, TEXTMODE_CELL_BYTES))
                cells.push_back(c);
        return cells;
    };
    EXPECT_EQ(cells_differing(on, off), std::vector<int>{0});         // only the blinking cell
    EXPECT_EQ(cells_differing(on, moved), (std::vector<int>{5, 6}));  // the cursor's old and new

    // A hidden blinking cell looks the same whatever its character.
    std::vector<uint8_t> other = text;
    other[0] = 'Z';
    uint8_t off2[TEXTMODE_SIG_BYTES];
    host_text_signature(off2, other.data(), false, true, 5, 0, underline);
    EXPECT_TRUE(cells_differing(off, off2).empty());

    // A hidden or inverted cursor shape draws nothing, like no cursor at all.
    uint8_t none[TEXTMODE_SIG_BYTES], hidden[TEXTMODE_SIG_BYTES], inverted[TEXTMODE_SIG_BYTES];
    host_text_signature(none, text.data(), true, false, 5, 0, underline);
    host_text_signature(hidden, text.data(), true, true, 5, 0, 0x2E0F);
    host_text_signature(inverted, text.data(), true, true, 5, 0, 0x0F0E);
    EXPECT_TRUE(cells_differing(none, hidden).empty());
    EXPECT_TRUE(cells_differing(none, inverted).empty());
}

TEST(TextPhases, NextChangeIsTheFirstClockAPhaseMoves) {
    const uint64_t frame = uint64_t(PC_TIMER_HZ) * 1000 / 70086;  // about 17,024 clocks
    for (uint64_t c : {uint64_t(0), frame * 16 - 1, frame * 16, frame * 31 + 7, uint64_t(1) << 40}) {
        const uint64_t n = host_text_next_phase_change(c);
        ASSERT_GT(n, c);
        EXPECT_LE(n - c, frame * 17) << c;
        EXPECT_NE(host_cursor_phase(n), host_cursor_phase(n - 1)) << c;
        // Nothing moves before it.
        for (uint64_t t : {c, c + (n - c) / 2, n - 1}) {
            EXPECT_EQ(host_cursor_phase(t), host_cursor_phase(c)) << c;
            EXPECT_EQ(host_blink_phase(t), host_blink_phase(c)) << c;
        }
    }
}

}  // namespace

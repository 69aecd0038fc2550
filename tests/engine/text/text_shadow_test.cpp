// The exact shadow's rows against the rule computed directly: three box passes of radius r each
// way over the coverage, each pass repeating the box's edge samples, S, and the alpha
// floor(S x a / ((2r + 1)^6 x 255)); as alpha rows, and as the canvas words written straight
// away over clear canvas, at every CPU level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/text/text_shadow.hpp"

namespace vx {
namespace {

// The coverage of a w x h box, by kind: 0 random bytes, 1 sparse bytes among zeros, 2 full
// blocks with soft borders, 3 one lone 255 (the peak of each weight).
std::vector<std::uint8_t> coverage_of(int w, int h, int kind) {
    std::vector<std::uint8_t> c(std::size_t(w) * std::size_t(h), 0);
    std::uint32_t s = 0x9e3779b9u ^ std::uint32_t(w * 131 + h * 7 + kind);
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return s >> 24;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t& v = c[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            if (kind == 0) v = std::uint8_t(next());
            else if (kind == 1) v = next() < 24 ? std::uint8_t(next()) : 0;
            else if (kind == 2) v = ((x / 9 + y / 7) % 2 == 0) ? 255 : ((x + y) % 9 == 0 ? 128 : 0);
        }
    if (kind == 3) c[std::size_t(h / 2) * std::size_t(w) + std::size_t(w / 3)] = 255;
    return c;
}

// S for every pixel of the box, by the passes themselves.
std::vector<std::uint64_t> blurred_sums(const std::vector<std::uint8_t>& c, int w, int h, int r) {
    std::vector<std::uint64_t> v(c.begin(), c.end()), t(v.size());
    auto pass = [&](bool horizontal) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint64_t sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
                    sum += v[std::size_t(sy) * std::size_t(w) + std::size_t(sx)];
                }
                t[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum;
            }
        v.swap(t);
    };
    for (int i = 0; i < 3; ++i) pass(true);
    for (int i = 0; i < 3; ++i) pass(false);
    return v;
}

std::uint32_t mul_un8(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

std::uint32_t shadow_word(std::uint32_t alpha, const std::uint32_t colour[3]) {
    return mul_un8(colour[0], alpha) | mul_un8(colour[1], alpha) << 8 | mul_un8(colour[2], alpha) << 16 | alpha << 24;
}

TEST(ExactShadow, RowsAndWordsFollowTheRuleAtEveryLevel) {
    struct Box {
        int w, h, kind;
    };
    // Boxes narrower and lower than the edges' reach, a step and a part wide, and wide and high
    // enough for rows and columns away from every edge.
    const Box boxes[] = {{1, 1, 0},   {4, 3, 0},   {7, 13, 1},   {13, 7, 3},  {33, 20, 0}, {47, 40, 2},
                         {70, 29, 1}, {97, 53, 0}, {130, 24, 2}, {64, 64, 3}, {203, 16, 0}};
    // Row and column ranges as fractions (eighths) of the box: all of it, its top rows, a band
    // in the middle, its bottom rows.
    struct Range {
        int y0, y1, x0, x1;
    };
    const Range ranges[] = {{0, 8, 0, 8}, {0, 3, 1, 8}, {2, 6, 0, 5}, {5, 8, 3, 8}};
    const std::uint32_t colours[][3] = {{0, 0, 0}, {90, 200, 30}, {255, 255, 255}, {7, 0, 250}};
    constexpr std::uint32_t kSentinel = 0x5A5A5A5Au;
    for (const Box& box : boxes)
        for (std::uint32_t r : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << box.w << " x " << box.h << ", kind " << box.kind << ", radius " << r);
            const std::vector<std::uint8_t> cover = coverage_of(box.w, box.h, box.kind);
            const std::vector<std::uint64_t> S = blurred_sums(cover, box.w, box.h, int(r));
            const std::uint64_t side = (2 * r + 1) * (2 * r + 1) * (2 * r + 1), D = side * side * 255;
            for (std::uint32_t a = 0; a < 256; ++a) {
                // Every alpha byte over the largest range, a spread of them over the others.
                for (std::size_t ri = 0; ri < std::size(ranges); ++ri) {
                    if (ri != 0 && a % 17 != 3 && a != 255 && a != 153) continue;
                    const Range& q = ranges[ri];
                    const int y0 = box.h * q.y0 / 8, y1 = std::max(y0 + 1, box.h * q.y1 / 8);
                    const int x0 = box.w * q.x0 / 8, x1 = std::max(x0 + 1, box.w * q.x1 / 8);
                    const std::uint32_t* colour = colours[(a + ri) % std::size(colours)];
                    auto want_alpha = [&](int x, int y) {
                        return std::uint32_t(S[std::size_t(y) * std::size_t(box.w) + std::size_t(x)] * a / D);
                    };
                    // Only the rows the range takes from are held, as bands hold them.
                    const int first = shadow_rows_from(y0, r);
                    const ShadowCoverage c{cover.data() + std::size_t(first) * std::size_t(box.w), std::size_t(box.w),
                                           box.w, box.h, first};
                    for (CpuLevel level : kCpuLevels) {
                        if (level > cpu_detected_level()) continue;
                        CpuLevelLimit held(level);
                        SCOPED_TRACE(testing::Message()
                                     << "alpha " << a << ", range " << ri << ", " << cpu_level_name(level));
                        int wrong = 0;
                        std::vector<int> seen(std::size_t(box.h), 0);
                        exact_shadow_rows(c, r, std::uint8_t(a), y0, y1, x0, x1, [&](int y, const std::uint8_t* alpha) {
                            ++seen[std::size_t(y)];
                            for (int x = x0; x < x1; ++x)
                                if (alpha[x - x0] != want_alpha(x, y) && ++wrong <= 3)
                                    ADD_FAILURE() << "alpha at (" << x << ", " << y << "): " << int(alpha[x - x0])
                                                  << " for " << want_alpha(x, y);
                        });
                        for (int y = 0; y < box.h; ++y)
                            EXPECT_EQ(seen[std::size_t(y)], y >= y0 && y < y1 ? 1 : 0) << "row " << y;
                        // As words on a canvas one word wider than the range each side: rows
                        // given to take are written by the one-pixel rule, the others straight
                        // away; nothing outside the range is touched.
                        const std::size_t stride = std::size_t(x1 - x0) + 2;
                        std::vector<std::uint32_t> canvas(stride * std::size_t(y1 - y0 + 2), kSentinel);
                        ShadowWords words{canvas.data() + stride + 1, stride, {colour[0], colour[1], colour[2]}};
                        exact_shadow_rows(
                            c, r, std::uint8_t(a), y0, y1, x0, x1,
                            [&](int y, const std::uint8_t* alpha) {
                                for (int x = x0; x < x1; ++x)
                                    words.first[std::size_t(y - y0) * stride + std::size_t(x - x0)] =
                                        shadow_word(alpha[x - x0], colour);
                            },
                            &words);
                        for (int y = y0 - 1; y <= y1; ++y)
                            for (int x = x0 - 1; x <= x1; ++x) {
                                const bool inside = y >= y0 && y < y1 && x >= x0 && x < x1;
                                const std::uint32_t want = inside ? shadow_word(want_alpha(x, y), colour) : kSentinel;
                                const std::uint32_t got =
                                    canvas[std::size_t(y - y0 + 1) * stride + std::size_t(x - x0 + 1)];
                                if (got != want && ++wrong <= 6)
                                    ADD_FAILURE()
                                        << "word at (" << x << ", " << y << "): " << std::hex << got << " for " << want;
                            }
                        EXPECT_EQ(wrong, 0);
                    }
                }
            }
        }
}

}  // namespace
}  // namespace vx

// The exact shadow rows of text_shadow.hpp: a band's horizontal sums into the thread's scratch,
// then each row's vertical sum and alpha, on the widest instruction set at hand. Away from the
// box's edges the three passes are one kernel of 6r + 1 taps; within 3r of an edge, where each
// pass repeats its own edge value, the passes are folded into weights of their own per row or
// column.
#include "engine/text/text_shadow.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/cpu.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace vx {

namespace shadow_avx2 {
void h_span(std::uint32_t r, const std::uint8_t* c, std::size_t n, std::uint16_t* out);
void v_row(std::uint32_t r, const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n,
           std::uint32_t colour_alpha, std::uint8_t* alpha);
void v_words(const std::uint16_t* sums, std::size_t sum_stride, std::size_t rows, std::size_t n,
             std::uint32_t colour_alpha, const std::uint32_t colour[3], std::uint32_t* words, std::size_t word_stride);
}  // namespace shadow_avx2

namespace shadow_avx512 {
std::size_t h_span(std::uint32_t r, const std::uint8_t* c, std::size_t n, std::uint16_t* out);
std::size_t v_row(std::uint32_t r, const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n,
                  std::uint32_t colour_alpha, std::uint8_t* alpha);
void v_words(const std::uint16_t* sums, std::size_t sum_stride, std::size_t rows, std::size_t n,
             std::uint32_t colour_alpha, const std::uint32_t colour[3], std::uint32_t* words, std::size_t word_stride);
}  // namespace shadow_avx512

namespace shadow_base {
#include "engine/text/shadow_kernels.hpp"
}  // namespace shadow_base

namespace {

constexpr int kMaxTaps = 13;  // 6r + 1 for r = 2

// The weights that three box passes of radius r over n samples, each pass taking its own edge
// sample beyond an edge, give the input samples for output sample y: `count` distinct sample
// indices and their weights.
struct Folded {
    int count = 0;
    int index[kMaxTaps];
    std::uint32_t weight[kMaxTaps];
};

Folded fold_passes(int y, int n, int r) {
    const int lo = y - 3 * r;
    auto clamp = [&](int i) { return std::clamp(i, 0, n - 1); };
    std::uint32_t cur[kMaxTaps] = {}, prev[kMaxTaps];
    for (int k = -r; k <= r; ++k) cur[clamp(y + k) - lo] += 1;
    for (int pass = 0; pass < 2; ++pass) {
        std::fill(prev, prev + kMaxTaps, 0u);
        for (int j = 0; j <= 6 * r; ++j)
            if (cur[j] != 0)
                for (int k = -r; k <= r; ++k) prev[clamp(lo + j + k) - lo] += cur[j];
        std::copy(prev, prev + kMaxTaps, cur);
    }
    Folded f;
    for (int j = 0; j <= 6 * r; ++j)
        if (cur[j] != 0) {
            f.index[f.count] = lo + j;
            f.weight[f.count++] = cur[j];
        }
    return f;
}

}  // namespace

void exact_shadow_rows(const ShadowCoverage& c, std::uint32_t r, std::uint8_t a, int y0, int y1, int x0, int x1,
                       const std::function<void(int y, const std::uint8_t* alpha)>& take, const ShadowWords* words) {
    const int given_y0 = y0, given_x0 = x0;
    y0 = std::max(y0, 0), y1 = std::min(y1, c.height), x0 = std::max(x0, 0), x1 = std::min(x1, c.width);
    if (y0 >= y1 || x0 >= x1 || !exact_shadow_radius(r)) return;
    const int R = int(r), reach = 3 * R, taps = 6 * R + 1;
    const std::size_t n = std::size_t(x1 - x0);
    const bool lanes = cpu_has(CpuLevel::Avx2), wide = cpu_has(CpuLevel::Avx512);
    // The widest lanes take what they can, the next the rest.
    auto h_span = [&](const std::uint8_t* row, std::size_t count, std::uint16_t* out) {
        const std::size_t done = wide ? shadow_avx512::h_span(r, row, count, out) : 0;
        if (lanes) shadow_avx2::h_span(r, row + done, count - done, out + done);
        else shadow_base::shadow_h_span_any(r, row + done, count - done, out + done);
    };
    // With lanes, rows of sums are padded with 0 to whole steps (32 columns with the widest,
    // 16 with AVX2), so that the lanes take each row whole (the padding's alphas are 0 and go
    // unused).
    const std::size_t stride = wide ? (n + 31) / 32 * 32 : lanes ? (n + 15) / 16 * 16 : n;
    auto v_row = [&](const std::uint16_t* const* rows, const std::uint32_t* w, std::uint8_t* out) {
        const std::size_t done = wide ? std::min(n, shadow_avx512::v_row(r, rows, w, stride, a, out)) : 0;
        if (done == n) return;
        const std::uint16_t* rest[kMaxTaps];
        for (int k = 0; k < 6 * R + 1; ++k) rest[k] = rows[k] + done;
        if (lanes) shadow_avx2::v_row(r, rest, w, n - done, a, out + done);
        else shadow_base::shadow_v_row_any(r, rest, w, n - done, a, out + done);
    };
    // The horizontal sums of the box rows [h0, h1) that the rows [y0, y1) take from.
    const int h0 = shadow_rows_from(y0, r), h1 = shadow_rows_to(y1, r, c.height);
    thread_local std::vector<std::uint16_t> sums;
    thread_local std::vector<std::uint8_t> alpha;
    if (sums.size() < std::size_t(h1 - h0) * stride) sums.resize(std::size_t(h1 - h0) * stride);
    if (alpha.size() < stride) alpha.resize(stride);
    // Columns within 3r of the box's left and right edges take folded weights.
    const int in0 = std::clamp(reach, x0, x1), in1 = std::clamp(c.width - reach, in0, x1);
    std::vector<Folded> edge_columns;
    for (int x = x0; x < in0; ++x) edge_columns.push_back(fold_passes(x, c.width, R));
    for (int x = in1; x < x1; ++x) edge_columns.push_back(fold_passes(x, c.width, R));
    for (int y = h0; y < h1; ++y) {
        const std::uint8_t* row = c.cover + std::size_t(y - c.first_row) * c.stride;
        std::uint16_t* out = sums.data() + std::size_t(y - h0) * stride;
        std::fill(out + n, out + stride, std::uint16_t(0));
        if (in1 > in0) h_span(row + in0, std::size_t(in1 - in0), out + (in0 - x0));
        std::size_t e = 0;
        auto edge = [&](int x) {
            const Folded& f = edge_columns[e++];
            std::uint32_t v = 0;
            for (int k = 0; k < f.count; ++k) v += f.weight[k] * row[f.index[k]];
            out[x - x0] = std::uint16_t(v);
        };
        for (int x = x0; x < in0; ++x) edge(x);
        for (int x = in1; x < x1; ++x) edge(x);
    }
    // At radius 1, with lanes and a place for words, the rows away from the box's top and
    // bottom go straight to words.
    const bool direct = words != nullptr && lanes && R == 1;
    const int ia = direct ? std::clamp(reach, y0, y1) : y1, ib = direct ? std::clamp(c.height - reach, ia, y1) : y1;
    if (ib > ia) {
        const std::uint16_t* from = sums.data() + std::size_t(ia - reach - h0) * stride;
        std::uint32_t* to = words->first + std::size_t(ia - given_y0) * words->stride + std::size_t(x0 - given_x0);
        if (wide) shadow_avx512::v_words(from, stride, std::size_t(ib - ia), n, a, words->colour, to, words->stride);
        else shadow_avx2::v_words(from, stride, std::size_t(ib - ia), n, a, words->colour, to, words->stride);
    }
    for (int y = y0; y < y1; ++y) {
        if (y == ia && ib > ia) y = ib;
        if (y >= y1) break;
        const std::uint16_t* rows[kMaxTaps];
        std::uint32_t w[kMaxTaps];
        if (y >= reach && y < c.height - reach) {
            for (int k = 0; k < taps; ++k) {
                rows[k] = sums.data() + std::size_t(y - reach + k - h0) * stride;
                w[k] = R == 1 ? shadow_base::ShadowTaps<1>::w[k] : shadow_base::ShadowTaps<2>::w[k];
            }
        } else {
            const Folded f = fold_passes(y, c.height, R);
            for (int k = 0; k < taps; ++k) {
                const bool used = k < f.count;
                rows[k] = sums.data() + std::size_t((used ? f.index[k] : y) - h0) * stride;
                w[k] = used ? f.weight[k] : 0u;
            }
        }
        v_row(rows, w, alpha.data());
        take(y, alpha.data());
    }
}

}  // namespace vx

// The exact shadow kernels (shadow_kernels.hpp) on thirty-two lanes (AVX-512 BW), built from
// text_shadow_lanes.inc: the same integers as the sixteen-lane build, twice the columns a step.
// They return how many columns they did; the narrower builds take the rest. Every header is
// included before the target switch, so no shared code is built for the instruction set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/simd_lanes.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,bmi,bmi2")

namespace vx::shadow_avx512 {

#include "engine/text/shadow_kernels.hpp"

namespace {
#define VX_ISA 2
#include "engine/text/text_shadow_lanes.inc"
#undef VX_ISA
}  // namespace

std::size_t h_span(std::uint32_t r, const std::uint8_t* c, std::size_t n, std::uint16_t* out) {
    const std::size_t done = r == 1 ? h_span_pairs<1>(c, n, out) : h_span_pairs<2>(c, n, out);
    return done +
           (r == 1 ? h_span_lanes<1>(c + done, n - done, out + done) : h_span_lanes<2>(c + done, n - done, out + done));
}

std::size_t v_row(std::uint32_t r, const std::uint16_t* const* rows, const std::uint32_t* w, std::size_t n,
                  std::uint32_t colour_alpha, std::uint8_t* alpha) {
    return r == 1 ? v_row_lanes<1>(rows, w, n, colour_alpha, alpha) : v_row_lanes<2>(rows, w, n, colour_alpha, alpha);
}

void v_words(const std::uint16_t* sums, std::size_t sum_stride, std::size_t rows, std::size_t n,
             std::uint32_t colour_alpha, const std::uint32_t colour[3], std::uint32_t* words, std::size_t word_stride) {
    v_words_lanes(sums, sum_stride, rows, n, colour_alpha, colour, words, word_stride);
}

}  // namespace vx::shadow_avx512

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END

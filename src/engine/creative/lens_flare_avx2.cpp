// The lens flare row kernel of lens_flare_lanes.hpp on four double lanes (AVX2), from
// lens_flare_lanes.inc: the same operations as the AVX-512 build, half as many pixels a step.
// Every header is included before the target switch, so no shared code is built for the
// instruction set.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/simd_lanes.hpp"
#include "engine/creative/lens_flare_lanes.hpp"

#if defined(__x86_64__)

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx2,fma")

namespace vx::flare_lanes {

namespace {

constexpr int kLanes = 4;
using vd = double __attribute__((vector_size(32)));
using vm = decltype(vd{} < vd{});

inline vd vsqrt(vd x) { return vd(_mm256_sqrt_pd(__m256d(x))); }
inline vd vmin(vd a, vd b) { return vd(_mm256_min_pd(__m256d(a), __m256d(b))); }
inline vd vmax(vd a, vd b) { return vd(_mm256_max_pd(__m256d(a), __m256d(b))); }
inline vd vmuladd(vd a, vd b, vd c) { return vd(_mm256_fmadd_pd(__m256d(a), __m256d(b), __m256d(c))); }
inline bool none_at_least(vd x, double t) {
    return _mm256_movemask_pd(_mm256_cmp_pd(__m256d(x), _mm256_set1_pd(t), _CMP_GE_OQ)) == 0;
}
using vi = std::int32_t __attribute__((vector_size(16)));
inline vm truncations_differ(vd lo, vd hi, vi& out) {
    const __m128i blo = _mm256_cvttpd_epi32(__m256d(lo)), bhi = _mm256_cvttpd_epi32(__m256d(hi));
    out = vi(blo);
    const __m128i differ = _mm_xor_si128(_mm_cmpeq_epi32(blo, bhi), _mm_set1_epi32(-1));
    return vm(_mm256_cvtepi32_epi64(differ));
}

}  // namespace

#define VX_FLARE_ROW row_avx2
#include "engine/creative/lens_flare_lanes.inc"
#undef VX_FLARE_ROW

}  // namespace vx::flare_lanes

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END

#else

namespace vx::flare_lanes {
std::size_t row_avx2(const Scene&, std::uint32_t, std::uint32_t, const Span*, std::uint8_t*, std::uint8_t*) {
    return 0;
}
}  // namespace vx::flare_lanes

#endif

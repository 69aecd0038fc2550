// The lens flare row kernel of lens_flare_lanes.hpp on eight double lanes (AVX-512), from
// lens_flare_lanes.inc. Every header is included before the target switch, so no shared code is
// built for the instruction set.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/simd_lanes.hpp"
#include "engine/creative/lens_flare_lanes.hpp"

namespace vx::flare_lanes {

bool scene_fits(const Scene& sc) {
    bool ok = std::isfinite(sc.s) && std::isfinite(sc.W) && std::isfinite(sc.lx) && std::isfinite(sc.ly) &&
              sc.s >= 4.0f && sc.s < 1.0e5f && sc.W < 1.0e5f && std::fabs(sc.lx) < 1.0e5f && std::fabs(sc.ly) < 1.0e5f;
    for (std::size_t i = 0; i < sc.ghost_count; ++i) {
        const Ghost& g = sc.ghosts[i];
        ok = ok && std::isfinite(g.cx) && std::isfinite(g.cy) && std::isfinite(g.J) && g.J > 0.0f;
    }
    return ok;
}

void column_terms(const Scene& sc, std::uint32_t width, double* glow, double* core, double* streak) {
    // The rule's denominators as it rounds them, as reciprocals (as the kernels take them).
    const double is = 1.0 / double(sc.s), i018 = 1.0 / double(0.18f * sc.s), iw045 = 1.0 / double(0.45f * sc.W);
    for (std::uint32_t x = 0; x < width; ++x) {
        const double dx = (double(x) + 0.5) - double(sc.lx);
        glow[x] = std::exp(-2.0 * ((dx * is) * (dx * is)));
        core[x] = std::exp(-((dx * i018) * (dx * i018)));
        streak[x] = std::exp(-(std::fabs(dx) * iw045));
    }
}

}  // namespace vx::flare_lanes

#if defined(__x86_64__)

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512dq,avx2,fma")

namespace vx::flare_lanes {

namespace {

constexpr int kLanes = 8;
using vd = double __attribute__((vector_size(64)));
using vm = decltype(vd{} < vd{});

inline vd vsqrt(vd x) { return vd(_mm512_sqrt_pd(__m512d(x))); }
inline vd vmin(vd a, vd b) { return vd(_mm512_min_pd(__m512d(a), __m512d(b))); }
inline vd vmax(vd a, vd b) { return vd(_mm512_max_pd(__m512d(a), __m512d(b))); }
inline vd vmuladd(vd a, vd b, vd c) { return vd(_mm512_fmadd_pd(__m512d(a), __m512d(b), __m512d(c))); }
inline bool none_at_least(vd x, double t) { return _mm512_cmp_pd_mask(__m512d(x), _mm512_set1_pd(t), _CMP_GE_OQ) == 0; }
using vi = std::int32_t __attribute__((vector_size(32)));
inline vm truncations_differ(vd lo, vd hi, vi& out) {
    const __m256i blo = _mm512_cvttpd_epi32(__m512d(lo)), bhi = _mm512_cvttpd_epi32(__m512d(hi));
    out = vi(blo);
    const __m256i differ = _mm256_xor_si256(_mm256_cmpeq_epi32(blo, bhi), _mm256_set1_epi32(-1));
    return vm(_mm512_cvtepi32_epi64(differ));
}

}  // namespace

#define VX_FLARE_ROW row_avx512
#include "engine/creative/lens_flare_lanes.inc"
#undef VX_FLARE_ROW

}  // namespace vx::flare_lanes

VX_TARGET_END
VX_SIMD_DIAGNOSTICS_END

#else

namespace vx::flare_lanes {
std::size_t row_avx512(const Scene&, std::uint32_t, std::uint32_t, const Span*, std::uint8_t*, std::uint8_t*) {
    return 0;
}
}  // namespace vx::flare_lanes

#endif

// The lens flare row kernel of lens_flare_lanes.hpp on eight double lanes (AVX-512). Every header
// is included before the target switch, so no shared code is built for the instruction set.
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

}  // namespace vx::flare_lanes

#if defined(__x86_64__)

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512dq,avx2,fma")

namespace vx::flare_lanes {

namespace {

using vd = double __attribute__((vector_size(64)));
using vm = decltype(vd{} < vd{});

inline vd splat(double v) { return vd{} + v; }
inline vd vsqrt(vd x) { return vd(_mm512_sqrt_pd(__m512d(x))); }
inline vd vabs(vd x) { return x < 0.0 ? -x : x; }
inline vd vclamp01(vd x) { return x < 0.0 ? splat(0.0) : x > 1.0 ? splat(1.0) : x; }

// e^x for x <= 0 to about 1e-8 relative (below -700 it gives e^-700 or 0, as good as 0 here): 2^k
// times a Taylor polynomial on the remainder, |f| <= ln 2 / 2.
inline vd vexp(vd x) {
    // Far from every light and ring most lanes are there: 0 without the polynomial.
    if (_mm512_cmp_pd_mask(__m512d(x), _mm512_set1_pd(-700.0), _CMP_GE_OQ) == 0) return splat(0.0);
    x = x < -700.0 ? splat(-700.0) : x;
    const double magic = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds to a whole number
    const vd t = x * 1.4426950408889634 + magic;
    const vd k = t - magic;
    const vd f = (x - k * 0.693147180369123816490) - k * 1.90821492927058770002e-10;
    vd p = splat(1.0 / 40320.0);
    constexpr double kCoeff[] = {1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0};
    for (double c : kCoeff) p = p * f + c;
    const vm bits = ((vm)t - (vm)splat(magic) + 1023) << 52;
    return p * (vd)bits;
}

// x^n for x >= 0 by squaring.
template <unsigned N>
inline vd vpow(vd x) {
    vd r = splat(1.0);
    for (unsigned n = N; n; n >>= 1) {
        if (n & 1) r = r * x;
        if (n > 1) x = x * x;
    }
    return r;
}

// cos(n theta) and sin(n theta) / sin(theta) (Chebyshev's T and U) from c = cos(theta).
template <unsigned N>
inline void chebyshev(vd c, vd& t, vd& u) {
    vd t0 = splat(1.0), t1 = c, u0 = splat(1.0), u1 = c * 2.0;
    for (unsigned k = 1; k < N; ++k) {
        const vd t2 = c * 2.0 * t1 - t0, u2 = c * 2.0 * u1 - u0;
        t0 = t1, t1 = t2, u0 = u1, u1 = u2;
    }
    t = t1;
    u = u0;  // U(N-1)
}

inline vd gauss(vd q) { return vexp(-q); }

// How far |cos phi|^N may move when the rule's phi is off by up to dphi (its arc tangent within two
// units in the last place, times the angle's factor, plus the roundings of the product and the
// sum) and its cosine by two units in the last place: N |cos|^(N-1) |sin| dphi + N |cos|^N 1.2e-7,
// from p = |cos|^(N-1), a = |cos| and the |sin|.
template <unsigned N>
inline vd ray_term(vd p, vd a, vd sine, double dphi) {
    return p * double(N) * (sine * dphi + a * 1.2e-7);
}

}  // namespace

std::size_t row_avx512(const Scene& sc, std::uint32_t py, std::uint32_t width, const Span* spans, std::uint8_t* out,
                       std::uint8_t* unsure) {
    const float s = sc.s;
    const double pcy = double(float(py) + 0.5f), dy = double(float(py) + 0.5f - sc.ly);
    // The rule's denominators as it rounds them, as reciprocals.
    const double i2 = 1.0 / double(2.0f * s), i018 = 1.0 / double(0.18f * s), i22 = 1.0 / double(2.2f * s),
                 s16 = 1.6f * s, i008 = 1.0 / double(0.08f * s), i15 = 1.0 / double(1.5f * s),
                 i005 = 1.0 / double(0.05f * s), iw045 = 1.0 / double(0.45f * sc.W), i012 = 1.0 / double(0.12f * s),
                 s095 = 0.95f * s, s105 = 1.05f * s, i3 = 1.0 / double(3.0f * s), i12 = 1.0 / double(1.2f * s), sd = s,
                 is = 1.0 / double(s);
    const double cos07 = std::cos(double(0.7f)), sin07 = std::sin(double(0.7f));
    const double cq = std::cos(double(1.5707964f)), sq = std::sin(double(1.5707964f));
    const double ce = std::cos(double(0.7853982f)), se = std::sin(double(0.7853982f));
    const vd lane = vd{0, 1, 2, 3, 4, 5, 6, 7};
    const double streak_d = std::exp(-(dy * i005) * (dy * i005));
    std::size_t x0 = 0;
    for (; x0 + 8 <= width; x0 += 8) {
        const vd pcx = lane + (double(x0) + 0.5);
        const vd dx = pcx - double(sc.lx);
        const vd r = vsqrt(dx * dx + dy * dy);
        const vm at_light = r < 1e-3;
        const vd rr = at_light ? splat(1.0) : r;
        const vd ir = 1.0 / rr;
        const vd c = dx * ir, sn = dy * ir;
        const vd rs = r * is;
        const vd u = gauss(rs * rs * 2.0);
        const vd rc = r * i018;
        const vd w = gauss(rc * rc);
        vd col[3];
        vd ray_err = splat(0.0);  // how far the rule's rays may be from these
        const auto T = [&](int k) { return double(sc.T[std::size_t(k)]); };
        switch (sc.style) {
            case FlareStyle::Classic: {
                vd t6, u5, t9, u8;
                chebyshev<6>(c, t6, u5);
                chebyshev<9>(c, t9, u8);
                const vd c9 = t9 * cos07 - sn * u8 * sin07, s9 = sn * u8 * cos07 + t9 * sin07;
                const vd a6 = vabs(t6), a9 = vabs(c9);
                const vd p59 = vpow<59>(a6), p119 = vpow<119>(a9);
                const vd fade = vexp(-r * i22) * 0.8;
                const vd J = fade * (p59 * a6 + p119 * a9 * 0.6);
                ray_err =
                    fade * (ray_term<60>(p59, a6, vabs(sn * u5), 6e-6) + ray_term<120>(p119, a9, vabs(s9), 9e-6) * 0.6);
                const vd q = (r - s16) * i008;
                const vd V = gauss(q * q);
                for (int k = 0; k < 3; ++k)
                    col[k] = w + T(k) * (u * 0.9 + J) + V * 0.12 * double(sc.ring[std::size_t(k)]);
                break;
            }
            case FlareStyle::Sun: {
                vd t12, u11;
                chebyshev<12>(c, t12, u11);
                const vd a12 = vabs(t12), p29 = vpow<29>(a12);
                const vd E = p29 * a12;
                const vd q = r * i2;
                const vd F = gauss(q * q) * 0.8 + u * 0.6;
                const vd G = vexp(-r * i15);
                for (int k = 0; k < 3; ++k) col[k] = w * 1.2 + double(sc.sun[std::size_t(k)]) * (F + G * 0.5 * E);
                ray_err = G * 0.5 * ray_term<30>(p29, a12, vabs(sn * u11), 1.2e-5);
                break;
            }
            case FlareStyle::Streak: {
                const vd E = vexp(-vabs(dx) * iw045);
                const vd uu = u * 0.6 + E * (1.2 * streak_d);
                for (int k = 0; k < 3; ++k) col[k] = w + double(sc.streak[std::size_t(k)]) * uu;
                break;
            }
            case FlareStyle::Halo: {
                const vd qa = (r - sd) * i008, qb = (r - sd) * i012;
                const vd a = gauss(qa * qa), b = gauss(qb * qb);
                const vd uu = u * 0.5 + b * 0.25;
                const vd qr = (r - s095) * i008, qbl = (r - s105) * i008;
                col[0] = w + T(0) * uu + gauss(qr * qr) * 0.35;
                col[1] = w + T(1) * uu + a * 0.35;
                col[2] = w + T(2) * uu + gauss(qbl * qbl) * 0.35;
                break;
            }
            case FlareStyle::Spark: {
                const vd c2 = c * c * 2.0 - 1.0, s2t = sn * c * 2.0;
                const vd aD = vabs(c2), aE = vabs(c2 * cq - s2t * sq), aP = vabs(c2 * ce - s2t * se);
                const vd pD = vpow<399>(aD), pE = vpow<399>(aE), pP = vpow<299>(aP);
                const vd D = pD * aD, E = pE * aE, P = pP * aP;
                const vd f3 = vexp(-r * i3), f12 = vexp(-r * i12) * 0.5;
                const vd uu = u * 0.5 + f3 * (D > E ? D : E) + f12 * P;
                ray_err = f3 * (ray_term<400>(pD, aD, vabs(s2t), 2e-6) +
                                ray_term<400>(pE, aE, vabs(s2t * cq + c2 * sq), 2.5e-6)) +
                          f12 * ray_term<300>(pP, aP, vabs(s2t * ce + c2 * se), 2.5e-6);
                for (int k = 0; k < 3; ++k) col[k] = w * 1.3 + T(k) * uu;
                break;
            }
            default:  // Orbs
                for (int k = 0; k < 3; ++k) col[k] = w * 0.8 + T(k) * 0.4 * u;
                break;
        }
        for (std::size_t i = 0; i < sc.ghost_count; ++i) {
            if (spans[i].hi <= x0 || spans[i].lo >= x0 + 8) continue;
            const Ghost& g = sc.ghosts[i];
            const vd ex = pcx - double(g.cx);
            const double ey = pcy - double(g.cy);
            const vd d = vsqrt(ex * ex + ey * ey);
            const vd a = vclamp01((d - double(0.85f * g.J)) * (1.0 / double(g.J - 0.85f * g.J)));
            const vd D = 1.0 - a * a * (3.0 - a * 2.0);
            const vd b = (d - double(0.92f * g.J)) * (1.0 / double(0.06f * g.J + 1.0f));
            const vd v = (vexp(-b * b) * 0.5 + D * 0.6) * double(g.intensity);
            for (int k = 0; k < 3; ++k) col[k] = col[k] + v * double(g.colour[std::size_t(k)]);
        }
        // The rule's value lies within `margin` of this one: its sums and exponentials are off
        // from exact arithmetic by less than 3e-5 plus 1e-5 of the value, and its rays by what
        // their angles' error moves them (ray_err); where both ends give one byte, that is the
        // rule's byte.
        vm doubt = at_light;
        alignas(64) std::int32_t bytes[3][8];
        for (int k = 0; k < 3; ++k) {
            const vd margin = col[k] * 1e-5 + 3e-5 + ray_err * 1.5;
            const vd lo = vclamp01(col[k] - margin) * 255.0, hi = vclamp01(col[k] + margin) * 255.0;
            const __m256i blo = _mm512_cvttpd_epi32(__m512d(lo)), bhi = _mm512_cvttpd_epi32(__m512d(hi));
            const __m256i differ = _mm256_xor_si256(_mm256_cmpeq_epi32(blo, bhi), _mm256_set1_epi32(-1));
            doubt = doubt | vm(_mm512_cvtepi32_epi64(differ));
            _mm256_store_si256(reinterpret_cast<__m256i*>(bytes[k]), blo);
        }
        alignas(64) long long flags[8];
        std::memcpy(flags, &doubt, sizeof flags);
        std::uint8_t* o = out + x0 * 4;
        for (int j = 0; j < 8; ++j, o += 4) {
            o[0] = std::uint8_t(bytes[0][j]);
            o[1] = std::uint8_t(bytes[1][j]);
            o[2] = std::uint8_t(bytes[2][j]);
            o[3] = 255;
            unsure[x0 + std::size_t(j)] = flags[j] != 0;
        }
    }
    return x0;
}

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

// Compositing kernels and the flatten entry points.
//
// flatten_document does not keep a full-size float canvas: each worker takes one canvas row,
// composites every layer into that row (kept as four f32 planes in a per-thread scratch buffer
// that stays in cache), converts it to bytes and moves on. Per pixel this performs exactly the
// operations of compositing the layers one after another over a whole canvas, so the result is
// the same, while memory traffic drops to one read of each layer and one write of the output.
//
// The per-pixel rules are written once as templates over a lane type: `float` for single
// pixels and `F8` (eight floats in a GCC vector) for runs of eight. Both perform the same IEEE
// operations in the same order (the build forbids contraction into fused multiply-adds), so a
// pixel's value does not depend on whether it went through the vector or the scalar path.
#include "engine/composite.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/layer_ops.hpp"
#include "engine/parallel.hpp"
#include "engine/util.hpp"

// The vector helpers live in an anonymous namespace and never cross an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vx {

namespace {

// ---- lane types and the few helpers the rules need on both

// Helpers are forced inline so that they take the instruction set of the kernel they end up in.
#define VX_INLINE inline __attribute__((always_inline))
#define VX_AVX2 __attribute__((target("avx2")))

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using U32x8 = std::uint32_t __attribute__((vector_size(32)));
using D8 = double __attribute__((vector_size(64)));
using U64x4 = std::uint64_t __attribute__((vector_size(32)));
constexpr int kLanes = 8;

template <class V>
VX_INLINE V splat(float v) {
    if constexpr (std::is_same_v<V, float>) return v;
    else return V{} + v;
}

VX_INLINE float sel(bool m, float a, float b) { return m ? a : b; }
VX_INLINE F8 sel(I8 m, F8 a, F8 b) { return m ? a : b; }

// min and max in the form min(a, b) = (b < a ? b : a); with finite inputs this matches the
// formulas whichever argument order they are written in.
template <class V>
VX_INLINE V vmin(V a, V b) { return sel(b < a, b, a); }
template <class V>
VX_INLINE V vmax(V a, V b) { return sel(b > a, b, a); }

// Whether every / any lane of a comparison mask is set, by halving the vector.
VX_INLINE bool all_lanes(I8 m) {
    m &= __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    m &= __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5);
    m &= __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6);
    return m[0] != 0;
}
VX_INLINE bool any_lane(I8 m) {
    m |= __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    m |= __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5);
    m |= __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6);
    return m[0] != 0;
}

VX_INLINE float vabs(float a) { return std::fabs(a); }
VX_INLINE F8 vabs(F8 a) {
    I8 bits;
    std::memcpy(&bits, &a, sizeof bits);
    bits &= 0x7fffffff;
    std::memcpy(&a, &bits, sizeof a);
    return a;
}

VX_INLINE float vsqrt(float a) { return std::sqrt(a); }
VX_INLINE F8 vsqrt(F8 a) {
    for (int i = 0; i < kLanes; ++i) a[i] = std::sqrt(a[i]);
    return a;
}

// ---- blend formulas

template <BlendMode M, class V>
VX_INLINE V blend_sep(V cb, V cs) {
    const V one = splat<V>(1.0f);
    const V half = splat<V>(0.5f);
    if constexpr (M == BlendMode::Multiply) {
        return cb * cs;
    } else if constexpr (M == BlendMode::Screen) {
        return cb + cs - cb * cs;
    } else if constexpr (M == BlendMode::Overlay) {
        return sel(cb <= half, 2.0f * cb * cs, one - 2.0f * (one - cb) * (one - cs));
    } else if constexpr (M == BlendMode::Darken) {
        return vmin(cb, cs);
    } else if constexpr (M == BlendMode::Lighten) {
        return vmax(cb, cs);
    } else if constexpr (M == BlendMode::ColorDodge) {
        const V q = vmin(one, cb / (one - cs));
        return sel(cb == splat<V>(0.0f), splat<V>(0.0f), sel(cs >= one, one, q));
    } else if constexpr (M == BlendMode::ColorBurn) {
        const V q = one - vmin(one, (one - cb) / cs);
        return sel(cb >= one, one, sel(cs <= splat<V>(0.0f), splat<V>(0.0f), q));
    } else if constexpr (M == BlendMode::HardLight) {
        return sel(cs <= half, 2.0f * cb * cs, one - 2.0f * (one - cb) * (one - cs));
    } else if constexpr (M == BlendMode::SoftLight) {
        const V d = sel(cb <= splat<V>(0.25f), ((16.0f * cb - 12.0f) * cb + 4.0f) * cb, vsqrt(cb));
        return sel(cs <= half, cb - (one - 2.0f * cs) * cb * (one - cb), cb + (2.0f * cs - one) * (d - cb));
    } else if constexpr (M == BlendMode::Difference) {
        return vabs(cb - cs);
    } else if constexpr (M == BlendMode::Exclusion) {
        return cb + cs - 2.0f * cb * cs;
    } else if constexpr (M == BlendMode::Add) {
        return vmin(one, cb + cs);
    } else {
        return cs;
    }
}

template <class V>
struct Rgb {
    V r, g, b;
};

template <class V>
VX_INLINE V lum(const Rgb<V>& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

template <class V>
VX_INLINE Rgb<V> clip_color(Rgb<V> c) {
    const V l = lum(c);
    const V n = vmin(vmin(c.r, c.g), c.b);
    const V x = vmax(vmax(c.r, c.g), c.b);
    const V eps = splat<V>(1e-6f);
    const auto low = n < splat<V>(0.0f);
    const V dn = vmax(l - n, eps);
    c.r = sel(low, l + (c.r - l) * l / dn, c.r);
    c.g = sel(low, l + (c.g - l) * l / dn, c.g);
    c.b = sel(low, l + (c.b - l) * l / dn, c.b);
    const auto high = x > splat<V>(1.0f);
    const V dx = vmax(x - l, eps);
    const V ol = splat<V>(1.0f) - l;
    c.r = sel(high, l + (c.r - l) * ol / dx, c.r);
    c.g = sel(high, l + (c.g - l) * ol / dx, c.g);
    c.b = sel(high, l + (c.b - l) * ol / dx, c.b);
    return c;
}

template <class V>
VX_INLINE Rgb<V> set_lum(Rgb<V> c, V l) {
    const V d = l - lum(c);
    return clip_color(Rgb<V>{c.r + d, c.g + d, c.b + d});
}

template <class V>
VX_INLINE V sat(const Rgb<V>& c) { return vmax(vmax(c.r, c.g), c.b) - vmin(vmin(c.r, c.g), c.b); }

template <class V>
VX_INLINE Rgb<V> set_sat(const Rgb<V>& c, V s) {
    const V mn = vmin(vmin(c.r, c.g), c.b);
    const V st = sat(c);
    const auto flat = st <= splat<V>(1e-6f);
    const V zero = splat<V>(0.0f);
    return {sel(flat, zero, (c.r - mn) * s / st), sel(flat, zero, (c.g - mn) * s / st),
            sel(flat, zero, (c.b - mn) * s / st)};
}

template <BlendMode M, class V>
VX_INLINE Rgb<V> blend_rgb(const Rgb<V>& cb, const Rgb<V>& cs) {
    if constexpr (M == BlendMode::Hue) {
        return set_lum(set_sat(cs, sat(cb)), lum(cb));
    } else if constexpr (M == BlendMode::Saturation) {
        return set_lum(set_sat(cb, sat(cs)), lum(cb));
    } else if constexpr (M == BlendMode::Color) {
        return set_lum(cs, lum(cb));
    } else if constexpr (M == BlendMode::Luminosity) {
        return set_lum(cb, lum(cs));
    } else {
        return {blend_sep<M>(cb.r, cs.r), blend_sep<M>(cb.g, cs.g), blend_sep<M>(cb.b, cs.b)};
    }
}

// ---- the per-pixel rule: straight-alpha source-over with blending

// A byte value over 255 as f32. Lanes take the product with 1/255 in double precision and round
// it to f32, which gives exactly the quotient for every one of the 256 byte values (checked
// exhaustively; the tests compare both forms) at a fraction of the cost of a division.
VX_INLINE float div255(float b) { return b / 255.0f; }
VX_INLINE F8 div255(F8 b) { return __builtin_convertvector(__builtin_convertvector(b, D8) * (1.0 / 255.0), F8); }

// Canvas row as four planes; each pointer is at the first column of the span.
struct Planes {
    float* r;
    float* g;
    float* b;
    float* a;
};

// One step of the rule on lane values. src_* are the layer's bytes as floats (0..255).
template <BlendMode M, class V>
VX_INLINE void over(V& br, V& bg, V& bb, V& ba, V src_r, V src_g, V src_b, V src_a, float opacity) {
    const Rgb<V> cs{div255(src_r), div255(src_g), div255(src_b)};
    const V as = div255(src_a) * opacity;
    const V ab = ba;
    const Rgb<V> cb{br, bg, bb};
    const Rgb<V> bl = blend_rgb<M>(cb, cs);
    const V one = splat<V>(1.0f);
    // For Normal the blend result is the source itself, and cs + (cs - cs) x ab is exactly cs.
    const bool plain = M == BlendMode::Normal;
    const V csr = plain ? cs.r : cs.r + (bl.r - cs.r) * ab;
    const V csg = plain ? cs.g : cs.g + (bl.g - cs.g) * ab;
    const V csb = plain ? cs.b : cs.b + (bl.b - cs.b) * ab;
    const V ias = one - as;
    const V ao = ias * ab + as;
    const auto take = (as > splat<V>(0.0f)) & (ao > splat<V>(0.0f));
    const V nr = cb.r * ab * ias + csr * as;
    const V ng = cb.g * ab * ias + csg * as;
    const V nb = cb.b * ab * ias + csb * as;
    if constexpr (std::is_same_v<V, F8>) {
        // Over an opaque backdrop the new alpha comes out exactly 1 for every byte alpha, and
        // dividing by 1 changes nothing: the common case skips the three divisions.
        const I8 unit = ao == 1.0f;
        if (all_lanes(unit)) {
            br = sel(take, nr, br);
            bg = sel(take, ng, bg);
            bb = sel(take, nb, bb);
            ba = sel(take, ao, ba);
            return;
        }
    }
    br = sel(take, nr / ao, br);
    bg = sel(take, ng / ao, bg);
    bb = sel(take, nb / ao, bb);
    ba = sel(take, ao, ba);
}

VX_INLINE F8 load8(const float* p) {
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
VX_INLINE void store8(float* p, F8 v) { std::memcpy(p, &v, sizeof v); }

struct Src8 {
    F8 r, g, b, a;
};

// Eight RGBA pixels as four lanes of floats 0..255 (red is the lowest byte of each word).
VX_INLINE Src8 unpack8(const std::uint8_t* s) {
    U32x8 v;
    std::memcpy(&v, s, sizeof v);
    const U32x8 m = U32x8{} + 0xffu;
    return {__builtin_convertvector(I8(v & m), F8), __builtin_convertvector(I8((v >> 8) & m), F8),
            __builtin_convertvector(I8((v >> 16) & m), F8), __builtin_convertvector(I8(v >> 24), F8)};
}

// Alpha bytes of eight pixels: all zero, all 255, or mixed.
enum class Cover { Empty, Opaque, Mixed };
VX_INLINE Cover cover8(const std::uint8_t* s) {
    std::uint64_t w[4];
    std::memcpy(w, s, sizeof w);
    constexpr std::uint64_t kAlpha = 0xff000000ff000000ull;
    const std::uint64_t any = (w[0] | w[1] | w[2] | w[3]) & kAlpha;
    if (any == 0) return Cover::Empty;
    const std::uint64_t all = w[0] & w[1] & w[2] & w[3] & kAlpha;
    return all == kAlpha ? Cover::Opaque : Cover::Mixed;
}

template <BlendMode M>
VX_INLINE void span_body(Planes p, const std::uint8_t* src, std::size_t n, float opacity) {
    std::size_t i = 0;
    // An opaque Normal pixel at full opacity reduces exactly to the layer's colour with alpha 1
    // (as = 1 makes every backdrop term vanish), so such runs skip the arithmetic.
    const bool copy_opaque = M == BlendMode::Normal && opacity == 1.0f;
    for (; i + kLanes <= n; i += kLanes) {
        const std::uint8_t* s = src + i * 4;
        const Cover cover = cover8(s);
        if (cover == Cover::Empty) continue;  // alpha 0 leaves the canvas as it is
        const Src8 px = unpack8(s);
        if (copy_opaque && cover == Cover::Opaque) {
            store8(p.r + i, div255(px.r));
            store8(p.g + i, div255(px.g));
            store8(p.b + i, div255(px.b));
            store8(p.a + i, splat<F8>(1.0f));
            continue;
        }
        F8 r = load8(p.r + i), g = load8(p.g + i), b = load8(p.b + i), a = load8(p.a + i);
        over<M>(r, g, b, a, px.r, px.g, px.b, px.a, opacity);
        store8(p.r + i, r);
        store8(p.g + i, g);
        store8(p.b + i, b);
        store8(p.a + i, a);
    }
    for (; i < n; ++i) {
        const std::uint8_t* s = src + i * 4;
        if (s[3] == 0) continue;
        over<M>(p.r[i], p.g[i], p.b[i], p.a[i], float(s[0]), float(s[1]), float(s[2]), float(s[3]), opacity);
    }
}

// Each kernel is compiled twice: for the baseline instruction set and for AVX2, picked once at
// start-up. Both run the same IEEE operations, so they give identical bytes.
template <BlendMode M>
void span_base(Planes p, const std::uint8_t* src, std::size_t n, float opacity) { span_body<M>(p, src, n, opacity); }
template <BlendMode M>
VX_AVX2 void span_avx2(Planes p, const std::uint8_t* src, std::size_t n, float opacity) { span_body<M>(p, src, n, opacity); }

using SpanFn = void (*)(Planes, const std::uint8_t*, std::size_t, float);

template <std::size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> make_base_table(std::index_sequence<I...>) {
    return {&span_base<static_cast<BlendMode>(I)>...};
}
template <std::size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> make_avx2_table(std::index_sequence<I...>) {
    return {&span_avx2<static_cast<BlendMode>(I)>...};
}
constexpr auto kSpanBase = make_base_table(std::make_index_sequence<kBlendModeCount>{});
constexpr auto kSpanAvx2 = make_avx2_table(std::make_index_sequence<kBlendModeCount>{});

std::atomic<bool> g_use_avx2{cpu_has_avx2()};

// The mode is chosen once per span, outside the pixel loop; unknown codes blend as Normal.
inline void composite_span(Planes p, const std::uint8_t* src, std::size_t n, float opacity, BlendMode mode) {
    std::size_t m = static_cast<std::size_t>(mode);
    if (m >= std::size_t(kBlendModeCount)) m = 0;
    (g_use_avx2.load(std::memory_order_relaxed) ? kSpanAvx2 : kSpanBase)[m](p, src, n, opacity);
}

// Planes to interleaved bytes with float_to_byte.
VX_INLINE void planes_to_bytes_body(const float* r, const float* g, const float* b, const float* a, std::size_t n,
                                    std::uint8_t* out) {
    std::size_t i = 0;
    const F8 zero = splat<F8>(0.0f), one = splat<F8>(1.0f);
    auto conv = [&](F8 v) -> U32x8 {
        v = sel(v > zero, v, zero);  // also turns a NaN into 0, as float_to_byte does
        v = sel(v > one, one, v);
        v = v * 255.0f + 0.5f;
        return U32x8(__builtin_convertvector(v, I8));
    };
    for (; i + kLanes <= n; i += kLanes) {
        const U32x8 o = conv(load8(r + i)) | (conv(load8(g + i)) << 8) | (conv(load8(b + i)) << 16) |
                        (conv(load8(a + i)) << 24);
        std::memcpy(out + i * 4, &o, sizeof o);
    }
    for (; i < n; ++i) {
        out[i * 4 + 0] = float_to_byte(r[i]);
        out[i * 4 + 1] = float_to_byte(g[i]);
        out[i * 4 + 2] = float_to_byte(b[i]);
        out[i * 4 + 3] = float_to_byte(a[i]);
    }
}

void planes_to_bytes_base(const float* r, const float* g, const float* b, const float* a, std::size_t n, std::uint8_t* out) {
    planes_to_bytes_body(r, g, b, a, n, out);
}
VX_AVX2 void planes_to_bytes_avx2(const float* r, const float* g, const float* b, const float* a, std::size_t n,
                                  std::uint8_t* out) {
    planes_to_bytes_body(r, g, b, a, n, out);
}
inline void planes_to_bytes(const float* r, const float* g, const float* b, const float* a, std::size_t n, std::uint8_t* out) {
    (g_use_avx2.load(std::memory_order_relaxed) ? planes_to_bytes_avx2 : planes_to_bytes_base)(r, g, b, a, n, out);
}

// ---- transformed layers

inline std::int32_t saturate_i32(double v) {
    if (!(v == v)) return 0;
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

inline std::uint8_t round_byte(float v) {
    const float r = std::round(v);
    return r <= 0.0f ? 0 : r >= 255.0f ? 255 : std::uint8_t(r);
}

// Inverse-maps canvas pixel centres into a layer and samples it with four alpha-weighted taps.
struct TransformSampler {
    const RgbaBitmap* bitmap = nullptr;  // the layer's own pixels
    RgbaBitmap shrunk;                   // their pre-shrunk copy, used when use_shrunk
    bool use_shrunk = false;
    float k = 1.0f;
    float w = 0, h = 0, half_w = 0, half_h = 0;
    float cos_t = 1, sin_t = 0, cx = 0, cy = 0, sxp = 1, syp = 1;
    // The output box in canvas pixels, half-open, already clipped; empty when x0 >= x1.
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    const RgbaBitmap& source() const { return use_shrunk ? shrunk : *bitmap; }

    // Output pixels for canvas row y, columns [c0, c1), written as RGBA bytes.
    void sample_row(std::int64_t y, std::int64_t c0, std::int64_t c1, std::uint8_t* out) const;
};

// One output pixel, exactly as written: inverse map of the pixel centre, the sampling position
// in the (possibly pre-shrunk) source, four taps weighted by alpha x bilinear weight.
VX_INLINE void sample_one(const TransformSampler& s, const RgbaBitmap& src, float fy, std::int64_t c, std::uint8_t* out) {
    const std::int64_t sw = src.width, sh = src.height;
    const float qx = float(c) + 0.5f;
    const float fx = qx - s.cx;
    const float u = (fx * s.cos_t + fy * s.sin_t) / s.sxp + s.half_w;
    const float v = (fy * s.cos_t - fx * s.sin_t) / s.syp + s.half_h;
    std::memset(out, 0, 4);
    if (u < -0.5f || v < -0.5f || u > s.w + 0.5f || v > s.h + 0.5f) return;
    const float px = u / s.k - 0.5f, py = v / s.k - 0.5f;
    const float flx = std::floor(px), fly = std::floor(py);
    const float tx = px - flx, ty = py - fly;
    const std::int64_t ix = std::int64_t(flx), iy = std::int64_t(fly);
    const float wt[4] = {(1.0f - tx) * (1.0f - ty), tx * (1.0f - ty), (1.0f - tx) * ty, tx * ty};
    float so = 0, sr = 0, sg = 0, sb = 0;
    for (int t = 0; t < 4; ++t) {
        const std::int64_t X = ix + (t & 1), Y = iy + (t >> 1);
        if (X < 0 || Y < 0 || X >= sw || Y >= sh) continue;  // outside taps add nothing
        const std::uint8_t* p = src.at(std::uint32_t(X), std::uint32_t(Y));
        const float om = float(p[3]) * wt[t];
        so += om;
        sr += float(p[0]) * om;
        sg += float(p[1]) * om;
        sb += float(p[2]) * om;
    }
    if (so <= 0.01f) return;
    out[0] = round_byte(sr / so);
    out[1] = round_byte(sg / so);
    out[2] = round_byte(sb / so);
    out[3] = round_byte(so);
}

// floor for values well inside the int32 range, in the lane type.
VX_INLINE F8 vfloor(F8 x) {
    const F8 t = __builtin_convertvector(__builtin_convertvector(x, I8), F8);
    return sel(t > x, t - 1.0f, t);
}

// Round half away from zero for non-negative values, then limit to 0..255.
VX_INLINE U32x8 vround_byte(F8 x) {
    const F8 t = __builtin_convertvector(__builtin_convertvector(x, I8), F8);
    F8 r = sel(x - t >= 0.5f, t + 1.0f, t);
    r = sel(r > 255.0f, splat<F8>(255.0f), r);
    r = sel(r > 0.0f, r, splat<F8>(0.0f));
    return U32x8(__builtin_convertvector(r, I8));
}

// Eight pixels at once: the same operations as sample_one lane by lane. Lanes outside the layer
// sample nothing (their taps are loaded as transparent and their result is masked to zero),
// which adds exactly zero to every sum as skipping a tap does.
VX_INLINE void sample_row_body(const TransformSampler& s, std::int64_t y, std::int64_t c0, std::int64_t c1,
                               std::uint8_t* out) {
    const RgbaBitmap& src = s.source();
    const float fy = (float(y) + 0.5f) - s.cy;
    const std::int32_t sw = std::int32_t(src.width), sh = std::int32_t(src.height);
    const I8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const float wlim = s.w + 0.5f, hlim = s.h + 0.5f;
    // Pixel indices fit 32 bits for any source below 2^31 pixels.
    const bool flat_index = src.pixel_count() < (std::size_t(1) << 31);
    const std::uint8_t* base = src.pixels.data();
    // Two-pixel loads need a second column; lanes that sample nothing read pixels 0 and 1.
    const bool pair_loads = flat_index && sw >= 2;
    // Dividing by a factor of 1 changes nothing, so it is skipped.
    const bool unit_k = s.k == 1.0f;
    std::int64_t c = c0;
    for (; c + kLanes <= c1; c += kLanes, out += 4 * kLanes) {
        const F8 qx = __builtin_convertvector(lane + std::int32_t(c), F8) + 0.5f;
        const F8 fx = qx - s.cx;
        const F8 u = (fx * s.cos_t + fy * s.sin_t) / s.sxp + s.half_w;
        const F8 v = (fy * s.cos_t - fx * s.sin_t) / s.syp + s.half_h;
        const I8 inside = (u >= -0.5f) & (v >= -0.5f) & (u <= wlim) & (v <= hlim);
        if (!any_lane(inside)) {
            std::memset(out, 0, 4 * kLanes);
            continue;
        }
        const F8 zero = splat<F8>(0.0f);
        const F8 uk = unit_k ? u : u / s.k, vk = unit_k ? v : v / s.k;
        const F8 px = sel(inside, uk - 0.5f, zero), py = sel(inside, vk - 0.5f, zero);
        const F8 flx = vfloor(px), fly = vfloor(py);
        const F8 tx = px - flx, ty = py - fly;
        const I8 ix = __builtin_convertvector(flx, I8), iy = __builtin_convertvector(fly, I8);
        const F8 one = splat<F8>(1.0f);
        const F8 wt[4] = {(one - tx) * (one - ty), tx * (one - ty), (one - tx) * ty, tx * ty};
        // The four taps of every lane: pixel words, zero where a tap lies outside the source.
        U32x8 g[4];
        const I8 interior = (ix >= 0) & (ix < sw - 1) & (iy >= 0) & (iy < sh - 1);
        const I8 easy = interior | ~inside;
        if (pair_loads && all_lanes(easy)) {
            // Every lane has all four taps inside (or samples nothing): each tap row is one
            // 8-byte load of two neighbouring pixels, split into left and right taps.
            for (int r = 0; r < 2; ++r) {
                const U32x8 idx = (U32x8(iy + r) * std::uint32_t(sw) + U32x8(ix)) & U32x8(inside);
                // Lanes are read from memory one by one and the words put together in registers
                // (a wide load of narrow stores would stall).
                std::uint32_t at[kLanes];
                std::memcpy(at, &idx, sizeof at);
                std::uint64_t q[kLanes];
                for (int l = 0; l < kLanes; ++l) std::memcpy(&q[l], base + std::size_t(at[l]) * 4, 8);
                const U64x4 lo = {q[0], q[1], q[2], q[3]}, hi = {q[4], q[5], q[6], q[7]};
                const U32x8 a = U32x8(lo), b = U32x8(hi);
                g[2 * r] = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14) & U32x8(inside);
                g[2 * r + 1] = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15) & U32x8(inside);
            }
        } else {
            for (int t = 0; t < 4; ++t) {
                const I8 X = ix + (t & 1), Y = iy + (t >> 1);
                const I8 ok = inside & (X >= 0) & (Y >= 0) & (X < sw) & (Y < sh);
                if (flat_index) {
                    // Lanes without a tap read pixel 0 and are masked off.
                    const U32x8 idx = (U32x8(Y) * std::uint32_t(sw) + U32x8(X)) & U32x8(ok);
                    for (int l = 0; l < kLanes; ++l) {
                        std::uint32_t word;
                        std::memcpy(&word, base + std::size_t(idx[l]) * 4, 4);
                        g[t][l] = word;
                    }
                    g[t] &= U32x8(ok);
                } else {
                    for (int l = 0; l < kLanes; ++l) {
                        std::uint32_t word = 0;
                        if (ok[l]) std::memcpy(&word, src.at(std::uint32_t(X[l]), std::uint32_t(Y[l])), 4);
                        g[t][l] = word;
                    }
                }
            }
        }
        F8 so = zero, sr = zero, sg = zero, sb = zero;
        const U32x8 m = U32x8{} + 0xffu;
        for (int t = 0; t < 4; ++t) {
            const F8 om = __builtin_convertvector(I8(g[t] >> 24), F8) * wt[t];
            so += om;
            sr += __builtin_convertvector(I8(g[t] & m), F8) * om;
            sg += __builtin_convertvector(I8((g[t] >> 8) & m), F8) * om;
            sb += __builtin_convertvector(I8((g[t] >> 16) & m), F8) * om;
        }
        const I8 keep = inside & (so > 0.01f);
        U32x8 o = vround_byte(sr / so) | (vround_byte(sg / so) << 8) | (vround_byte(sb / so) << 16) |
                  (vround_byte(so) << 24);
        o &= U32x8(keep);
        std::memcpy(out, &o, sizeof o);
    }
    for (; c < c1; ++c, out += 4) sample_one(s, src, fy, c, out);
}

void sample_row_base(const TransformSampler& s, std::int64_t y, std::int64_t c0, std::int64_t c1, std::uint8_t* out) {
    sample_row_body(s, y, c0, c1, out);
}
VX_AVX2 void sample_row_avx2(const TransformSampler& s, std::int64_t y, std::int64_t c0, std::int64_t c1,
                             std::uint8_t* out) {
    sample_row_body(s, y, c0, c1, out);
}

void TransformSampler::sample_row(std::int64_t y, std::int64_t c0, std::int64_t c1, std::uint8_t* out) const {
    (g_use_avx2.load(std::memory_order_relaxed) ? sample_row_avx2 : sample_row_base)(*this, y, c0, c1, out);
}

struct Box {
    std::int64_t x0, y0, x1, y1;
};

// The transformed layer's bounding box on the canvas (floor of the minima, ceil of the maxima).
Box transformed_box(const Layer& layer) {
    const float w = float(layer.width()), h = float(layer.height());
    const PointF pts[4] = {layer.to_canvas(0, 0), layer.to_canvas(w, 0), layer.to_canvas(0, h), layer.to_canvas(w, h)};
    float mnx = pts[0].x, mxx = pts[0].x, mny = pts[0].y, mxy = pts[0].y;
    for (const PointF& p : pts) {
        mnx = std::min(mnx, p.x);
        mxx = std::max(mxx, p.x);
        mny = std::min(mny, p.y);
        mxy = std::max(mxy, p.y);
    }
    return {saturate_i32(std::floor(mnx)), saturate_i32(std::floor(mny)), saturate_i32(std::ceil(mxx)),
            saturate_i32(std::ceil(mxy))};
}

// Prepares the sampler of a transformed layer: its box (clipped when asked) and its source,
// pre-shrunk by an integer factor when the layer is drawn below half size.
TransformSampler make_sampler(const Layer& layer, std::optional<ClipSize> clip) {
    TransformSampler s;
    if (!layer.bitmap || layer.bitmap->empty()) return s;  // nothing to sample; box stays empty
    const Box b = transformed_box(layer);
    s.x0 = b.x0;
    s.y0 = b.y0;
    s.x1 = b.x1;
    s.y1 = b.y1;
    if (clip) {
        s.x0 = std::max<std::int64_t>(s.x0, 0);
        s.y0 = std::max<std::int64_t>(s.y0, 0);
        s.x1 = std::min<std::int64_t>(s.x1, clip->width);
        s.y1 = std::min<std::int64_t>(s.y1, clip->height);
    }
    if (s.empty()) return s;
    const RgbaBitmap& bm = *layer.bitmap;
    s.w = float(bm.width);
    s.h = float(bm.height);
    s.half_w = s.w / 2.0f;
    s.half_h = s.h / 2.0f;
    const float theta = layer.rotation * 0.017453292f;
    s.cos_t = std::cos(theta);
    s.sin_t = std::sin(theta);
    s.cx = float(layer.x) + s.half_w;
    s.cy = float(layer.y) + s.half_h;
    s.sxp = std::fabs(layer.sx) < 1e-6f ? 1e-6f : layer.sx;
    s.syp = std::fabs(layer.sy) < 1e-6f ? 1e-6f : layer.sy;
    const float smax = std::max({std::fabs(layer.sx), std::fabs(layer.sy), 1e-4f});
    if (smax < 0.5f) {
        const auto k = std::uint32_t(std::floor(1.0f / smax));
        s.shrunk = downsample_box(bm, k);
        s.use_shrunk = true;
        s.k = float(k);
    }
    s.bitmap = &bm;
    return s;
}

// Per-thread scratch rows, grown when a wider canvas comes along and then reused.
struct RowScratch {
    HugeVec<float> planes;      // four planes of `width` floats
    HugeVec<std::uint8_t> rgba; // one row of sampled layer pixels
    void reserve(std::size_t width) {
        if (planes.size() < width * 4) planes = HugeVec<float>(width * 4);
        if (rgba.size() < width * 4) rgba = HugeVec<std::uint8_t>(width * 4);
    }
};
RowScratch& row_scratch() {
    thread_local RowScratch s;
    return s;
}

// One layer prepared for flattening: what it covers and where its pixels come from.
struct Prepared {
    const Layer* layer = nullptr;
    bool transformed = false;
    TransformSampler sampler;            // transformed layers
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // covered canvas box, half-open
    // Opacity limited to 1: a value above (from a damaged project) would push alpha past 1 and
    // extrapolate every colour below it.
    float opacity = 1.0f;
};

bool prepare(const Layer& layer, std::uint32_t W, std::uint32_t H, Prepared& out) {
    if (!layer.visible || !(layer.opacity > 0.0f)) return false;
    if (!layer.bitmap || layer.bitmap->empty()) return false;
    out.layer = &layer;
    out.opacity = std::min(layer.opacity, 1.0f);
    if (layer.is_transformed()) {
        out.transformed = true;
        out.sampler = make_sampler(layer, ClipSize{W, H});
        if (out.sampler.empty()) return false;  // off the canvas: adds nothing
        out.x0 = out.sampler.x0;
        out.y0 = out.sampler.y0;
        out.x1 = out.sampler.x1;
        out.y1 = out.sampler.y1;
        return true;
    }
    const std::int64_t x = layer.x, y = layer.y;
    out.x0 = std::max<std::int64_t>(x, 0);
    out.y0 = std::max<std::int64_t>(y, 0);
    out.x1 = std::min<std::int64_t>(x + layer.bitmap->width, W);
    out.y1 = std::min<std::int64_t>(y + layer.bitmap->height, H);
    return out.x0 < out.x1 && out.y0 < out.y1;
}

// Composites row r of one prepared layer into the planes of that canvas row.
void composite_prepared_row(const Prepared& p, std::int64_t r, float* row_planes, std::size_t W, RowScratch& scratch) {
    if (r < p.y0 || r >= p.y1) return;
    const std::size_t n = std::size_t(p.x1 - p.x0);
    Planes pl{row_planes + p.x0, row_planes + W + p.x0, row_planes + 2 * W + p.x0, row_planes + 3 * W + p.x0};
    const std::uint8_t* src;
    if (p.transformed) {
        p.sampler.sample_row(r, p.x0, p.x1, scratch.rgba.data());
        src = scratch.rgba.data();
    } else {
        const Layer& l = *p.layer;
        src = l.bitmap->at(std::uint32_t(p.x0 - l.x), std::uint32_t(r - l.y));
    }
    composite_span(pl, src, n, p.opacity, p.layer->blend);
}

}  // namespace

bool composite_use_baseline_kernels(bool on) {
    const bool avx2 = cpu_has_avx2();
    g_use_avx2.store(avx2 && !on, std::memory_order_relaxed);
    return avx2;
}

CanvasBox transformed_bounds(const Layer& layer) {
    const Box b = transformed_box(layer);
    return {std::int32_t(b.x0), std::int32_t(b.y0), std::int32_t(b.x1), std::int32_t(b.y1)};
}

float blend_channel(BlendMode mode, float cb, float cs) {
    switch (mode) {
        case BlendMode::Multiply: return blend_sep<BlendMode::Multiply>(cb, cs);
        case BlendMode::Screen: return blend_sep<BlendMode::Screen>(cb, cs);
        case BlendMode::Overlay: return blend_sep<BlendMode::Overlay>(cb, cs);
        case BlendMode::Darken: return blend_sep<BlendMode::Darken>(cb, cs);
        case BlendMode::Lighten: return blend_sep<BlendMode::Lighten>(cb, cs);
        case BlendMode::ColorDodge: return blend_sep<BlendMode::ColorDodge>(cb, cs);
        case BlendMode::ColorBurn: return blend_sep<BlendMode::ColorBurn>(cb, cs);
        case BlendMode::HardLight: return blend_sep<BlendMode::HardLight>(cb, cs);
        case BlendMode::SoftLight: return blend_sep<BlendMode::SoftLight>(cb, cs);
        case BlendMode::Difference: return blend_sep<BlendMode::Difference>(cb, cs);
        case BlendMode::Exclusion: return blend_sep<BlendMode::Exclusion>(cb, cs);
        case BlendMode::Add: return blend_sep<BlendMode::Add>(cb, cs);
        default: return cs;
    }
}

std::array<float, 3> blend_nonseparable(BlendMode mode, std::array<float, 3> cb, std::array<float, 3> cs) {
    const Rgb<float> b{cb[0], cb[1], cb[2]}, s{cs[0], cs[1], cs[2]};
    Rgb<float> o = s;
    switch (mode) {
        case BlendMode::Hue: o = blend_rgb<BlendMode::Hue>(b, s); break;
        case BlendMode::Saturation: o = blend_rgb<BlendMode::Saturation>(b, s); break;
        case BlendMode::Color: o = blend_rgb<BlendMode::Color>(b, s); break;
        case BlendMode::Luminosity: o = blend_rgb<BlendMode::Luminosity>(b, s); break;
        default: break;
    }
    return {o.r, o.g, o.b};
}

TransformedRender render_transformed_layer(const Layer& layer, std::optional<ClipSize> clip) {
    TransformedRender out;
    const TransformSampler s = make_sampler(layer, clip);
    const std::uint64_t ow64 = s.empty() ? 0 : std::uint64_t(s.x1 - s.x0), oh64 = s.empty() ? 0 : std::uint64_t(s.y1 - s.y0);
    const bool too_large = ow64 > kMaxBakeSide || oh64 > kMaxBakeSide || ow64 * oh64 > kMaxBakePixels;
    if (s.empty() || too_large) {
        out.bitmap = RgbaBitmap(1, 1);
        return out;
    }
    const auto ow = std::uint32_t(s.x1 - s.x0), oh = std::uint32_t(s.y1 - s.y0);
    out.bitmap = RgbaBitmap::uninitialized(ow, oh);
    out.x0 = std::int32_t(s.x0);
    out.y0 = std::int32_t(s.y0);
    parallel_rows(oh, [&](std::size_t j0, std::size_t j1) {
        for (std::size_t j = j0; j < j1; ++j) s.sample_row(s.y0 + std::int64_t(j), s.x0, s.x1, out.bitmap.row(std::uint32_t(j)));
    });
    return out;
}

void composite_layer(std::span<float> canvas, std::uint32_t width, std::uint32_t height, const Layer& layer) {
    if (canvas.size() < std::size_t(width) * height * 4) return;
    Prepared p;
    if (!prepare(layer, width, height, p)) return;
    const std::size_t n = std::size_t(p.x1 - p.x0);
    parallel_rows(std::size_t(p.y1 - p.y0), [&](std::size_t j0, std::size_t j1) {
        RowScratch& scratch = row_scratch();
        scratch.reserve(n);
        // The span is moved into planes, composited and moved back: the kernels work on planes.
        thread_local HugeVec<float> planes;
        if (planes.size() < n * 4) planes = HugeVec<float>(n * 4);
        for (std::size_t j = j0; j < j1; ++j) {
            const std::int64_t r = p.y0 + std::int64_t(j);
            float* c = canvas.data() + (std::size_t(r) * width + std::size_t(p.x0)) * 4;
            for (std::size_t i = 0; i < n; ++i) {
                planes[i] = c[i * 4];
                planes[n + i] = c[i * 4 + 1];
                planes[2 * n + i] = c[i * 4 + 2];
                planes[3 * n + i] = c[i * 4 + 3];
            }
            const std::uint8_t* src;
            if (p.transformed) {
                p.sampler.sample_row(r, p.x0, p.x1, scratch.rgba.data());
                src = scratch.rgba.data();
            } else {
                src = layer.bitmap->at(std::uint32_t(p.x0 - layer.x), std::uint32_t(r - layer.y));
            }
            composite_span(Planes{planes.data(), planes.data() + n, planes.data() + 2 * n, planes.data() + 3 * n}, src, n,
                           p.opacity, layer.blend);
            for (std::size_t i = 0; i < n; ++i) {
                c[i * 4] = planes[i];
                c[i * 4 + 1] = planes[n + i];
                c[i * 4 + 2] = planes[2 * n + i];
                c[i * 4 + 3] = planes[3 * n + i];
            }
        }
    });
}

RgbaBitmap flatten_document(const Document& doc) {
    const std::uint32_t W = doc.width, H = doc.height;
    if (W == 0 || H == 0) return RgbaBitmap(W, H);
    std::vector<Prepared> items;
    items.reserve(doc.layers.size());
    for (const Layer& l : doc.layers) {
        Prepared p;
        if (prepare(l, W, H, p)) items.push_back(std::move(p));
    }
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    parallel_rows(H, [&](std::size_t r0, std::size_t r1) {
        RowScratch& scratch = row_scratch();
        scratch.reserve(W);
        float* planes = scratch.planes.data();
        for (std::size_t r = r0; r < r1; ++r) {
            std::fill(planes, planes + std::size_t(W) * 4, 0.0f);
            for (const Prepared& p : items) composite_prepared_row(p, std::int64_t(r), planes, W, scratch);
            planes_to_bytes(planes, planes + W, planes + 2 * std::size_t(W), planes + 3 * std::size_t(W), W,
                            out.row(std::uint32_t(r)));
        }
    });
    return out;
}

RgbaBitmap flatten_on_color(const Document& doc, std::array<std::uint8_t, 3> matte) {
    RgbaBitmap out = flatten_document(doc);
    const float m[3] = {float(matte[0]), float(matte[1]), float(matte[2])};
    parallel_rows(out.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < out.width; ++x, p += 4) {
                const float a = float(p[3]) / 255.0f;
                for (int c = 0; c < 3; ++c) p[c] = round_byte((1.0f - a) * m[c] + float(p[c]) * a);
                p[3] = 255;
            }
        }
    });
    return out;
}

RgbaBitmap flatten_on_color(const Document& doc, std::uint32_t matte_rgb) {
    return flatten_on_color(doc, {std::uint8_t(matte_rgb >> 16), std::uint8_t(matte_rgb >> 8), std::uint8_t(matte_rgb)});
}

}  // namespace vx

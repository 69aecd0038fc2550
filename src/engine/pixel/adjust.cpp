// The adjustment pipeline. The per-pixel pass is specialised at compile time on which stages
// are active, and every stage that depends on one byte alone is folded into 256-entry tables
// built once per call; the tables reproduce the stage-by-stage float arithmetic bit for bit,
// because each entry is computed by exactly the operations the pixel would have gone through.
// On processors that have them, the kernels of adjust_lanes.inc run the same arithmetic on 8
// (AVX2) or 16 (AVX-512) pixels at a time; the plain loops here serve other processors and the
// last pixels of a row.
#include "engine/pixel/adjust.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/pixel/adjust_kernels.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

namespace adjust_detail {

template <unsigned S>
void pass_row(const AdjustPixelPass& pass, const PassTables& t, const std::uint8_t* s, std::uint8_t* p,
              std::uint32_t w) {
    const float sat = 1.0f + pass.saturation;
    const float hd = pass.hue_d, hp = pass.hue_p, hq = pass.hue_q;
    for (std::uint32_t x = 0; x < w; ++x, s += 4, p += 4) {
        float r = t.first[0][s[0]];
        float g = t.first[1][s[1]];
        float b = t.first[2][s[2]];
        if constexpr ((S & kHighShadow) != 0) {
            float l = clamp01(kLumaR * r + kLumaG * g + kLumaB * b);
            float il = 1.0f - l;
            // Kept in the order L x L x highlights x 0.45 of the formula.
            float h = l * l * pass.highlights * 0.45f + il * il * pass.shadows * 0.45f;
            r = r + h + t.wt[0];
            g = g + h + t.wt[1];
            b = b + h + t.wt[2];
        }
        if constexpr ((S & kHue) != 0) {
            float r2 = hd * r + hp * g + hq * b;
            float g2 = hq * r + hd * g + hp * b;
            float b2 = hp * r + hq * g + hd * b;
            r = r2;
            g = g2;
            b = b2;
        }
        float y = kLumaR * r + kLumaG * g + kLumaB * b;
        r = (r - y) * sat + y;
        g = (g - y) * sat + y;
        b = (b - y) * sat + y;
        if constexpr ((S & kCurves) != 0) {
            p[0] = t.out[0][float_to_byte(r)];
            p[1] = t.out[1][float_to_byte(g)];
            p[2] = t.out[2][float_to_byte(b)];
        } else {
            if constexpr ((S & kFade) != 0) {
                r = r * t.fade_mul + t.fade_add;
                g = g * t.fade_mul + t.fade_add;
                b = b * t.fade_mul + t.fade_add;
            }
            p[0] = float_to_byte(r);
            p[1] = float_to_byte(g);
            p[2] = float_to_byte(b);
        }
        p[3] = s[3];
    }
}

// Every stage combination is built here; the vector kernels call them for a row's last pixels.
#define VX_PASS_ROW(S)                                                                                       \
    template void pass_row<S>(const AdjustPixelPass&, const PassTables&, const std::uint8_t*, std::uint8_t*, \
                              std::uint32_t);
VX_PASS_ROW(0)
VX_PASS_ROW(1) VX_PASS_ROW(2) VX_PASS_ROW(3) VX_PASS_ROW(4) VX_PASS_ROW(5) VX_PASS_ROW(6) VX_PASS_ROW(7) VX_PASS_ROW(8)
    VX_PASS_ROW(9) VX_PASS_ROW(10) VX_PASS_ROW(11) VX_PASS_ROW(12) VX_PASS_ROW(13) VX_PASS_ROW(14) VX_PASS_ROW(15)
#undef VX_PASS_ROW
        static_assert(kStageCombinations == 16);

// One pixel's colour under a vignette of weight m (Darken: towards black, else towards white)
// and the grain offset n.
template <bool Vig, bool Darken>
inline void vignette_grain_pixel(std::uint8_t* p, float m, float n) {
    const float keep = 1.0f - 0.85f * m;
    for (int c = 0; c < 3; ++c) {
        float f = float(p[c]) / 255.0f;
        if constexpr (Vig) {
            if constexpr (Darken) f = f * keep;
            else f = f + (1.0f - f) * m * 0.85f;
        }
        p[c] = float_to_byte(f + n);
    }
}

template <bool Vig, bool Darken>
void vignette_grain_pixels(std::uint8_t* p, std::uint32_t n, const float* mw, const float* noise) {
    for (std::uint32_t x = 0; x < n; ++x, p += 4) {
        const float m = Vig ? mw[x] : 0.0f;
        const float g = noise ? noise[x] : 0.0f;
        vignette_grain_pixel<Vig, Darken>(p, m, g);
    }
}
template void vignette_grain_pixels<true, true>(std::uint8_t*, std::uint32_t, const float*, const float*);
template void vignette_grain_pixels<true, false>(std::uint8_t*, std::uint32_t, const float*, const float*);
template void vignette_grain_pixels<false, false>(std::uint8_t*, std::uint32_t, const float*, const float*);

float vignette_weight(float dx2, float dy2, const VignetteGrain& v) {
    float d = std::sqrt(dx2 + dy2) / v.r;
    float t = std::clamp((d - 0.35f) / 0.69999993f, 0.0f, 1.0f);
    return std::fabs(v.vignette) * (3.0f - 2.0f * t) * t * t;
}

}  // namespace adjust_detail

namespace {

using namespace adjust_detail;

bool is_default_curve(const Curve& c) {
    return c.size() == 2 && c[0][0] == 0.0f && c[0][1] == 0.0f && c[1][0] == 1.0f && c[1][1] == 1.0f;
}

CurveLut identity_lut() {
    CurveLut t{};
    for (int k = 0; k < 256; ++k) t[k] = float(k) / 255.0f;
    return t;
}

// Slider values that are not finite numbers can only come from a damaged record; they act as 0
// so that nothing undefined reaches a byte conversion. Magnitudes are capped far beyond any
// slider range, where every stage already saturates, so that no intermediate overflows to an
// infinity (inf - inf in the saturation step would turn a white pixel black).
AdjustParams sanitized(const AdjustParams& p) {
    AdjustParams s = p;
    for (float* f : {&s.brightness, &s.contrast, &s.saturation, &s.exposure, &s.warmth, &s.tint, &s.highlights,
                     &s.shadows, &s.fade, &s.clarity, &s.sharpen, &s.vignette, &s.grain})
        *f = std::isfinite(*f) ? std::clamp(*f, -100.0f, 100.0f) : 0.0f;
    if (!std::isfinite(s.hue)) s.hue = 0.0f;
    return s;
}

void build_pass_tables(const AdjustPixelPass& pass, bool fold_wt, PassTables& t) {
    t.wt[0] = 0.12f * pass.warmth + 0.05f * pass.tint;
    t.wt[1] = 0.02f * pass.warmth - 0.1f * pass.tint;
    t.wt[2] = -0.12f * pass.warmth + 0.05f * pass.tint;
    for (int c = 0; c < 3; ++c) {
        for (int b = 0; b < 256; ++b) {
            float v = ((float(b) / 255.0f) * pass.exposure_factor + pass.offset - 0.5f) * pass.slope + 0.5f;
            if (fold_wt) v += t.wt[c];
            t.first[c][b] = v;
        }
    }
    t.fade_mul = 1.0f - 0.35f * pass.fade;
    t.fade_add = 0.12f * pass.fade;
    const CurveLut* chan[3] = {&pass.red, &pass.green, &pass.blue};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            float v = float(i) / 255.0f;
            if (pass.curves_on) {
                float m = pass.master[i];
                int j = float_to_byte(m);
                v = (*chan[c])[j];
            }
            if (pass.fade > 0.0f) v = v * t.fade_mul + t.fade_add;
            t.out[c][i] = float_to_byte(v);
            t.out32[c][i] = t.out[c][i];
        }
    }
}

unsigned stage_bits(const AdjustPixelPass& pass) {
    unsigned s = 0;
    if (pass.highlights != 0.0f || pass.shadows != 0.0f) s |= kHighShadow;
    if (pass.hue_on) s |= kHue;
    // With curves the fade is part of the output table; without, it runs on the float value.
    if (pass.curves_on) s |= kCurves;
    else if (pass.fade > 0.0f) s |= kFade;
    return s;
}

template <bool Vig, bool Grain, bool Darken>
void vignette_grain_row_impl(std::uint8_t* p, std::uint32_t w, std::uint32_t y, const VignetteGrain& v) {
    std::uint64_t s = (std::uint64_t(y) * 0x360E611891144D9Bull + 0x08D12E6B76C84D11ull) | 1ull;
    const float dy = float(y) - v.cy;
    const float dy2 = dy * dy;
    for (std::uint32_t x = 0; x < w; ++x, p += 4) {
        float m = 0.0f;
        if constexpr (Vig) {
            const float dx = float(x) - v.cx;
            m = vignette_weight(dx * dx, dy2, v);
        }
        float n = 0.0f;
        if constexpr (Grain) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            float u = float(s >> 40) * (1.0f / 16777216.0f);
            n = v.grain * (2.0f * u - 1.0f) * 0.18f;
        }
        vignette_grain_pixel<Vig, Darken>(p, m, n);
    }
}

void run_vignette_grain_row(std::uint8_t* row, std::uint32_t w, std::uint32_t y, const VignetteGrain& v) {
    const bool vig = v.vignette != 0.0f;
    const bool grain = v.grain > 0.0f;
    const bool darken = v.vignette > 0.0f;
    if (vig && grain) {
        if (darken) vignette_grain_row_impl<true, true, true>(row, w, y, v);
        else vignette_grain_row_impl<true, true, false>(row, w, y, v);
    } else if (vig) {
        if (darken) vignette_grain_row_impl<true, false, true>(row, w, y, v);
        else vignette_grain_row_impl<true, false, false>(row, w, y, v);
    } else if (grain) {
        vignette_grain_row_impl<false, true, false>(row, w, y, v);
    }
}

// ---- the vector kernels in force

template <unsigned... S>
constexpr std::array<AdjustKernels::ColourRows, sizeof...(S)> plain_rows(std::integer_sequence<unsigned, S...>) {
    return {&pass_row<S>...};
}
constexpr auto kPlainRows = plain_rows(std::make_integer_sequence<unsigned, kStageCombinations>{});

// The kernel set of the processor level in force (cpu.hpp), or null for the plain loops. The
// AVX-512 set permutes bytes, so it needs VBMI.
const AdjustKernels* active_kernels() {
    if (cpu_has(CpuLevel::Avx512Vbmi)) return &kernels_avx512();
    if (cpu_has(CpuLevel::Avx2)) return &kernels_avx2();
    return nullptr;
}

// ---- vignette and grain
//
// The vignette weight of a pixel depends only on (x - cx)^2 and (y - cy)^2, and with the centre
// at half the size, columns x and w - x (rows y and h - y) have exactly the same squares: the
// negation is exact. So each weight row is computed for the right half of the columns, mirrored
// onto the left half, and then serves a row and its mirror row; the square roots and divisions
// run for a quarter of the pixels. Grain is a serial generator per row, stepped for eight rows
// side by side where the kernels allow.

// The grain values of rows y .. y + count - 1 (count 1..8), row after row in out.
void grain_rows(const AdjustKernels& k, std::uint32_t y, int count, std::uint32_t w, float grain, float* out) {
    if (k.grain_blocks[0]) {
        k.grain_blocks[0](&y, &count, w, grain, &out);
        return;
    }
    // Four generators side by side keep the core busy; each is a serial chain.
    int r = 0;
    for (; r + 4 <= count; r += 4) {
        const std::uint32_t yr = y + std::uint32_t(r);
        std::uint64_t s0 = grain_seed(yr), s1 = grain_seed(yr + 1), s2 = grain_seed(yr + 2), s3 = grain_seed(yr + 3);
        float* o0 = out + std::size_t(r) * w;
        float* o1 = o0 + w;
        float* o2 = o1 + w;
        float* o3 = o2 + w;
        for (std::uint32_t x = 0; x < w; ++x) {
            o0[x] = grain_value(s0, grain);
            o1[x] = grain_value(s1, grain);
            o2[x] = grain_value(s2, grain);
            o3[x] = grain_value(s3, grain);
        }
    }
    for (; r < count; ++r) {
        std::uint64_t s = grain_seed(y + std::uint32_t(r));
        float* o = out + std::size_t(r) * w;
        for (std::uint32_t x = 0; x < w; ++x) o[x] = grain_value(s, grain);
    }
}

// Grain of several runs of rows (each rows y .. y + count - 1 into out, row after row). The runs
// are cut into blocks of eight rows, stepped four blocks at a time where the kernels allow: each
// generator is a serial chain, and four side by side keep the vector units busy.
struct GrainRun {
    std::uint32_t y;
    int count;
    float* out;
};
void grain_runs(const AdjustKernels& k, const GrainRun* runs, int n, std::uint32_t w, float grain) {
    if (!k.grain_blocks[0]) {
        for (int i = 0; i < n; ++i)
            if (runs[i].count > 0) grain_rows(k, runs[i].y, runs[i].count, w, grain, runs[i].out);
        return;
    }
    std::uint32_t ys[4];
    int counts[4];
    float* outs[4];
    int pending = 0;
    auto flush = [&] {
        if (pending == 4) k.grain_blocks[2](ys, counts, w, grain, outs);
        else if (pending == 2) k.grain_blocks[1](ys, counts, w, grain, outs);
        else
            for (int j = 0; j < pending; ++j) k.grain_blocks[0](ys + j, counts + j, w, grain, outs + j);
        pending = 0;
    };
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < runs[i].count; r += 8) {
            ys[pending] = runs[i].y + std::uint32_t(r);
            counts[pending] = std::min(8, runs[i].count - r);
            outs[pending] = runs[i].out + std::size_t(r) * w;
            if (++pending == 4) flush();
        }
    }
    flush();
}

// Vignette and grain over the rows of an image. The rows are walked in blocks: up to sixteen
// rows of the upper half (through the middle row) together with their mirror rows h - y of the
// lower half, so that one weight row serves two image rows. `run_block(k, scratch, prepare)`
// lets a caller run its own step on a row just before the vignette and grain reach it (the
// fused colour pass).
class VignetteGrainPass {
public:
    static constexpr std::uint32_t kGroup = 16;

    VignetteGrainPass(RgbaBitmap& image, const VignetteGrain& v)
        : w_(image.width),
          h_(image.height),
          v_(v),
          base_(image.pixels.data()),
          stride_(image.stride()),
          kernels_(active_kernels()) {
        const std::uint32_t w = w_;
        if (!kernels_) return;
        dx2_.resize(w);
        for (std::uint32_t x = 0; x < w; ++x) {
            float dx = float(x) - v.cx;
            dx2_[x] = dx * dx;
        }
    }

    // Number of blocks; block k holds upper rows [16k, 16k + 16) up to the middle row h / 2.
    std::size_t blocks() const { return (std::size_t(h_ / 2) + 1 + kGroup - 1) / kGroup; }

    // Runs block k; before the vignette and grain touch a row, prepare(y) is called for it.
    template <class Prepare>
    void run_block(std::size_t k, std::vector<float>& scratch, Prepare&& prepare) const {
        const std::uint32_t mid = h_ / 2;
        const std::uint32_t a = std::uint32_t(k) * kGroup;
        const std::uint32_t b = std::min(a + kGroup, std::min(mid + 1, h_));
        if (!kernels_) {
            for (std::uint32_t y = a; y < b; ++y) {
                prepare(y);
                run_vignette_grain_row(rows_(y), w_, y, v_);
                if (const std::uint32_t q = h_ - y; y >= 1 && q > mid) {
                    prepare(q);
                    run_vignette_grain_row(rows_(q), w_, q, v_);
                }
            }
            return;
        }
        // Mirror rows of [max(a, 1), b): h - y, ascending from h - (b - 1), all below the middle.
        const std::uint32_t a1 = std::max<std::uint32_t>(a, 1);
        const std::uint32_t q_lo = b > a1 ? std::max(h_ - (b - 1), mid + 1) : h_;
        const std::uint32_t q_hi = b > a1 ? h_ - a1 + 1 : h_;  // half-open
        const bool grain = v_.grain > 0.0f, vig = v_.vignette != 0.0f;
        const std::size_t w = w_;
        scratch.resize((grain ? 2 * kGroup * w : 0) + (vig ? w : 0));
        float* noise_a = scratch.data();
        float* noise_q = noise_a + (grain ? kGroup * w : 0);
        float* weights = scratch.data() + (grain ? 2 * kGroup * w : 0);
        if (grain) {
            const GrainRun runs[2] = {{a, int(b - a), noise_a}, {q_lo, int(q_hi - q_lo), noise_q}};
            grain_runs(*kernels_, runs, 2, w_, v_.grain);
        }
        const AdjustKernels::VignetteGrainRow row = kernels_->vignette_grain[v_.vignette > 0.0f   ? 0
                                                                             : v_.vignette < 0.0f ? 1
                                                                                                  : 2];
        for (std::uint32_t y = a; y < b; ++y) {
            if (vig) row_weights(y, weights);
            prepare(y);
            row(rows_(y), w_, vig ? weights : nullptr, grain ? noise_a + std::size_t(y - a) * w : nullptr);
            const std::uint32_t q = h_ - y;
            if (y >= 1 && q >= q_lo && q < q_hi) {
                prepare(q);
                row(rows_(q), w_, vig ? weights : nullptr, grain ? noise_q + std::size_t(q - q_lo) * w : nullptr);
            }
        }
    }

private:
    // Weights of row y: the right half directly, the left half mirrored.
    void row_weights(std::uint32_t y, float* m) const {
        const float dy = float(y) - v_.cy;
        const float dy2 = dy * dy;
        kernels_->vignette_weights(dx2_.data(), dy2, w_ / 2, w_, v_, m);
        kernels_->vignette_weights(dx2_.data(), dy2, 0, 1, v_, m);
        kernels_->mirror_left(m, w_);
    }

    std::uint8_t* rows_(std::uint32_t y) const { return base_ + std::size_t(y) * stride_; }

    std::uint32_t w_, h_;
    VignetteGrain v_;
    std::uint8_t* base_;
    std::size_t stride_;
    const AdjustKernels* kernels_;
    std::vector<float> dx2_;
};
// Noise and weight rows of one worker, kept between blocks and calls: freshly mapped pages
// cost more to touch than the pass itself.
std::vector<float>& vignette_grain_scratch() {
    thread_local std::vector<float> scratch;
    return scratch;
}

}  // namespace

CurveLut build_curve_lut(const Curve& points) {
    // Non-finite points can only come from a damaged file; they have no place on the curve.
    std::vector<CurvePoint> pts;
    pts.reserve(points.size());
    for (const CurvePoint& p : points)
        if (std::isfinite(p[0]) && std::isfinite(p[1])) pts.push_back(p);
    if (pts.size() < 2) return identity_lut();
    std::stable_sort(pts.begin(), pts.end(), [](const CurvePoint& a, const CurvePoint& b) { return a[0] < b[0]; });
    std::vector<CurvePoint> kept;
    kept.reserve(pts.size());
    for (const CurvePoint& p : pts)
        if (kept.empty() || !(p[0] - kept.back()[0] < 0.0001f)) kept.push_back(p);
    const std::size_t n = kept.size();
    if (n < 2) return identity_lut();

    std::vector<float> delta(n - 1), m(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        delta[i] = (kept[i + 1][1] - kept[i][1]) / std::max(kept[i + 1][0] - kept[i][0], 0.000001f);
    m[0] = delta[0];
    m[n - 1] = delta[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i)
        m[i] = delta[i - 1] * delta[i] <= 0.0f ? 0.0f : (delta[i - 1] + delta[i]) / 2.0f;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (std::fabs(delta[i]) < 1e-9f) {
            m[i] = 0.0f;
            m[i + 1] = 0.0f;
            continue;
        }
        float a = m[i] / delta[i];
        float b = m[i + 1] / delta[i];
        float s = a * a + b * b;
        if (s > 9.0f) {
            float tau = 3.0f / std::sqrt(s);
            m[i] = delta[i] * a * tau;
            m[i + 1] = delta[i] * b * tau;
        }
    }

    CurveLut t{};
    std::size_t l = 0;
    for (int k = 0; k < 256; ++k) {
        float x = float(k) / 255.0f;
        float v;
        if (x <= kept[0][0]) {
            v = kept[0][1];
        } else if (x >= kept[n - 1][0]) {
            v = kept[n - 1][1];
        } else {
            // x only grows, so the first segment with x <= x[l+1] is found by walking on.
            while (!(x <= kept[l + 1][0])) ++l;
            float h = kept[l + 1][0] - kept[l][0];
            float tt = (x - kept[l][0]) / h;
            float t2 = tt * tt;
            float t3 = t2 * tt;
            v = (2.0f * t3 - 3.0f * t2 + 1.0f) * kept[l][1] + (t3 - 2.0f * t2 + tt) * h * m[l] +
                (-2.0f * t3 + 3.0f * t2) * kept[l + 1][1] + (t3 - t2) * h * m[l + 1];
        }
        t[k] = std::clamp(v, 0.0f, 1.0f);
    }
    return t;
}

bool curves_are_default(const AdjustParams& p) {
    return is_default_curve(p.curves.master) && is_default_curve(p.curves.red) && is_default_curve(p.curves.green) &&
           is_default_curve(p.curves.blue);
}

bool adjust_is_identity(const AdjustParams& p) {
    for (const AdjustSliderField& s : kAdjustSliderFields)
        if (p.*s.field != 0.0f) return false;
    return curves_are_default(p);
}

AdjustPixelPass AdjustPixelPass::from_params(const AdjustParams& p) {
    AdjustPixelPass s;
    s.exposure_factor = std::exp2(p.exposure);
    s.offset = 0.35f * p.brightness;
    s.slope = p.contrast >= 0.0f ? 1.0f + 1.5f * p.contrast : 1.0f + 0.9f * p.contrast;
    s.highlights = p.highlights;
    s.shadows = p.shadows;
    s.warmth = p.warmth;
    s.tint = p.tint;
    s.hue_on = p.hue != 0.0f;
    if (s.hue_on) {
        float theta = p.hue * 0.017453292f;
        float c = std::cos(theta);
        float sn = std::sin(theta);
        float t = (1.0f - c) * 0.33333334f;
        s.hue_d = c + t;
        s.hue_p = t - sn * 0.57735026f;
        s.hue_q = t + sn * 0.57735026f;
    }
    s.saturation = p.saturation;
    s.curves_on = !curves_are_default(p);
    if (s.curves_on) {
        s.master = build_curve_lut(p.curves.master);
        s.red = build_curve_lut(p.curves.red);
        s.green = build_curve_lut(p.curves.green);
        s.blue = build_curve_lut(p.curves.blue);
    }
    s.fade = p.fade;
    return s;
}

void adjust_pixel(const AdjustPixelPass& pass, std::uint8_t* rgba) {
    float ch[3];
    for (int c = 0; c < 3; ++c)
        ch[c] = ((float(rgba[c]) / 255.0f) * pass.exposure_factor + pass.offset - 0.5f) * pass.slope + 0.5f;
    float l = clamp01(kLumaR * ch[0] + kLumaG * ch[1] + kLumaB * ch[2]);
    float h = l * l * pass.highlights * 0.45f + (1.0f - l) * (1.0f - l) * pass.shadows * 0.45f;
    for (float& v : ch) v += h;
    ch[0] += 0.12f * pass.warmth + 0.05f * pass.tint;
    ch[1] += 0.02f * pass.warmth - 0.1f * pass.tint;
    ch[2] += -0.12f * pass.warmth + 0.05f * pass.tint;
    if (pass.hue_on) {
        float r = pass.hue_d * ch[0] + pass.hue_p * ch[1] + pass.hue_q * ch[2];
        float g = pass.hue_q * ch[0] + pass.hue_d * ch[1] + pass.hue_p * ch[2];
        float b = pass.hue_p * ch[0] + pass.hue_q * ch[1] + pass.hue_d * ch[2];
        ch[0] = r;
        ch[1] = g;
        ch[2] = b;
    }
    float y = kLumaR * ch[0] + kLumaG * ch[1] + kLumaB * ch[2];
    for (float& v : ch) v = (v - y) * (1.0f + pass.saturation) + y;
    if (pass.curves_on) {
        const CurveLut* chan[3] = {&pass.red, &pass.green, &pass.blue};
        for (int c = 0; c < 3; ++c) {
            int i = float_to_byte(ch[c]);
            float m = pass.master[i];
            int j = float_to_byte(m);
            ch[c] = (*chan[c])[j];
        }
    }
    if (pass.fade > 0.0f)
        for (float& v : ch) v = v * (1.0f - 0.35f * pass.fade) + 0.12f * pass.fade;
    for (int c = 0; c < 3; ++c) rgba[c] = float_to_byte(ch[c]);
}

void vignette_grain_row(std::uint8_t* row, std::uint32_t w, std::uint32_t y, float cx, float cy, float r,
                        float vignette, float grain) {
    run_vignette_grain_row(row, w, y, VignetteGrain{cx, cy, r, vignette, grain});
}

RgbaBitmap apply_adjustments(const RgbaBitmap& src, const AdjustParams& raw) {
    const AdjustParams params = sanitized(raw);
    if (adjust_is_identity(params) || src.empty()) return src;

    const AdjustPixelPass pass = AdjustPixelPass::from_params(params);
    const unsigned stages = stage_bits(pass);
    auto tables = std::make_unique<PassTables>();
    build_pass_tables(pass, (stages & kHighShadow) == 0, *tables);
    const AdjustKernels* kernels = active_kernels();
    const AdjustKernels::ColourRows row_fn = kernels ? kernels->colour[stages] : kPlainRows[stages];

    const std::uint32_t w = src.width, h = src.height;
    const bool clarity = params.clarity != 0.0f;
    const bool sharpen = params.sharpen > 0.0f;
    const bool vig_grain = params.vignette != 0.0f || params.grain > 0.0f;
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f;
    const VignetteGrain vg{cx, cy, std::sqrt(cx * cx + cy * cy), params.vignette, params.grain};

    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    auto colour_row = [&](std::uint32_t y) { row_fn(pass, *tables, src.row(y), out.row(y), w); };
    // Without the neighbourhood steps in between, vignette and grain run on each row while it
    // is still in cache: the same arithmetic on the same bytes, one memory pass fewer.
    const bool fuse = !clarity && !sharpen && vig_grain;
    if (fuse) {
        const VignetteGrainPass vg_pass(out, vg);
        parallel_rows(vg_pass.blocks(), [&](std::size_t k0, std::size_t k1) {
            std::vector<float>& scratch = vignette_grain_scratch();
            for (std::size_t k = k0; k < k1; ++k) vg_pass.run_block(k, scratch, colour_row);
        });
    } else {
        parallel_rows(
            h,
            [&](std::size_t y0, std::size_t y1) {
                for (std::size_t y = y0; y < y1; ++y) colour_row(std::uint32_t(y));
            },
            4);
    }

    if (clarity) {
        float r = std::clamp(float(std::max(w, h)) / 120.0f, 3.0f, 30.0f);
        if (params.clarity > 0.0f) {
            out = unsharp_mask(out, r, 0.8f * params.clarity, 0.0f);
        } else {
            RgbaBitmap soft = blur(out, r * 0.5f);
            out = mix_images(out, soft, -0.7f * params.clarity);
        }
    }
    if (sharpen) out = unsharp_mask(out, 1.0f, 1.5f * params.sharpen, 0.01f);
    if (vig_grain && !fuse) {
        const VignetteGrainPass vg_pass(out, vg);
        parallel_rows(vg_pass.blocks(), [&](std::size_t k0, std::size_t k1) {
            std::vector<float>& scratch = vignette_grain_scratch();
            for (std::size_t k = k0; k < k1; ++k) vg_pass.run_block(k, scratch, [](std::uint32_t) {});
        });
    }
    return out;
}

}  // namespace vx

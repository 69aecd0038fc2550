#include "engine/smart/retouch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/parallel.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN

namespace vx {

namespace {

// trunc(clamp(c, 0, 1) x 255): Retouch writes back without rounding.
std::uint8_t to_byte_trunc(float c) { return std::uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

// The grey guide of one pixel, as grey_guide computes it.
inline float grey_of(const std::uint8_t* p) {
    return (0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2])) / 255.0f;
}

// The guided filter of each colour channel with the grey guide (refine_in_place's steps and
// values), all three channels at once: the planes a step blurs travel together, eight floats a
// pixel, so one eight-channel blur does the work of eight one-channel ones (and gives every
// channel the bits a blur of that channel alone gives). The blurs make their input and take
// their result a stretch at a time, so the steps before and after them run on stretches still
// in cache, and only a and b are ever held whole.
RgbaBitmap smooth(const RgbaBitmap& src, float amount) {
    const float radius = std::max(float(std::min(src.width, src.height)) * 0.006f * (amount + 0.5f), 2.0f);
    const float epsilon = (amount + 0.5f) * 0.004f;
    const std::uint32_t W = src.width, H = src.height;
    const std::size_t row_floats = std::size_t(W) * 8;
    // Each pixel's (0, a_r, a_g, a_b, 0, b_r, b_g, b_b).
    HugeVec<float> ab(row_floats * H);
    // The first blur's input: (I, p_r, p_g, p_b, I I, I p_r, I p_g, I p_b); its result gives
    // a = (corr_Ip - mean_I mean_p) / (var_I + epsilon) and b = mean_p - a mean_I, lane by lane.
    box_blur_passes_streamed(
        W, H, 8, radius,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* d) {
            const std::uint8_t* s = src.row(std::uint32_t(y)) + x0 * 4;
            for (std::size_t x = x0; x < x1; ++x, s += 4, d += 8) {
                const float I = grey_of(s);
                const v4 c = v4{float(s[0]), float(s[1]), float(s[2]), 0.0f} / 255.0f;
                const v4 v = {I, c[0], c[1], c[2]};
                store4(d, v);
                store4(d + 4, v4{I, I, I, I} * v);
            }
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            float* d = ab.data() + y * row_floats + e0;
            for (std::size_t e = e0; e < e1; e += 8, seg += 8, d += 8) {
                const v4 mp = load4(seg), cp = load4(seg + 4);
                const float mi = mp[0];
                const float den = cp[0] - mi * mi + epsilon;
                const v4 mi4 = {mi, mi, mi, mi};
                v4 a = (cp - mi4 * mp) / v4{den, den, den, den};
                v4 b = mp - a * mi4;
                a[0] = 0.0f;
                b[0] = 0.0f;
                store4(d, a);
                store4(d + 4, b);
            }
        });
    // q = clamp(mean_a I + mean_b, 0, 1), truncated to bytes; alpha as it was.
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    box_blur_passes_streamed(
        W, H, 8, radius,
        [&](std::size_t y, std::size_t x0, std::size_t x1, float* d) {
            std::memcpy(d, ab.data() + y * row_floats + x0 * 8, (x1 - x0) * 8 * sizeof(float));
        },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            const std::uint8_t* s = src.row(std::uint32_t(y)) + e0 / 2;
            std::uint8_t* d = out.row(std::uint32_t(y)) + e0 / 2;
            const v4 zero = {}, one = {1.0f, 1.0f, 1.0f, 1.0f};
            for (std::size_t e = e0; e < e1; e += 8, s += 4, d += 4, seg += 8) {
                const float I = grey_of(s);
                const v4 q = load4(seg) * v4{I, I, I, I} + load4(seg + 4);
                v4 c = q < zero ? zero : q;
                c = v4{255.0f, 255.0f, 255.0f, 255.0f} * (one < c ? one : c);
                for (int k = 0; k < 3; ++k) d[k] = std::uint8_t(c[k + 1]);
                d[3] = s[3];
            }
        });
    return out;
}

float lum(const std::array<float, 3>& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

template <class F>
RgbaBitmap per_pixel(const RgbaBitmap& src, F&& fn) {
    RgbaBitmap out = src;
    for (std::size_t i = 0, n = src.pixel_count(); i < n; ++i) fn(out.pixels.data() + i * 4);
    return out;
}

}  // namespace

std::string_view retouch_mode_label(RetouchMode mode) {
    static constexpr std::string_view kLabels[kRetouchModeCount] = {"Smooth",     "Blemish fix", "Whiten", "Details",
                                                                    "Hair color", "Eye color",   "Red eye"};
    const auto i = std::size_t(mode);
    return i < std::size(kLabels) ? kLabels[i] : std::string_view();
}

RgbaBitmap retouch(const RgbaBitmap& src, RetouchMode mode, Rgba colour, float amount) {
    if (src.empty()) return src;
    switch (mode) {
        case RetouchMode::Smooth: return smooth(src, amount);
        case RetouchMode::Whiten: {
            const float d = 0.25f + 0.5f * amount, lift = 0.08f + 0.12f * amount;
            return per_pixel(src, [&](std::uint8_t* p) {
                const float c[3] = {float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f};
                const float m = (c[0] + c[1] + c[2]) / 3.0f;
                for (int k = 0; k < 3; ++k) p[k] = to_byte_trunc((c[k] - m) * (1.0f - d) + m + lift);
            });
        }
        case RetouchMode::Details:
            return unsharp_mask(src, 1.5f, 0.6f + 1.2f * amount, kRetouchDetailsThreshold);
        case RetouchMode::HairColor:
        case RetouchMode::EyeColor: {
            const std::array<float, 3> tint{float(colour[0]) / 255.0f, float(colour[1]) / 255.0f,
                                            float(colour[2]) / 255.0f};
            const float lt = lum(tint), k = 0.4f + 0.6f * amount;
            return per_pixel(src, [&](std::uint8_t* p) {
                const std::array<float, 3> c{float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f};
                const float shift = lum(c) - lt;
                std::array<float, 3> d{tint[0] + shift, tint[1] + shift, tint[2] + shift};
                const float L = lum(d);
                const float lo = std::min({d[0], d[1], d[2]}), hi = std::max({d[0], d[1], d[2]});
                if (lo < 0.0f)
                    for (float& v : d) v = L + (v - L) * L / std::max(L - lo, 1e-6f);
                if (hi > 1.0f)
                    for (float& v : d) v = L + (v - L) * (1.0f - L) / std::max(hi - L, 1e-6f);
                for (int j = 0; j < 3; ++j) p[j] = to_byte_trunc(c[j] + (d[j] - c[j]) * k);
            });
        }
        case RetouchMode::RedEye:
            return per_pixel(src, [](std::uint8_t* p) {
                const float r = p[0], m = (float(p[1]) + float(p[2])) * 0.5f;
                if (r > 1.3f * m) p[0] = std::uint8_t(std::clamp(0.9f * m, 0.0f, 255.0f));
            });
        case RetouchMode::BlemishFix: break;
    }
    return src;
}

}  // namespace vx

VX_SIMD_DIAGNOSTICS_END

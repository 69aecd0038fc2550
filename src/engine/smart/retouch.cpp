#include "engine/smart/retouch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/smart/guided_filter.hpp"

namespace vx {

namespace {

// trunc(clamp(c, 0, 1) x 255): Retouch writes back without rounding.
std::uint8_t to_byte_trunc(float c) { return std::uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

RgbaBitmap smooth(const RgbaBitmap& src, float amount) {
    const float radius = std::max(float(std::min(src.width, src.height)) * 0.006f * (amount + 0.5f), 2.0f);
    const float epsilon = (amount + 0.5f) * 0.004f;
    // The three channels share the guide's means.
    const GuidedGuide guide = prepare_guide(grey_guide(src), src.width, src.height, radius, epsilon);
    RgbaBitmap out = src;
    const std::size_t n = src.pixel_count();
    HugeVec<float> plane(n), scratch(n);
    for (int c = 0; c < 3; ++c) {
        parallel_rows(n, [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) plane[i] = float(src.pixels[i * 4 + c]) / 255.0f;
        }, 1 << 16);
        refine_in_place(guide, plane, scratch);
        parallel_rows(n, [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) out.pixels[i * 4 + c] = to_byte_trunc(plane[i]);
        }, 1 << 16);
    }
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

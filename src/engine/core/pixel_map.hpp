// The small per-pixel building blocks the adjustment, filter and effect passes share: the luma
// weights, the byte / 255 table, the clamps and byte rules, and the colour pass that reads each
// pixel as floats 0..1 and writes it back by the rounding byte rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/core/byte_float.hpp"
#include "engine/core/parallel.hpp"

namespace vx {

inline constexpr float kLumaR = 0.2126f;
inline constexpr float kLumaG = 0.7152f;
inline constexpr float kLumaB = 0.0722f;

inline float luma(float r, float g, float b) { return kLumaR * r + kLumaG * g + kLumaB * b; }

// NaN (only from a damaged record) becomes 0 rather than reaching an integer conversion.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Clamped to 0..255 and truncated: the rule of the passes that work on the byte scale.
inline std::uint8_t trunc_byte(float v) {
    return static_cast<std::uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
}

// Byte / 255 for every byte value, computed once; the same values byte_to_float gives.
struct UnitTable {
    float v[256];
    UnitTable() {
        for (int i = 0; i < 256; ++i) v[i] = float(i) / 255.0f;
    }
};
inline const UnitTable kUnit;

namespace detail {

// The one loop behind map_pixels and map_colour. The colour-only form calls its map directly
// rather than through an adapter lambda: one inlining level less keeps the per-pixel loop as
// tight as a hand-written one.
template <bool kWithPosition, class F>
RgbaBitmap map_rgb(const RgbaBitmap& src, F& fn, std::size_t grain) {
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    const std::uint32_t w = src.width;
    parallel_rows(
        src.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* s = src.row(std::uint32_t(y));
                std::uint8_t* d = out.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < w; ++x, s += 4, d += 4) {
                    float c[3];
                    if constexpr (kWithPosition) {
                        c[0] = kUnit.v[s[0]];
                        c[1] = kUnit.v[s[1]];
                        c[2] = kUnit.v[s[2]];
                        fn(x, std::uint32_t(y), c);
                    } else {
                        fn(kUnit.v[s[0]], kUnit.v[s[1]], kUnit.v[s[2]], c);
                    }
                    d[0] = float_to_byte(c[0]);
                    d[1] = float_to_byte(c[1]);
                    d[2] = float_to_byte(c[2]);
                    d[3] = s[3];
                }
            }
        },
        grain);
    return out;
}

}  // namespace detail

// A copy of src whose colour at (x, y) is rewritten by fn(x, y, rgb[3]) on floats 0..1 and
// stored by float_to_byte; alpha is kept. grain is the fewest rows a task takes.
template <class F>
RgbaBitmap map_pixels(const RgbaBitmap& src, F&& fn, std::size_t grain = 2) {
    return detail::map_rgb<true>(src, fn, grain);
}

// The same for a colour map that sees only the colour: fn(r, g, b, out[3]).
template <class F>
RgbaBitmap map_colour(const RgbaBitmap& src, F&& fn, std::size_t grain = 4) {
    return detail::map_rgb<false>(src, fn, grain);
}

}  // namespace vx

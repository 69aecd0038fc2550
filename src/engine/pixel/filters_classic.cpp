// The classic filters (kinds 1..33): presets, colour maps and the multi-step operations.
#include "engine/pixel/filters_classic.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/parallel.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

// Expects t already limited to 0..1. The curve is flat at both ends, so ramps built on it join
// without a visible crease: 0.25 gives 0.15625 and 0.5 gives 0.5.
inline float smoothstep01(float t) { return t * t * (3.0f - 2.0f * t); }

// A colour map whose channels each depend on their own byte alone: one table per call.
template <class F>
RgbaBitmap map_channels(const RgbaBitmap& src, F fn) {
    // fn runs 256 times in total, whatever the picture size. That is valid only because its result
    // depends on one byte; a map that mixes channels has to use map_colour.
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = float_to_byte(fn(kUnit.v[i]));
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    parallel_rows(
        src.height,
        [&](std::size_t y0, std::size_t y1) {
            const std::uint8_t* s = src.row(std::uint32_t(y0));
            std::uint8_t* d = out.row(std::uint32_t(y0));
            // The band is handled as one run of pixels across row ends, which needs both bitmaps
            // to store rows without gaps.
            const std::size_t count = (y1 - y0) * src.width;
            for (std::size_t i = 0; i < count; ++i, s += 4, d += 4) {
                d[0] = table[s[0]];
                d[1] = table[s[1]];
                d[2] = table[s[2]];
                // Alpha bypasses the table. It must still be written, since out starts
                // uninitialized.
                d[3] = s[3];
            }
        },
        4);
    return out;
}

// Two same-sized pictures walked in step; fn(a, b) per channel on floats 0..1.
template <class F>
RgbaBitmap combine(const RgbaBitmap& a, const RgbaBitmap& b, F fn) {
    // Copying a does two jobs: the result inherits its alpha, and d[c] still holds a's value when
    // the loop reads it just before overwriting it.
    RgbaBitmap out = a;
    // With different sizes the walk in step would read the wrong pixels of b or run past its end,
    // so the result is a plain copy of a.
    if (b.width != a.width || b.height != a.height) return out;
    parallel_rows(
        a.height,
        [&](std::size_t y0, std::size_t y1) {
            const std::uint8_t* pb = b.row(std::uint32_t(y0));
            std::uint8_t* d = out.row(std::uint32_t(y0));
            const std::size_t count = (y1 - y0) * a.width;
            for (std::size_t i = 0; i < count; ++i, pb += 4, d += 4)
                for (int c = 0; c < 3; ++c) d[c] = float_to_byte(fn(kUnit.v[d[c]], kUnit.v[pb[c]]));
        },
        4);
    return out;
}

// A lambda rather than a function, so that the per-pixel loop inlines it.
constexpr auto grey_map = [](float r, float g, float b, float* o) {
    // The cap is there because rounding in the weights can put the luma of white slightly above 1.
    float grey = std::min(luma(r, g, b), 1.0f);
    o[0] = o[1] = o[2] = grey;
};

}  // namespace

// ---- presets

AdjustParams preset_noir_tone() {
    // No saturation slider is set, because k_noir hands this preset a picture that is already
    // grey.
    return with_sliders(
        {{&AdjustParams::contrast, 0.55f}, {&AdjustParams::vignette, 0.6f}, {&AdjustParams::grain, 0.1f}});
}
AdjustParams preset_vintage() {
    AdjustParams p = with_sliders({{&AdjustParams::saturation, -0.35f},
                                   {&AdjustParams::warmth, 0.35f},
                                   {&AdjustParams::fade, 0.5f},
                                   {&AdjustParams::vignette, 0.5f},
                                   {&AdjustParams::grain, 0.12f}});
    // Read as input and output pairs, blue is squeezed into 0.12..0.85: black gains some blue and
    // white loses some, which tints shadows blue and highlights yellow.
    p.curves.blue = {{0.0f, 0.12f}, {1.0f, 0.85f}};
    return p;
}
AdjustParams preset_lomo() {
    AdjustParams p = with_sliders(
        {{&AdjustParams::contrast, 0.4f}, {&AdjustParams::saturation, 0.45f}, {&AdjustParams::vignette, 0.9f}});
    // An S-curve: 0.25 drops to 0.18 and 0.75 rises to 0.85 while the ends stay fixed. It comes on
    // top of the contrast slider.
    p.curves.master = {{0.0f, 0.0f}, {0.25f, 0.18f}, {0.75f, 0.85f}, {1.0f, 1.0f}};
    return p;
}
AdjustParams preset_cross_process() {
    AdjustParams p = with_sliders({{&AdjustParams::saturation, 0.2f}});
    // Red and green get S-curves of different strength while blue is flattened to 0.2..0.8. The
    // channels therefore drift apart, and even a neutral grey picks up a cast.
    p.curves.red = {{0.0f, 0.0f}, {0.25f, 0.15f}, {0.75f, 0.88f}, {1.0f, 1.0f}};
    p.curves.green = {{0.0f, 0.0f}, {0.3f, 0.25f}, {0.7f, 0.82f}, {1.0f, 1.0f}};
    p.curves.blue = {{0.0f, 0.2f}, {1.0f, 0.8f}};
    return p;
}
AdjustParams preset_cinematic_tone() {
    return with_sliders({{&AdjustParams::contrast, 0.25f}, {&AdjustParams::saturation, -0.1f}});
}
AdjustParams preset_warm() { return with_sliders({{&AdjustParams::saturation, 0.1f}, {&AdjustParams::warmth, 0.6f}}); }
AdjustParams preset_cool() { return with_sliders({{&AdjustParams::warmth, -0.6f}, {&AdjustParams::tint, -0.1f}}); }
AdjustParams preset_fade() {
    return with_sliders(
        {{&AdjustParams::contrast, -0.2f}, {&AdjustParams::saturation, -0.2f}, {&AdjustParams::fade, 0.8f}});
}
AdjustParams preset_dramatic() {
    return with_sliders({{&AdjustParams::contrast, 0.5f},
                         {&AdjustParams::saturation, -0.25f},
                         {&AdjustParams::shadows, -0.2f},
                         {&AdjustParams::clarity, 0.7f},
                         {&AdjustParams::vignette, 0.5f}});
}
AdjustParams preset_pop() {
    return with_sliders(
        {{&AdjustParams::contrast, 0.3f}, {&AdjustParams::saturation, 0.8f}, {&AdjustParams::clarity, 0.2f}});
}
AdjustParams preset_polaroid() {
    AdjustParams p = with_sliders({{&AdjustParams::saturation, -0.1f},
                                   {&AdjustParams::warmth, 0.2f},
                                   {&AdjustParams::tint, 0.1f},
                                   {&AdjustParams::fade, 0.35f}});
    // The same idea as the blue curve of preset_vintage but milder: blue keeps the range
    // 0.1..0.92.
    p.curves.blue = {{0.0f, 0.1f}, {1.0f, 0.92f}};
    return p;
}
AdjustParams preset_hdr() {
    return with_sliders({{&AdjustParams::saturation, 0.3f},
                         {&AdjustParams::highlights, -0.45f},
                         {&AdjustParams::shadows, 0.5f},
                         {&AdjustParams::clarity, 1.0f},
                         {&AdjustParams::sharpen, 0.3f}});
}
AdjustParams preset_tilt_shift_tone() {
    return with_sliders({{&AdjustParams::contrast, 0.1f}, {&AdjustParams::saturation, 0.3f}});
}
AdjustParams preset_vignette() { return with_sliders({{&AdjustParams::vignette, 1.0f}}); }
AdjustParams preset_grain() { return with_sliders({{&AdjustParams::contrast, 0.05f}, {&AdjustParams::grain, 0.5f}}); }
AdjustParams preset_sunset() {
    return with_sliders({{&AdjustParams::contrast, 0.15f},
                         {&AdjustParams::saturation, 0.25f},
                         {&AdjustParams::warmth, 0.8f},
                         {&AdjustParams::tint, 0.3f},
                         {&AdjustParams::vignette, 0.3f}});
}
// Meant to follow filter_mono_base, so it sets nothing that concerns colour.
AdjustParams preset_mono_tone() {
    return with_sliders({{&AdjustParams::contrast, -0.1f}, {&AdjustParams::fade, 0.4f}});
}
// The last step of filter_dreamy, applied after the bloom has been mixed in.
AdjustParams preset_dreamy_tone() {
    return with_sliders({{&AdjustParams::warmth, 0.15f}, {&AdjustParams::fade, 0.15f}});
}

// The wrappers from here to filter_dreamy_tone share one shape: build the preset afresh, then pass
// it to apply_adjustments once. To change a look, edit its preset function.
RgbaBitmap filter_noir_tone(const RgbaBitmap& s) { return apply_adjustments(s, preset_noir_tone()); }
RgbaBitmap filter_vintage(const RgbaBitmap& s) { return apply_adjustments(s, preset_vintage()); }
RgbaBitmap filter_lomo(const RgbaBitmap& s) { return apply_adjustments(s, preset_lomo()); }
RgbaBitmap filter_cross_process(const RgbaBitmap& s) { return apply_adjustments(s, preset_cross_process()); }
RgbaBitmap filter_cinematic_tone(const RgbaBitmap& s) { return apply_adjustments(s, preset_cinematic_tone()); }
RgbaBitmap filter_warm(const RgbaBitmap& s) { return apply_adjustments(s, preset_warm()); }
RgbaBitmap filter_cool(const RgbaBitmap& s) { return apply_adjustments(s, preset_cool()); }
RgbaBitmap filter_fade(const RgbaBitmap& s) { return apply_adjustments(s, preset_fade()); }
RgbaBitmap filter_dramatic(const RgbaBitmap& s) { return apply_adjustments(s, preset_dramatic()); }
RgbaBitmap filter_pop(const RgbaBitmap& s) { return apply_adjustments(s, preset_pop()); }
RgbaBitmap filter_polaroid(const RgbaBitmap& s) { return apply_adjustments(s, preset_polaroid()); }
RgbaBitmap filter_hdr(const RgbaBitmap& s) { return apply_adjustments(s, preset_hdr()); }
// Not a catalogue entry of its own; filter_tilt_shift uses it for the sharp part of the picture.
RgbaBitmap filter_tilt_shift_tone(const RgbaBitmap& s) { return apply_adjustments(s, preset_tilt_shift_tone()); }
RgbaBitmap filter_vignette(const RgbaBitmap& s) { return apply_adjustments(s, preset_vignette()); }
RgbaBitmap filter_grain(const RgbaBitmap& s) { return apply_adjustments(s, preset_grain()); }
RgbaBitmap filter_sunset(const RgbaBitmap& s) { return apply_adjustments(s, preset_sunset()); }
RgbaBitmap filter_mono_tone(const RgbaBitmap& s) { return apply_adjustments(s, preset_mono_tone()); }
RgbaBitmap filter_dreamy_tone(const RgbaBitmap& s) { return apply_adjustments(s, preset_dreamy_tone()); }

// ---- colour maps

RgbaBitmap filter_bw(const RgbaBitmap& src) { return map_colour(src, grey_map); }
// Gives the same pixels as filter_bw. This one and filter_mono_base are the first halves of k_noir
// and k_mono, which add a tone preset afterwards.
RgbaBitmap filter_noir_mono(const RgbaBitmap& src) { return map_colour(src, grey_map); }
RgbaBitmap filter_mono_base(const RgbaBitmap& src) { return map_colour(src, grey_map); }

RgbaBitmap filter_sepia(const RgbaBitmap& src) {
    return map_colour(src, [](float r, float g, float b, float* o) {
        // The red weights add up to 1.351 and the green ones to 1.203, so bright input goes above
        // 1, and bringing it back into range is left to map_colour. Blue adds up to 0.937, which
        // keeps white slightly yellow.
        o[0] = 0.393f * r + 0.769f * g + 0.189f * b;
        o[1] = 0.349f * r + 0.686f * g + 0.168f * b;
        o[2] = 0.272f * r + 0.534f * g + 0.131f * b;
    });
}

RgbaBitmap filter_cinematic_grade(const RgbaBitmap& src) {
    return map_colour(src, [](float r, float g, float b, float* o) {
        // Centred on zero, s runs from -0.5 in black to 0.5 in white. Black gets red -0.08 and
        // blue +0.1, white the reverse, and at luma 0.5 only green moves, by 0.01.
        float s = smoothstep01(std::min(luma(r, g, b), 1.0f)) - 0.5f;
        o[0] = r + 0.16f * s;
        o[1] = g + 0.02f * (0.5f - std::fabs(s));
        o[2] = b - 0.2f * s;
    });
}

RgbaBitmap filter_duotone(const RgbaBitmap& src) {
    static constexpr float kShadow[3] = {45.0f, 91.0f, 227.0f};
    static constexpr float kHighlight[3] = {217.0f, 164.0f, 65.0f};
    float d[3], hd[3];
    for (int c = 0; c < 3; ++c) {
        // Worked out once before the pixel loop: d is the colour for black and d + hd the colour
        // for white. Red climbs from 0.106 to 0.936, while blue has a negative hd and falls from
        // 0.534 to 0.280.
        d[c] = 0.6f * kShadow[c] / 255.0f;
        hd[c] = 1.1f * kHighlight[c] / 255.0f - d[c];
    }
    return map_colour(src, [&](float r, float g, float b, float* o) {
        float l = luma(r, g, b);
        for (int c = 0; c < 3; ++c) o[c] = d[c] + hd[c] * l;
    });
}

RgbaBitmap filter_posterize(const RgbaBitmap& src) {
    // Leaves five levels per channel, 0 to 1 in steps of 0.25: 0.6 becomes 2.4, rounds to 2 and
    // ends as 0.5.
    return map_channels(src, [](float c) { return std::round(4.0f * c) / 4.0f; });
}
RgbaBitmap filter_invert(const RgbaBitmap& src) {
    return map_channels(src, [](float c) { return 1.0f - c; });
}
RgbaBitmap filter_solarize(const RgbaBitmap& src) {
    // Folds the range at the middle, so black and white both turn black. The peak at c = 0.5 is
    // 0.8, hence the factor 1.6 can't overflow; 0.75 gives 0.4.
    return map_channels(src, [](float c) { return 1.6f * (c > 0.5f ? 1.0f - c : c); });
}
RgbaBitmap filter_paint_quantize(const RgbaBitmap& src) {
    // Nine levels in steps of 0.125, finer than posterize because filter_paint uses them as an
    // ingredient and not as the final look.
    return map_channels(src, [](float c) { return std::round(8.0f * c) / 8.0f; });
}

RgbaBitmap filter_dreamy_bloom(const RgbaBitmap& src, const RgbaBitmap& blurred) {
    // Screen blend: 0.5 with 0.5 gives 0.75. For inputs in 0..1 the result is no darker than
    // either of them and can't pass 1.
    return combine(src, blurred, [](float a, float b) { return 1.0f - (1.0f - a) * (1.0f - b); });
}
RgbaBitmap filter_neon_light(const RgbaBitmap& light, const RgbaBitmap& blurred) {
    // Plain addition with a cap, so 0.7 and 0.5 give 1. Where the glow is black the lines stay as
    // they are.
    return combine(light, blurred, [](float a, float b) { return std::min(1.0f, a + b); });
}

// ---- multi-step operations

RgbaBitmap filter_neon(const RgbaBitmap& src, float o) {
    if (src.empty()) return src;
    const HugeVec<float> e = edge_magnitude(src);
    const std::uint32_t w = src.width;
    const RgbaBitmap light = map_pixels(
        src,
        [&](std::uint32_t x, std::uint32_t y, float* c) {
            // Edges of 0.4 and more count as full brightness, so moderate contours shine as
            // strongly as hard ones; 0.1 gives 0.25. Flat areas have k = 0 and turn black.
            float k = std::min(2.5f * e[std::size_t(y) * w + x], 1.0f);
            float u = float(x) / float(w);
            // The line colour depends on the column: from 224, 80, 58 at the left edge towards 45,
            // 120, 227 at the right. The gain of 1.4 can exceed 1, as with red 1.23 at the far
            // left, and the limit is left to map_pixels.
            c[0] = 1.4f * k * (224.0f - 179.0f * u) / 255.0f;
            c[1] = 1.4f * k * (80.0f + 40.0f * u) / 255.0f;
            c[2] = 1.4f * k * (58.0f + 169.0f * u) / 255.0f;
        },
        4);
    // The blur works on a separate copy, so the sharp lines survive and the halo is added around
    // them.
    RgbaBitmap glow = blur(light, 3.0f * o);
    return filter_neon_light(light, glow);
}

RgbaBitmap filter_sketch(const RgbaBitmap& src, float o) {
    if (src.empty()) return src;
    // Edges are measured on a slightly blurred copy so that fine noise leaves fewer stray strokes;
    // the blur grows with the resolution.
    const HugeVec<float> e = edge_magnitude(blur(src, 0.8f * o));
    // Starting from a copy keeps the source alpha, since the loop writes the three colour bytes
    // only.
    RgbaBitmap out = src;
    parallel_rows(
        src.height,
        [&](std::size_t y0, std::size_t y1) {
            std::uint8_t* d = out.row(std::uint32_t(y0));
            for (std::size_t i = y0 * src.width; i < y1 * src.width; ++i, d += 4) {
                // Strong edges go dark and flat areas white: an edge of 0.2 gives 0.64 to the
                // power 1.5, about 0.51. The inner cap keeps the base from going negative, where a
                // power of 1.5 would be NaN.
                std::uint8_t v = float_to_byte(std::pow(1.0f - std::min(1.8f * e[i], 1.0f), 1.5f));
                d[0] = d[1] = d[2] = v;
            }
        },
        4);
    return out;
}

std::uint32_t pixelate_cell(std::uint32_t w, std::uint32_t h) {
    std::uint32_t c = std::max(w, h) / 60;
    // Long edges below 180 pixels use cells of 2, since a cell of 0 would divide by zero in
    // filter_pixelate and 1 would change nothing. 1200 pixels give 20.
    return c < 3 ? 2 : c;
}

RgbaBitmap filter_pixelate(const RgbaBitmap& src) {
    if (src.empty()) return src;
    const std::uint32_t cell = pixelate_cell(src.width, src.height);
    // Shrinking first blends each cell into one pixel. At 1000 x 700 the cell is 16 and the small
    // picture 62 x 43; the lower limit of 1 covers a side shorter than a cell.
    RgbaBitmap small =
        resize_image(src, std::max(src.width / cell, 1u), std::max(src.height / cell, 1u), ResizeFilter::Triangle);
    // Nearest keeps the blocks hard-edged. Going back to the exact source size stretches them a
    // little when the division left a remainder, here to about 16.1 pixels wide.
    return resize_image(small, src.width, src.height, ResizeFilter::Nearest);
}

RgbaBitmap filter_halftone(const RgbaBitmap& src) {
    if (src.empty()) return src;
    // Spacing of the dots in pixels: 1200 on the long edge gives 10, and from 480 down it stays at
    // 4 so that a dot still has room to vary.
    const float s = std::max(float(std::max(src.width, src.height)) / 120.0f, 4.0f);
    const float half = 0.5f * s;
    // Distance from the centre of a cell to its corner, which makes dist run from 0 to about 1.
    const float diag = 0.7071f * s;
    return map_pixels(
        src,
        [&](std::uint32_t x, std::uint32_t y, float* c) {
            // Turns the grid by 45 degrees. The signed 64-bit casts matter for v, which is
            // negative wherever x is greater than y.
            float u = float(std::int64_t(y) + x) * 0.7071f;
            float v = float(std::int64_t(y) - std::int64_t(x)) * 0.7071f;
            // Offset from the centre of the cell. Using floor instead of truncation keeps cells
            // evenly spaced below zero: with s = 10, v = -3 lies in the cell -10..0 and gives dv =
            // 2.
            float du = u - (std::floor(u / s) * s + half);
            float dv = v - (std::floor(v / s) * s + half);
            float dist = std::sqrt(du * du + dv * dv) / diag;
            float l = luma(c[0], c[1], c[2]);
            // Luma of white can land a hair above 1; the dot radius stays real.
            float t = std::clamp((std::sqrt(std::max(1.0f - l, 0.0f)) - dist + 0.05f) / 0.1f, 0.0f, 1.0f);
            // The dot radius is the square root of the darkness, so the inked area follows the
            // tone: luma 0.75 gives radius 0.5. At the rim itself t is 0.5, and the ramp of 0.1
            // around it smooths the edge.
            float e = 1.0f - smoothstep01(t);
            // Blends between two fixed colours: e = 0 is the dark ink 0.16, 0.12, 0.18 and e = 1
            // the light paper 0.96, 0.94, 0.90.
            c[0] = 0.16f + 0.79999995f * e;
            c[1] = 0.12f + 0.82f * e;
            c[2] = 0.18f + 0.71999997f * e;
        },
        4);
}

RgbaBitmap filter_emboss(const RgbaBitmap& src) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    auto byte_luma = [](const std::uint8_t* p) {
        return kLumaR * float(p[0]) + kLumaG * float(p[1]) + kLumaB * float(p[2]);
    };
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                // The first and last rows use themselves in place of the missing neighbour, so the
                // lookup stays inside the picture.
                const std::uint8_t* above = src.row(y > 0 ? std::uint32_t(y - 1) : 0);
                const std::uint8_t* below = src.row(std::min(std::uint32_t(y + 1), h - 1));
                const std::uint8_t* self = src.row(std::uint32_t(y));
                std::uint8_t* d = out.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < w; ++x, d += 4) {
                    // Compares the upper left neighbour with the lower right one, both limited to
                    // the picture, which makes the light seem to fall along that diagonal.
                    const std::uint8_t* p = above + std::size_t(x > 0 ? x - 1 : 0) * 4;
                    const std::uint8_t* q = below + std::size_t(std::min(x + 1, w - 1)) * 4;
                    // Flat areas land on 128, and luma rising by 30 towards the lower right gives
                    // 188. Extremes reach about -382 and 638, so fitting them into a byte is left
                    // to trunc_byte.
                    std::uint8_t v = trunc_byte(2.0f * (byte_luma(q) - byte_luma(p)) + 128.0f);
                    d[0] = d[1] = d[2] = v;
                    d[3] = self[std::size_t(x) * 4 + 3];
                }
            }
        },
        4);
    return out;
}

// Advances the caller's state, so the bands depend on the order of the draws: start, length, a, b
// for each band in turn. Adding or moving a draw changes all the bands after it.
std::array<GlitchBand, kGlitchBandCount> glitch_bands(std::uint64_t& s, std::uint32_t h, std::int32_t shift) {
    std::array<GlitchBand, kGlitchBandCount> bands{};
    for (GlitchBand& band : bands) {
        std::uint64_t start = 0, m = 1;
        if (h > 0) {
            start = xorshift64(s) % h;
            m = h / 20;
            // The length is a draw modulo m: 1000 rows give m = 50 and lengths 0..49. Below 40
            // rows m is 1, the remainder is 0 and the band covers no row.
            if (m < 2) m = 1;
        }
        // The end is exclusive and may lie beyond the last row; filter_glitch only compares it
        // with y and doesn't index with it.
        std::uint64_t end = start + xorshift64(s) % m;
        float a = 2.0f * xorshift_next_unit(s) - 1.0f;
        float b = 2.0f * xorshift_next_unit(s) - 1.0f;
        const float s3 = float(3 * shift);
        band.start = std::uint32_t(start);
        band.end = std::uint32_t(end);
        band.offset = std::int32_t(std::trunc(s3 * b)) + 3 * shift * std::int32_t(std::trunc(a));
    }
    return bands;
}

RgbaBitmap filter_glitch(const RgbaBitmap& src) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    // Distance between the colour channels: 12 pixels at a width of 1000, and at least 2 so that
    // the split still shows in small pictures.
    const std::int32_t shift = std::int32_t(std::trunc(std::max(0.012f * float(w), 2.0f)));
    std::uint64_t state = kGlitchSeed;
    // Drawn before the parallel part, because the generator is sequential and all threads need the
    // same bands. The state restarts from the constant on each call, so pictures of equal size get
    // equal bands.
    const auto bands = glitch_bands(state, h, shift);
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    const std::int64_t last = std::int64_t(w) - 1;
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                std::int64_t offset = 0;
                for (const GlitchBand& b : bands)
                    if (b.start <= y && y < b.end) {
                        offset = b.offset;
                        // Where bands overlap, the first in the array wins and the offsets don't
                        // add up.
                        break;
                    }
                const std::uint8_t* s = src.row(std::uint32_t(y));
                std::uint8_t* d = out.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < w; ++x) {
                    std::int64_t c = std::int64_t(x) + offset;
                    // Red reads to the right of c and blue to the left, which separates the
                    // colours in opposite directions. Positions are signed and limited to the row,
                    // so the edge pixel repeats where a shift runs outside.
                    d[x * 4 + 0] = s[std::clamp<std::int64_t>(c + shift, 0, last) * 4 + 0];
                    d[x * 4 + 1] = s[std::clamp<std::int64_t>(c, 0, last) * 4 + 1];
                    d[x * 4 + 2] = s[std::clamp<std::int64_t>(c - shift, 0, last) * 4 + 2];
                    // Alpha comes from the unshifted column, so the outline of a cut-out stays in
                    // place while its colours move.
                    d[x * 4 + 3] = s[x * 4 + 3];
                }
            }
        },
        4);
    return out;
}

RgbaBitmap filter_motion(const RgbaBitmap& src) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width;
    // Reach to each side: 3 percent of the width and at least 3. A width of 1000 gives 30, so 61
    // samples are averaged.
    const std::int64_t r = std::int64_t(std::trunc(std::max(0.03f * float(w), 3.0f)));
    const float count = float(2 * r + 1);
    const std::int64_t last = std::int64_t(w) - 1;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, src.height);
    // A running integer sum per channel: the sums of whole bytes are exact, so this gives the
    // same quotient as adding the 2r + 1 samples one by one.
    parallel_rows(
        src.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* s = src.row(std::uint32_t(y));
                std::uint8_t* d = out.row(std::uint32_t(y));
                std::uint32_t sum[4] = {0, 0, 0, 0};
                // Fills the window for x = 0. Positions left of the row repeat pixel 0, so every
                // window holds exactly 2r + 1 samples and count is right at the edges too.
                for (std::int64_t k = -r; k <= r; ++k) {
                    const std::uint8_t* p = s + std::clamp<std::int64_t>(k, 0, last) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
                for (std::uint32_t x = 0; x < w; ++x) {
                    // Written before the window moves on, and into out, so later windows still
                    // read unblurred source bytes. Alpha is averaged as well, which smears
                    // outlines along with the colours.
                    for (int c = 0; c < 4; ++c) d[x * 4 + c] = trunc_byte(float(sum[c]) / count);
                    const std::uint8_t* in = s + std::clamp<std::int64_t>(std::int64_t(x) + r + 1, 0, last) * 4;
                    const std::uint8_t* outp = s + std::clamp<std::int64_t>(std::int64_t(x) - r, 0, last) * 4;
                    // Slides the window by one: with r = 3 at x = 0, column 4 enters and column
                    // -3, read as 0, leaves. The leaving sample is already part of the sum, so the
                    // unsigned value can't drop below zero.
                    for (int c = 0; c < 4; ++c) sum[c] = sum[c] + in[c] - outp[c];
                }
            }
        },
        4);
    return out;
}

RgbaBitmap filter_tilt_shift(const RgbaBitmap& src, float o) {
    if (src.empty()) return src;
    // The blur is taken from the untoned source, while t gets the tone preset. Fully blurred rows
    // therefore show the original colours and the sharp strip the boosted ones.
    const RgbaBitmap z = blur(src, 7.0f * o);
    RgbaBitmap t = filter_tilt_shift_tone(src);
    const std::uint32_t w = src.width, h = src.height;
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                // Depends on the row alone: within 0.12 of the height from the middle tt is 0,
                // beyond 0.35 it is 1. At 1000 rows the strip from about 380 to 620 stays sharp,
                // and row 265 gives 0.5.
                float tt = std::clamp((std::fabs(float(y) / float(h) - 0.5f) - 0.12f) / 0.23f, 0.0f, 1.0f);
                float f = smoothstep01(tt);
                if (f == 0.0f) continue;  // T + 0 x (Z - T) is T itself
                std::uint8_t* d = t.row(std::uint32_t(y));
                const std::uint8_t* zr = z.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // The old value has to be read first because t is both input and output.
                        // Only the colour bytes are mixed; alpha stays that of t.
                        float tv = float(d[x * 4 + c]);
                        d[x * 4 + c] = trunc_byte(tv + f * (float(zr[x * 4 + c]) - tv));
                    }
            }
        },
        4);
    return t;
}

RgbaBitmap filter_dreamy(const RgbaBitmap& src, float o) {
    if (src.empty()) return src;
    const RgbaBitmap z = blur(src, 6.0f * o);
    const RgbaBitmap bloom = filter_dreamy_bloom(src, z);
    // The bloom goes in at 60 percent: 0.5 over an equally bright blur screens to 0.75 and mixes
    // to 0.65. The tone preset comes last, so it also warms and fades the glow.
    return filter_dreamy_tone(mix_images(src, bloom, 0.6f));
}

RgbaBitmap filter_paint(const RgbaBitmap& src, float o) {
    if (src.empty()) return src;
    // Blurring before quantising removes fine detail, so the levels form larger patches and not
    // speckle.
    const RgbaBitmap z = blur(src, 2.5f * o);
    const RgbaBitmap q = filter_paint_quantize(z);
    // The half-and-half mix softens the steps: 0.55 quantises to 0.5 and ends at 0.525. Sharpening
    // comes last so that it brings out the borders between the patches.
    return unsharp_mask(mix_images(z, q, 0.5f), 2.0f * o, 0.8f, 0.0f);
}

}  // namespace vx

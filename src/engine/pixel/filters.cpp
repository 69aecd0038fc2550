// The Effects catalogue table, its lookups and dispatch, and the shared edge map and alpha mask.
#include "engine/pixel/filters.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/parallel.hpp"
#include "engine/core/pixel_map.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/effects_geometric.hpp"
#include "engine/pixel/effects_grade.hpp"
#include "engine/pixel/effects_light.hpp"
#include "engine/pixel/effects_texture.hpp"
#include "engine/pixel/filters_classic.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

namespace {

using C = EffectCategory;

// Bodies of the classic entries in the table's shape; arg is the size scale o.
RgbaBitmap k_copy(const RgbaBitmap& s, float) { return s; }
RgbaBitmap k_bw(const RgbaBitmap& s, float) { return filter_bw(s); }
// The grey conversion has to come first: the tone preset's contrast, vignette and grain then work
// on a picture that has already lost its colour.
RgbaBitmap k_noir(const RgbaBitmap& s, float) { return filter_noir_tone(filter_noir_mono(s)); }
RgbaBitmap k_sepia(const RgbaBitmap& s, float) { return filter_sepia(s); }
RgbaBitmap k_vintage(const RgbaBitmap& s, float) { return filter_vintage(s); }
RgbaBitmap k_lomo(const RgbaBitmap& s, float) { return filter_lomo(s); }
RgbaBitmap k_cross(const RgbaBitmap& s, float) { return filter_cross_process(s); }
// Tone runs before grade, so the grade picks its shadow and highlight shifts from the luma left
// after the contrast change. Swapping them would change the result.
RgbaBitmap k_cinematic(const RgbaBitmap& s, float) { return filter_cinematic_grade(filter_cinematic_tone(s)); }
RgbaBitmap k_warm(const RgbaBitmap& s, float) { return filter_warm(s); }
RgbaBitmap k_cool(const RgbaBitmap& s, float) { return filter_cool(s); }
RgbaBitmap k_fade(const RgbaBitmap& s, float) { return filter_fade(s); }
RgbaBitmap k_dramatic(const RgbaBitmap& s, float) { return filter_dramatic(s); }
RgbaBitmap k_pop(const RgbaBitmap& s, float) { return filter_pop(s); }
RgbaBitmap k_polaroid(const RgbaBitmap& s, float) { return filter_polaroid(s); }
RgbaBitmap k_hdr(const RgbaBitmap& s, float) { return filter_hdr(s); }
RgbaBitmap k_duotone(const RgbaBitmap& s, float) { return filter_duotone(s); }
RgbaBitmap k_neon(const RgbaBitmap& s, float o) { return filter_neon(s, o); }
RgbaBitmap k_sketch(const RgbaBitmap& s, float o) { return filter_sketch(s, o); }
RgbaBitmap k_posterize(const RgbaBitmap& s, float) { return filter_posterize(s); }
RgbaBitmap k_pixelate(const RgbaBitmap& s, float) { return filter_pixelate(s); }
RgbaBitmap k_halftone(const RgbaBitmap& s, float) { return filter_halftone(s); }
RgbaBitmap k_emboss(const RgbaBitmap& s, float) { return filter_emboss(s); }
RgbaBitmap k_invert(const RgbaBitmap& s, float) { return filter_invert(s); }
RgbaBitmap k_solarize(const RgbaBitmap& s, float) { return filter_solarize(s); }
RgbaBitmap k_glitch(const RgbaBitmap& s, float) { return filter_glitch(s); }
// The blur size follows the resolution: a 2000 pixel long edge gives o = 2 and a size of 12, while
// anything up to 250 pixels gets 0.25 and 1.5.
RgbaBitmap k_blur(const RgbaBitmap& s, float o) { return blur(s, 6.0f * o); }
RgbaBitmap k_motion(const RgbaBitmap& s, float) { return filter_motion(s); }
RgbaBitmap k_tilt_shift(const RgbaBitmap& s, float o) { return filter_tilt_shift(s, o); }
RgbaBitmap k_vignette(const RgbaBitmap& s, float) { return filter_vignette(s); }
RgbaBitmap k_grain(const RgbaBitmap& s, float) { return filter_grain(s); }
RgbaBitmap k_sunset(const RgbaBitmap& s, float) { return filter_sunset(s); }
// Same order as k_noir: grey first, then the softer tone preset.
RgbaBitmap k_mono(const RgbaBitmap& s, float) { return filter_mono_tone(filter_mono_base(s)); }
RgbaBitmap k_dreamy(const RgbaBitmap& s, float o) { return filter_dreamy(s, o); }
RgbaBitmap k_paint(const RgbaBitmap& s, float o) { return filter_paint(s, o); }

// kind: label, variant, category, setting label, body, display position.
constexpr std::array<FilterEntry, kFilterCount> kFilters{{
    {"Original", "None", C::Basic, "", k_copy, 0},
    {"B&W", "BlackWhite", C::Basic, "", k_bw, 1},
    {"Noir", "Noir", C::Basic, "", k_noir, 2},
    {"Sepia", "Sepia", C::Film, "", k_sepia, 4},
    {"Vintage", "Vintage", C::Film, "", k_vintage, 5},
    {"Lomo", "Lomo", C::Film, "", k_lomo, 6},
    {"X-Process", "CrossProcess", C::Color, "", k_cross, 7},
    {"Cinematic", "Cinematic", C::Color, "", k_cinematic, 8},
    {"Warm", "Warm", C::Color, "", k_warm, 9},
    {"Cool", "Cool", C::Color, "", k_cool, 10},
    {"Fade", "Fade", C::Film, "", k_fade, 12},
    {"Dramatic", "Dramatic", C::Basic, "", k_dramatic, 13},
    {"Pop", "Pop", C::Color, "", k_pop, 14},
    {"Polaroid", "Polaroid", C::Film, "", k_polaroid, 15},
    {"HDR", "Hdr", C::Basic, "", k_hdr, 16},
    {"Duotone", "Duotone", C::Color, "", k_duotone, 17},
    {"Neon", "Neon", C::Artistic, "", k_neon, 19},
    {"Sketch", "Sketch", C::Artistic, "", k_sketch, 20},
    {"Posterize", "Posterize", C::Artistic, "", k_posterize, 22},
    {"Pixelate", "Pixelate", C::Distort, "", k_pixelate, 23},
    {"Halftone", "Halftone", C::Artistic, "", k_halftone, 24},
    {"Emboss", "Emboss", C::Artistic, "", k_emboss, 25},
    {"Invert", "Invert", C::Artistic, "", k_invert, 26},
    {"Solarize", "Solarize", C::Artistic, "", k_solarize, 27},
    {"Glitch", "Glitch", C::Distort, "", k_glitch, 28},
    {"Blur", "Blur", C::Blur, "", k_blur, 29},
    {"Motion", "MotionBlur", C::Blur, "", k_motion, 30},
    {"Tilt-shift", "Tiltshift", C::Blur, "", k_tilt_shift, 31},
    {"Vignette", "Vignette", C::Basic, "", k_vignette, 32},
    {"Grain", "Grain", C::Film, "", k_grain, 33},
    {"Sunset", "Sunset", C::Color, "", k_sunset, 11},
    {"Mono", "Mono", C::Basic, "", k_mono, 3},
    {"Dreamy", "Dreamy", C::Film, "", k_dreamy, 18},
    {"Paint", "Oil", C::Artistic, "", k_paint, 21},
    {"Fill Light", "FillLight", C::Light, "Position", fx_fill_light, 41},
    {"Heart Lights", "HeartBokeh", C::Light, "Size", fx_heart_lights, 42},
    {"Window Light", "WindowShadow", C::Light, "Angle", fx_window_light, 43},
    {"Light Leak", "LightLeak", C::Light, "Hue", fx_light_leak, 44},
    {"Light Rays", "Tyndall", C::Light, "Length", fx_light_rays, 45},
    {"Sparkle", "Sparkle", C::Light, "Density", fx_sparkle, 46},
    {"Long Exposure", "LongExposure", C::Light, "Angle", fx_long_exposure, 47},
    {"Flash", "Flash", C::Light, "Power", fx_flash, 48},
    {"Digicam", "Digicam", C::Filters, "Glow", fx_digicam, 38},
    {"Afterglow", "Afterglow", C::Light, "Warmth", fx_afterglow, 49},
    {"Blue Hour", "BlueHour", C::Light, "Depth", fx_blue_hour, 50},
    {"Camcorder", "Camcorder", C::RetroGlitch, "Noise", fx_camcorder, 51},
    {"Chromatic", "Chromatic", C::RetroGlitch, "Amount", fx_chromatic, 52},
    {"VHS", "Vhs", C::RetroGlitch, "Tracking", fx_vhs, 53},
    {"Lo-fi", "Lofi", C::RetroGlitch, "Grain", fx_lofi, 54},
    {"Pixel Stretch", "PixelStretch", C::RetroGlitch, "Position", fx_pixel_stretch, 55},
    {"Scanlines", "Scanlines", C::RetroGlitch, "Density", fx_scanlines, 56},
    {"Fisheye", "Fisheye", C::Lens, "Amount", fx_fisheye, 57},
    {"Defocus", "Defocus", C::Lens, "Radius", fx_defocus, 58},
    {"Zoom Blur", "ZoomBlur", C::Lens, "Amount", fx_zoom_blur, 59},
    {"Prism", "Prism", C::Lens, "Facets", fx_prism, 60},
    {"Paper", "Paper", C::Texture, "Roughness", fx_paper, 61},
    {"Dust", "Dust", C::Texture, "Amount", fx_dust, 62},
    {"Canvas", "Canvas", C::Texture, "Weave", fx_canvas, 63},
    {"Crumple", "Crumple", C::Texture, "Depth", fx_crumple, 64},
    {"Film Stock", "FilmStock", C::Filters, "Warmth", fx_film_stock, 34},
    {"Nature", "Nature", C::Filters, "Greens", fx_nature, 35},
    {"Scenery", "Scenery", C::Filters, "Vivid", fx_scenery, 36},
    {"Night", "Night", C::Filters, "Glow", fx_night, 37},
    {"Dehaze", "Dehaze", C::Filters, "Strength", fx_dehaze, 39},
    {"Brilliance", "Brilliance", C::Filters, "Amount", fx_brilliance, 40},
    {"Mirror", "Mirror", C::Distort, "Side", fx_mirror, 65},
    {"Water", "Ripple", C::Distort, "Wavelength", fx_water, 66},
    {"Twirl", "Twirl", C::Distort, "Angle", fx_twirl, 67},
}};

// The table is the only list of entries: check at compile time that its columns agree.
constexpr bool table_is_consistent() {
    std::array<bool, kFilterCount> seen{};
    for (int k = 0; k < kFilterCount; ++k) {
        const FilterEntry& e = kFilters[k];
        // The range test must come before the lookup in seen, which it protects. With 68 entries,
        // all in range and none repeated, every position 0..67 is taken exactly once, and
        // filter_display_order relies on that.
        if (e.display_pos >= kFilterCount || seen[e.display_pos]) return false;
        seen[e.display_pos] = true;
        // Fails in both directions: a kind from 34 up without a setting label, or a classic kind
        // with one. Kind 33 with "" compares false with true and passes, as does kind 34 with
        // "Position".
        if ((k >= kFirstSettingKind) == e.setting_label.empty()) return false;
    }
    return true;
}
// A wrong row stops the build, so the lookups below need no checks of their own on the table's
// contents.
static_assert(table_is_consistent());

// Indexed by the numeric value of EffectCategory, so the order here must follow the enum and not
// the chip order; RetroGlitch is 7 and finds "Retro & Glitch".
constexpr std::string_view kCategoryLabels[kEffectCategoryCount] = {
    "Basic", "Color", "Film", "Artistic", "Blur", "Distort", "Light", "Retro & Glitch", "Lens", "Texture", "Filters",
};

}  // namespace

const std::array<FilterEntry, kFilterCount>& filter_table() { return kFilters; }

// A value cast from outside the enum gives an empty view instead of reading past the labels.
std::string_view effect_category_label(EffectCategory c) {
    auto i = std::size_t(c);
    return i < kEffectCategoryCount ? kCategoryLabels[i] : std::string_view{};
}

// FilterKind is unsigned, so the upper bound is the only one to test here and in the two lookups
// that follow.
std::string_view filter_label(FilterKind kind) {
    return kind < kFilterCount ? kFilters[kind].label : std::string_view{};
}
std::string_view filter_variant_name(FilterKind kind) {
    return kind < kFilterCount ? kFilters[kind].variant : std::string_view{};
}
// The fallback looks the same as a real Basic entry, so a caller that must tell them apart has to
// check the kind itself.
EffectCategory filter_category(FilterKind kind) {
    return kind < kFilterCount ? kFilters[kind].category : EffectCategory::Basic;
}

// Classic kinds answer nullopt and not their empty label, so a returned value means a slider
// exists; table_is_consistent makes sure that its text isn't empty.
std::optional<std::string_view> effect_slider_label(FilterKind kind) {
    if (kind < kFirstSettingKind || kind >= kFilterCount) return std::nullopt;
    return kFilters[kind].setting_label;
}

// Exact, case-sensitive search in the variant column, not the label column: "Oil" gives kind 33,
// while its label "Paint" gives nothing. Renaming a variant therefore cuts off records that hold
// the old name.
std::optional<FilterKind> filter_kind_from_variant(std::string_view variant) {
    for (int k = 0; k < kFilterCount; ++k)
        if (kFilters[k].variant == variant) return FilterKind(k);
    return std::nullopt;
}

std::array<FilterKind, kFilterCount> filter_display_order() {
    std::array<FilterKind, kFilterCount> order{};
    // Inverts the display_pos column: Sunset is kind 30 at position 11, so order[11] becomes 30.
    // Each slot is written once because the positions are a permutation.
    for (int k = 0; k < kFilterCount; ++k) order[kFilters[k].display_pos] = FilterKind(k);
    return order;
}

std::array<std::string_view, kFilterCount> filter_labels() {
    std::array<std::string_view, kFilterCount> labels{};
    for (int k = 0; k < kFilterCount; ++k) labels[k] = kFilters[k].label;
    return labels;
}

std::array<EffectCategory, kFilterCount> filter_categories() {
    std::array<EffectCategory, kFilterCount> cats{};
    for (int k = 0; k < kFilterCount; ++k) cats[k] = kFilters[k].category;
    return cats;
}

// Uses the longer edge, so turning a picture by 90 degrees keeps its scale. 4000 x 3000 gives 4.0,
// and the floor of 0.25 holds for long edges of 250 pixels or less.
float size_scale(const RgbaBitmap& src) { return std::max(float(std::max(src.width, src.height)) / 1000.0f, 0.25f); }

RgbaBitmap apply_filter(const RgbaBitmap& src, FilterKind kind, float setting) {
    // Bodies reached through this dispatch don't see an empty picture, and a kind beyond the table
    // can't index it.
    if (kind >= kFilterCount || src.empty()) return src;
    const FilterEntry& e = kFilters[kind];
    // The single float argument has two meanings, split at this kind: the clamped setting for
    // effects, the size scale for classic filters, which ignore the setting.
    if (kind >= kFirstSettingKind) {
        // NaN (a damaged record) acts as 0, like any setting below the range.
        float p = std::min(std::max(setting, 0.0f), 1.0f);
        // NaN passes through the clamp, because std::max and std::min return their first argument
        // when the comparison is false. The negated test is true for NaN, where p < 0 would not
        // be.
        if (!(p >= 0.0f)) p = 0.0f;
        return e.fn(src, p);
    }
    return e.fn(src, size_scale(src));
}

RgbaBitmap apply_filter_mixed(const RgbaBitmap& src, FilterKind kind, float strength, float setting) {
    // Writing the test as !(strength > 0) also sends a NaN strength to the unchanged copy. Kind 0
    // leaves early since mixing a picture with itself has no purpose.
    if (kind == 0 || kind >= kFilterCount || !(strength > 0.0f)) return src;
    RgbaBitmap f = apply_filter(src, kind, setting);
    // Skips the mix when it would hardly show, and also takes strengths above 1, so mix_images
    // receives a value above 0 and below 0.999.
    if (strength >= 0.999f) return f;
    return mix_images(src, f, strength);
}

// The 0.5 matters just for kinds 34 and up; classic filters drop it in apply_filter.
RgbaBitmap apply_filter_default(const RgbaBitmap& src, FilterKind kind, float strength) {
    return apply_filter_mixed(src, kind, strength, 0.5f);
}

HugeVec<float> collect_luma(const RgbaBitmap& src) {
    HugeVec<float> l(src.pixel_count());
    const std::uint32_t w = src.width;
    parallel_rows(
        src.height,
        [&](std::size_t y0, std::size_t y1) {
            // One pointer runs through the whole band without being reset per row, which needs
            // rows stored back to back with no padding. Each band writes its own range of l, so no
            // locking is needed.
            const std::uint8_t* p = src.row(std::uint32_t(y0));
            for (std::size_t i = y0 * w; i < y1 * w; ++i, p += 4)
                l[i] = luma(float(p[0]), float(p[1]), float(p[2])) / 255.0f;
        },
        8);
    return l;
}

// Needs w and h of at least 1 and i below w x h; a zero width would divide by zero here.
float sobel_at(const float* l, std::uint32_t w, std::uint32_t h, std::size_t i) {
    const std::uint32_t x = std::uint32_t(i % w), y = std::uint32_t(i / w);
    // Tests x before subtracting because the type is unsigned and 0 - 1 would wrap. A border pixel
    // stands in for its missing neighbour, so a picture one pixel wide has no horizontal gradient.
    const std::uint32_t xl = x > 0 ? x - 1 : 0, xr = std::min(x + 1, w - 1);
    const float* up = l + std::size_t(y > 0 ? y - 1 : 0) * w;
    const float* mid = l + std::size_t(y) * w;
    const float* dn = l + std::size_t(std::min(y + 1, h - 1)) * w;
    float tl = up[xl], tc = up[x], tr = up[xr];
    float ml = mid[xl], mr = mid[xr];
    float bl = dn[xl], bc = dn[x], br = dn[xr];
    // Right column minus left, the middle row counted twice; gy does the same for bottom minus
    // top. The pixel at i itself has no weight in either sum.
    float gx = (tr + 2.0f * mr + br) - (tl + 2.0f * ml + bl);
    float gy = (bl + 2.0f * bc + br) - (tl + 2.0f * tc + tr);
    return std::sqrt(gx * gx + gy * gy);
}

HugeVec<float> edge_magnitude(const RgbaBitmap& src) {
    // The luma grid must be complete before the second pass, because a row at the edge of one band
    // reads rows that belong to the next.
    const HugeVec<float> l = collect_luma(src);
    HugeVec<float> e(src.pixel_count());
    const std::uint32_t w = src.width, h = src.height;
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t i = y0 * w; i < y1 * w; ++i) e[i] = sobel_at(l.data(), w, h, i);
        },
        8);
    return e;
}

RgbaBitmap multiply_alpha_by_mask(const RgbaBitmap& src, const GrayMask& mask) {
    RgbaBitmap out = src;
    // The shorter length keeps both buffers in bounds, and pixels past the end of the mask keep
    // their alpha. Pairing is by index, so rows line up only when the widths are equal.
    const std::size_t n = std::min(out.pixel_count(), mask.data.size());
    std::uint8_t* p = out.pixels.data();
    // Integer arithmetic: mask 128 on alpha 200 gives 25600 / 255 = 100. Mask 255 keeps alpha
    // exactly and mask 0 clears it.
    for (std::size_t i = 0; i < n; ++i) p[i * 4 + 3] = std::uint8_t(unsigned(mask.data[i]) * p[i * 4 + 3] / 255u);
    return out;
}

}  // namespace vx

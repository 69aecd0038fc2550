// The Effects catalogue: the one table of its 68 entries ("Original", the 33 classic filters and
// the 34 effects with a setting) with their labels, the variant names that edit records carry,
// categories, setting labels, display positions and bodies; the dispatch that applies an entry
// and mixes it with the source by a strength; the seeded generator every effect draws from; and
// two raster operations shared with other tools (the Sobel edge map and alpha times a mask).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

// Index into the catalogue, 0..67. Larger values only come from damaged projects.
using FilterKind = std::uint8_t;
inline constexpr int kFilterCount = 68;
// Kinds from here on take a setting 0..1; the ones below take none.
inline constexpr FilterKind kFirstSettingKind = 34;

enum class EffectCategory : std::uint8_t {
    Basic,
    Color,
    Film,
    Artistic,
    Blur,
    Distort,
    Light,
    RetroGlitch,
    Lens,
    Texture,
    Filters,
};
inline constexpr int kEffectCategoryCount = 11;
std::string_view effect_category_label(EffectCategory c);
// The order in which the Effects panel shows its category chips.
inline constexpr std::array<EffectCategory, kEffectCategoryCount> kEffectCategoryChipOrder{
    EffectCategory::Basic,    EffectCategory::Filters, EffectCategory::Light,   EffectCategory::RetroGlitch,
    EffectCategory::Color,    EffectCategory::Film,    EffectCategory::Lens,    EffectCategory::Texture,
    EffectCategory::Artistic, EffectCategory::Blur,    EffectCategory::Distort,
};

// The body of an entry. Entries with a setting get it clamped to 0..1; the classic filters get
// the size scale o of the source instead, so their radii follow the picture's resolution.
using FilterFn = RgbaBitmap (*)(const RgbaBitmap& src, float arg);
// The shape of an effect body (kinds 34..67): source and setting.
using EffectFn = FilterFn;

struct FilterEntry {
    std::string_view label;    // shown in the interface
    std::string_view variant;  // written into edit records
    EffectCategory category;
    std::string_view setting_label;  // empty: the entry has no setting
    FilterFn fn;
    std::uint8_t display_pos;  // position in the Effects list and its thumbnails
};

// The catalogue, indexed by kind.
const std::array<FilterEntry, kFilterCount>& filter_table();

std::string_view filter_label(FilterKind kind);         // "" above 67
std::string_view filter_variant_name(FilterKind kind);  // "" above 67
EffectCategory filter_category(FilterKind kind);        // Basic above 67
// The setting label for kinds 34..67, none for every other value.
std::optional<std::string_view> effect_slider_label(FilterKind kind);
// The kind whose variant name this is (edit records), if any.
std::optional<FilterKind> filter_kind_from_variant(std::string_view variant);
// The 68 kinds in the order of the Effects list.
std::array<FilterKind, kFilterCount> filter_display_order();
// The label and the category of every kind, in kind order (columns of the table).
std::array<std::string_view, kFilterCount> filter_labels();
std::array<EffectCategory, kFilterCount> filter_categories();

// o = max(max(w, h) / 1000, 0.25).
float size_scale(const RgbaBitmap& src);

// The entry at full strength. A kind above 67 gives a copy.
RgbaBitmap apply_filter(const RgbaBitmap& src, FilterKind kind, float setting);
// The entry mixed with the source by strength; kind 0 or strength <= 0 gives a copy, strength
// >= 0.999 the filtered picture unmixed. Every editing path uses this form.
RgbaBitmap apply_filter_mixed(const RgbaBitmap& src, FilterKind kind, float strength, float setting);
// apply_filter_mixed with setting 0.5.
RgbaBitmap apply_filter_default(const RgbaBitmap& src, FilterKind kind, float strength);

// ---- seeded randomness shared by every effect

// One step of the 64-bit xorshift generator; returns the new state.
inline std::uint64_t xorshift64(std::uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}
// The top 24 bits of a state as a fraction in [0, 1).
inline float xorshift_unit(std::uint64_t s) { return float(s >> 40) * (1.0f / 16777216.0f); }
// Steps the generator and returns the new state's fraction.
inline float xorshift_next_unit(std::uint64_t& s) { return xorshift_unit(xorshift64(s)); }
// The starting state for a seed number: (seed x 0x9E3779B97F4A7C15) OR 1, wrapping.
inline std::uint64_t xorshift_seed_state(std::uint64_t seed) { return (seed * 0x9E3779B97F4A7C15ull) | 1ull; }

// ---- shared raster operations

// An 8-bit single-channel raster, row-major (hole masks, cut-out results).
struct GrayMask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> data;

    GrayMask() = default;
    GrayMask(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 0)
        : width(w), height(h), data(std::size_t(w) * h, fill) {}
    bool empty() const { return width == 0 || height == 0; }
};

// Rec.709 luma / 255 of every pixel in row-major order (0..1, not clamped).
HugeVec<float> collect_luma(const RgbaBitmap& src);
// The Sobel gradient magnitude at pixel index i of a luma grid (edges clamped).
float sobel_at(const float* luma, std::uint32_t w, std::uint32_t h, std::size_t i);
// The Sobel magnitude of Rec.709 luma for every pixel, not normalised (a black-white step
// gives 4.0).
HugeVec<float> edge_magnitude(const RgbaBitmap& src);

// Alpha becomes mask x alpha / 255 (truncated), pairing pixels with mask bytes in row-major
// order over the shorter of the two; colour is untouched.
RgbaBitmap multiply_alpha_by_mask(const RgbaBitmap& src, const GrayMask& mask);

}  // namespace vx

// Decorative brushes: sparkles, hearts, stars, dots, a neon line or confetti stamped along the
// pointer path at a fixed spacing, each stamp jittered in place and size by the stroke's seeded
// generator, so a stroke replayed from the same seed paints the same pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

// A changed region in pixels, ends exclusive; the empty one is (u32 max, u32 max, 0, 0).
struct DirtyRect {
    std::uint32_t x0 = UINT32_MAX;
    std::uint32_t y0 = UINT32_MAX;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    // Widens this rectangle by another (minimum of the starts, maximum of the ends).
    void add(const DirtyRect& o);
    bool operator==(const DirtyRect&) const = default;
};

enum class BrushKind : std::uint8_t { Sparkle, Hearts, Stars, Dots, Neon, Confetti };
inline constexpr std::size_t kBrushKindCount = 6;

struct BrushKindInfo {
    BrushKind kind;
    std::string_view label;
    std::uint8_t display_position;  // 1 = first in the option sheet
    float size_base;                // the stamp's size factor is size_base + size_span * r
    float size_span;
    float jitter;   // position jitter, a fraction of the brush size
    float spacing;  // stamp spacing, a fraction of the brush size
    bool bloom;     // soft glow drawn out to 2.2 radii; alpha and (Neon) colour only grow
};

// In code order.
inline constexpr std::array<BrushKindInfo, kBrushKindCount> kBrushKinds{{
    {BrushKind::Sparkle, "Sparkle", 1, 0.5f, 0.8f, 0.6f, 1.1f, true},
    {BrushKind::Hearts, "Hearts", 3, 0.6f, 0.6f, 0.4f, 1.1f, false},
    {BrushKind::Stars, "Stars", 4, 0.5f, 0.7f, 0.5f, 1.1f, false},
    {BrushKind::Dots, "Dots", 5, 0.3f, 0.5f, 0.5f, 0.9f, false},
    {BrushKind::Neon, "Neon", 2, 1.0f, 0.0f, 0.0f, 0.12f, true},
    {BrushKind::Confetti, "Confetti", 6, 0.25f, 0.3f, 0.7f, 1.1f, false},
}};

// The table row of a kind (a code above 5 reads as Sparkle).
const BrushKindInfo& brush_kind_info(BrushKind kind);

// The state of one stroke.
struct DecoBrushState {
    std::uint64_t rng = 1;  // xorshift64 state
    bool has_last = false;  // a point of the stroke is stored
    float last_x = 0.0f;
    float last_y = 0.0f;
    float size = 10.0f;
    Rgba colour{255, 255, 255, 255};
    float carry = 0.0f;  // path length since the last stamp
    BrushKind kind = BrushKind::Sparkle;
};

// The state at the press of a stroke: the generator started from the seed counter's new value.
DecoBrushState start_brush_stroke(std::uint64_t seed, float size, Rgba colour, BrushKind kind);

// The stroke continues to (x, y): stamps every spacing pixels of path, carrying the remainder
// over to the next call. Returns the union of the stamps' rectangles, which `before` (when
// given) is called with before any pixel is written. The stamps are placed in order and painted
// in bands of rows on the worker pool, the same bytes on any number of threads.
DirtyRect brush_stroke_segment(DecoBrushState& state, float x, float y, RgbaBitmap& target,
                               const std::function<void(const DirtyRect&)>& before = {});

// One stamp centred near (cx, cy); the generator advances even when nothing is painted.
DirtyRect stamp_brush_dab(DecoBrushState& state, float cx, float cy, RgbaBitmap& target);

}  // namespace vx

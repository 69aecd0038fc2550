/*
 * Paints strokes made of separate stamps laid at even distances along the pointer's path.
 * start_brush_stroke sets up the state, then brush_stroke_segment is called per pointer position:
 * it walks from the last point, and place_stamp draws each stamp's random size, offset, turn and
 * colour in order from the state's generator. Only when a segment's stamps are all placed does
 * paint_stamps blend them into the target in parallel bands. Keeping the random draws out of the
 * parallel part makes a stroke repeatable from its seed and points.
 */
#include "engine/creative/decorative_brushes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

namespace {

// Segments longer than this many stamps stop early: a float path length that large no longer
// advances by one spacing.
constexpr std::uint32_t kMaxStampsPerSegment = 1u << 20;

// floor(v) or ceil(v) limited to 0..limit.
std::uint32_t clamp_edge(float v, std::uint32_t limit) { return std::min(saturating_u32(v), limit); }

// c is multiplied by the colour's alpha when blending; w moves the stamp's colour toward white
// beforehand.
struct Coverage {
    float c = 0.0f;  // coverage 0..1
    float w = 0.0f;  // whitening 0..1
};

// dx and dy are pixel offsets from the stamp's centre. R must be above zero because every kind
// divides by it; place_stamp leaves the rectangle empty otherwise. The turn matters only to Dots
// and Confetti.
Coverage stamp_coverage(BrushKind kind, float dx, float dy, float R, float cos_t, float sin_t) {
    switch (kind) {
        case BrushKind::Sparkle: {
            const float a = dx / R, b = dy / R;
            // The square roots bend the outline inward into four thin rays along the axes. At a =
            // 0.25, b = 0, k is 0.5 and core 0.5; on the diagonal a = b = 0.25, k is already 0 and
            // only the soft glow remains.
            const float k = std::max(1.0f - (std::sqrt(std::fabs(a)) + std::sqrt(std::fabs(b))), 0.0f);
            const float core = 2.0f * k * k;
            return {std::min(0.6f * std::exp(-3.0f * (a * a + b * b)) + core, 1.0f), std::min(1.5f * core, 1.0f)};
        }
        case BrushKind::Neon: {
            const float d = std::sqrt(dx * dx + dy * dy) / R;
            const float p = std::clamp((d - 0.25f) / 0.15f, 0.0f, 1.0f);
            // A smooth step: the white core is full up to 0.25 R and gone at 0.4 R. The glow
            // around it stops at 2.2 R, the same reach place_stamp gives the rectangle of a bloom
            // brush, and has faded to under 0.002 there.
            const float core = 1.0f - p * p * (3.0f - 2.0f * p);
            const float c = d > 2.2f ? 0.0f : std::min(0.55f * std::exp(-1.2f * d * d) + core, 1.0f);
            return {c, core};
        }
        case BrushKind::Hearts:
        case BrushKind::Stars: {
            const CropShape shape = kind == BrushKind::Hearts ? CropShape::Heart : CropShape::Star;
            // Multiplying by R turns box units into pixels, giving an edge one pixel wide: with R
            // = 10, a distance of 0.03 is 0.3 pixels outside and covers 0.2.
            return {std::clamp(0.5f - R * shape_sdf(shape, dx / R, dy / R), 0.0f, 1.0f), 0.0f};
        }
        case BrushKind::Dots:
        case BrushKind::Confetti: {
            const CropShape shape = kind == BrushKind::Dots ? CropShape::Circle : CropShape::Square;
            // Turns the pixel's offset back by the stamp's angle instead of turning the shape.
            const float xr = cos_t * dx + sin_t * dy;
            const float yr = -sin_t * dx + cos_t * dy;
            return {std::clamp(0.5f - R * shape_sdf(shape, xr / R, yr / R), 0.0f, 1.0f), 0.0f};
        }
    }
    return {};
}

}  // namespace

// An empty o gets no special case: its edges enter the min and max as they are, and paint_stamps
// also adds the default rectangles of stamps that paint nothing.
void DirtyRect::add(const DirtyRect& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
}

// An unknown code falls back to the first row. Callers therefore take the kind from the returned
// row, not from the state.
const BrushKindInfo& brush_kind_info(BrushKind kind) {
    const auto i = std::size_t(kind);
    return kBrushKinds[i < kBrushKindCount ? i : 0];
}

DecoBrushState start_brush_stroke(std::uint64_t seed, float size, Rgba colour, BrushKind kind) {
    DecoBrushState s;
    s.rng = xorshift_seed_state(seed);
    s.has_last = false;
    s.size = size;
    s.colour = colour;
    s.kind = kind;
    // With no last point and no carry, the first segment has length zero and stamps at once.
    s.carry = 0.0f;
    return s;
}

namespace {

// One stamp as the generator placed it: its centre, radius, turn and colour, and its rectangle
// (empty when it paints nothing).
struct Stamp {
    float cx = 0.0f, cy = 0.0f, R = 0.0f, cos_t = 1.0f, sin_t = 0.0f;
    Rgba colour{0, 0, 0, 0};
    DirtyRect rect;
};

// Draws the generator's numbers for one stamp near (cx, cy) over a target of width x height.
Stamp place_stamp(DecoBrushState& state, float cx, float cy, std::uint32_t width, std::uint32_t height) {
    // The order of the draws is part of the result: hue (Dots and Confetti), size (all but Neon),
    // x offset, y offset, angle. All are made before any early return, so a stamp off the canvas
    // advances the generator just like a visible one.
    const BrushKindInfo& info = brush_kind_info(state.kind);
    const BrushKind kind = info.kind;
    std::uint64_t& x = state.rng;
    Stamp st;
    st.colour = state.colour;
    float u = 1.0f;
    if (kind == BrushKind::Dots || kind == BrushKind::Confetti) {
        const auto hue = hue_colour(std::fmod(xorshift_next_unit(x) * 360.0f, 360.0f));
        // Alpha is set to 255, so the stroke colour's own alpha has no effect on these two kinds.
        st.colour = {trunc_to_byte(hue[0] * 255.0f), trunc_to_byte(hue[1] * 255.0f), trunc_to_byte(hue[2] * 255.0f),
                     255};
    }
    if (kind != BrushKind::Neon) u = info.size_base + info.size_span * xorshift_next_unit(x);
    const float t = info.jitter * state.size;
    cx += (2.0f * xorshift_next_unit(x) - 1.0f) * t;
    cy += (2.0f * xorshift_next_unit(x) - 1.0f) * t;
    const float theta = xorshift_next_unit(x) * 6.2831855f;

    const float R = state.size * 0.5f * u;
    const float E = info.bloom ? 2.2f * R : R;
    // Written as !(R > 0) so that not-a-number is refused too.
    if (!(R > 0.0f) || !std::isfinite(R) || !std::isfinite(cx) || !std::isfinite(cy)) return st;
    // Edges off the canvas clamp to its border: cx = -50 with E = 10 gives x0 = x1 = 0, an empty
    // rectangle.
    const DirtyRect rect{clamp_edge(std::floor(cx - E), width), clamp_edge(std::floor(cy - E), height),
                         clamp_edge(std::ceil(cx + E), width), clamp_edge(std::ceil(cy + E), height)};
    if (rect.empty()) return st;
    st.cx = cx, st.cy = cy, st.R = R, st.rect = rect;
    st.cos_t = std::cos(theta), st.sin_t = std::sin(theta);
    return st;
}

// The stamp's pixels in rows y0 .. y1 - 1.
void paint_stamp_rows(const Stamp& st, BrushKind kind, RgbaBitmap& target, std::uint32_t y0, std::uint32_t y1) {
    const bool bloom = brush_kind_info(kind).bloom;
    const float alpha = float(st.colour[3]) / 255.0f;
    const Rgba colour = st.colour;
    for (std::uint32_t py = std::max(y0, st.rect.y0); py < std::min(y1, st.rect.y1); ++py) {
        std::uint8_t* row = target.row(py);
        const float dy = float(py) + 0.5f - st.cy;
        for (std::uint32_t px = st.rect.x0; px < st.rect.x1; ++px) {
            const Coverage cov = stamp_coverage(kind, float(px) + 0.5f - st.cx, dy, st.R, st.cos_t, st.sin_t);
            // Blending at zero coverage would not be neutral: over_straight clears the colour
            // bytes of a fully transparent pixel.
            if (!(cov.c > 0.0f)) continue;
            Rgba S;
            // Moves each channel toward white by w, truncating: 100 at w = 0.5 becomes 177.
            for (int c = 0; c < 3; ++c) S[c] = std::uint8_t(float(colour[c]) + float(255 - colour[c]) * cov.w);
            S[3] = colour[3];
            std::uint8_t* p = row + std::size_t(px) * 4;
            const Rgba old{p[0], p[1], p[2], p[3]};
            composite_over_pixel(p, S, cov.c * alpha);
            if (bloom) p[3] = std::max(p[3], old[3]);
            // Neon only lightens: where the blend gives 180 over an old 200, the 200 stays.
            if (kind == BrushKind::Neon)
                for (int c = 0; c < 3; ++c) p[c] = std::max(p[c], old[c]);
        }
    }
}

// Paints the stamps in order, bands of rows on the pool: every pixel meets the stamps in the
// same order on any number of threads. Returns the union of their rectangles, which `before`
// sees first.
DirtyRect paint_stamps(const std::vector<Stamp>& stamps, BrushKind kind, RgbaBitmap& target,
                       const std::function<void(const DirtyRect&)>& before) {
    DirtyRect all;
    for (const Stamp& st : stamps) all.add(st.rect);
    if (all.empty()) return all;
    // Called once, before any pixel changes, and not at all when nothing will be painted.
    if (before) before(all);
    parallel_rows(
        all.y1 - all.y0,
        [&](std::size_t r0, std::size_t r1) {
            for (const Stamp& st : stamps)
                paint_stamp_rows(st, kind, target, all.y0 + std::uint32_t(r0), all.y0 + std::uint32_t(r1));
        },
        4);
    return all;
}

}  // namespace

// Places one stamp regardless of spacing. It advances the generator but leaves the last point and
// carry alone.
DirtyRect stamp_brush_dab(DecoBrushState& state, float cx, float cy, RgbaBitmap& target) {
    return paint_stamps({place_stamp(state, cx, cy, target.width, target.height)}, brush_kind_info(state.kind).kind,
                        target, {});
}

DirtyRect brush_stroke_segment(DecoBrushState& state, float x, float y, RgbaBitmap& target,
                               const std::function<void(const DirtyRect&)>& before) {
    // Returns before the state is touched, so the next finite point continues from the last good
    // one.
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    const float px = state.has_last ? state.last_x : x;
    const float py = state.has_last ? state.last_y : y;
    state.has_last = true;
    state.last_x = x;
    state.last_y = y;
    const BrushKind kind = brush_kind_info(state.kind).kind;
    // The step is at least one pixel, so a tiny brush cannot stall the loop below.
    const float f = std::max(brush_kind_info(state.kind).spacing * state.size, 1.0f);
    const float ddx = x - px, ddy = y - py;
    const float h = std::sqrt(ddx * ddx + ddy * ddy);
    std::vector<Stamp> stamps;
    if (h == 0.0f && state.carry == 0.0f) {
        stamps.push_back(place_stamp(state, x, y, target.width, target.height));
        // A tiny nonzero carry marks the first stamp as done; a repeated point without movement
        // then adds no second one.
        state.carry = 0.0001f;
        return paint_stamps(stamps, kind, target, before);
    }
    // Distance along this segment to the next stamp. With f = 10, carry = 4 and h = 25, stamps
    // fall at 6 and 16, and 9 is carried on.
    float l = f - state.carry;
    if (h < l) {
        state.carry = state.carry + h;
        return {};
    }
    // Keeps l / hh finite if h is zero and rounding has brought carry up to f.
    const float hh = std::max(h, 0.001f);
    for (std::uint32_t n = 0; l <= h && n < kMaxStampsPerSegment; ++n) {
        stamps.push_back(place_stamp(state, px + ddx * (l / hh), py + ddy * (l / hh), target.width, target.height));
        l += f;
    }
    // l has passed the end by now, so l - f is where the last stamp fell, and the carry is the
    // path left after it.
    state.carry = h + f - l;
    return paint_stamps(stamps, kind, target, before);
}

}  // namespace vx

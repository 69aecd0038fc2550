#include "engine/creative/callout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/document/document.hpp"
#include "engine/document/geometry.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {

namespace {

struct P2 {
    float x, y;
};

float segment_distance(P2 p, P2 a, P2 b) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len2 = ex * ex + ey * ey;
    const float t = len2 > 0.0f ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0f, 1.0f) : 0.0f;
    const float dx = p.x - (a.x + ex * t), dy = p.y - (a.y + ey * t);
    return std::sqrt(dx * dx + dy * dy);
}

float cross(P2 a, P2 b, P2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Distance to the tail triangle L, R, T measured to its two long sides, negative inside.
float tail_distance(P2 p, P2 L, P2 R, P2 T) {
    const float d = std::min(segment_distance(p, R, T), segment_distance(p, T, L));
    const float c1 = cross(L, R, p), c2 = cross(R, T, p), c3 = cross(T, L, p);
    const bool inside = (c1 >= 0.0f && c2 >= 0.0f && c3 >= 0.0f) || (c1 <= 0.0f && c2 <= 0.0f && c3 <= 0.0f);
    return inside ? -d : d;
}

// The bubble's shape and colours, in the picture's pixels.
struct Bubble {
    CalloutStyle style = CalloutStyle::Speech;
    float w = 0, h = 0, o = 0, cx = 0, cy = 0, k = 0;
    P2 L{}, R{}, T{}, b1{}, b2{};
    Rgba outline{}, fill{};

    // The pixel at column x of row y from the shape's signed distance: the outline, the fill
    // inside it, both edges smoothed over a pixel; left as it is where the shape does not reach.
    void pixel(std::uint32_t x, std::uint32_t y, std::uint8_t* p) const {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        const float u = (px - cx) / (w / 2.0f), v = (py - cy) / (h / 2.0f);
        float d;
        switch (style) {
            case CalloutStyle::Box: {
                const float r = 0.18f * k;
                const float qx = std::fabs(px - cx) - w / 2.0f + r, qy = std::fabs(py - cy) - h / 2.0f + r;
                const float mx = std::max(qx, 0.0f), my = std::max(qy, 0.0f);
                d = std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0f) - r;
                d = std::min(d, tail_distance({px, py}, L, R, T));
                break;
            }
            case CalloutStyle::Thought: {
                d = cloud_sdf(u, v) * k / 2.0f;
                const float d1 = std::sqrt((px - b1.x) * (px - b1.x) + (py - b1.y) * (py - b1.y)) - 0.13f * h;
                const float d2 = std::sqrt((px - b2.x) * (px - b2.x) + (py - b2.y) * (py - b2.y)) - 0.08f * h;
                d = std::min(d, std::min(d1, d2));
                break;
            }
            case CalloutStyle::Shout: {
                const float q = star_sector_position(u, v, 0.44879895f);
                const float r = 0.8f + (1.0f - 0.8f) * std::pow(q, 1.6f);
                d = (std::sqrt(u * u + v * v) - r) * 0.8f * k / 2.0f;
                break;
            }
            case CalloutStyle::Speech:
            case CalloutStyle::Whisper:
            default:
                d = (std::sqrt(u * u + v * v) - 1.0f) * k / 2.0f;
                d = std::min(d, tail_distance({px, py}, L, R, T));
                break;
        }
        const float c = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (!(c > 0.0f)) return;
        Rgba E = outline;
        if (style == CalloutStyle::Whisper && std::int64_t((px + py) / (4.0f * o)) % 2 == 0) E = fill;
        const float f = std::clamp(0.5f - (d + o), 0.0f, 1.0f);
        for (int ch = 0; ch < 3; ++ch) p[ch] = trunc_to_byte(float(E[ch]) + (float(fill[ch]) - float(E[ch])) * f);
        p[3] = trunc_to_byte(c * 255.0f);
    }
};

// Columns [x0, x1) of a row of an oval body, cut to the picture's w columns: the oval's distance
// is (sqrt(u^2 + v^2) - 1) k / 2, which changes by at most a pixel's worth from one pixel to the
// next, so where that radius is clear of `edge` by a pixel and more the bounds below hold for
// every pixel between them, whatever the float rounding.
struct Span {
    std::int64_t x0 = 0, x1 = 0;
};
Span oval_span(const Bubble& b, float py, double edge, bool outer, std::uint32_t w) {
    const double v = (double(py) - b.cy) / (b.h / 2.0);
    const double r = 1.0 + 2.0 * edge / b.k;
    if (r <= 0.0 || r * r <= v * v) return {};
    const double half = std::sqrt(r * r - v * v) * (b.w / 2.0);
    // Pixel x's centre is x + 0.5.
    const double lo = b.cx - half - 0.5, hi = b.cx + half - 0.5;
    Span s = outer ? Span{std::int64_t(std::floor(lo)) - 2, std::int64_t(std::ceil(hi)) + 3}
                   : Span{std::int64_t(std::ceil(lo)) + 2, std::int64_t(std::floor(hi)) - 1};
    s.x0 = std::clamp<std::int64_t>(s.x0, 0, w);
    s.x1 = std::clamp<std::int64_t>(s.x1, s.x0, w);
    return s;
}

// One row of the bubble. An oval body (Speech, Whisper) is worked out pixel by pixel only near
// its edge and over its tail: well inside, where both the edge's and the outline's smoothing are
// whole, the pixel is the fill, opaque (the tail only widens the inside); well outside and away
// from the tail it stays clear. Every pixel is the one Bubble::pixel gives.
void bubble_row(const Bubble& b, std::uint32_t y, std::uint8_t* row, std::uint32_t w, CalloutFill mode) {
    const bool oval = b.style == CalloutStyle::Speech || b.style == CalloutStyle::Whisper;
    const bool measured = std::isfinite(b.w) && std::isfinite(b.h) && std::isfinite(b.k) && std::isfinite(b.o) &&
                          b.w > 0.0f && b.h > 0.0f && b.k > 0.0f && b.o >= 0.0f;
    if (mode == CalloutFill::EveryPixel || !oval || !measured) {
        for (std::uint32_t x = 0; x < w; ++x) b.pixel(x, y, row + std::size_t(x) * 4);
        return;
    }
    const float py = float(y) + 0.5f;
    // Whole inside: distance at most -(0.5 + o), with a pixel to spare; clear outside: at least
    // 0.5, with a pixel to spare.
    const Span inside = oval_span(b, py, -(0.5 + double(b.o)) - 1.0, false, w);
    const Span reach = oval_span(b, py, 0.5 + 1.0, true, w);
    // The tail's box, widened past its smoothing.
    const float ty0 = std::min({b.L.y, b.R.y, b.T.y}) - 3.0f, ty1 = std::max({b.L.y, b.R.y, b.T.y}) + 3.0f;
    Span tail;
    if (py >= ty0 && py <= ty1) {
        const float tx0 = std::min({b.L.x, b.R.x, b.T.x}) - 3.0f, tx1 = std::max({b.L.x, b.R.x, b.T.x}) + 3.0f;
        tail = {std::clamp<std::int64_t>(std::int64_t(std::floor(tx0)), 0, w),
                std::clamp<std::int64_t>(std::int64_t(std::ceil(tx1)) + 1, 0, w)};
    }
    const Rgba solid{b.fill[0], b.fill[1], b.fill[2], 255};
    for (std::int64_t x = 0; x < std::int64_t(w); ++x) {
        std::uint8_t* p = row + std::size_t(x) * 4;
        if (x >= inside.x0 && x < inside.x1) {
            std::memcpy(p, solid.data(), 4);
        } else if ((x >= reach.x0 && x < reach.x1) || (x >= tail.x0 && x < tail.x1)) {
            b.pixel(std::uint32_t(x), y, p);
        }
    }
}

}  // namespace

CalloutGeometry callout_geometry(CalloutStyle style, float tw, float th, float s) {
    CalloutGeometry g;
    switch (style) {
        case CalloutStyle::Thought:
            g.w = (tw + 1.2f * s) * 1.3f;
            g.h = (th + 1.2f * s) * 1.45f;
            break;
        case CalloutStyle::Box:
            g.w = tw + 1.2f * s;
            g.h = th + 0.96f * s;
            break;
        case CalloutStyle::Shout:
            g.w = (tw + 1.2f * s) * 1.45f;
            g.h = (th + 1.2f * s) * 1.6f;
            break;
        case CalloutStyle::Speech:
        case CalloutStyle::Whisper:
        default:
            g.w = (tw + 1.2f * s) * 1.25f;
            g.h = (th + 1.2f * s) * 1.3f;
            break;
    }
    g.o = std::max(0.08f * s, 2.0f);
    g.W = saturating_u32(std::ceil(g.w + 4.0f * g.o));
    g.H = saturating_u32(std::ceil(g.h + 0.55f * g.h + 4.0f * g.o));
    g.cx = 2.0f * g.o + g.w / 2.0f;
    g.cy = 2.0f * g.o + g.h / 2.0f;
    return g;
}

RgbaBitmap render_callout(const CalloutSpec& spec, CalloutFill fill_mode) {
    const CalloutStyle style = std::size_t(spec.style) < kCalloutStyleCount ? spec.style : CalloutStyle::Speech;
    const float s = spec.size > 0.0f && std::isfinite(spec.size) ? spec.size : 10.0f;

    TextSpec ts;
    ts.text = spec.text;
    ts.font = spec.font;
    ts.size = s;
    ts.color = unpack_rgba(spec.text_colour);
    ts.outline = 0.0f;
    ts.outline_color = {42, 30, 46, 255};
    ts.letter_spacing = 0.0f;
    ts.line_height = 1.2f;
    ts.curve = 0.0f;
    ts.line_extra = 0.0f;
    ts.shadow = false;
    ts.background.reset();
    ts.font_padding = false;
    ts.align = TextAlign::Center;
    ts.runs.clear();
    ts.font_name.reset();
    ts.max_width.reset();
    const RgbaBitmap text = render_text_layer(ts);
    const float tw = float(text.width), th = float(text.height);

    const CalloutGeometry g = callout_geometry(style, tw, th, s);
    const float w = g.w, h = g.h, o = g.o, cx = g.cx, cy = g.cy;
    const std::uint32_t W = g.W, H = g.H;
    if (!geometry_size_fits(W, H)) return RgbaBitmap(1, 1);
    RgbaBitmap out = transparent_bitmap(W, H);

    Bubble b;
    b.style = style;
    b.w = w, b.h = h, b.o = o, b.cx = cx, b.cy = cy;
    b.k = std::min(w, h);
    const float tip = spec.tail_left ? 0.18f : 0.82f, base = spec.tail_left ? 0.32f : 0.68f;
    const float xt = 2.0f * o + tip * w, xb = 2.0f * o + base * w;
    const float yb = cy + 0.3f * h, yt = 2.0f * o + h + 0.495f * h;
    b.L = {xb - 0.1f * w, yb}, b.R = {xb + 0.1f * w, yb}, b.T = {xt, yt};
    const P2 bubble_from{xb, 2.0f * o + 0.95f * h};
    b.b1 = {bubble_from.x + (xt - bubble_from.x) * 0.35f, bubble_from.y + (yt - bubble_from.y) * 0.35f};
    b.b2 = {bubble_from.x + (xt - bubble_from.x) * 0.7f, bubble_from.y + (yt - bubble_from.y) * 0.7f};
    b.outline = unpack_rgba(spec.outline);
    b.fill = spec.bubble;

    // The bubble of a 24-megapixel photo's callout is millions of pixels: its rows are spread
    // over the pool, and an oval body's rows are worked out only where its edge or its tail
    // passes (bubble_row).
    parallel_rows(
        H,
        [&](std::size_t r0, std::size_t r1) {
            for (std::uint32_t y = std::uint32_t(r0); y < r1; ++y) bubble_row(b, y, out.row(y), W, fill_mode);
        },
        16);

    // The text over the body's centre.
    const std::int64_t ox = std::int64_t(round_half_away(cx - tw / 2.0f));
    const std::int64_t oy = std::int64_t(round_half_away(cy - th / 2.0f));
    parallel_rows(
        text.height,
        [&](std::size_t j0, std::size_t j1) {
            for (std::uint32_t j = std::uint32_t(j0); j < j1; ++j) {
                const std::int64_t y = oy + j;
                if (y < 0 || y >= std::int64_t(H)) continue;
                for (std::uint32_t i = 0; i < text.width; ++i) {
                    const std::int64_t x = ox + i;
                    if (x < 0 || x >= std::int64_t(W)) continue;
                    const std::uint8_t* t = text.at(i, j);
                    if (t[3] == 0) continue;
                    composite_over_pixel(out.at(std::uint32_t(x), std::uint32_t(y)), {t[0], t[1], t[2], t[3]},
                                         float(t[3]) / 255.0f);
                }
            }
        },
        16);
    return out;
}

}  // namespace vx

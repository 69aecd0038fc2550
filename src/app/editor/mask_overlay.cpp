// Mask pictures, outlines, the ants and their painting.
#include "app/editor/mask_overlay.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/shell/theme.hpp"
#include "engine/core/parallel.hpp"

namespace vx {
namespace {

// Turns float coverage masks into RGBA pictures, and outlines into point lists, dashes and ImGui
// draw calls. The image builders first pass the mask through usable(), then fill separate rows in
// parallel. The removal and selection pictures are sampled down by a shared step so that neither
// side exceeds 1200 pixels, while the dim picture keeps the mask's size. The painters map image
// positions through the view at draw time, except the path painters, which expect screen points
// already.
constexpr float kPi = 3.14159265358979f;

// Clamps before the cast, then drops the fraction: 127.5 becomes 127 and 300 becomes 255.
std::uint8_t byte_of(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }
// Values outside 0..1 are clamped, but x and y are not checked, so the caller keeps them inside
// the mask.
float coverage(const FloatMask& m, std::uint32_t x, std::uint32_t y) {
    return std::clamp(m.data[std::size_t(y) * m.width + x], 0.0f, 1.0f);
}

// The sampling step in mask pixels, and the size of the picture that results from it.
struct Reduced {
    std::uint32_t c, w, h;
};
// A 2500 x 1000 mask gives step 3 and a picture of 833 x 333. The lower bound of 1 matters for
// thin masks: at 3000 x 2 the height 2 / 3 would otherwise be 0.
Reduced reduced_size(const FloatMask& mask) {
    const std::uint32_t c = mask_overlay_factor(mask.width, mask.height);
    return {c, std::max(1u, mask.width / c), std::max(1u, mask.height / c)};
}

// The product is formed in size_t, so large sides don't wrap at 32 bits. Data longer than needed
// is accepted; shorter data would let the row loops read past the end.
bool usable(const FloatMask& mask) {
    return mask.width > 0 && mask.height > 0 && mask.data.size() >= std::size_t(mask.width) * mask.height;
}

ImVec2 im(ScreenPoint p) { return ImVec2(p[0], p[1]); }

}  // namespace

// Rounds up, so 1200 stays at step 1 and 1201 already gives 2. An empty size gives 1, which keeps
// the result usable as a divisor.
std::uint32_t mask_overlay_factor(std::uint32_t w, std::uint32_t h) {
    const double c = std::ceil(double(std::max(w, h)) / 1200.0);
    return c >= 4294967295.0 ? 4294967295u : std::max(1u, std::uint32_t(c));
}

// Takes one mask value per step instead of averaging, so details narrower than the step can drop
// out. The colour is constant and only alpha follows the mask: 0.5 gives 75.
RgbaBitmap remove_mask_overlay(const FloatMask& mask) {
    if (!usable(mask)) return RgbaBitmap(1, 1);
    const Reduced r = reduced_size(mask);
    RgbaBitmap out(r.w, r.h);
    parallel_rows(r.h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint32_t sy = std::min(std::uint32_t(y) * r.c, mask.height - 1);
            std::uint8_t* row = out.pixels.data() + y * std::size_t(r.w) * 4;
            for (std::uint32_t x = 0; x < r.w; ++x) {
                const float m = mask.data[std::size_t(sy) * mask.width + std::min(x * r.c, mask.width - 1)];
                row[x * 4 + 0] = 235;
                row[x * 4 + 1] = 64;
                row[x * 4 + 2] = 52;
                row[x * 4 + 3] = byte_of(150.0f * m);
            }
        }
    });
    return out;
}

RgbaBitmap selection_overlay_image(const FloatMask& mask) {
    if (!usable(mask)) return RgbaBitmap(1, 1);
    const Reduced r = reduced_size(mask);
    // The pixels may start uninitialized because the loop below writes all four bytes of each one,
    // on the edge path as well as the tinted one.
    RgbaBitmap out = RgbaBitmap::uninitialized(r.w, r.h);
    const std::uint32_t last_x = mask.width - 1, last_y = mask.height - 1;
    // Whether a sampled value is above 0, one flag per row (so nothing depends on the threads).
    std::vector<std::uint8_t> row_selects(r.h, 0);
    parallel_rows(r.h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            bool any = false;
            const std::uint32_t sy = std::min(std::uint32_t(y) * r.c, last_y);
            const std::uint32_t sy1 = std::min(std::uint32_t(y + 1) * r.c, last_y);
            std::uint8_t* row = out.pixels.data() + y * std::size_t(r.w) * 4;
            for (std::uint32_t x = 0; x < r.w; ++x) {
                // The neighbour lies one whole step away, so it is the next output pixel's sample.
                // In the last column it can fall outside, as with width 1200 and step 1, where x +
                // 1 is 1200 and is held at 1199.
                const std::uint32_t sx = std::min(x * r.c, last_x), sx1 = std::min((x + 1) * r.c, last_x);
                const float o = coverage(mask, sx, sy), t = coverage(mask, sx1, sy), u = coverage(mask, sx, sy1);
                any = any || o > 0.0f || t > 0.0f || u > 0.0f;
                std::uint8_t* p = row + x * 4;
                // Sums the change towards the right and the lower neighbour. With o = 1, t = 0 and
                // u = 1 the sum is -1, so the pixel becomes part of the light outline; an even
                // area gives 0.
                if (std::fabs(t + u - 2.0f * o) > 0.4f) {
                    p[0] = p[1] = p[2] = 255;
                    p[3] = 230;
                    continue;
                }
                // Mixes black at alpha 130 outside with a blue at alpha 34 inside. Dividing by the
                // mixed alpha gives straight colour, and that alpha is at least 34, so it is never
                // a division by zero. At o = 0.5, a is 82 and v is 17, giving (12, 22, 50, 82).
                const float a = 130.0f * (1.0f - o) + 34.0f * o, v = 34.0f * o;
                p[0] = byte_of(62.0f * v / a);
                p[1] = byte_of(108.0f * v / a);
                p[2] = byte_of(242.0f * v / a);
                p[3] = byte_of(a);
            }
            // One byte per row lets parallel blocks store their flags without sharing an element.
            row_selects[y] = any ? 1 : 0;
        }
    });
    // An emptied selection shows nothing; only when no sampled value told, the whole mask is read.
    if (std::find(row_selects.begin(), row_selects.end(), 1) == row_selects.end() && mask.is_empty())
        std::fill(out.pixels.begin(), out.pixels.end(), std::uint8_t(0));
    return out;
}

// Darkens what the mask leaves out: coverage 0 gives alpha 170, 0.25 gives 127 and 1 gives 0. A
// size mismatch returns a default bitmap, since the loop uses one flat index for both mask and
// picture.
RgbaBitmap mask_dim_overlay(std::uint32_t w, std::uint32_t h, const FloatMask& mask) {
    if (mask.width != w || mask.height != h || !usable(mask)) return RgbaBitmap();
    RgbaBitmap out(w, h);
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * w; i < y1 * w; ++i) {
            out.pixels[i * 4 + 0] = 8;
            out.pixels[i * 4 + 1] = 6;
            out.pixels[i * 4 + 2] = 10;
            out.pixels[i * 4 + 3] = byte_of(170.0f * (1.0f - mask.data[i]));
        }
    });
    return out;
}

// The corners may come in any order. Neither shape repeats its first point at the end, and the
// path functions below don't join the ends, so a closed outline needs that point appended.
std::vector<ScreenPoint> canvas_polygon_points(bool ellipse, float x0, float y0, float x1, float y1) {
    const float left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (!ellipse) return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const float cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    std::vector<ScreenPoint> out;
    out.reserve(96);
    for (int k = 0; k < 96; ++k) {
        const float th = float(k) / 96.0f * 2.0f * kPi;
        out.push_back({cx + rx * std::cos(th), cy + ry * std::sin(th)});
    }
    return out;
}

// Wraps in double before narrowing, so the motion stays smooth at large times; 10.25 seconds gives
// 246 mod 12 = 6. The wrap is seamless only while 12 is a whole multiple of the dash period, which
// is twice kAntsDash.
float ants_phase(double seconds) { return float(std::fmod(24.0 * seconds, 12.0)); }

// Walks the path by arc length and cuts it wherever the pattern switches. With dash 6, gap 6 and
// phase 3, a straight line of 20 gets dashes at 3..9 and 15..20; a larger phase moves them
// forward.
std::vector<std::vector<ScreenPoint>> dash_path(std::span<const ScreenPoint> path, float dash, float gap, float phase) {
    std::vector<std::vector<ScreenPoint>> out;
    const float period = dash + gap;
    if (path.size() < 2 || !(period > 0.0f)) return out;
    // Position along the pattern of arc length s: in a dash while it is below `dash`.
    auto pattern = [&](float s) {
        const float m = std::fmod(s - phase, period);
        // fmod keeps the sign of its first argument, so a position before the phase comes out
        // negative: -3 with period 12 becomes 9.
        return m < 0.0f ? m + period : m;
    };
    float s = 0.0f;  // arc length at the start of the segment
    bool open = false;  // the last dash goes on
    for (std::size_t i = 1; i < path.size(); ++i) {
        const ScreenPoint a = path[i - 1], b = path[i];
        const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
        // Repeated points are skipped, as at() divides by the length. A dash that is open stays
        // open across them.
        if (!(len > 0.0f)) continue;
        auto at = [&](float d) { return ScreenPoint{a[0] + (b[0] - a[0]) * d / len, a[1] + (b[1] - a[1]) * d / len}; };
        float done = 0.0f;
        while (done < len) {
            const float m = pattern(s + done);
            const bool dash_now = m < dash;
            float to_switch = dash_now ? dash - m : period - m;
            if (!(to_switch > 1e-4f)) to_switch = 1e-4f;
            const float step = std::min(to_switch, len - done);
            if (dash_now) {
                // A dash still open from the previous segment gets no new start, so it bends round
                // the corner as one polyline.
                if (!open) out.push_back({at(done)});
                out.back().push_back(at(done + step));
                open = true;
            } else {
                open = false;
            }
            done += step;
        }
        s += len;
    }
    std::erase_if(out, [](const std::vector<ScreenPoint>& d) { return d.size() < 2; });
    return out;
}

// Stretches the whole texture over the layer's rectangle, so a picture sampled down from the mask
// still covers the full layer.
void paint_mask_texture(ImDrawList* painter, const ViewTransform& view, const Texture& texture, const Layer& layer) {
    if (!texture) return;
    const ScreenPoint a = view.image_to_screen({float(layer.x), float(layer.y)});
    const ScreenPoint b = view.image_to_screen({float(layer.x) + float(layer.width()), float(layer.y) + float(layer.height())});
    painter->AddImage(texture.id(), im(a), im(b));
}

// Takes screen points and leaves the ends unjoined; fewer than two points draw nothing.
void paint_open_path(ImDrawList* painter, std::span<const ScreenPoint> path, float width, std::uint32_t straight_rgba) {
    if (path.size() < 2) return;
    std::vector<ImVec2> pts;
    pts.reserve(path.size());
    for (const ScreenPoint& p : path) pts.push_back(im(p));
    painter->AddPolyline(pts.data(), int(pts.size()), straight_rgba, ImDrawFlags_None, width);
}

void paint_marching_ants(ImDrawList* painter, std::span<const ScreenPoint> path, double seconds) {
    if (path.size() < 2) return;
    // The solid black line goes first, so the white dashes of equal width cover it and black shows
    // in the gaps.
    paint_open_path(painter, path, 1.5f, IM_COL32(0, 0, 0, 255));
    for (const std::vector<ScreenPoint>& d : dash_path(path, kAntsDash, kAntsDash, ants_phase(seconds)))
        paint_open_path(painter, d, 1.5f, IM_COL32(255, 255, 255, 255));
}

// Box and strokes are in image coordinates; a null box is skipped, and so is a stroke without
// points.
void paint_cutout_marks(ImDrawList* painter, const ViewTransform& view, const CropRect* box,
                        std::span<const CutoutStrokeView> strokes) {
    if (box) {
        const ScreenPoint a = view.image_to_screen({box->x, box->y});
        const ScreenPoint b = view.image_to_screen({box->x + box->width, box->y + box->height});
        painter->AddRect(im(a), im(b), im_color(rgb(217, 164, 65)), 0.0f, 0, 2.0f);
    }
    for (const CutoutStrokeView& s : strokes) {
        const ImU32 colour = cutout_stroke_keeps(s.mode) ? im_color(Color{33, 121, 66, 140}) : im_color(Color{132, 38, 33, 140});
        if (s.points.size() == 1) {
            // A single point has no line to draw, so it becomes a dot as wide as the brush: size
            // 10 at zoom 2 gives radius 10.
            painter->AddCircleFilled(im(view.image_to_screen(s.points[0])), view.zoom * s.size / 2.0f, colour);
        } else if (s.points.size() > 1) {
            std::vector<ScreenPoint> screen;
            screen.reserve(s.points.size());
            for (const ScreenPoint& p : s.points) screen.push_back(view.image_to_screen(p));
            // Width follows the zoom but stops at 2 pixels, so size 10 at zoom 0.1 is drawn 2 wide
            // instead of 1.
            paint_open_path(painter, screen, std::max(view.zoom * s.size, 2.0f), colour);
        }
    }
}

}  // namespace vx

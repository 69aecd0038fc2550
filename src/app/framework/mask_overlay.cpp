// Mask pictures, outlines, the ants and their painting.
#include "app/framework/mask_overlay.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include <imgui.h>

#include "app/shell/theme.hpp"
#include "engine/core/parallel.hpp"

namespace vx {
namespace {

// Turns float coverage masks into small straight-alpha pictures, keeps one of them in step with
// its texture, and draws mask pictures, outlines, marching ants and cut-out marks through ImGui. A
// mask is sampled every c-th pixel: reduced_size picks the step, sample_columns lists the columns,
// and remake_rect fills picture rows in parallel by the tint or the selection rule. The one-off
// picture functions and MaskOverlayCache::refresh share that path. For the cache, changed boxes
// are marked first, then refresh uses them up and repairs only the picture pixels that read them.
// The paint functions come after that and change no mask or picture.
constexpr float kPi = 3.14159265358979f;

// Truncates rather than rounds, so 12.85 becomes 12. The clamp comes first because converting a
// float outside the byte's range is undefined.
std::uint8_t byte_of(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// The sampling step c in mask pixels, and the picture size w x h that follows from it.
struct Reduced {
    std::uint32_t c, w, h;
};
Reduced reduced_size(const FloatMask& mask) {
    // A 4000 x 3000 mask gives c = 4 and a 1000 x 750 picture. A 5000 x 3 mask gives c = 5, where
    // 3 / 5 is 0, so the height is raised to 1.
    const std::uint32_t c = mask_overlay_factor(mask.width, mask.height);
    return {c, std::max(1u, mask.width / c), std::max(1u, mask.height / c)};
}

// The helpers below index the mask without checks of their own, so the public functions ask this
// first. The product is taken in size_t because two 32-bit sides can overflow 32 bits.
bool usable(const FloatMask& mask) {
    return mask.width > 0 && mask.height > 0 && mask.data.size() >= std::size_t(mask.width) * mask.height;
}

ImVec2 im(ScreenPoint p) { return ImVec2(p[0], p[1]); }

// The mask column or row of every c-th sample, the last one clamped: index n of n + 1.
std::uint32_t sample_index(std::uint32_t n, std::uint32_t c, std::uint32_t size) {
    // Needs size above 0, since size - 1 would wrap. With c = 1 and size 10, index 10 is clamped
    // to 9, so the extra last sample repeats the final pixel.
    return std::uint32_t(std::min<std::uint64_t>(std::uint64_t(n) * c, size - 1));
}
std::vector<std::uint32_t> sample_columns(const FloatMask& mask, const Reduced& r) {
    // One entry more than the picture is wide, because the selection rule also reads the column to
    // the right of its pixel.
    std::vector<std::uint32_t> cols(std::size_t(r.w) + 1);
    for (std::uint32_t x = 0; x <= r.w; ++x) cols[x] = sample_index(x, r.c, mask.width);
    return cols;
}

// Pixels x0..x1 of picture row y by the tint rule, from the pixel at `out`.
void tint_run(const FloatMask& mask, const Reduced& r, const std::uint32_t* cols, std::uint32_t y, std::uint32_t x0,
              std::uint32_t x1, std::uint8_t* out) {
    const float* row = mask.data.data() + std::size_t(sample_index(y, r.c, mask.height)) * mask.width;
    for (std::uint32_t x = x0; x < x1; ++x, out += 4) {
        out[0] = 235;
        out[1] = 64;
        out[2] = 52;
        out[3] = byte_of(150.0f * row[cols[x]]);
    }
}

// Pixels x0..x1 of picture row y by the selection rule, from the pixel at `out`; flags[i] tells
// whether a sample pixel x0 + i read is above 0. Returns how many are.
std::size_t selection_run(const FloatMask& mask, const Reduced& r, const std::uint32_t* cols, std::uint32_t y,
                          std::uint32_t x0, std::uint32_t x1, std::uint8_t* out, std::uint8_t* flags) {
    const float* row0 = mask.data.data() + std::size_t(sample_index(y, r.c, mask.height)) * mask.width;
    // Below the last picture row this is clamped to the mask's last row, so the lower neighbour
    // can always be read.
    const float* row1 = mask.data.data() + std::size_t(sample_index(y + 1, r.c, mask.height)) * mask.width;
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    std::size_t positive = 0;
    // Away from edges a pixel follows from o alone; runs of one value (most of a mask) reuse it.
    float last = std::numeric_limits<float>::quiet_NaN();
    std::uint8_t inner[4] = {0, 0, 0, 0};
    for (std::uint32_t x = x0; x < x1; ++x, out += 4) {
        // The pixel's own sample, the next one to the right and the next one below, each a step of
        // c mask pixels away.
        const float o = unit(row0[cols[x]]), t = unit(row0[cols[x + 1]]), u = unit(row1[cols[x]]);
        // Any of the three samples counts, not just the pixel's own. A change to one sample can
        // therefore alter the flags of the pixels to its left and above, which refresh allows for
        // by widening its box.
        const bool any = o > 0.0f || t > 0.0f || u > 0.0f;
        flags[x - x0] = any ? 1 : 0;
        positive += any ? 1 : 0;
        // Sums the steps to the right and downwards. With o = 1, t = 0, u = 1 the result is 1 and
        // the pixel turns white; a soft ramp of 0.5, 0.6, 0.6 gives 0.2 and keeps its fill.
        if (std::fabs(t + u - 2.0f * o) > 0.4f) {
            out[0] = out[1] = out[2] = 255;
            out[3] = 230;
            continue;
        }
        // NaN equals nothing, so the first non-edge pixel always computes its colour.
        if (!(o == last)) {
            // Mixes black at 130 and blue at 34 by o, then divides by the mixed alpha to get
            // straight colour. For o = 0.5, a is 82 and v is 17, giving RGB (12, 22, 50) at alpha
            // 82. The divisor never drops below 34.
            const float a = 130.0f * (1.0f - o) + 34.0f * o, v = 34.0f * o;
            inner[0] = byte_of(62.0f * v / a);
            inner[1] = byte_of(108.0f * v / a);
            inner[2] = byte_of(242.0f * v / a);
            inner[3] = byte_of(a);
            last = o;
        }
        std::memcpy(out, inner, 4);
    }
    return positive;
}

// Picture rows y0..y1, columns x0..x1 remade by the rule; for Selection the flags of those
// pixels (a picture-sized array) follow, and the change in their count is returned.
std::ptrdiff_t remake_rect(const FloatMask& mask, const Reduced& r, const std::uint32_t* cols, MaskPictureRule rule,
                           RgbaBitmap& picture, std::uint8_t* flags, std::uint32_t x0, std::uint32_t y0,
                           std::uint32_t x1, std::uint32_t y1) {
    // One slot per row, so parallel bands write their results without sharing a counter; the sum
    // is taken afterwards.
    std::vector<std::ptrdiff_t> change(y1 - y0, 0);
    parallel_rows(y1 - y0, [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i) {
            const std::uint32_t y = y0 + std::uint32_t(i);
            std::uint8_t* out = picture.at(x0, y);
            // Tint leaves the loop here before the flags are touched, which is why its callers may
            // pass a null or empty array.
            if (rule == MaskPictureRule::Tint) {
                tint_run(mask, r, cols, y, x0, x1, out);
                continue;
            }
            std::uint8_t* f = flags + std::size_t(y) * r.w + x0;
            // The old flags must be counted before selection_run overwrites them; the difference
            // is what keeps a running total right without recounting the picture.
            const std::ptrdiff_t before = std::count(f, f + (x1 - x0), std::uint8_t(1));
            change[i] = std::ptrdiff_t(selection_run(mask, r, cols, y, x0, x1, out, f)) - before;
        }
    });
    std::ptrdiff_t total = 0;
    for (std::ptrdiff_t d : change) total += d;
    return total;
}

// The first mask position above 0 inside the box, or none.
std::optional<std::size_t> first_positive(const FloatMask& mask, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                          std::uint32_t y1) {
    // Bands of rows over the pool, each stopping at its first value above 0 or once a band above
    // has found one: an empty 24-megapixel mask is 96 MB to read.
    constexpr std::size_t kNone = std::size_t(-1);
    // Holds the lowest position found so far. The start value is the largest size_t, so every real
    // position is lower.
    std::atomic<std::size_t> first{kNone};
    parallel_rows(
        y1 > y0 ? y1 - y0 : 0,
        [&](std::size_t r0, std::size_t r1) {
            for (std::size_t y = y0 + r0; y < y0 + r1; ++y) {
                // Every position in this row is above the one already found, so the band can stop.
                // A stale read only costs some extra rows.
                if (first.load(std::memory_order_relaxed) < y * mask.width) return;
                const float* row = mask.data.data() + y * mask.width;
                for (std::uint32_t x = x0; x < x1; ++x)
                    if (row[x] > 0.0f) {
                        const std::size_t at = y * mask.width + x;
                        std::size_t seen = first.load(std::memory_order_relaxed);
                        // Only ever lowers the shared value. A failed exchange reloads seen, and
                        // the loop ends once another band has stored something lower, so the
                        // result does not depend on which band finishes first.
                        while (at < seen && !first.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {}
                        return;
                    }
            }
        },
        16);
    const std::size_t at = first.load();
    if (at == kNone) return std::nullopt;
    return at;
}

}  // namespace

std::uint32_t mask_overlay_factor(std::uint32_t w, std::uint32_t h) {
    // A longer side of 1200 gives 1 and 1201 gives 2. A 0 x 0 mask gives 0 here, which the maximum
    // below raises to 1 so that callers can divide by it.
    const double c = std::ceil(double(std::max(w, h)) / 1200.0);
    return c >= 4294967295.0 ? 4294967295u : std::max(1u, std::uint32_t(c));
}

RgbaBitmap remove_mask_overlay(const FloatMask& mask) {
    if (!usable(mask)) return RgbaBitmap(1, 1);
    const Reduced r = reduced_size(mask);
    const std::vector<std::uint32_t> cols = sample_columns(mask, r);
    // The pixels may start uninitialized because the call below covers the whole picture and
    // writes all four bytes of each pixel.
    RgbaBitmap out = RgbaBitmap::uninitialized(r.w, r.h);
    remake_rect(mask, r, cols.data(), MaskPictureRule::Tint, out, nullptr, 0, 0, r.w, r.h);
    return out;
}

RgbaBitmap selection_overlay_image(const FloatMask& mask) {
    if (!usable(mask)) return RgbaBitmap(1, 1);
    const Reduced r = reduced_size(mask);
    const std::vector<std::uint32_t> cols = sample_columns(mask, r);
    RgbaBitmap out = RgbaBitmap::uninitialized(r.w, r.h);
    // Starting from zeros makes the change returned by remake_rect equal to the full count of
    // flagged pixels.
    std::vector<std::uint8_t> flags(std::size_t(r.w) * r.h, 0);
    const std::ptrdiff_t sampled =
        remake_rect(mask, r, cols.data(), MaskPictureRule::Selection, out, flags.data(), 0, 0, r.w, r.h);
    // An emptied selection shows nothing; only when no sampled value told, the whole mask is read.
    if (sampled == 0 && mask.is_empty()) std::fill(out.pixels.begin(), out.pixels.end(), std::uint8_t(0));
    return out;
}

RgbaBitmap mask_dim_overlay(std::uint32_t w, std::uint32_t h, const FloatMask& mask) {
    if (mask.width != w || mask.height != h || !usable(mask)) return RgbaBitmap();
    RgbaBitmap out(w, h);
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        // Picture and mask have the same size here, so one index serves both. Coverage 0 gives
        // alpha 170, 0.5 gives 85 and 1 gives 0.
        for (std::size_t i = y0 * w; i < y1 * w; ++i) {
            out.pixels[i * 4 + 0] = 8;
            out.pixels[i * 4 + 1] = 6;
            out.pixels[i * 4 + 2] = 10;
            out.pixels[i * 4 + 3] = byte_of(170.0f * (1.0f - mask.data[i]));
        }
    });
    return out;
}

void MaskOverlayCache::refresh(const FloatMask& mask, MaskPictureRule rule, bool whole, std::string_view name) {
    // Marks can reach past the mask's edges, so the box is cut to its present size before it is
    // used.
    const PixelRect box{std::min(marked_.x0, mask.width), std::min(marked_.y0, mask.height),
                        std::min(marked_.x1, mask.width), std::min(marked_.y1, mask.height)};
    // Cleared after the copy and before the early returns, so a mark is dropped even when the mask
    // cannot be drawn.
    marked_ = {};
    if (!usable(mask)) return;
    const Reduced r = reduced_size(mask);
    // A patch only makes sense on top of a picture of the same mask size and rule; anything else
    // forces a full remake.
    whole = whole || !texture_ || picture_.empty() || rule != rule_ || mask.width != mask_w_ || mask.height != mask_h_;
    if (!whole && box.empty()) return;
    // An earlier "empty" answer may be relied on only when the change is confined to the box, so a
    // full remake discards it.
    const bool was_empty = empty_ && !whole;
    if (whole) {
        // Compared before the picture is replaced, since it also decides below whether the texture
        // can be updated in place or must be created.
        const bool same_size = picture_.width == r.w && picture_.height == r.h;
        if (!same_size) picture_ = RgbaBitmap::uninitialized(r.w, r.h);
        columns_ = sample_columns(mask, r);
        // All flags go back to 0 so that the change returned below is the new total. Tint needs no
        // flags and keeps the array empty.
        samples_.assign(rule == MaskPictureRule::Selection ? std::size_t(r.w) * r.h : 0, 0);
        sampled_ = 0;
        rule_ = rule;
        mask_w_ = mask.width;
        mask_h_ = mask.height;
        sampled_ = std::size_t(remake_rect(mask, r, columns_.data(), rule, picture_, samples_.data(), 0, 0, r.w, r.h));
        if (texture_ && same_size) update_texture(texture_, picture_, AlphaMode::Straight);
        else texture_ = create_texture(name, picture_, AlphaMode::Straight);
    } else {
        // The picture pixels whose samples fall in the box: a pixel reads its own column and row
        // and the next ones, so the box reaches one pixel further up and to the left.
        const std::uint32_t x0 = box.x0 / r.c > 0 ? box.x0 / r.c - 1 : 0, y0 = box.y0 / r.c > 0 ? box.y0 / r.c - 1 : 0;
        // The box's end is exclusive, hence the - 1 before dividing. With c = 4 and box columns 10
        // to 21, x0 is 2 - 1 = 1 and x1 is 20 / 4 + 1 = 6, so picture columns 1 to 5 are remade.
        const std::uint32_t x1 = std::min(r.w, (box.x1 - 1) / r.c + 1), y1 = std::min(r.h, (box.y1 - 1) / r.c + 1);
        if (x0 >= x1 || y0 >= y1) return;
        // The change is negative when a stroke erases more flagged pixels than it adds, so the sum
        // is done in signed numbers.
        sampled_ = std::size_t(std::ptrdiff_t(sampled_) +
                               remake_rect(mask, r, columns_.data(), rule, picture_, samples_.data(), x0, y0, x1, y1));
        // The remade pixels are copied row by row into a bitmap of their own, because rows of the
        // full picture are wider than the region being uploaded.
        patch_ = RgbaBitmap::uninitialized(x1 - x0, y1 - y0);
        for (std::uint32_t y = y0; y < y1; ++y) std::memcpy(patch_.row(y - y0), picture_.at(x0, y), patch_.stride());
        update_texture_region(texture_, x0, y0, patch_, AlphaMode::Straight);
    }
    // Only Selection needs this answer; shown() ignores emptiness under Tint.
    if (rule == MaskPictureRule::Selection)
        settle_emptiness(mask, whole ? PixelRect{0, 0, mask.width, mask.height} : box, was_empty);
}

// Whether any mask value is above 0, reading as little of the mask as the last answer allows.
void MaskOverlayCache::settle_emptiness(const FloatMask& mask, const PixelRect& box, bool was_empty) {
    // One sample above 0 settles it without reading the mask. The remembered position is dropped
    // because later strokes could change that pixel unnoticed while samples alone decide.
    if (sampled_ > 0) {
        empty_ = false;
        positive_at_.reset();
        return;
    }
    auto inside = [&](std::size_t i) {
        // Undoes the y * width + x index that first_positive returns.
        const std::size_t x = i % mask.width, y = i / mask.width;
        return x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
    };
    // Outside the box nothing changed: an empty mask stays empty there, a known value stays.
    if (was_empty) positive_at_ = first_positive(mask, box.x0, box.y0, box.x1, box.y1);
    else if (!positive_at_ || inside(*positive_at_)) positive_at_ = first_positive(mask, 0, 0, mask.width, mask.height);
    empty_ = !positive_at_;
}

std::vector<ScreenPoint> canvas_polygon_points(bool ellipse, float x0, float y0, float x1, float y1) {
    // Sorting the sides lets the two corners come in any order: (50, 10) and (20, 40) give left
    // 20, right 50, top 10, bottom 40.
    const float left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (!ellipse) return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const float cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    std::vector<ScreenPoint> out;
    out.reserve(96);
    // Steps of 3.75 degrees. The start point is not repeated at the end, so whoever draws the
    // outline has to close it.
    for (int k = 0; k < 96; ++k) {
        const float th = float(k) / 96.0f * 2.0f * kPi;
        out.push_back({cx + rx * std::cos(th), cy + ry * std::sin(th)});
    }
    return out;
}

// The remainder is 12 because that is one 6-point dash plus one gap, so the pattern repeats every
// half second: 1.3 s gives 31.2, hence 7.2. It is taken in double before narrowing, which keeps
// the crawl smooth at large times.
float ants_phase(double seconds) { return float(std::fmod(24.0 * seconds, 12.0)); }

std::vector<std::vector<ScreenPoint>> dash_path(std::span<const ScreenPoint> path, float dash, float gap, float phase) {
    std::vector<std::vector<ScreenPoint>> out;
    const float period = dash + gap;
    // The negated comparison also turns away a NaN period.
    if (path.size() < 2 || !(period > 0.0f)) return out;
    // Position along the pattern of arc length s: in a dash while it is below `dash`.
    auto pattern = [&](float s) {
        // fmod keeps the sign of its first operand, so negative results are moved up by one
        // period. With dash and gap 6 and phase 4, s = 0 gives -4, then 8: the path opens in a gap
        // and its first dash starts at 4.
        const float m = std::fmod(s - phase, period);
        return m < 0.0f ? m + period : m;
    };
    float s = 0.0f;     // arc length at the start of the segment
    bool open = false;  // the last dash goes on
    for (std::size_t i = 1; i < path.size(); ++i) {
        const ScreenPoint a = path[i - 1], b = path[i];
        const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
        // Repeated points have no direction and would divide by zero in at(). Skipping them leaves
        // an open dash open.
        if (!(len > 0.0f)) continue;
        auto at = [&](float d) { return ScreenPoint{a[0] + (b[0] - a[0]) * d / len, a[1] + (b[1] - a[1]) * d / len}; };
        float done = 0.0f;
        while (done < len) {
            const float m = pattern(s + done);
            const bool dash_now = m < dash;
            // The distance left to the end of the current dash or gap; the step below is cut short
            // where the segment ends first.
            float to_switch = dash_now ? dash - m : period - m;
            if (!(to_switch > 1e-4f)) to_switch = 1e-4f;
            const float step = std::min(to_switch, len - done);
            if (dash_now) {
                // An open dash goes on across a corner and takes the corner as a point. With
                // segments 4 long and phase 0, the first dash has points at 0, 4 and 6, so it
                // bends with the path.
                if (!open) out.push_back({at(done)});
                out.back().push_back(at(done + step));
                open = true;
            } else {
                open = false;
            }
            done += step;
        }
        // Carrying the arc length over keeps the pattern running through corners instead of
        // restarting on each segment.
        s += len;
    }
    std::erase_if(out, [](const std::vector<ScreenPoint>& d) { return d.size() < 2; });
    return out;
}

void paint_mask_texture(ImDrawList* painter, const ViewTransform& view, const Texture& texture, const Layer& layer) {
    if (!texture) return;
    // Two opposite corners are enough: AddImage stretches the whole reduced picture over the
    // rectangle between them, which undoes the reduction on screen.
    const ScreenPoint a = view.image_to_screen({float(layer.x), float(layer.y)});
    const ScreenPoint b =
        view.image_to_screen({float(layer.x) + float(layer.width()), float(layer.y) + float(layer.height())});
    painter->AddImage(texture.id(), im(a), im(b));
}

void paint_mask_texture(ImDrawList* painter, const ViewTransform& view, const MaskOverlayCache& cache,
                        const Layer& layer) {
    // An empty selection's cached picture still holds the outside dimming, so this test is what
    // keeps the whole layer from being darkened.
    if (cache.shown()) paint_mask_texture(painter, view, cache.texture(), layer);
}

void paint_open_path(ImDrawList* painter, std::span<const ScreenPoint> path, float width, std::uint32_t straight_rgba) {
    if (path.size() < 2) return;
    std::vector<ImVec2> pts;
    pts.reserve(path.size());
    for (const ScreenPoint& p : path) pts.push_back(im(p));
    // Without the closed flag the line ends at the last point; a closed outline needs its first
    // point repeated at the end.
    painter->AddPolyline(pts.data(), int(pts.size()), straight_rgba, ImDrawFlags_None, width);
}

void paint_marching_ants(ImDrawList* painter, std::span<const ScreenPoint> path, double seconds) {
    if (path.size() < 2) return;
    // The solid black line goes first so that it shows through the gaps between the white dashes.
    paint_open_path(painter, path, 1.5f, IM_COL32(0, 0, 0, 255));
    // Dash plus gap must stay equal to the 12 points at which ants_phase wraps, or the ants would
    // jump at each wrap.
    for (const std::vector<ScreenPoint>& d : dash_path(path, kAntsDash, kAntsDash, ants_phase(seconds)))
        paint_open_path(painter, d, 1.5f, IM_COL32(255, 255, 255, 255));
}

void paint_cutout_marks(ImDrawList* painter, const ViewTransform& view, const CropRect* box,
                        std::span<const CutoutStrokeView> strokes) {
    // The box is optional: a null pointer draws the strokes alone.
    if (box) {
        const ScreenPoint a = view.image_to_screen({box->x, box->y});
        const ScreenPoint b = view.image_to_screen({box->x + box->width, box->y + box->height});
        painter->AddRect(im(a), im(b), im_color(rgb(217, 164, 65)), 0.0f, 0, 2.0f);
    }
    for (const CutoutStrokeView& s : strokes) {
        const ImU32 colour =
            cutout_stroke_keeps(s.mode) ? im_color(Color{33, 121, 66, 140}) : im_color(Color{132, 38, 33, 140});
        // A line needs two points, so a single click becomes a disc of the brush's size: size 40
        // at zoom 0.5 gives a radius of 10. A stroke without points draws nothing.
        if (s.points.size() == 1) {
            painter->AddCircleFilled(im(view.image_to_screen(s.points[0])), view.zoom * s.size / 2.0f, colour);
        } else if (s.points.size() > 1) {
            std::vector<ScreenPoint> screen;
            screen.reserve(s.points.size());
            for (const ScreenPoint& p : s.points) screen.push_back(view.image_to_screen(p));
            // The width follows the zoom like the dot does, with a floor that keeps thin strokes
            // visible when zoomed far out.
            paint_open_path(painter, screen, std::max(view.zoom * s.size, 2.0f), colour);
        }
    }
}

}  // namespace vx

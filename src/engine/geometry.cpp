// Canvas geometry operations: the Document and Layer members declared in doc.hpp (flip, resize,
// rotate_90, crop) and the free functions of geometry.hpp (free rotation and its sampler,
// straightening, fitting to a ratio).
//
// Every operation checks everything it would refuse before it changes anything, so a refused
// operation leaves the document exactly as it was.
#include "engine/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/composite.hpp"
#include "engine/image_io.hpp"
#include "engine/layer_ops.hpp"
#include "engine/parallel.hpp"
#include "engine/resample.hpp"
#include "engine/util.hpp"

namespace vx {

namespace {

// Half away from zero, saturating at the ends of the i64 range; not-a-number gives 0.
std::int64_t round_i64(float v) {
    if (!(v == v)) return 0;
    const float r = std::round(v);
    if (r >= 9.2233720e18f) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720e18f) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(r);
}

std::int32_t saturate_i32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::int32_t round_i32(float v) { return saturate_i32(round_i64(v)); }

// A rounded size, at least 1 (the caller checks it against the limits).
std::uint64_t round_side(float v) { return std::uint64_t(std::max<std::int64_t>(round_i64(v), 1)); }

bool has_pixels(const Layer& l) { return l.bitmap && !l.bitmap->empty(); }

// The part of src from (x0, y0) of w x h, which must lie inside it.
RgbaBitmap sub_bitmap(const RgbaBitmap& src, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                      std::uint32_t h) {
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(h, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r)
            std::copy_n(src.at(x0, std::uint32_t(y0 + r)), std::size_t(w) * 4, out.row(std::uint32_t(r)));
    }, 16);
    return out;
}

}  // namespace

bool geometry_size_fits(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImportSide && height <= kMaxImportSide &&
           width * height <= kMaxImportPixels;
}

Status check_canvas_size(std::uint64_t width, std::uint64_t height) {
    if (geometry_size_fits(width, height)) return ok_status();
    return make_error("Image or canvas dimensions " + std::to_string(width) + " × " + std::to_string(height) +
                      " exceed the supported import limits");
}

// ---- resize

void Document::resize(std::uint32_t new_width, std::uint32_t new_height, ResizeFilter filter) {
    new_width = std::max(new_width, 1u);
    new_height = std::max(new_height, 1u);
    if (!geometry_size_fits(new_width, new_height)) return;
    if (width == 0 || height == 0) {
        // Nothing to scale from: the canvas simply takes the new size.
        width = new_width;
        height = new_height;
        return;
    }
    const float e = float(new_width) / float(width);
    const float d = float(new_height) / float(height);
    const float f = std::min(e, d);

    // Refuse the whole resize before touching anything if one layer would grow past the limits.
    for (const Layer& l : layers) {
        if (!has_pixels(l)) continue;
        if (!geometry_size_fits(round_side(float(l.width()) * e), round_side(float(l.height()) * d))) return;
    }
    for (Layer& l : layers) {
        if (has_pixels(l)) {
            const auto nw = std::uint32_t(round_side(float(l.width()) * e));
            const auto nh = std::uint32_t(round_side(float(l.height()) * d));
            // An unchanged size keeps sharing the pixels instead of copying them.
            if (nw != l.width() || nh != l.height())
                l.bitmap = share_bitmap(resize_image(*l.bitmap, nw, nh, filter));
        }
        l.x = round_i32(float(l.x) * e);
        l.y = round_i32(float(l.y) * d);
        if (l.text) l.text->size *= f;
        if (l.shape) {
            // The shape's points live in its bitmap's pixel space, so they follow the pixels
            // (a later re-render then draws the shape at the size it now shows).
            l.shape->a = {l.shape->a[0] * e, l.shape->a[1] * d};
            l.shape->b = {l.shape->b[0] * e, l.shape->b[1] * d};
            l.shape->width *= f;
        }
    }
    width = new_width;
    height = new_height;
}

// ---- crop

void Document::crop(const CropRect& rect) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
        return;
    if (width == 0 || height == 0) return;
    const float rx0 = std::min(rect.x, rect.x + rect.width), rx1 = std::max(rect.x, rect.x + rect.width);
    const float ry0 = std::min(rect.y, rect.y + rect.height), ry1 = std::max(rect.y, rect.y + rect.height);
    const std::int64_t left = std::max<std::int64_t>(round_i64(rx0), 0);
    const std::int64_t top = std::max<std::int64_t>(round_i64(ry0), 0);
    // A rectangle that starts past the right or bottom edge would leave a canvas showing none of
    // the picture; such a crop changes nothing.
    if (left >= std::int64_t(width) || top >= std::int64_t(height)) return;
    const std::int64_t cw = std::max<std::int64_t>(std::min(round_i64(rx1 - rx0), std::int64_t(width) - left), 1);
    const std::int64_t ch = std::max<std::int64_t>(std::min(round_i64(ry1 - ry0), std::int64_t(height) - top), 1);

    for (Layer& l : layers) {
        l.x = saturate_i32(std::int64_t(l.x) - left);
        l.y = saturate_i32(std::int64_t(l.y) - top);
    }
    width = std::uint32_t(cw);
    height = std::uint32_t(ch);

    for (Layer& l : layers) {
        // Text is re-rendered from its spec, so cutting its pixels would not last; a scaled or
        // rotated layer's bitmap does not line up with the canvas, so cutting it along canvas
        // lines would shift and clip it wrongly. Both are only moved.
        if (l.text || !has_pixels(l) || l.is_transformed()) continue;
        const std::int64_t lx = l.x, ly = l.y, lw = l.width(), lh = l.height();
        const std::int64_t D = std::max<std::int64_t>(lx, 0), E = std::min<std::int64_t>(lx + lw, cw);
        const std::int64_t T = std::max<std::int64_t>(ly, 0), B = std::min<std::int64_t>(ly + lh, ch);
        if (!(D < E && T < B)) continue;
        if (!(lx < 0 || ly < 0 || E - D != lw || B - T != lh)) continue;
        l.bitmap = share_bitmap(sub_bitmap(*l.bitmap, std::uint32_t(D - lx), std::uint32_t(T - ly),
                                           std::uint32_t(E - D), std::uint32_t(B - T)));
        if (l.shape) {
            const float ox = float(D - lx), oy = float(T - ly);
            l.shape->a = {l.shape->a[0] - ox, l.shape->a[1] - oy};
            l.shape->b = {l.shape->b[0] - ox, l.shape->b[1] - oy};
        }
        l.x = std::int32_t(D);
        l.y = std::int32_t(T);
    }
}

}  // namespace vx

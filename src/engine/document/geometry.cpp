// Canvas geometry operations: the Document and Layer members declared in document.hpp (flip, resize,
// rotate_90, crop) and the free functions of geometry.hpp (free rotation and its sampler,
// straightening, fitting to a ratio).
//
// Every operation checks everything it would refuse before it changes anything, so a refused
// operation leaves the document exactly as it was.
#include "engine/document/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/byte_float.hpp"
#include "engine/core/import_limits.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/layer_ops.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

// A rounded size, at least 1 (the caller checks it against the limits).
std::uint64_t round_side(float v) { return std::uint64_t(std::max<std::int64_t>(round_i64(v), 1)); }

bool has_pixels(const Layer& l) { return l.bitmap && !l.bitmap->empty(); }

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

namespace {

// The pixel count of a w x h bitmap turned by degrees, in single precision as the turn itself
// computes it; nothing when it would be beyond the limits.
struct TurnSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
TurnSize turned_size(std::uint32_t w, std::uint32_t h, float c, float s) {
    const float fw = std::ceil(std::fabs(s) * float(h) + std::fabs(c) * float(w));
    const float fh = std::ceil(std::fabs(c) * float(h) + std::fabs(s) * float(w));
    // Past 2^32 the count no longer matters: anything that large is refused by the limits.
    auto side = [](float v) -> std::uint64_t {
        if (!(v >= 1.0f)) return 1;
        return v >= 4.0e9f ? std::uint64_t(4'000'000'000) : std::uint64_t(v);
    };
    return {side(fw), side(fh)};
}

constexpr float kDegToRad = 0.017453292f;

// dst = src mirrored (columns reversed when horizontal, rows otherwise); dst may be src.
void mirror_into(const RgbaBitmap& src, RgbaBitmap& dst, bool horizontal) {
    const std::uint32_t w = src.width, h = src.height;
    const bool in_place = &src == &dst;
    if (horizontal) {
        parallel_rows(
            h,
            [&](std::size_t y0, std::size_t y1) {
                for (std::size_t y = y0; y < y1; ++y) {
                    const auto* s = reinterpret_cast<const std::uint32_t*>(src.row(std::uint32_t(y)));
                    auto* d = reinterpret_cast<std::uint32_t*>(dst.row(std::uint32_t(y)));
                    if (in_place) std::reverse(d, d + w);
                    else std::reverse_copy(s, s + w, d);
                }
            },
            16);
        return;
    }
    if (in_place) {
        // Swap the row pairs of the top half with those of the bottom half.
        parallel_rows(
            h / 2,
            [&](std::size_t y0, std::size_t y1) {
                for (std::size_t y = y0; y < y1; ++y)
                    std::swap_ranges(dst.row(std::uint32_t(y)), dst.row(std::uint32_t(y)) + dst.stride(),
                                     dst.row(std::uint32_t(h - 1 - y)));
            },
            16);
        return;
    }
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y)
                std::copy_n(src.row(std::uint32_t(h - 1 - y)), src.stride(), dst.row(std::uint32_t(y)));
        },
        16);
}

// The bitmap turned by a quarter turn: clockwise, source pixel (i, j) lands on (h - 1 - j, i);
// counter-clockwise on (j, w - 1 - i). Done in square tiles so both sides are read and written
// a cache line at a time.
RgbaBitmap quarter_turn(const RgbaBitmap& src, bool clockwise) {
    const std::uint32_t w = src.width, h = src.height;
    RgbaBitmap out = RgbaBitmap::uninitialized(h, w);  // h wide, w tall
    constexpr std::uint32_t kTile = 32;
    const std::uint32_t tile_rows = (w + kTile - 1) / kTile;
    parallel_rows(tile_rows, [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            const std::uint32_t oy0 = std::uint32_t(t) * kTile, oy1 = std::min(oy0 + kTile, w);
            for (std::uint32_t ox0 = 0; ox0 < h; ox0 += kTile) {
                const std::uint32_t ox1 = std::min(ox0 + kTile, h);
                for (std::uint32_t oy = oy0; oy < oy1; ++oy) {
                    auto* d = reinterpret_cast<std::uint32_t*>(out.row(oy));
                    for (std::uint32_t ox = ox0; ox < ox1; ++ox) {
                        // Output (ox, oy) comes from source (oy, h-1-ox) clockwise, (w-1-oy, ox) otherwise.
                        const std::uint8_t* s = clockwise ? src.at(oy, h - 1 - ox) : src.at(w - 1 - oy, ox);
                        std::uint32_t v;
                        std::memcpy(&v, s, 4);
                        d[ox] = v;
                    }
                }
            }
        }
    });
    return out;
}

}  // namespace

// ---- mirroring

void Layer::flip(bool horizontal) {
    if (!bitmap || bitmap->empty()) return;
    if (bitmap.use_count() > 1) {
        // Shared with a snapshot: mirror straight into a fresh bitmap rather than copying first.
        RgbaBitmap out = RgbaBitmap::uninitialized(bitmap->width, bitmap->height);
        mirror_into(*bitmap, out, horizontal);
        bitmap = share_bitmap(std::move(out));
    } else {
        RgbaBitmap& px = bitmap_make_mut(bitmap);
        mirror_into(px, px, horizontal);
    }
    if (shape) {
        // The shape's points follow the pixels, so recolouring it later keeps it mirrored.
        const float w = float(bitmap->width), h = float(bitmap->height);
        for (auto* p : {&shape->a, &shape->b}) {
            if (horizontal) (*p)[0] = w - (*p)[0];
            else (*p)[1] = h - (*p)[1];
        }
    }
}

void Document::flip(bool horizontal) {
    for (Layer& l : layers) {
        l.flip(horizontal);
        if (horizontal) l.x = saturate_i32(std::int64_t(width) - std::int64_t(l.width()) - l.x);
        else l.y = saturate_i32(std::int64_t(height) - std::int64_t(l.height()) - l.y);
        // A mirror image turns the other way round: a layer rotated clockwise shows rotated
        // counter-clockwise once the whole picture is mirrored.
        if (l.rotation != 0.0f) l.rotation = -l.rotation;
    }
}

// ---- quarter turns

void Document::rotate_90(bool clockwise) {
    const std::int64_t W = width, H = height;
    for (Layer& l : layers) {
        const std::int64_t w = l.width(), h = l.height();
        if (has_pixels(l)) l.bitmap = share_bitmap(quarter_turn(*l.bitmap, clockwise));
        const std::int64_t x = l.x, y = l.y;
        if (clockwise) {
            l.x = saturate_i32(H - h - y);
            l.y = saturate_i32(x);
        } else {
            l.x = saturate_i32(y);
            l.y = saturate_i32(W - w - x);
        }
        // The bitmap's columns are now its rows, so its own scale factors trade places.
        std::swap(l.sx, l.sy);
        if (l.shape) {
            for (auto* p : {&l.shape->a, &l.shape->b}) {
                const float u = (*p)[0], v = (*p)[1];
                *p = clockwise ? std::array<float, 2>{float(h) - v, u} : std::array<float, 2>{v, float(w) - u};
            }
        }
    }
    std::swap(width, height);
}

// ---- free rotation

namespace {

// floor for the sampler's range (|v| far below 2^31), without a call into libm.
inline std::int64_t floor_i64(float v) {
    const auto i = std::int64_t(v);
    return float(i) > v ? i - 1 : i;
}

inline std::uint8_t truncated_channel(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : std::uint8_t(v);
}

// The alpha-weighted bilinear sample of sample_bilinear_alpha, written into out[0..3]. Inline,
// so the free rotation runs the very same steps without a call per pixel.
inline void bilinear_alpha_into(const RgbaBitmap& src, float x, float y, std::uint8_t* out) {
    const float fw = float(src.width), fh = float(src.height);
    // Written so that a coordinate that is not a number falls outside as well.
    if (!(x >= -1.0f && y >= -1.0f && x <= fw && y <= fh) || src.empty()) {
        std::memset(out, 0, 4);
        return;
    }
    const std::int64_t x0 = floor_i64(x), y0 = floor_i64(y);
    const float fx = x - float(x0), fy = y - float(y0);
    const float weights[4] = {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
    const std::int64_t W = src.width, H = src.height;
    float A = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
    auto tap = [&](const std::uint8_t* p, float w) {
        const float om = float(p[3]) * w;
        A += om;
        r += float(p[0]) * om;
        g += float(p[1]) * om;
        b += float(p[2]) * om;
    };
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < W && y0 + 1 < H) {
        // All four taps inside, as for most points; the sums run in the same order either way.
        const std::uint8_t* p = src.at(std::uint32_t(x0), std::uint32_t(y0));
        const std::uint8_t* q = p + src.stride();
        tap(p, weights[0]);
        tap(p + 4, weights[1]);
        tap(q, weights[2]);
        tap(q + 4, weights[3]);
    } else {
        const std::int64_t tx[4] = {x0, x0 + 1, x0, x0 + 1};
        const std::int64_t ty[4] = {y0, y0, y0 + 1, y0 + 1};
        for (int k = 0; k < 4; ++k)
            if (tx[k] >= 0 && ty[k] >= 0 && tx[k] < W && ty[k] < H)
                tap(src.at(std::uint32_t(tx[k]), std::uint32_t(ty[k])), weights[k]);
    }
    if (!(A > 0.0f)) {
        std::memset(out, 0, 4);
        return;
    }
    out[0] = truncated_channel(r / A);
    out[1] = truncated_channel(g / A);
    out[2] = truncated_channel(b / A);
    out[3] = round_to_byte(A);
}

}  // namespace

Rgba sample_bilinear_alpha(const RgbaBitmap& src, float x, float y) {
    Rgba out;
    bilinear_alpha_into(src, x, y, out.data());
    return out;
}

RgbaBitmap rotate_arbitrary(const RgbaBitmap& src, float degrees) {
    if (src.empty() || !std::isfinite(degrees) || std::fabs(degrees) < 0.001f) return src;
    const float theta = degrees * kDegToRad;
    const float c = std::cos(theta), s = std::sin(theta);
    const TurnSize size = turned_size(src.width, src.height, c, s);
    if (!geometry_size_fits(size.width, size.height)) return src;
    const auto nw = std::uint32_t(size.width), nh = std::uint32_t(size.height);
    RgbaBitmap out = RgbaBitmap::uninitialized(nw, nh);
    const float half_nw = float(nw) / 2.0f, half_nh = float(nh) / 2.0f;
    const float half_w = float(src.width) / 2.0f, half_h = float(src.height) / 2.0f;
    // t x c and t x s of every column, the same products the per-pixel rule forms.
    std::vector<float> tc(nw), ts(nw);
    for (std::uint32_t X = 0; X < nw; ++X) {
        const float t = float(X) + 0.5f - half_nw;
        tc[X] = t * c;
        ts[X] = t * s;
    }
    parallel_rows(nh, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t Y = y0; Y < y1; ++Y) {
            const float u = float(Y) + 0.5f - half_nh;
            const float us = u * s, uc = u * c;
            std::uint8_t* d = out.row(std::uint32_t(Y));
            for (std::uint32_t X = 0; X < nw; ++X) {
                const float sx = tc[X] - us + half_w - 0.5f;
                const float sy = ts[X] + uc + half_h - 0.5f;
                bilinear_alpha_into(src, sx, sy, d + std::size_t(X) * 4);
            }
        }
    });
    return out;
}

RgbaBitmap rotate_image_scaled(const RgbaBitmap& src, float scale, float degrees) {
    if (!src.empty() && std::isfinite(scale) && scale > 0.0f && std::fabs(scale - 1.0f) > 0.001f) {
        const std::uint64_t w = round_side(float(src.width) * scale);
        const std::uint64_t h = round_side(float(src.height) * scale);
        if (geometry_size_fits(w, h))
            return rotate_arbitrary(resize_image(src, std::uint32_t(w), std::uint32_t(h), ResizeFilter::Lanczos3),
                                    degrees);
    }
    return rotate_arbitrary(src, degrees);
}

// ---- straightening

Status straighten_document(Document& doc, float degrees, std::atomic<float>* done) {
    if (!std::isfinite(degrees)) return make_error("The straightening angle is not a number");
    if (std::fabs(degrees) < 0.001f || doc.width == 0 || doc.height == 0) return ok_status();
    const float W = float(doc.width), H = float(doc.height);
    const float theta = degrees * kDegToRad;
    const float c = std::cos(theta), s = std::sin(theta);
    const float r = std::max(W / H, H / W);
    const float z = std::max(1.0f, r * std::sin(std::fabs(theta)) + c) * (1.0f + 3.0f / std::min(W, H));

    // Every layer's enlarged and turned size is checked before any layer changes.
    for (const Layer& l : doc.layers) {
        if (!has_pixels(l)) continue;
        const std::uint64_t zw = round_side(z * float(l.width())), zh = round_side(z * float(l.height()));
        if (!geometry_size_fits(zw, zh)) return check_canvas_size(zw, zh);
        const TurnSize t = turned_size(std::uint32_t(zw), std::uint32_t(zh), c, s);
        if (!geometry_size_fits(t.width, t.height)) return check_canvas_size(t.width, t.height);
    }
    const std::size_t passes = 2 * doc.layers.size();
    std::size_t passed = 0;
    auto pass_done = [&] {
        if (done) done->store(float(++passed) / float(passes), std::memory_order_relaxed);
    };
    for (Layer& l : doc.layers) {
        const float w = float(l.width()), h = float(l.height());
        float w2 = w, h2 = h;
        if (has_pixels(l)) {
            const auto zw = std::uint32_t(round_side(z * w)), zh = std::uint32_t(round_side(z * h));
            RgbaBitmap enlarged = resize_image(*l.bitmap, zw, zh, ResizeFilter::CatmullRom);
            pass_done();
            RgbaBitmap turned = rotate_arbitrary(enlarged, degrees);
            pass_done();
            w2 = float(turned.width);
            h2 = float(turned.height);
            l.bitmap = share_bitmap(std::move(turned));
        } else {
            pass_done();
            pass_done();
        }
        const float dx = float(l.x) + w / 2.0f - W / 2.0f, dy = float(l.y) + h / 2.0f - H / 2.0f;
        const float ex = z * (dx * c + dy * s), ey = z * (dy * c - dx * s);
        l.x = round_i32(W / 2.0f + ex - w2 / 2.0f);
        l.y = round_i32(H / 2.0f + ey - h2 / 2.0f);
    }
    return ok_status();
}

// ---- fitting to a ratio

RgbaBitmap fit_background_bitmap(const Document& doc, std::uint32_t width, std::uint32_t height,
                                 const FitBackground& background) {
    if (background.kind == FitBackground::Kind::Color || doc.width == 0 || doc.height == 0)
        return RgbaBitmap::filled(
            width, height, background.kind == FitBackground::Kind::Color ? background.color : Rgba{0, 0, 0, 255});
    // Each picture goes as soon as the next is made: on a 24-megapixel photo they are hundreds of
    // megabytes each.
    RgbaBitmap flat = flatten_document(doc);
    const float W = float(doc.width), H = float(doc.height);
    const float sc = std::max(float(width) / W, float(height) / H);
    // Never narrower than the target, whatever the single-precision product rounds to.
    const auto cw = std::uint32_t(std::max<std::uint64_t>(std::uint64_t(std::ceil(sc * W)), width));
    const auto ch = std::uint32_t(std::max<std::uint64_t>(std::uint64_t(std::ceil(sc * H)), height));
    RgbaBitmap part;
    if (geometry_size_fits(cw, ch)) {
        // Only the part of the covering enlargement that shows is made.
        part =
            resize_image_part(flat, cw, ch, (cw - width) / 2, (ch - height) / 2, width, height, ResizeFilter::Triangle);
    } else {
        // A very long, thin picture would need a covering enlargement of billions of pixels;
        // enlarge only the part of it that shows. The background is blurred to an eighth
        // anyway, so the slightly different sampling of this path cannot be seen.
        const double fx = double(cw) / W, fy = double(ch) / H;
        const double ox = double((cw - width) / 2), oy = double((ch - height) / 2);
        const auto x0 = std::uint32_t(std::floor(ox / fx)), y0 = std::uint32_t(std::floor(oy / fy));
        const auto x1 = std::min(doc.width, std::uint32_t(std::ceil((ox + width) / fx)));
        const auto y1 = std::min(doc.height, std::uint32_t(std::ceil((oy + height) / fy)));
        part = resize_image(sub_bitmap(flat, x0, y0, std::max(x1, x0 + 1) - x0, std::max(y1, y0 + 1) - y0), width,
                            height, ResizeFilter::Triangle);
    }
    flat = RgbaBitmap();
    const RgbaBitmap small =
        resize_image(part, std::max(width / 8, 1u), std::max(height / 8, 1u), ResizeFilter::Triangle);
    part = RgbaBitmap();
    RgbaBitmap out = resize_image(blur(small, 4.0f), width, height, ResizeFilter::Triangle);
    parallel_rows(
        height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                std::uint8_t* p = out.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < width; ++x, p += 4) {
                    p[0] = std::uint8_t(float(p[0]) * 0.85f);
                    p[1] = std::uint8_t(float(p[1]) * 0.85f);
                    p[2] = std::uint8_t(float(p[2]) * 0.85f);
                    p[3] = 255;
                }
            }
        },
        16);
    return out;
}

Status fit_to_ratio(Document& doc, float a, float b, const FitBackground& background) {
    if (!(std::isfinite(a) && std::isfinite(b) && a > 0.0f && b > 0.0f))
        return make_error("The ratio must be two positive numbers");
    const float r = a / b;
    if (!(std::isfinite(r) && r > 0.0f)) return make_error("The ratio must be two positive numbers");
    if (doc.width == 0 || doc.height == 0) return make_error("The canvas is empty");
    const std::uint64_t W = doc.width, H = doc.height;
    std::uint64_t nw = W, nh = H;
    if (float(W) / float(H) > r) nh = std::uint64_t(std::max<std::int64_t>(round_i64(float(W) / r), 1));
    else nw = std::uint64_t(std::max<std::int64_t>(round_i64(r * float(H)), 1));
    // The canvas only ever grows, even where single precision rounds the other way.
    nw = std::max(nw, W);
    nh = std::max(nh, H);
    if (Status st = check_canvas_size(nw, nh); !st) return st;

    RgbaBitmap bg = fit_background_bitmap(doc, std::uint32_t(nw), std::uint32_t(nh), background);
    const std::int64_t ox = round_i64(float(nw - W) * 0.5f), oy = round_i64(float(nh - H) * 0.5f);
    for (Layer& l : doc.layers) {
        l.x = saturate_i32(std::int64_t(l.x) + ox);
        l.y = saturate_i32(std::int64_t(l.y) + oy);
    }
    doc.layers.insert(doc.layers.begin(),
                      new_layer_from_image(kFitBackgroundName, LayerKind::Background, std::move(bg), 0, 0));
    doc.width = std::uint32_t(nw);
    doc.height = std::uint32_t(nh);
    return ok_status();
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
            if (nw != l.width() || nh != l.height()) l.bitmap = share_bitmap(resize_image(*l.bitmap, nw, nh, filter));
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
    for (float v : {rect.x, rect.y, rect.width, rect.height, rect.x + rect.width, rect.y + rect.height})
        if (!is_sane_coordinate(v)) return;
    if (width == 0 || height == 0) return;
    const float rx0 = std::min(rect.x, rect.x + rect.width), rx1 = std::max(rect.x, rect.x + rect.width);
    const float ry0 = std::min(rect.y, rect.y + rect.height), ry1 = std::max(rect.y, rect.y + rect.height);
    const std::int64_t left = std::max<std::int64_t>(round_i64(rx0), 0);
    const std::int64_t top = std::max<std::int64_t>(round_i64(ry0), 0);
    // A rectangle that starts past the right or bottom edge leaves a canvas of one pixel there
    // (its width or height is limited by what is left of the canvas, and at least 1).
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

// The sticker catalogue and its rasteriser.
//
// librsvg draws each document from its compiled-in text (parsed from memory, so nothing outside
// the text can be reached). The die-cut filter every drawing declares is applied here rather
// than by librsvg, whose dilation visits every pixel of its window: at 1,024 pixels a sticker
// took it seconds. The art is drawn without the filter, and the same filter (square dilation,
// offset, three-box Gaussian, floods and merge, in sRGB) is run on the result with a running
// maximum and running sums, which cost the same whatever the radius. A drawing that does not
// use the filter is left to librsvg as it is.
#include "engine/creative/stickers.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/ascii_case.hpp"
#include "engine/core/assets.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"

// Built at -O3 (the IEEE semantics stay those of the build: no contraction, no fast-math): it
// vectorises the filter's byte and float passes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace vx {

namespace {

constexpr std::array<StickerEntry, 28> kStickers{{
    {"Heart", "Love", "stickers/heart.svg"},
    {"Star", "Basics", "stickers/star.svg"},
    {"Sparkles", "Basics", "stickers/sparkles.svg"},
    {"Smiley", "Faces", "stickers/smiley.svg"},
    {"Cool face", "Faces", "stickers/cool_face.svg"},
    {"Wink", "Faces", "stickers/wink.svg"},
    {"Sun", "Weather", "stickers/sun.svg"},
    {"Cloud", "Weather", "stickers/cloud.svg"},
    {"Rainbow", "Weather", "stickers/rainbow.svg"},
    {"Lightning", "Weather", "stickers/lightning.svg"},
    {"Moon", "Weather", "stickers/moon.svg"},
    {"Drop", "Weather", "stickers/drop.svg"},
    {"Fire", "Fun", "stickers/fire.svg"},
    {"Crown", "Fun", "stickers/crown.svg"},
    {"Balloon", "Fun", "stickers/balloon.svg"},
    {"Music", "Fun", "stickers/music.svg"},
    {"Camera", "Fun", "stickers/camera.svg"},
    {"Planet", "Fun", "stickers/planet.svg"},
    {"Coffee", "Food", "stickers/coffee.svg"},
    {"Ice cream", "Food", "stickers/ice_cream.svg"},
    {"Pizza", "Food", "stickers/pizza.svg"},
    {"Cactus", "Nature", "stickers/cactus.svg"},
    {"Flower", "Nature", "stickers/flower.svg"},
    {"Leaf", "Nature", "stickers/leaf.svg"},
    {"Cat", "Faces", "stickers/cat.svg"},
    {"Arrow", "Basics", "stickers/arrow.svg"},
    {"Burst", "Basics", "stickers/burst.svg"},
    {"Gel stack", "Basics", "stickers/gel_stack.svg"},
}};

// How the art group takes the filter, and the filter's settings in user units.
constexpr std::string_view kCutUse = " filter=\"url(#cut)\"";
constexpr double kBorderRadius = 7.0;
constexpr double kShadowDrop = 5.0;
constexpr double kShadowSigma = 4.0;
constexpr float kShadowOpacity = 0.30f;

const StickerEntry& entry_named(std::string_view name) {
    for (const StickerEntry& e : kStickers)
        if (equal_ignoring_ascii_case(e.name, name)) return e;
    return kStickers[0];
}

struct HandleUnref {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleUnref>;

Handle parse_svg(std::string_view text) {
    if (text.empty()) return nullptr;
    GError* error = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    if (error) g_error_free(error);
    return Handle(h);
}

// Cairo's pixels: native-endian words 0xAARRGGBB, premultiplied. The drawing is made in the
// result's own bytes and turned into straight RGBA there at the end.
inline std::uint32_t load_word(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store_word(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Draws the document into the square's bytes as Cairo words, the document's width filling the
// square. Returns the device pixels per user unit, or 0 when nothing could be drawn.
double draw_document(RsvgHandle* h, RgbaBitmap& square) {
    const std::uint32_t side = square.width;
    gdouble dw = 0, dh = 0;
    gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle vb{};
    rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &dw, &dh)) {
        dw = has_vb ? vb.width : 0;
        dh = has_vb ? vb.height : 0;
    }
    if (!std::isfinite(dw) || !std::isfinite(dh)) return 0;
    const double scale = double(side) / std::max(dw, 1.0);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, int(side));
    if (stride != int(side) * 4) return 0;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(square.pixels.data(), CAIRO_FORMAT_ARGB32, int(side), int(side), stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return 0;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    const RsvgRectangle viewport{0, 0, dw, dh};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(h, cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) return 0;
    // User units per viewport unit come from the view box when there is one.
    return has_vb && vb.width > 0 ? scale * dw / vb.width : scale;
}

// ---- the die-cut filter

// Running maxima by doubling: after steps of 1, 2, 4, ... the value at i is the largest of the
// 2^k values from i on, and a window of any width w is the larger of two such spans, at i and
// at i + w - 2^k. Every step is one element-wise maximum of whole rows, which vectorises.
std::size_t largest_power_of_two_within(std::size_t w) {
    std::size_t p = 1;
    while (p * 2 <= w) p *= 2;
    return p;
}

void max_shifted(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict out,
                 std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::max(a[i], b[i]);
}

// The filter's working planes, kept by each thread for its next sticker while they are small
// (the thumbnails and layer-sized stickers); a render takes them out while it runs, so a
// nested render on the same thread gets planes of its own.
struct CutPlanes {
    HugeVec<std::uint8_t> grown;
    HugeVec<float> soft;
    std::size_t bytes() const { return grown.capacity() + soft.capacity() * 4; }
};
constexpr std::size_t kKeptPlaneBytes = std::size_t(48) << 20;

CutPlanes& kept_planes() {
    thread_local CutPlanes planes;
    return planes;
}

constexpr std::size_t kStripColumns = 64;

// Square dilation of radius r of a w x h alpha plane (values beyond it count as 0): the largest
// value of the (2r + 1)-wide square around every pixel, rows then columns.
void dilate_square(CutPlanes& pl, std::size_t w, std::size_t h, std::size_t r) {
    if (r == 0) return;
    HugeVec<std::uint8_t>& plane = pl.grown;
    const std::size_t win = 2 * r + 1, span = largest_power_of_two_within(win);
    // Along the rows: each row padded with r zeros on both sides.
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            const std::size_t len = w + 2 * r;
            std::vector<std::uint8_t> a(len), b(len);
            for (std::size_t y = y0; y < y1; ++y) {
                std::uint8_t* row = &plane[y * w];
                std::fill(a.begin(), a.end(), 0);
                std::copy_n(row, w, a.begin() + std::ptrdiff_t(r));
                std::size_t valid = len;  // a[i] is the largest of the `step` values from i on, for i < valid
                for (std::size_t step = 1; step < span; step *= 2) {
                    max_shifted(a.data(), a.data() + step, b.data(), valid - step);
                    valid -= step;
                    std::swap(a, b);
                }
                max_shifted(a.data(), a.data() + (win - span), row, w);
            }
        },
        8);
    // Along the columns, in strips of kStripColumns columns, each in the core's cache: van Herk's
    // blocks of `win` rows, the largest value from each block's start down to a row and from a
    // row down to its block's end; a window is the larger of the second at its first row and the
    // first at its last. The plane is padded with r zero rows above and below.
    const std::size_t len = h + 2 * r;
    const std::size_t strips = (w + kStripColumns - 1) / kStripColumns;
    parallel_rows(strips, [&](std::size_t s0, std::size_t s1) {
        thread_local HugeVec<std::uint8_t> down, up;
        if (down.size() < len * kStripColumns) {
            down = HugeVec<std::uint8_t>(len * kStripColumns);
            up = HugeVec<std::uint8_t>(len * kStripColumns);
        }
        for (std::size_t strip = s0; strip < s1; ++strip) {
            const std::size_t x0 = strip * kStripColumns, sw = std::min(kStripColumns, w - x0);
            auto sample = [&](std::size_t p, std::size_t c) -> std::uint8_t {
                return p >= r && p < r + h ? plane[(p - r) * w + x0 + c] : std::uint8_t(0);
            };
            for (std::size_t p = 0; p < len; ++p) {
                std::uint8_t* d = &down[p * kStripColumns];
                if (p % win == 0) {
                    for (std::size_t c = 0; c < sw; ++c) d[c] = sample(p, c);
                } else {
                    const std::uint8_t* prev = d - kStripColumns;
                    if (p >= r && p < r + h) {
                        const std::uint8_t* f = &plane[(p - r) * w + x0];
                        for (std::size_t c = 0; c < sw; ++c) d[c] = std::max(prev[c], f[c]);
                    } else {
                        for (std::size_t c = 0; c < sw; ++c) d[c] = prev[c];
                    }
                }
            }
            for (std::size_t p = len; p-- > 0;) {
                std::uint8_t* u = &up[p * kStripColumns];
                if (p % win == win - 1 || p == len - 1) {
                    for (std::size_t c = 0; c < sw; ++c) u[c] = sample(p, c);
                } else {
                    const std::uint8_t* next = u + kStripColumns;
                    if (p >= r && p < r + h) {
                        const std::uint8_t* f = &plane[(p - r) * w + x0];
                        for (std::size_t c = 0; c < sw; ++c) u[c] = std::max(next[c], f[c]);
                    } else {
                        for (std::size_t c = 0; c < sw; ++c) u[c] = next[c];
                    }
                }
            }
            for (std::size_t y = 0; y < h; ++y) {
                const std::uint8_t* u = &up[y * kStripColumns];
                const std::uint8_t* d = &down[(y + win - 1) * kStripColumns];
                std::uint8_t* o = &plane[y * w + x0];
                for (std::size_t c = 0; c < sw; ++c) o[c] = std::max(u[c], d[c]);
            }
        }
    });
}

inline std::uint8_t unit_to_byte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Columns and rows of a picture holding any pixel with alpha, ends exclusive; empty when none.
struct Box {
    std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Box alpha_box(const RgbaBitmap& square) {
    const std::size_t side = square.width;
    // Each row's first and last column with alpha, the rows in parallel.
    std::vector<std::pair<std::size_t, std::size_t>> rows(side, {side, 0});
    parallel_rows(
        side,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = square.row(std::uint32_t(y));
                auto alpha = [&](std::size_t x) { return load_word(row + 4 * x) >> 24; };
                std::size_t x = 0;
                while (x < side && alpha(x) == 0) ++x;
                if (x == side) continue;
                std::size_t e = side;
                while (alpha(e - 1) == 0) --e;
                rows[y] = {x, e};
            }
        },
        16);
    Box box{side, side, 0, 0};
    for (std::size_t y = 0; y < side; ++y) {
        if (rows[y].first >= rows[y].second) continue;
        box.x0 = std::min(box.x0, rows[y].first), box.x1 = std::max(box.x1, rows[y].second);
        box.y0 = std::min(box.y0, y), box.y1 = y + 1;
    }
    return box;
}

// A Cairo word as straight R, G, B, A bytes in memory order: alpha 255 keeps the colour, alpha
// 0 gives (0, 0, 0, 0), anything else is divided back in double precision (looked up: every
// colour and alpha worked out once).
const std::uint8_t* straight_table() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(256 * 256, 0);
        for (std::uint32_t a = 1; a < 256; ++a) {
            const double f = double(a) / 255.0;
            for (std::uint32_t c = 0; c < 256; ++c)
                t[a * 256 + c] = std::uint8_t(std::clamp(double(c) / f + 0.5, 0.0, 255.0));
        }
        return t;
    }();
    return table.data();
}

inline std::uint32_t straight_word(std::uint32_t px, const std::uint8_t* table) {
    const std::uint32_t a = px >> 24;
    if (a == 0) return 0;
    const std::uint32_t r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
    if (a == 255) return r | g << 8 | b << 16 | 0xFF000000u;
    const std::uint8_t* t = table + a * 256;
    return std::uint32_t(t[r]) | std::uint32_t(t[g]) << 8 | std::uint32_t(t[b]) << 16 | a << 24;
}

// The die-cut filter over the drawing (Cairo words), k device pixels to the user unit: the white
// border (alpha dilated), under it the shadow (the border's alpha moved down, blurred, black at
// 30 %), and the drawing over both, ending as straight RGBA bytes. The work covers the
// drawing's box widened by as far as the filter reaches; everything beyond stays transparent
// (all zero, as it is in Cairo's words and in straight bytes alike).
void apply_cut_filter(RgbaBitmap& square, double k, CutPlanes& pl) {
    const std::size_t side = square.width;
    const auto r = std::size_t(std::ceil(kBorderRadius * k - 1e-9));
    const double drop = kShadowDrop * k;
    const auto sigma = float(kShadowSigma * k);
    const auto whole = std::size_t(std::floor(drop));
    const auto frac = float(drop - double(whole));
    // Beyond this margin every value of the blurred plane is exactly 0 (three box passes reach
    // 3 radii), so the blur's repeated edge samples are zeros too.
    const std::size_t grow = r + whole + 1 + 3 * std::size_t(box_blur_radius(sigma)) + 1;
    const Box art = alpha_box(square);
    if (art.empty()) return;
    // Plane pixel (i, j) is canvas pixel (i + ox, j + oy); the plane may reach past the canvas.
    const std::ptrdiff_t ox = std::ptrdiff_t(art.x0) - std::ptrdiff_t(grow);
    const std::ptrdiff_t oy = std::ptrdiff_t(art.y0) - std::ptrdiff_t(grow);
    const std::size_t w = art.x1 - art.x0 + 2 * grow, h = art.y1 - art.y0 + 2 * grow;

    pl.grown.assign(w * h, 0);
    parallel_rows(
        art.y1 - art.y0,
        [&](std::size_t r0, std::size_t r1) {
            for (std::size_t y = art.y0 + r0; y < art.y0 + r1; ++y) {
                std::uint8_t* g =
                    &pl.grown[std::size_t(std::ptrdiff_t(y) - oy) * w + std::size_t(std::ptrdiff_t(art.x0) - ox)];
                const std::uint8_t* p = square.at(std::uint32_t(art.x0), std::uint32_t(y));
                for (std::size_t x = 0; x < art.x1 - art.x0; ++x) g[x] = std::uint8_t(load_word(p + 4 * x) >> 24);
            }
        },
        16);
    dilate_square(pl, w, h, r);
    const HugeVec<std::uint8_t>& grown = pl.grown;

    // The border's alpha as floats, moved down by the whole part of the drop (the rows above
    // are 0), then blurred.
    const std::size_t lift = whole + 1;
    HugeVec<float>& soft = pl.soft;
    soft.resize((h + lift) * w);
    std::fill_n(soft.begin(), lift * w, 0.0f);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t i = y0 * w; i < y1 * w; ++i) soft[i + lift * w] = float(grown[i]) * (1.0f / 255.0f);
        },
        16);
    box_blur_passes_in_place({soft.data(), (h + lift) * w}, std::uint32_t(w), std::uint32_t(h + lift), 1, sigma);

    // The canvas part of the plane. The shadow at plane row j is the blurred border at row
    // j - drop: between soft rows j (border row j - whole - 1) and j + 1 (row j - whole).
    const std::size_t cx0 = std::size_t(std::max<std::ptrdiff_t>(ox, 0));
    const std::size_t cx1 = std::min<std::size_t>(side, std::size_t(ox + std::ptrdiff_t(w)));
    const std::size_t cy0 = std::size_t(std::max<std::ptrdiff_t>(oy, 0));
    const std::size_t cy1 = std::min<std::size_t>(side, std::size_t(oy + std::ptrdiff_t(h)));
    const std::uint8_t* straight = straight_table();
    parallel_rows(
        cy1 - cy0,
        [&](std::size_t r0, std::size_t r1) {
            for (std::size_t y = cy0 + r0; y < cy0 + r1; ++y) {
                const std::size_t j = std::size_t(std::ptrdiff_t(y) - oy), i0 = std::size_t(std::ptrdiff_t(cx0) - ox);
                const float* s_hi = &soft[j * w + i0];
                const float* s_lo = &soft[(j + 1) * w + i0];
                const std::uint8_t* b = &grown[j * w + i0];
                std::uint8_t* p = square.at(std::uint32_t(cx0), std::uint32_t(y));
                for (std::size_t x = 0; x < cx1 - cx0; ++x, p += 4) {
                    const std::uint32_t px = load_word(p);
                    // Opaque art hides everything under it; where neither border nor shadow reach,
                    // the art (or nothing) stays as it is.
                    if ((px >> 24) == 255 || (b[x] == 0 && s_lo[x] == 0.0f && s_hi[x] == 0.0f)) {
                        store_word(p, straight_word(px, straight));
                        continue;
                    }
                    const float border = float(b[x]) * (1.0f / 255.0f);
                    const float shadow = kShadowOpacity * (s_lo[x] * (1.0f - frac) + s_hi[x] * frac);
                    // White border over the black shadow: its colour is the border's alpha.
                    const float under_a = border + shadow * (1.0f - border);
                    const float a = float(px >> 24) * (1.0f / 255.0f);
                    const float keep = 1.0f - a;
                    const float cr = float((px >> 16) & 255) * (1.0f / 255.0f) + border * keep;
                    const float cg = float((px >> 8) & 255) * (1.0f / 255.0f) + border * keep;
                    const float cb = float(px & 255) * (1.0f / 255.0f) + border * keep;
                    const float ca = a + under_a * keep;
                    store_word(
                        p, straight_word(std::uint32_t(unit_to_byte(ca)) << 24 | std::uint32_t(unit_to_byte(cr)) << 16 |
                                             std::uint32_t(unit_to_byte(cg)) << 8 | std::uint32_t(unit_to_byte(cb)),
                                         straight));
                }
            }
        },
        8);
}

// Cairo words to straight RGBA bytes in place.
void to_straight_rgba(RgbaBitmap& square) {
    const std::uint8_t* straight = straight_table();
    parallel_rows(
        square.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                std::uint8_t* o = square.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < square.width; ++x, o += 4)
                    store_word(o, straight_word(load_word(o), straight));
            }
        },
        16);
}

}  // namespace

std::string_view StickerEntry::svg() const {
    const std::span<const std::uint8_t> bytes = asset(asset_path);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const StickerEntry> sticker_catalogue() { return kStickers; }

std::vector<std::string_view> sticker_categories() {
    std::vector<std::string_view> out{"All"};
    for (const StickerEntry& e : kStickers)
        if (std::find(out.begin() + 1, out.end(), e.category) == out.end()) out.push_back(e.category);
    return out;
}

std::vector<std::string_view> stickers_in_category(std::string_view category) {
    std::vector<std::string_view> out;
    for (const StickerEntry& e : kStickers)
        if (category == "All" || e.category == category) out.push_back(e.name);
    return out;
}

std::vector<std::string_view> sticker_names() { return stickers_in_category("All"); }

RgbaBitmap render_sticker(std::string_view name, std::uint32_t side) {
    const std::uint32_t s = std::clamp(side, kStickerMinSide, kStickerMaxSide);
    RgbaBitmap out(s, s);
    const std::string_view text = entry_named(name).svg();
    // The art alone, when the drawing takes the die-cut filter as every built-in one does.
    const std::size_t use = text.find(kCutUse);
    std::string art;
    if (use != std::string_view::npos) art.append(text.substr(0, use)).append(text.substr(use + kCutUse.size()));
    const Handle handle = parse_svg(use != std::string_view::npos ? std::string_view(art) : text);
    if (!handle) return out;
    const double k = draw_document(handle.get(), out);
    if (k <= 0) return RgbaBitmap(s, s);
    if (use != std::string_view::npos) {
        CutPlanes planes = std::exchange(kept_planes(), {});
        apply_cut_filter(out, k, planes);
        if (planes.bytes() <= kKeptPlaneBytes) kept_planes() = std::move(planes);
    } else {
        to_straight_rgba(out);
    }
    return out;
}

RgbaBitmap sticker_layer_image(std::string_view name, std::uint32_t side) {
    return trim_transparent(render_sticker(name, side), 2);
}

}  // namespace vx

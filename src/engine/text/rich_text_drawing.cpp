// Painting a laid-out rich text: glyph outlines and their cached masks, the blurred shadow, and
// the banded paint of background box, shadow, outline, glyphs and underlines, back to front,
// ending in straight alpha.
#include "engine/text/rich_text_drawing.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cairo.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/text/color_glyphs.hpp"
#include "engine/text/plain_text.hpp"
#include "engine/text/text_lanes.hpp"
#include "engine/text/text_shadow.hpp"

// Built at -O3 (the IEEE semantics stay those of the build: no contraction, no fast-math): it
// vectorises the shadow's and the straight-alpha passes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace vx {

namespace {

// One glyph outline in font units, as the face parser hands it over.
struct OutlineCommand {
    enum Op : std::uint8_t { Move, Line, Quad, Cubic, Close } op;
    float p[6];
};
using Outline = std::vector<OutlineCommand>;

Outline decompose_outline(const FontFace& face, std::uint16_t glyph) {
    Outline out;
    const FT_Outline* o = face.load_outline(glyph);
    if (!o) return out;
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        Outline* ol = static_cast<Outline*>(u);
        if (!ol->empty()) ol->push_back({OutlineCommand::Close, {}});
        ol->push_back({OutlineCommand::Move, {float(to->x), float(to->y)}});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        static_cast<Outline*>(u)->push_back({OutlineCommand::Line, {float(to->x), float(to->y)}});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
        static_cast<Outline*>(u)->push_back(
            {OutlineCommand::Quad, {float(c->x), float(c->y), float(to->x), float(to->y)}});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        static_cast<Outline*>(u)->push_back(
            {OutlineCommand::Cubic,
             {float(c1->x), float(c1->y), float(c2->x), float(c2->y), float(to->x), float(to->y)}});
        return 0;
    };
    FT_Outline_Decompose(const_cast<FT_Outline*>(o), &funcs, &out);
    if (!out.empty()) out.push_back({OutlineCommand::Close, {}});
    return out;
}

void replay(const Outline& outline, glyph_path_sink& sink) {
    for (const OutlineCommand& c : outline) {
        switch (c.op) {
            case OutlineCommand::Move: sink.move_to(c.p[0], c.p[1]); break;
            case OutlineCommand::Line: sink.line_to(c.p[0], c.p[1]); break;
            case OutlineCommand::Quad: sink.quad_to(c.p[0], c.p[1], c.p[2], c.p[3]); break;
            case OutlineCommand::Cubic: sink.curve_to(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]); break;
            case OutlineCommand::Close: sink.close(); break;
        }
    }
}

// ---- Glyph masks: a glyph's coverage rasterised once per face, size and position within the
// pixel, and laid into the canvas wherever the glyph is drawn. A bold glyph has a second mask,
// the coverage of its emboldening stroke, laid right after its fill as the stroke is drawn
// after the fill (one mask of both would round differently where the two overlap).

// Glyph origins are placed to 1/kPhases pixel (in both directions) when drawn from a mask.
constexpr int kPhases = 8;

struct GlyphMask {
    int left = 0, top = 0;  // of the mask, from the glyph's whole-pixel origin
    int width = 0, height = 0;
    std::vector<std::uint8_t> cover;  // width x height, row-major
};
using MaskRef = std::shared_ptr<const GlyphMask>;

// What a mask covers: the glyph's fill, or the stroke along its outline that emboldens it (in
// the canvas's round joins or the shadow's miter joins), of the given width.
struct MaskStroke {
    enum Join : std::uint8_t { None, Round, Miter } join = None;
    double width = 0.0;
    bool operator==(const MaskStroke&) const = default;
};

struct MaskKey {
    const void* font;  // the font file's bytes
    std::uint32_t scale_bits;
    std::uint16_t glyph;
    std::uint8_t phase_x, phase_y;
    MaskStroke stroke;
    bool operator==(const MaskKey&) const = default;
};

struct MaskKeyHash {
    std::size_t operator()(const MaskKey& k) const {
        std::size_t h = std::hash<const void*>()(k.font);
        h = h * 1000003u ^ k.scale_bits;
        h = h * 1000003u ^ (std::size_t(k.glyph) << 16 | std::size_t(k.phase_x) << 8 | k.phase_y);
        h = h * 1000003u ^ (std::hash<double>()(k.stroke.width) + k.stroke.join);
        return h;
    }
};

// The process-wide cache of glyph masks. It holds the font files its masks come from, so no
// other font can take their place at the same address; past kMaxMaskBytes it starts afresh.
class GlyphMaskCache {
public:
    static constexpr std::size_t kMaxMaskBytes = std::size_t(64) << 20;

    MaskRef find(const MaskKey& key) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = masks_.find(key);
        return it == masks_.end() ? nullptr : it->second;
    }
    void store(const MaskKey& key, MaskRef mask, const std::shared_ptr<const void>& font) {
        std::lock_guard<std::mutex> hold(lock_);
        if (bytes_ + mask->cover.size() > kMaxMaskBytes) {
            masks_.clear();
            fonts_.clear();
            bytes_ = 0;
        }
        fonts_.try_emplace(key.font, font);
        bytes_ += mask->cover.size() + sizeof(GlyphMask);
        masks_.emplace(key, std::move(mask));
    }

private:
    std::mutex lock_;
    std::unordered_map<MaskKey, MaskRef, MaskKeyHash> masks_;
    std::unordered_map<const void*, std::shared_ptr<const void>> fonts_;
    std::size_t bytes_ = 0;
};

GlyphMaskCache& glyph_masks() {
    static GlyphMaskCache cache;
    return cache;
}

void set_stroke(cairo_t* cr, double width, cairo_line_join_t join) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, join);
    if (join == CAIRO_LINE_JOIN_MITER) cairo_set_miter_limit(cr, 4.0);
}

// The coverage of the outline at the given scale with its origin at (phase_x, phase_y) /
// kPhases of a pixel, filled (or stroked) by Cairo's anti-aliasing rasteriser as a canvas fill
// (or stroke) is.
MaskRef rasterise_mask(const Outline& outline, float scale, int phase_x, int phase_y, const MaskStroke& stroke = {}) {
    float x_min = INFINITY, x_max = -INFINITY, y_min = INFINITY, y_max = -INFINITY;
    for (const OutlineCommand& c : outline) {
        const int points = c.op == OutlineCommand::Move || c.op == OutlineCommand::Line ? 1
                           : c.op == OutlineCommand::Quad                               ? 2
                           : c.op == OutlineCommand::Cubic                              ? 3
                                                                                        : 0;
        for (int i = 0; i < points; ++i) {
            x_min = std::min(x_min, c.p[2 * i]);
            x_max = std::max(x_max, c.p[2 * i]);
            y_min = std::min(y_min, c.p[2 * i + 1]);
            y_max = std::max(y_max, c.p[2 * i + 1]);
        }
    }
    auto out = std::make_shared<GlyphMask>();
    if (!(x_min <= x_max)) return out;
    const float fx = float(phase_x) / float(kPhases), fy = float(phase_y) / float(kPhases);
    // A stroke reaches half its width from the path, a miter join up to twice its width.
    const int margin = 1 + (stroke.join == MaskStroke::None ? 0 : int(std::ceil(2.0 * stroke.width)) + 1);
    out->left = int(std::floor(x_min * scale + fx)) - margin;
    out->top = int(std::floor(fy - y_max * scale)) - margin;
    out->width = int(std::ceil(x_max * scale + fx)) + margin - out->left;
    out->height = int(std::ceil(fy - y_min * scale)) + margin - out->top;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, out->width);
    std::vector<std::uint8_t> a8(std::size_t(stride) * std::size_t(out->height), 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(a8.data(), CAIRO_FORMAT_A8, out->width, out->height, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    glyph_path_sink sink;
    sink.path = cr;
    sink.x = fx - float(out->left);
    sink.y = fy - float(out->top);
    sink.scale = scale;
    replay(outline, sink);
    if (stroke.join == MaskStroke::None) {
        cairo_fill(cr);
    } else {
        set_stroke(cr, stroke.width, stroke.join == MaskStroke::Round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // Kept trimmed to the pixels it covers: coverage 0 leaves a pixel as it is, and every
    // render lays (and reads from memory) only what it must.
    int x0 = out->width, x1 = 0, y0 = out->height, y1 = 0;
    for (int y = 0; y < out->height; ++y) {
        const std::uint8_t* row = a8.data() + std::size_t(y) * std::size_t(stride);
        int first = 0, last = out->width;
        while (first < last && row[first] == 0) ++first;
        if (first == last) continue;
        while (row[last - 1] == 0) --last;
        x0 = std::min(x0, first), x1 = std::max(x1, last);
        y0 = std::min(y0, y), y1 = y + 1;
    }
    if (x0 >= x1) {
        out->width = out->height = 0;
        return out;
    }
    out->left += x0;
    out->top += y0;
    out->width = x1 - x0;
    out->height = y1 - y0;
    out->cover.resize(std::size_t(out->width) * std::size_t(out->height));
    for (int y = 0; y < out->height; ++y)
        std::memcpy(out->cover.data() + std::size_t(y) * std::size_t(out->width),
                    a8.data() + std::size_t(y0 + y) * std::size_t(stride) + x0, std::size_t(out->width));
    return out;
}

// A coordinate on the 1/kPhases-pixel grid as its whole pixel and its phase; nothing for a
// coordinate off the grid.
std::optional<std::pair<int, int>> pixel_and_phase(float v) {
    if (!(std::fabs(v) < 1e7f)) return std::nullopt;
    const float whole = std::floor(v);
    const float phase = (v - whole) * float(kPhases);
    if (phase != std::floor(phase)) return std::nullopt;
    return std::pair<int, int>{int(whole), int(phase)};
}

// A cached mask where it lies on the canvas.
struct PlacedMask {
    MaskRef mask;
    int x = 0, y = 0;  // the mask's top-left on the canvas
    explicit operator bool() const { return mask != nullptr; }
};

struct GlyphPath {
    cairo_path_t* path = nullptr;  // made when a stroke, or a fill without a mask, needs it
    PlacedMask mask;               // the fill, laid from the mask cache
    PlacedMask bold_stroke;        // a bold glyph's emboldening stroke, round joins
    PlacedMask shadow_stroke;      // the same in the shadow's miter joins (a shadow without outline)
    // A colour glyph (emoji): its picture, laid instead of the fill, at (color_x, color_y); its
    // alpha is `mask`, which casts the shadow. It has no path to stroke: its outline is
    // `outline_mask`, the picture's alpha grown by the outline's width, laid where the strokes go.
    ColorGlyphRef color_glyph;
    PlacedMask outline_mask;
    int color_x = 0, color_y = 0;
    Rgba color{};
    bool bold = false;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;  // what the glyph and its strokes may touch
};

// Canvases are painted in bands of rows, each band on a surface of its own over the band's
// rows of the one buffer, the bands in parallel. Each band runs the same operations in the
// same order, skipping only glyphs that cannot touch it. (Cairo trims strokes to the surface,
// so a pixel may differ by a unit from a one-surface painting; the bands are fixed, so the
// picture never depends on the number of threads.)
constexpr std::uint32_t kBandRows = 64;

template <class Paint>
void paint_in_bands(unsigned char* data, cairo_format_t format, std::size_t stride, std::uint32_t W, std::uint32_t H,
                    const Paint& paint, std::uint32_t first_row = 0, std::uint32_t end_row = UINT32_MAX) {
    end_row = std::min(end_row, H);
    if (first_row >= end_row) return;
    const std::size_t b0 = first_row / kBandRows, b1 = (std::size_t(end_row) + kBandRows - 1) / kBandRows;
    parallel_rows(b1 - b0, [&](std::size_t c0, std::size_t c1) {
        for (std::size_t b = b0 + c0; b < b0 + c1; ++b) {
            const std::uint32_t y0 = std::uint32_t(b) * kBandRows, y1 = std::min(H, y0 + kBandRows);
            unsigned char* rows = data + std::size_t(y0) * stride;
            cairo_surface_t* surface =
                cairo_image_surface_create_for_data(rows, format, int(W), int(y1 - y0), int(stride));
            cairo_surface_set_device_offset(surface, 0.0, -double(y0));
            cairo_t* cr = cairo_create(surface);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            paint(cr, surface, rows, y0, y1);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            cairo_surface_destroy(surface);
        }
    });
}

// Rows [y0, y1) of a canvas W words wide, the first of them at `first`.
struct CanvasRows {
    std::uint32_t* first;
    std::uint32_t W, y0, y1;
    std::uint32_t* row(std::int64_t y) const { return first + std::size_t(y - std::int64_t(y0)) * W; }
};

// Direct writes and Cairo's drawing take turns on one band's surface.
class BandSurface {
public:
    explicit BandSurface(cairo_surface_t* s) : s_(s) {}
    void direct() {
        if (!direct_) cairo_surface_flush(s_);
        direct_ = true;
    }
    void cairo() {
        if (direct_) cairo_surface_mark_dirty(s_);
        direct_ = false;
    }

private:
    cairo_surface_t* s_;
    bool direct_ = false;
};

bool touches(const GlyphPath& g, double y0, double y1) { return g.bottom >= y0 && g.top <= y1; }

// The glyphs by their tops, so that a band finds those that touch it without going through
// all of them.
class GlyphsByRows {
public:
    explicit GlyphsByRows(const std::vector<GlyphPath>& paths) : paths_(paths) {
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (paths[i].top <= paths[i].bottom) {
                tops_.push_back({paths[i].top, std::uint32_t(i)});
                tallest_ = std::max(tallest_, paths[i].bottom - paths[i].top);
            }
        std::sort(tops_.begin(), tops_.end());
    }
    // The indices of the glyphs that touch rows [y0, y1), in drawing order.
    void touching(double y0, double y1, std::vector<std::uint32_t>& out) const {
        out.clear();
        auto it = std::lower_bound(tops_.begin(), tops_.end(), std::pair<double, std::uint32_t>{y0 - tallest_, 0});
        for (; it != tops_.end() && it->first <= y1; ++it)
            if (touches(paths_[it->second], y0, y1)) out.push_back(it->second);
        std::sort(out.begin(), out.end());
    }

private:
    const std::vector<GlyphPath>& paths_;
    std::vector<std::pair<double, std::uint32_t>> tops_;
    double tallest_ = 0.0;
};

void set_color(cairo_t* cr, const Rgba& c) {
    cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
}

void stroke_path(cairo_t* cr, const cairo_path_t* path, double width, cairo_line_join_t join) {
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    set_stroke(cr, width, join);
    cairo_stroke(cr);
}

void fill_path(cairo_t* cr, const cairo_path_t* path) {
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_fill(cr);
}

void background_path(cairo_t* cr, const DrawBackground& b) {
    const double l = b.left, t = b.top, r = b.right, btm = b.bottom;
    if (b.radius <= 0.5f) {
        cairo_rectangle(cr, l, t, r - l, btm - t);
        return;
    }
    const double rad = std::min({double(b.radius), (r - l) / 2.0, (btm - t) / 2.0});
    const double k = 0.5523 * rad;
    cairo_move_to(cr, l + rad, t);
    cairo_line_to(cr, r - rad, t);
    cairo_curve_to(cr, r - rad + k, t, r, t + rad - k, r, t + rad);
    cairo_line_to(cr, r, btm - rad);
    cairo_curve_to(cr, r, btm - rad + k, r - rad + k, btm, r - rad, btm);
    cairo_line_to(cr, l + rad, btm);
    cairo_curve_to(cr, l + rad - k, btm, l, btm - rad + k, l, btm - rad);
    cairo_line_to(cr, l, t + rad);
    cairo_curve_to(cr, l, t + rad - k, l + rad - k, t, l + rad, t);
    cairo_close_path(cr);
}

inline std::uint32_t mul_un8(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

// a x b / 255 as Cairo's own span fillers round it (pixman's mul_un8 rounds at 0x80).
inline std::uint32_t mul_7f(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 0x7f;
    return ((t >> 8) + t) >> 8;
}

// Lays a glyph's mask in a solid premultiplied colour over rows [y0, y1) of a canvas, as a
// Cairo fill composites its coverage: an opaque colour by Cairo's own interpolation of colour
// and pixel, any other colour by pixman's colour-in-coverage over the pixel.
void lay_mask_argb(const CanvasRows& band, const PlacedMask& g, std::uint32_t color) {
    const std::uint32_t W = band.W, y0 = band.y0, y1 = band.y1;
    const GlyphMask& m = *g.mask;
    const int ya = std::max(int(y0), g.y), yb = std::min(int(y1), g.y + m.height);
    const int xa = std::max(0, g.x), xb = std::min(int(W), g.x + m.width);
    const std::uint32_t s[4] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, color >> 24};
    const bool lanes = cpu_has(CpuLevel::Avx2);
    // The widest lanes take the glyph's rows in one call.
    if (cpu_has(CpuLevel::Avx512)) {
        if (ya < yb && xa < xb)
            text_lanes::lay_mask_rows_avx512(m.cover.data() + std::size_t(ya - g.y) * std::size_t(m.width) + (xa - g.x),
                                             std::size_t(m.width), band.row(ya) + xa, W, std::size_t(xb - xa),
                                             std::size_t(yb - ya), color);
        return;
    }
    // The eight lanes take the glyph's rows in one call too, the rest of each row below.
    int done = 0;
    if (lanes && ya < yb && xa < xb)
        done = int(text_lanes::lay_mask_rows_avx2(
            m.cover.data() + std::size_t(ya - g.y) * std::size_t(m.width) + (xa - g.x), std::size_t(m.width),
            band.row(ya) + xa, W, std::size_t(xb - xa), std::size_t(int(W) - xa), std::size_t(yb - ya), color));
    if (xa + done >= xb) return;
    for (int y = ya; y < yb; ++y) {
        const std::uint8_t* cover = m.cover.data() + std::size_t(y - g.y) * std::size_t(m.width) - g.x;
        std::uint32_t* row = band.row(y);
        for (int x = xa + done; x < xb; ++x) {
            const std::uint32_t c = cover[x];
            if (c == 0) continue;
            const std::uint32_t dst = row[x];
            std::uint32_t out = 0;
            if (s[3] == 255) {
                if (c == 255) {
                    row[x] = color;
                    continue;
                }
                for (int k = 0; k < 4; ++k)
                    out |= std::min<std::uint32_t>(mul_7f(s[k], c) + mul_7f((dst >> (8 * k)) & 0xFF, 255 - c), 255)
                           << (8 * k);
            } else {
                const std::uint32_t inv = 255 - mul_un8(s[3], c);
                for (int k = 0; k < 4; ++k)
                    out |= std::min<std::uint32_t>(mul_un8(s[k], c) + mul_un8((dst >> (8 * k)) & 0xFF, inv), 255)
                           << (8 * k);
            }
            row[x] = out;
        }
    }
}

// The same in opaque black on an alpha-only canvas, as Cairo's span filler does it (whose rows start at row `origin_y` and
// column `origin_x` of the canvas).
void lay_mask_a8(std::uint8_t* canvas, std::size_t stride, int origin_x, int origin_y, int width, int y0, int y1,
                 const PlacedMask& g) {
    const GlyphMask& m = *g.mask;
    const int ya = std::max(y0, g.y), yb = std::min(y1, g.y + m.height);
    const int xa = std::max(origin_x, g.x), xb = std::min(origin_x + width, g.x + m.width);
    const bool lanes = cpu_has(CpuLevel::Avx2);
    if (cpu_has(CpuLevel::Avx512)) {
        if (ya < yb && xa < xb)
            text_lanes::lay_cover_rows_avx512(
                m.cover.data() + std::size_t(ya - g.y) * std::size_t(m.width) + (xa - g.x), std::size_t(m.width),
                canvas + std::size_t(ya - origin_y) * stride + (xa - origin_x), stride, std::size_t(xb - xa),
                std::size_t(yb - ya));
        return;
    }
    if (lanes) {
        if (ya < yb && xa < xb)
            text_lanes::lay_cover_rows_avx2(m.cover.data() + std::size_t(ya - g.y) * std::size_t(m.width) + (xa - g.x),
                                            std::size_t(m.width),
                                            canvas + std::size_t(ya - origin_y) * stride + (xa - origin_x), stride,
                                            std::size_t(xb - xa), std::size_t(yb - ya));
        return;
    }
    for (int y = ya; y < yb; ++y) {
        const std::uint8_t* cover = m.cover.data() + std::size_t(y - g.y) * std::size_t(m.width) - g.x;
        std::uint8_t* row = canvas + std::size_t(y - origin_y) * stride - origin_x;
        int x = xa;
        // Eight at a time in 16-bit lanes: c + mul_7f(row, 255 - c) is the pixel itself where
        // c = 0 and 255 where c = 255, so no lane needs a case of its own.
        const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), k7f = _mm_set1_epi16(0x7f);
        for (; x + 8 <= xb; x += 8) {
            const __m128i c8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + x));
            const __m128i d8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
            // Nothing under the glyph yet (the usual case): the coverage itself.
            if (_mm_cvtsi128_si64(d8) == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), c8);
                continue;
            }
            const __m128i c = _mm_unpacklo_epi8(c8, zero);
            const __m128i d = _mm_unpacklo_epi8(d8, zero);
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(k255, c)), k7f);
            const __m128i m7 = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(t, 8), t), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(_mm_add_epi16(c, m7), zero));
        }
        for (; x < xb; ++x) {
            const std::uint32_t c = cover[x];
            if (c != 0) row[x] = std::uint8_t(c == 255 ? 255 : c + mul_7f(row[x], 255 - c));
        }
    }
}

// The canvas word of a colour as Cairo makes it from a source colour: premultiplied in 16
// bits, then the high byte of each channel.
std::uint32_t premultiplied_word(const Rgba& c) {
    const double a = c[3] / 255.0;
    auto high = [](double v) { return std::uint32_t(std::uint16_t(v * 65535.0 + 0.5)) >> 8; };
    return high(a) << 24 | high(c[0] / 255.0 * a) << 16 | high(c[1] / 255.0 * a) << 8 | high(c[2] / 255.0 * a);
}

// A pixel rectangle, half-open.
struct PixelBox {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    void add(double l, double t, double r, double b) {
        x0 = std::min(x0, int(std::max(std::floor(l), -1e9)));
        y0 = std::min(y0, int(std::max(std::floor(t), -1e9)));
        x1 = std::max(x1, int(std::min(std::ceil(r), 1e9)) + 1);
        y1 = std::max(y1, int(std::min(std::ceil(b), 1e9)) + 1);
    }
    void add(const PixelBox& o) {
        if (o.empty()) return;
        x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0), x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
    }
    PixelBox grown(int by) const { return empty() ? *this : PixelBox{x0 - by, y0 - by, x1 + by, y1 + by}; }
    PixelBox moved(int dx, int dy) const { return empty() ? *this : PixelBox{x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    PixelBox within(int W, int H) const {
        PixelBox b{std::max(x0, 0), std::max(y0, 0), std::min(x1, W), std::min(y1, H)};
        return b.empty() ? PixelBox{0, 0, 0, 0} : b;
    }
};

// The shadow of the glyph shapes: their coverage (with the outline's and bold's stroke) on an
// alpha canvas of its own, blurred. Only the part of the canvas the blur can reach from the
// shapes is made: it starts and stays 0 elsewhere. With a box radius of 1 or 2 the coverage is
// kept and blurred exactly in integers, a band of rows at a time as the shadow is laid;
// otherwise it is blurred at once in floats by the box passes.
constexpr std::size_t kKeptScratchBytes = std::size_t(16) << 20;

// The alpha canvas is the calling thread's scratch, kept between calls while it is small.
thread_local HugeVec<std::uint8_t> kept_a8;

struct ShadowLayer {
    PixelBox box;  // where the shadow's coverage lies on the canvas
    std::uint32_t radius = 0;
    // Exact: the coverage, rows `stride` apart, or, when every glyph is laid from its mask and
    // nothing is stroked, none: each band lays the glyphs' masks into the rows it needs itself.
    bool exact = false, by_bands = false;
    HugeVec<std::uint8_t> cover;
    std::size_t stride = 0;
    // Otherwise: the blurred coverage, box-sized, in floats.
    HugeVec<float> blurred;

    ShadowCoverage coverage() const { return {cover.data(), stride, box.x1 - box.x0, box.y1 - box.y0}; }
};

ShadowLayer shadow_layer(std::uint32_t W, std::uint32_t H, const RichTextDrawing& d,
                         const std::vector<GlyphPath>& paths, double bold_width, const PixelBox& ink) {
    const DrawShadow& sh = *d.shadow;
    const float sigma = sh.blur / 2.0f;
    const std::uint32_t radius = box_blur_radius(sigma);
    const int spread = radius == 0 ? 0 : 3 * int(radius) + 2;
    ShadowLayer layer;
    layer.radius = radius;
    const PixelBox on_canvas = ink.within(int(W), int(H));
    layer.box = on_canvas.grown(spread).within(int(W), int(H));
    const int bw = layer.box.x1 - layer.box.x0, bh = layer.box.y1 - layer.box.y0;
    if (bw <= 0 || bh <= 0) return layer;
    layer.exact = exact_shadow_radius(radius);
    layer.by_bands = layer.exact && !d.outline && std::all_of(paths.begin(), paths.end(), [](const GlyphPath& g) {
                         return g.mask && (!g.bold || g.shadow_stroke);
                     });
    if (layer.by_bands) return layer;
    const std::size_t a8_stride = std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_A8, bw));
    const std::size_t a8_rows = std::size_t(bh);
    HugeVec<std::uint8_t> a8;
    a8.swap(kept_a8);
    a8.resize(a8_stride * a8_rows);
    parallel_rows(
        a8_rows,
        [&](std::size_t r0, std::size_t r1) { std::memset(a8.data() + r0 * a8_stride, 0, (r1 - r0) * a8_stride); }, 64);
    std::uint8_t* const origin = a8.data();
    const double outline = d.outline ? 2.0 * d.outline->width : 0.0;
    const int ox = layer.box.x0, oy = layer.box.y0;
    paint_in_bands(origin, CAIRO_FORMAT_A8, a8_stride, std::uint32_t(bw), std::uint32_t(bh),
                   [&](cairo_t* cr, cairo_surface_t* surface, unsigned char*, std::uint32_t b0, std::uint32_t b1) {
                       cairo_surface_set_device_offset(surface, -double(ox), -double(oy) - double(b0));
                       BandSurface band(surface);
                       const double y0 = double(b0) + oy, y1 = double(b1) + oy;
                       cairo_set_source_rgba(cr, 0, 0, 0, 1);
                       for (const GlyphPath& g : paths) {
                           if (!touches(g, y0, y1)) continue;
                           if (g.mask) {
                               band.direct();
                               lay_mask_a8(origin, a8_stride, ox, oy, bw, int(y0), int(y1), g.mask);
                               if (g.outline_mask)
                                   lay_mask_a8(origin, a8_stride, ox, oy, bw, int(y0), int(y1), g.outline_mask);
                           } else {
                               band.cairo();
                               fill_path(cr, g.path);
                           }
                           if (g.shadow_stroke) {
                               band.direct();
                               lay_mask_a8(origin, a8_stride, ox, oy, bw, int(y0), int(y1), g.shadow_stroke);
                           } else if (g.path && (d.outline || g.bold)) {
                               band.cairo();
                               stroke_path(cr, g.path, (g.bold ? bold_width : 0.0) + outline, CAIRO_LINE_JOIN_MITER);
                           }
                       }
                       band.cairo();
                   });
    if (layer.exact) {
        layer.cover = std::move(a8);
        layer.stride = a8_stride;
        return layer;
    }
    HugeVec<float> alpha(std::size_t(bw) * std::size_t(bh));
    parallel_rows(
        std::size_t(bh),
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y)
                for (std::size_t x = 0; x < std::size_t(bw); ++x)
                    alpha[y * std::size_t(bw) + x] = float(a8[y * a8_stride + x]) / 255.0f;
        },
        16);
    if (a8.size() <= kKeptScratchBytes) kept_a8.swap(a8);
    HugeVec<std::uint8_t>().swap(a8);
    box_blur_passes_in_place(alpha, std::uint32_t(bw), std::uint32_t(bh), 1, sigma);
    layer.blurred = std::move(alpha);
    return layer;
}

// The kept coverage goes back to the thread's scratch when the drawing is done.
void release_shadow_layer(ShadowLayer& layer) {
    if (layer.cover.empty()) return;
    if (layer.cover.size() <= kKeptScratchBytes) kept_a8.swap(layer.cover);
    HugeVec<std::uint8_t>().swap(layer.cover);
}

// One canvas row's shadow in the colour, over the row's words: alpha 0 leaves a word as it is.
void lay_shadow_alpha_row(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n, const std::uint32_t sc[3],
                          bool lanes) {
    std::size_t x = lanes ? text_lanes::lay_shadow_alpha_row_avx2(alpha, row, n, sc) : 0;
    for (; x < n; ++x) {
        const std::uint32_t a = alpha[x];
        if (a == 0) continue;
        const std::uint32_t inv = 255 - a, dst = row[x];
        row[x] = (mul_un8(sc[0], a) + mul_un8(dst & 0xFF, inv)) |
                 (mul_un8(sc[1], a) + mul_un8((dst >> 8) & 0xFF, inv)) << 8 |
                 (mul_un8(sc[2], a) + mul_un8((dst >> 16) & 0xFF, inv)) << 16 | (a + mul_un8(dst >> 24, inv)) << 24;
    }
}

// The same over transparent words, which it writes whether the shadow is there or not.
void store_shadow_alpha_row(const std::uint8_t* alpha, std::uint32_t* row, std::size_t n, const std::uint32_t sc[3],
                            bool lanes) {
    std::size_t x = cpu_has(CpuLevel::Avx512) ? text_lanes::store_shadow_alpha_row_avx512(alpha, row, n, sc)
                    : lanes                   ? text_lanes::store_shadow_alpha_row_avx2(alpha, row, n, sc)
                                              : 0;
    for (; x < n; ++x) {
        const std::uint32_t a = alpha[x];
        row[x] = mul_un8(sc[0], a) | mul_un8(sc[1], a) << 8 | mul_un8(sc[2], a) << 16 | a << 24;
    }
}

// The canvas columns [x0, x1) the exact shadow's rows cover (empty for the float one).
std::pair<std::int64_t, std::int64_t> shadow_columns(const ShadowLayer& layer, const DrawShadow& sh, std::uint32_t W) {
    if (!layer.exact || layer.box.empty()) return {0, 0};
    const std::int64_t ox = std::int64_t(std::round(sh.dx));
    const std::int64_t xa = std::max<std::int64_t>(0, layer.box.x0 + ox),
                       xb = std::min<std::int64_t>(W, layer.box.x1 + ox);
    return {xa, std::max(xa, xb)};
}

// Lays the shadow over rows [y0, y1) of the canvas. `clear`: the exact shadow's rows are still
// unwritten in its columns (nothing is under the shadow), and are written whole.
void lay_shadow(const CanvasRows& band, const ShadowLayer& layer, const DrawShadow& sh, bool clear,
                const std::vector<GlyphPath>& paths, const GlyphsByRows& by_rows) {
    const std::uint32_t W = band.W, y0 = band.y0, y1 = band.y1;
    const std::int64_t ox = std::int64_t(std::round(sh.dx)), oy = std::int64_t(std::round(sh.dy));
    const float color_alpha = float(sh.color[3]);
    const PixelBox& b = layer.box;
    const std::int64_t bw = b.x1 - b.x0;
    const std::int64_t xa = std::max<std::int64_t>(0, b.x0 + ox), xb = std::min<std::int64_t>(W, b.x1 + ox);
    const std::uint32_t sc[3] = {sh.color[2], sh.color[1], sh.color[0]};
    const bool lanes = cpu_has(CpuLevel::Avx2);
    const std::int64_t ya = std::max<std::int64_t>(y0, b.y0 + oy), yb = std::min<std::int64_t>(y1, b.y1 + oy);
    if (layer.exact) {
        if (ya >= yb || xa >= xb) return;
        ShadowCoverage coverage = layer.coverage();
        if (layer.by_bands) {
            // The coverage rows this band's shadow takes from, laid afresh, as the whole
            // coverage would hold them (masks are laid byte for byte, in the same order).
            const int bw = b.x1 - b.x0;
            const int h0 = shadow_rows_from(int(ya - oy - b.y0), layer.radius);
            const int h1 = shadow_rows_to(int(yb - oy - b.y0), layer.radius, b.y1 - b.y0);
            thread_local std::vector<std::uint8_t> rows;
            const std::size_t stride = std::size_t(bw);
            rows.assign(stride * std::size_t(h1 - h0), 0);
            const double top = double(b.y0 + h0), bottom = double(b.y0 + h1);
            thread_local std::vector<std::uint32_t> near;
            by_rows.touching(top, bottom, near);
            for (const std::uint32_t i : near)
                for (const PlacedMask* m : {&paths[i].mask, &paths[i].shadow_stroke})
                    if (*m) lay_mask_a8(rows.data(), stride, b.x0, b.y0 + h0, bw, b.y0 + h0, b.y0 + h1, *m);
            coverage = ShadowCoverage{rows.data(), stride, bw, b.y1 - b.y0, h0};
        }
        // Box rows and columns of the canvas's [ya, yb) x [xa, xb).
        // Over clear canvas the shadow's rows may be written as words straight away.
        const ShadowWords words{band.row(ya) + std::size_t(xa), W, {sc[0], sc[1], sc[2]}};
        exact_shadow_rows(
            coverage, layer.radius, sh.color[3], int(ya - oy - b.y0), int(yb - oy - b.y0), int(xa - ox - b.x0),
            int(xb - ox - b.x0),
            [&](int y, const std::uint8_t* alpha) {
                std::uint32_t* row = band.row(y + b.y0 + oy) + xa;
                if (clear) store_shadow_alpha_row(alpha, row, std::size_t(xb - xa), sc, lanes);
                else lay_shadow_alpha_row(alpha, row, std::size_t(xb - xa), sc, lanes);
            },
            clear ? &words : nullptr);
        return;
    }
    for (std::int64_t y = ya; y < yb; ++y) {
        const float* src = layer.blurred.data() + std::size_t(y - oy - b.y0) * std::size_t(bw) - (b.x0 + ox);
        std::uint32_t* row = band.row(y);
        std::int64_t x = xa;
        if (lanes && xb > xa)
            x += std::int64_t(
                text_lanes::lay_shadow_row_avx2(src + xa, row + xa, std::size_t(xb - xa), color_alpha, sc));
        // Without branches, so that it vectorises: where the shadow is 0 (a = 0) the pixel
        // comes out unchanged, as x 255 / 255 is exact.
        for (; x < xb; ++x) {
            const float v = src[x] * color_alpha;
            const std::uint32_t a = v > 0.0f ? std::uint32_t(std::min(v, 255.0f)) : 0u;
            const std::uint32_t inv = 255 - a, dst = row[x];
            row[x] = (mul_un8(sc[0], a) + mul_un8(dst & 0xFF, inv)) |
                     (mul_un8(sc[1], a) + mul_un8((dst >> 8) & 0xFF, inv)) << 8 |
                     (mul_un8(sc[2], a) + mul_un8((dst >> 16) & 0xFF, inv)) << 16 | (a + mul_un8(dst >> 24, inv)) << 24;
        }
    }
}

// c x 255 / a + 0.5, clamped to 0..255 and truncated, for every colour c and alpha a of a
// premultiplied pixel: the division of straight alpha, computed once.
const std::uint8_t* straight_table() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(256 * 256, 0);
        for (std::uint32_t a = 1; a < 256; ++a)
            for (std::uint32_t c = 0; c < 256; ++c)
                t[a * 256 + c] = std::uint8_t(std::min(255.0f, std::max(0.0f, float(c) * 255.0f / float(a) + 0.5f)));
        return t;
    }();
    return table.data();
}

// Premultiplied native-endian ARGB words to straight R, G, B, A bytes, in place, in rows
// [y0, y1) within the box (everything outside it is transparent and stays all zero, as do
// transparent words inside).
void unpremultiply_rows(const CanvasRows& band, const PixelBox& box) {
    const std::uint8_t* straight = straight_table();
    const bool lanes = cpu_has(CpuLevel::Avx2), wide = cpu_has(CpuLevel::Avx512);
    for (std::uint32_t y = std::max<std::uint32_t>(band.y0, std::uint32_t(box.y0));
         y < std::min<std::uint32_t>(band.y1, std::uint32_t(box.y1)); ++y) {
        std::uint32_t* words = band.row(y);
        int x = box.x0;
        if (wide) x += int(text_lanes::unpremultiply_row_avx512(words + box.x0, std::size_t(box.x1 - box.x0)));
        else if (lanes) x += int(text_lanes::unpremultiply_row_avx2(words + box.x0, std::size_t(box.x1 - box.x0)));
        for (; x < box.x1; ++x) {
            const std::uint32_t w = words[x];
            // Colour bytes all 0 (clear, or a black shadow alone): the word is its own straight form.
            if ((w & 0x00FFFFFFu) == 0) continue;
            const std::uint32_t a = w >> 24;
            std::uint32_t r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                const std::uint8_t* t = straight + a * 256;
                r = t[r], g = t[g], b = t[b];
            }
            words[x] = r | g << 8 | b << 16 | a << 24;  // R, G, B, A in memory order
        }
    }
}

// A colour glyph at its origin's nearest whole pixel (its picture is not re-sampled for the
// position within the pixel), with the alpha of its picture as its mask; none for a glyph
// without a picture.
GlyphPath colour_glyph_path(const FontFace& face, const DrawGlyph& g, float em) {
    GlyphPath gp;
    if (!(std::fabs(g.x) < 1e7f && std::fabs(g.y) < 1e7f)) return gp;
    ColorGlyphRef picture = color_glyph(face, g.glyph, em);
    if (picture->words.empty()) return gp;
    gp.color = g.color;
    gp.color_x = int(std::floor(g.x + 0.5f)) + picture->left;
    gp.color_y = int(std::floor(g.y + 0.5f)) + picture->top;
    auto alpha = std::make_shared<GlyphMask>();
    alpha->width = picture->width;
    alpha->height = picture->height;
    alpha->cover.resize(picture->words.size());
    for (std::size_t i = 0; i < picture->words.size(); ++i) alpha->cover[i] = std::uint8_t(picture->words[i] >> 24);
    gp.mask = PlacedMask{std::move(alpha), gp.color_x, gp.color_y};
    gp.color_glyph = std::move(picture);
    gp.left = gp.color_x;
    gp.top = gp.color_y;
    gp.right = gp.color_x + gp.mask.mask->width;
    gp.bottom = gp.color_y + gp.mask.mask->height;
    return gp;
}

// The outline around a colour glyph: the largest alpha of its picture within the outline's
// width of each pixel (what a round-joined stroke of twice the width reaches from the edge),
// on a mask grown by that width on every side.
MaskRef colour_outline_mask(const GlyphMask& alpha, float width) {
    const int reach = int(std::ceil(width));
    auto out = std::make_shared<GlyphMask>();
    out->left = alpha.left - reach;
    out->top = alpha.top - reach;
    out->width = alpha.width + 2 * reach;
    out->height = alpha.height + 2 * reach;
    const std::size_t w = std::size_t(out->width), h = std::size_t(out->height);
    HugeVec<float> grown(w * h, 0.0f);
    for (int y = 0; y < alpha.height; ++y)
        for (int x = 0; x < alpha.width; ++x)
            grown[(std::size_t(y + reach)) * w + std::size_t(x + reach)] =
                float(alpha.cover[std::size_t(y) * std::size_t(alpha.width) + std::size_t(x)]) / 255.0f;
    const HugeVec<float> cover = outline_coverage(grown, std::uint32_t(w), std::uint32_t(h), width);
    out->cover.resize(w * h);
    for (std::size_t i = 0; i < w * h; ++i)
        out->cover[i] = std::uint8_t(std::lround(std::clamp(cover[i], 0.0f, 1.0f) * 255.0f));
    return out;
}

// A colour glyph's picture over rows [y0, y1) of a canvas, at its colour's alpha.
void lay_color_glyph(const CanvasRows& band, const GlyphPath& g) {
    const ColorGlyph& c = *g.color_glyph;
    const int ya = std::max(int(band.y0), g.color_y), yb = std::min(int(band.y1), g.color_y + c.height);
    const int xa = std::max(0, g.color_x), xb = std::min(int(band.W), g.color_x + c.width);
    if (xa >= xb) return;
    for (int y = ya; y < yb; ++y)
        lay_color_row(c.words.data() + std::size_t(y - g.color_y) * std::size_t(c.width) + (xa - g.color_x),
                      band.row(y) + xa, std::size_t(xb - xa), g.color[3]);
}

}  // namespace

void glyph_path_sink::move_to(float px, float py) {
    cur_x_ = start_x_ = map_x(px);
    cur_y_ = start_y_ = map_y(py);
    // Cairo itself replaces a move-to that follows another.
    cairo_move_to(path, cur_x_, cur_y_);
    last_ = Last::Move;
}

void glyph_path_sink::line_to(float px, float py) {
    cur_x_ = map_x(px);
    cur_y_ = map_y(py);
    if (last_ == Last::Close || last_ == Last::None) cairo_move_to(path, start_x_, start_y_);
    cairo_line_to(path, cur_x_, cur_y_);
    last_ = Last::Draw;
}

void glyph_path_sink::quad_to(float cx, float cy, float px, float py) {
    const double qx = map_x(cx), qy = map_y(cy);
    const double ex = map_x(px), ey = map_y(py);
    if (last_ == Last::Close || last_ == Last::None) cairo_move_to(path, start_x_, start_y_);
    cairo_curve_to(path, cur_x_ + 2.0 / 3.0 * (qx - cur_x_), cur_y_ + 2.0 / 3.0 * (qy - cur_y_),
                   ex + 2.0 / 3.0 * (qx - ex), ey + 2.0 / 3.0 * (qy - ey), ex, ey);
    cur_x_ = ex;
    cur_y_ = ey;
    last_ = Last::Draw;
}

void glyph_path_sink::curve_to(float c1x, float c1y, float c2x, float c2y, float px, float py) {
    if (last_ == Last::Close || last_ == Last::None) cairo_move_to(path, start_x_, start_y_);
    cur_x_ = map_x(px);
    cur_y_ = map_y(py);
    cairo_curve_to(path, map_x(c1x), map_y(c1y), map_x(c2x), map_y(c2y), cur_x_, cur_y_);
    last_ = Last::Draw;
}

void glyph_path_sink::close() {
    if (last_ == Last::None || last_ == Last::Close) return;
    cairo_close_path(path);
    cur_x_ = start_x_;
    cur_y_ = start_y_;
    last_ = Last::Close;
}

RgbaBitmap draw_rich_text(const RichTextDrawing& d, std::span<const ParsedFont> fonts) {
    const std::uint32_t W = std::max<std::uint32_t>(d.width, 1), H = std::max<std::uint32_t>(d.height, 1);
    if (W > 536870911u) return RgbaBitmap();
    // Every row is cleared by its band below.
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    const double bold_width = double(d.size) / 28.0;
    // The farthest a stroke reaches from its path: half the widest stroke, four times that at
    // the shadow's miter joins, and a pixel of anti-aliasing.
    const double widest = bold_width + (d.outline ? 2.0 * d.outline->width : 0.0);
    const double reach = 2.0 * widest + 2.0;

    // Glyph paths and masks: a fill without strokes is laid from the glyph's mask; a path is made
    // for the strokes and for fills drawn as paths. Each outline is taken from the face once per
    // call.
    cairo_surface_t* scratch_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* scratch = cairo_create(scratch_surface);
    std::map<std::pair<const FontFace*, std::uint16_t>, Outline> outlines;
    std::vector<GlyphPath> paths;
    paths.reserve(d.glyphs.size());
    PixelBox ink;  // what the glyphs and their strokes may touch
    // The outlines around colour glyphs, once per picture (the same emoji shares its picture).
    std::map<const ColorGlyph*, MaskRef> colour_outlines;
    for (const DrawGlyph& g : d.glyphs) {
        const FontFace& face = usable_face(fonts, g.font);
        const float scale = d.size / float(face.units_per_em());
        // A glyph wholly off the canvas leaves no trace on it, the shadow included.
        if (double(g.x) + face.x_max() * double(scale) + reach < 0.0 ||
            double(g.x) + face.x_min() * double(scale) - reach > double(W) ||
            double(g.y) - face.y_min() * double(scale) + reach < 0.0 ||
            double(g.y) - face.y_max() * double(scale) - reach > double(H))
            continue;
        if (face.color_bitmaps()) {
            GlyphPath gp = colour_glyph_path(face, g, d.size);
            if (gp.color_glyph) {
                if (d.outline && d.outline->width > 0.0f) {
                    MaskRef& ring = colour_outlines[gp.color_glyph.get()];
                    if (!ring) ring = colour_outline_mask(*gp.mask.mask, d.outline->width);
                    gp.outline_mask = PlacedMask{ring, gp.color_x - gp.mask.mask->left + ring->left,
                                                 gp.color_y - gp.mask.mask->top + ring->top};
                    gp.left = std::min(gp.left, double(gp.outline_mask.x));
                    gp.top = std::min(gp.top, double(gp.outline_mask.y));
                    gp.right = std::max(gp.right, double(gp.outline_mask.x + ring->width));
                    gp.bottom = std::max(gp.bottom, double(gp.outline_mask.y + ring->height));
                }
                ink.add(gp.left, gp.top, gp.right, gp.bottom);
                paths.push_back(std::move(gp));
            }
            continue;
        }
        GlyphPath gp;
        gp.color = g.color;
        gp.bold = g.bold;
        const std::optional<std::pair<int, int>> at_x = pixel_and_phase(g.x), at_y = pixel_and_phase(g.y);
        const bool by_mask = d.glyph_masks && face.keep() != nullptr && at_x && at_y;
        // A path is needed for the outline's stroke, and for everything of a glyph without masks.
        const bool needs_path = !by_mask || d.outline;
        std::uint32_t scale_bits;
        std::memcpy(&scale_bits, &scale, 4);
        const auto [px, phx] = at_x.value_or(std::pair<int, int>{0, 0});
        const auto [py, phy] = at_y.value_or(std::pair<int, int>{0, 0});
        // The glyph's masks: its fill, and for a bold glyph its emboldening stroke (and the
        // shadow's, which the outline's stroke takes in when there is one). The shadow's stroke
        // comes from a mask of its own wherever the glyph is on the grid, cached or not: Cairo
        // puts a miter join's tip where doubles of the surface's coordinates say, so the same
        // stroke drawn on a band of the shadow's canvas would move by a unit here and there with
        // the band's place.
        const auto phase_x = std::uint8_t(phx), phase_y = std::uint8_t(phy);  // clang 14 captures no bindings
        auto key_of = [&](const MaskStroke& stroke) {
            return MaskKey{face.identity(), scale_bits, g.glyph, phase_x, phase_y, stroke};
        };
        std::pair<PlacedMask*, MaskStroke> wanted[3];
        int n_wanted = 0;
        if (by_mask) {
            wanted[n_wanted++] = {&gp.mask, MaskStroke{}};
            if (g.bold) wanted[n_wanted++] = {&gp.bold_stroke, MaskStroke{MaskStroke::Round, bold_width}};
        }
        if (g.bold && d.shadow && !d.outline && at_x && at_y)
            wanted[n_wanted++] = {&gp.shadow_stroke, MaskStroke{MaskStroke::Miter, bold_width}};
        bool missing = false;
        for (int k = 0; k < n_wanted; ++k) {
            if (by_mask) wanted[k].first->mask = glyph_masks().find(key_of(wanted[k].second));
            missing = missing || !wanted[k].first->mask;
        }
        const Outline* outline = nullptr;
        if (missing || needs_path) {
            auto [it, fresh] = outlines.try_emplace({&face, g.glyph});
            if (fresh) it->second = decompose_outline(face, g.glyph);
            outline = &it->second;
            if (outline->empty()) continue;
        }
        gp.left = gp.top = INFINITY;
        gp.right = gp.bottom = -INFINITY;
        bool covers = false;
        for (int k = 0; k < n_wanted; ++k) {
            PlacedMask& m = *wanted[k].first;
            if (!m.mask) {
                m.mask = rasterise_mask(*outline, scale, phx, phy, wanted[k].second);
                if (by_mask) glyph_masks().store(key_of(wanted[k].second), m.mask, face.keep());
            }
            m.x = px + m.mask->left;
            m.y = py + m.mask->top;
            if (m.mask->cover.empty()) continue;
            covers = true;
            gp.left = std::min(gp.left, double(m.x));
            gp.top = std::min(gp.top, double(m.y));
            gp.right = std::max(gp.right, double(m.x + m.mask->width));
            gp.bottom = std::max(gp.bottom, double(m.y + m.mask->height));
        }
        if (!covers && !needs_path) continue;
        if (needs_path) {
            cairo_new_path(scratch);
            glyph_path_sink sink;
            sink.path = scratch;
            sink.x = g.x;
            sink.y = g.y;
            sink.scale = scale;
            replay(*outline, sink);
            gp.path = cairo_copy_path(scratch);
            double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
            for (int i = 0; i < gp.path->num_data; i += gp.path->data[i].header.length)
                for (int k = 1; k < gp.path->data[i].header.length; ++k) {
                    l = std::min(l, gp.path->data[i + k].point.x);
                    r = std::max(r, gp.path->data[i + k].point.x);
                    t = std::min(t, gp.path->data[i + k].point.y);
                    b = std::max(b, gp.path->data[i + k].point.y);
                }
            gp.left = std::min(gp.left, l - reach);
            gp.top = std::min(gp.top, t - reach);
            gp.right = std::max(gp.right, r + reach);
            gp.bottom = std::max(gp.bottom, b + reach);
        }
        if (gp.left <= gp.right) ink.add(gp.left, gp.top, gp.right, gp.bottom);
        paths.push_back(std::move(gp));
    }
    cairo_destroy(scratch);
    cairo_surface_destroy(scratch_surface);

    // The shadow's blurred coverage, on its own canvas before the bands paint: every band reads it.
    std::optional<ShadowLayer> shadow;
    if (d.shadow) shadow = shadow_layer(W, H, d, paths, bold_width, ink.within(int(W), int(H)));

    // Where anything is drawn: nothing is painted outside, and outside stays transparent.
    const bool background = d.background && std::isfinite(d.background->left) && std::isfinite(d.background->top) &&
                            std::isfinite(d.background->right) && std::isfinite(d.background->bottom) &&
                            d.background->left <= d.background->right && d.background->top <= d.background->bottom;
    PixelBox drawn = ink;
    if (background) drawn.add(d.background->left, d.background->top, d.background->right, d.background->bottom);
    for (const UnderlineRect& u : d.underlines) drawn.add(u.left, u.top, u.right, u.bottom);
    if (shadow) drawn.add(shadow->box.moved(int(std::round(d.shadow->dx)), int(std::round(d.shadow->dy))));
    drawn = drawn.grown(1).within(int(W), int(H));

    parallel_rows(
        H,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y)
                if (int(y) < drawn.y0 || int(y) >= drawn.y1) std::memset(out.row(std::uint32_t(y)), 0, out.stride());
        },
        64);
    const std::pair<std::int64_t, std::int64_t> shadow_cols =
        shadow ? shadow_columns(*shadow, *d.shadow, W) : std::pair<std::int64_t, std::int64_t>{0, 0};
    const GlyphsByRows by_rows(paths);
    paint_in_bands(
        out.pixels.data(), CAIRO_FORMAT_ARGB32, std::size_t(W) * 4, W, H,
        [&](cairo_t* cr, cairo_surface_t* surface, unsigned char* rows, std::uint32_t b0, std::uint32_t b1) {
            const std::uint32_t r0 = std::max<std::uint32_t>(b0, std::uint32_t(drawn.y0));
            const std::uint32_t r1 = std::min<std::uint32_t>(b1, std::uint32_t(drawn.y1));
            const CanvasRows canvas{reinterpret_cast<std::uint32_t*>(rows), W, b0, b1};
            // Without a background, the exact shadow's rows are written whole in its columns, and
            // only the rest of those rows is cleared first.
            const bool through = shadow && shadow->exact && !background;
            const std::int64_t s0 = through ? std::int64_t(shadow->box.y0) + std::int64_t(std::round(d.shadow->dy)) : 0;
            const std::int64_t s1 = through ? s0 + (shadow->box.y1 - shadow->box.y0) : 0;
            for (std::uint32_t y = r0; y < r1; ++y) {
                if (std::int64_t(y) >= s0 && std::int64_t(y) < s1 && shadow_cols.second > shadow_cols.first) {
                    std::memset(canvas.row(y), 0, std::size_t(shadow_cols.first) * 4);
                    std::memset(canvas.row(y) + shadow_cols.second, 0, (std::int64_t(W) - shadow_cols.second) * 4);
                } else {
                    std::memset(canvas.row(y), 0, std::size_t(W) * 4);
                }
            }
            cairo_surface_mark_dirty(surface);
            const double y0 = b0, y1 = b1;
            BandSurface band(surface);
            // Back to front. The background box, beneath everything.
            if (background) {
                background_path(cr, *d.background);
                set_color(cr, d.background->color);
                cairo_fill(cr);
            }
            // The shadow, under the text it is cast by.
            if (shadow) {
                band.direct();
                lay_shadow(canvas, *shadow, *d.shadow, through, paths, by_rows);
            }
            // The outline stroke, under the glyph fills.
            if (d.outline) {
                band.cairo();
                set_color(cr, d.outline->color);
                for (const GlyphPath& g : paths)
                    if (g.path && touches(g, y0, y1))
                        stroke_path(cr, g.path, 2.0 * d.outline->width + (g.bold ? bold_width : 0.0),
                                    CAIRO_LINE_JOIN_ROUND);
                const std::uint32_t outline_color = premultiplied_word(d.outline->color);
                for (const GlyphPath& g : paths)
                    if (g.outline_mask && touches(g, y0, y1)) {
                        band.direct();
                        lay_mask_argb(canvas, g.outline_mask, outline_color);
                    }
            }
            // The glyph fills, with the bold stroke right after a bold glyph's fill.
            thread_local std::vector<std::uint32_t> band_glyphs;
            by_rows.touching(y0, y1, band_glyphs);
            for (const std::uint32_t i : band_glyphs) {
                const GlyphPath& g = paths[i];
                if (g.color_glyph) {
                    band.direct();
                    lay_color_glyph(canvas, g);
                    continue;
                }
                if (g.mask) {
                    band.direct();
                    const std::uint32_t color = premultiplied_word(g.color);
                    lay_mask_argb(canvas, g.mask, color);
                    if (g.bold_stroke) lay_mask_argb(canvas, g.bold_stroke, color);
                    continue;
                }
                band.cairo();
                set_color(cr, g.color);
                fill_path(cr, g.path);
                if (g.bold) stroke_path(cr, g.path, bold_width, CAIRO_LINE_JOIN_ROUND);
            }
            // The underlines, over the glyphs.
            band.cairo();
            for (const UnderlineRect& u : d.underlines) {
                // One wholly above or below the band leaves no trace on it.
                if (!(double(u.bottom) + 1.0 >= y0 && double(u.top) - 1.0 <= y1)) continue;
                cairo_new_path(cr);
                cairo_rectangle(cr, u.left, u.top, double(u.right) - u.left, double(u.bottom) - u.top);
                set_color(cr, u.color);
                cairo_fill(cr);
            }
            // Straight alpha, while the band's rows are still in the core's cache (a band's
            // pixels take nothing from another band's).
            band.direct();
            if (!drawn.empty()) unpremultiply_rows(canvas, drawn);
        },
        std::uint32_t(std::max(drawn.y0, 0)), std::uint32_t(std::max(drawn.y1, 0)));
    for (GlyphPath& g : paths)
        if (g.path) cairo_path_destroy(g.path);
    if (shadow) release_shadow_layer(*shadow);
    return out;
}

}  // namespace vx

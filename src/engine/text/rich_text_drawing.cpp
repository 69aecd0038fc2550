#include "engine/text/rich_text_drawing.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"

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
        static_cast<Outline*>(u)->push_back({OutlineCommand::Cubic,
                                             {float(c1->x), float(c1->y), float(c2->x), float(c2->y), float(to->x),
                                              float(to->y)}});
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

struct GlyphPath {
    cairo_path_t* path = nullptr;
    Rgba color{};
    bool bold = false;
    double top = 0.0, bottom = 0.0;  // rows the path and its strokes may touch
};

// Canvases are painted in bands of rows, each band on a surface of its own over the band's
// rows of the one buffer, the bands in parallel. Each band runs the same operations in the
// same order, skipping only glyphs that cannot touch it. (Cairo trims strokes to the surface,
// so a pixel may differ by a unit from a one-surface painting; the bands are fixed, so the
// picture never depends on the number of threads.)
constexpr std::uint32_t kBandRows = 64;

template <class Paint>
void paint_in_bands(unsigned char* data, cairo_format_t format, std::size_t stride, std::uint32_t W, std::uint32_t H,
                    const Paint& paint) {
    const std::size_t bands = (std::size_t(H) + kBandRows - 1) / kBandRows;
    parallel_rows(bands, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) {
            const std::uint32_t y0 = std::uint32_t(b) * kBandRows, y1 = std::min(H, y0 + kBandRows);
            cairo_surface_t* surface =
                cairo_image_surface_create_for_data(data + std::size_t(y0) * stride, format, int(W), int(y1 - y0), int(stride));
            cairo_surface_set_device_offset(surface, 0.0, -double(y0));
            cairo_t* cr = cairo_create(surface);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            paint(cr, double(y0), double(y1));
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            cairo_surface_destroy(surface);
        }
    });
}

bool touches(const GlyphPath& g, double y0, double y1) { return g.bottom >= y0 && g.top <= y1; }

void set_color(cairo_t* cr, const Rgba& c) {
    cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
}

void stroke_path(cairo_t* cr, const cairo_path_t* path, double width, cairo_line_join_t join) {
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, join);
    if (join == CAIRO_LINE_JOIN_MITER) cairo_set_miter_limit(cr, 4.0);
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

// The shadow of the glyph shapes: their coverage (with the outline's and bold's stroke) on a
// canvas of its own, blurred; lay_shadow then lays it, offset and in the shadow colour, over
// rows of the main canvas.
struct ShadowLayer {
    HugeVec<float> blurred;
};

ShadowLayer shadow_layer(std::uint32_t W, std::uint32_t H, const RichTextDrawing& d, const std::vector<GlyphPath>& paths,
                         double bold_width) {
    const DrawShadow& sh = *d.shadow;
    const std::size_t a8_stride = std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(W)));
    HugeVec<std::uint8_t> a8(a8_stride * H, 0);
    const double outline = d.outline ? 2.0 * d.outline->width : 0.0;
    paint_in_bands(a8.data(), CAIRO_FORMAT_A8, a8_stride, W, H, [&](cairo_t* cr, double y0, double y1) {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        for (const GlyphPath& g : paths) {
            if (!touches(g, y0, y1)) continue;
            fill_path(cr, g.path);
            if (d.outline || g.bold)
                stroke_path(cr, g.path, (g.bold ? bold_width : 0.0) + outline, CAIRO_LINE_JOIN_MITER);
        }
    });
    HugeVec<float> alpha(std::size_t(W) * H);
    parallel_rows(H, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = 0; x < W; ++x) alpha[y * W + x] = float(a8[y * a8_stride + x]) / 255.0f;
    }, 16);
    HugeVec<std::uint8_t>().swap(a8);
    return ShadowLayer{box_blur_passes(alpha, W, H, 1, sh.blur / 2.0f)};
}

void lay_shadow(std::uint32_t* canvas, std::uint32_t W, std::uint32_t H, std::uint32_t y0, std::uint32_t y1,
                const ShadowLayer& layer, const DrawShadow& sh) {
    const HugeVec<float>& blurred = layer.blurred;
    const std::int64_t ox = std::int64_t(std::round(sh.dx)), oy = std::int64_t(std::round(sh.dy));
    const float color_alpha = float(sh.color[3]);
    for (std::size_t y = y0; y < y1; ++y) {
        const std::int64_t sy = std::int64_t(y) - oy;
        if (sy < 0 || sy >= std::int64_t(H)) continue;
        std::uint32_t* row = canvas + y * W;
        for (std::size_t x = 0; x < W; ++x) {
            const std::int64_t sx = std::int64_t(x) - ox;
            if (sx < 0 || sx >= std::int64_t(W)) continue;
            const float v = blurred[std::size_t(sy) * W + std::size_t(sx)] * color_alpha;
            if (!(v > 0.0f)) continue;
            const std::uint32_t a = std::uint32_t(std::min(v, 255.0f));
            const std::uint32_t inv = 255 - a, dst = row[x];
            const std::uint32_t src[4] = {mul_un8(sh.color[2], a), mul_un8(sh.color[1], a), mul_un8(sh.color[0], a), a};
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c) out |= (src[c] + mul_un8((dst >> (8 * c)) & 0xFF, inv)) << (8 * c);
            row[x] = out;
        }
    }
}

// Premultiplied native-endian ARGB words to straight R, G, B, A bytes, in place.
void unpremultiply_in_place(RgbaBitmap& bitmap) {
    parallel_rows(bitmap.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = bitmap.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < bitmap.width; ++x, p += 4) {
                std::uint32_t w;
                std::memcpy(&w, p, 4);
                const std::uint32_t a = w >> 24;
                std::uint32_t c[3] = {(w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF};
                if (a == 0) {
                    c[0] = c[1] = c[2] = 0;
                } else if (a != 255) {
                    for (std::uint32_t& v : c)
                        v = std::uint32_t(std::min(255.0f, std::max(0.0f, float(v) * 255.0f / float(a) + 0.5f)));
                }
                p[0] = std::uint8_t(c[0]);
                p[1] = std::uint8_t(c[1]);
                p[2] = std::uint8_t(c[2]);
                p[3] = std::uint8_t(a);
            }
        }
    }, 16);
}

}  // namespace

void glyph_path_sink::move_to(float px, float py) {
    cur_x_ = start_x_ = double(x + px * scale);
    cur_y_ = start_y_ = double(y - py * scale);
    // Cairo itself replaces a move-to that follows another.
    cairo_move_to(path, cur_x_, cur_y_);
    last_ = Last::Move;
}

void glyph_path_sink::line_to(float px, float py) {
    cur_x_ = double(x + px * scale);
    cur_y_ = double(y - py * scale);
    if (last_ == Last::Close || last_ == Last::None) cairo_move_to(path, start_x_, start_y_);
    cairo_line_to(path, cur_x_, cur_y_);
    last_ = Last::Draw;
}

void glyph_path_sink::quad_to(float cx, float cy, float px, float py) {
    const double qx = double(x + cx * scale), qy = double(y - cy * scale);
    const double ex = double(x + px * scale), ey = double(y - py * scale);
    if (last_ == Last::Close || last_ == Last::None) cairo_move_to(path, start_x_, start_y_);
    cairo_curve_to(path, cur_x_ + 2.0 / 3.0 * (qx - cur_x_), cur_y_ + 2.0 / 3.0 * (qy - cur_y_),
                   ex + 2.0 / 3.0 * (qx - ex), ey + 2.0 / 3.0 * (qy - ey), ex, ey);
    cur_x_ = ex;
    cur_y_ = ey;
    last_ = Last::Draw;
}

void glyph_path_sink::curve_to(float c1x, float c1y, float c2x, float c2y, float px, float py) {
    if (last_ == Last::Close || last_ == Last::None) cairo_move_to(path, start_x_, start_y_);
    cur_x_ = double(x + px * scale);
    cur_y_ = double(y - py * scale);
    cairo_curve_to(path, double(x + c1x * scale), double(y - c1y * scale), double(x + c2x * scale),
                   double(y - c2y * scale), cur_x_, cur_y_);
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
    RgbaBitmap out(W, H);
    const double bold_width = double(d.size) / 28.0;
    // The farthest a stroke reaches from its path: half the widest stroke, four times that at
    // the shadow's miter joins, and a pixel of anti-aliasing.
    const double widest = bold_width + (d.outline ? 2.0 * d.outline->width : 0.0);
    const double reach = 2.0 * widest + 2.0;

    // 1. Glyph paths, each outline taken from the face once per call.
    cairo_surface_t* scratch_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* scratch = cairo_create(scratch_surface);
    std::map<std::pair<const FontFace*, std::uint16_t>, Outline> outlines;
    std::vector<GlyphPath> paths;
    paths.reserve(d.glyphs.size());
    for (const DrawGlyph& g : d.glyphs) {
        const FontFace& face = usable_face(fonts, g.font);
        const float scale = d.size / float(face.units_per_em());
        // A glyph wholly off the canvas leaves no trace on it, the shadow included.
        if (double(g.x) + face.x_max() * double(scale) + reach < 0.0 ||
            double(g.x) + face.x_min() * double(scale) - reach > double(W) ||
            double(g.y) - face.y_min() * double(scale) + reach < 0.0 ||
            double(g.y) - face.y_max() * double(scale) - reach > double(H))
            continue;
        auto [it, fresh] = outlines.try_emplace({&face, g.glyph});
        if (fresh) it->second = decompose_outline(face, g.glyph);
        if (it->second.empty()) continue;
        cairo_new_path(scratch);
        glyph_path_sink sink;
        sink.path = scratch;
        sink.x = g.x;
        sink.y = g.y;
        sink.scale = scale;
        replay(it->second, sink);
        GlyphPath gp{cairo_copy_path(scratch), g.color, g.bold, INFINITY, -INFINITY};
        for (int i = 0; i < gp.path->num_data; i += gp.path->data[i].header.length)
            for (int k = 1; k < gp.path->data[i].header.length; ++k) {
                gp.top = std::min(gp.top, gp.path->data[i + k].point.y);
                gp.bottom = std::max(gp.bottom, gp.path->data[i + k].point.y);
            }
        gp.top -= reach;
        gp.bottom += reach;
        paths.push_back(gp);
    }
    cairo_destroy(scratch);
    cairo_surface_destroy(scratch_surface);

    // 2.2 The shadow's blurred coverage, ahead of the main canvas.
    std::optional<ShadowLayer> shadow;
    if (d.shadow) shadow = shadow_layer(W, H, d, paths, bold_width);

    paint_in_bands(out.pixels.data(), CAIRO_FORMAT_ARGB32, std::size_t(W) * 4, W, H, [&](cairo_t* cr, double y0, double y1) {
        // 2.1 Background box.
        if (d.background) {
            const DrawBackground& b = *d.background;
            if (std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom) &&
                b.left <= b.right && b.top <= b.bottom) {
                background_path(cr, b);
                set_color(cr, b.color);
                cairo_fill(cr);
            }
        }
        // 2.2 Shadow.
        if (shadow) {
            cairo_surface_t* surface = cairo_get_target(cr);
            cairo_surface_flush(surface);
            lay_shadow(reinterpret_cast<std::uint32_t*>(out.pixels.data()), W, H, std::uint32_t(y0), std::uint32_t(y1),
                       *shadow, *d.shadow);
            cairo_surface_mark_dirty(surface);
        }
        // 2.3 Outline.
        if (d.outline) {
            set_color(cr, d.outline->color);
            for (const GlyphPath& g : paths)
                if (touches(g, y0, y1))
                    stroke_path(cr, g.path, 2.0 * d.outline->width + (g.bold ? bold_width : 0.0), CAIRO_LINE_JOIN_ROUND);
        }
        // 2.4 Glyphs, with the bold stroke right after a bold glyph's fill.
        for (const GlyphPath& g : paths) {
            if (!touches(g, y0, y1)) continue;
            set_color(cr, g.color);
            fill_path(cr, g.path);
            if (g.bold) stroke_path(cr, g.path, bold_width, CAIRO_LINE_JOIN_ROUND);
        }
        // 2.5 Underlines.
        for (const UnderlineRect& u : d.underlines) {
            cairo_new_path(cr);
            cairo_rectangle(cr, u.left, u.top, double(u.right) - u.left, double(u.bottom) - u.top);
            set_color(cr, u.color);
            cairo_fill(cr);
        }
    });
    for (GlyphPath& g : paths) cairo_path_destroy(g.path);
    // 3. Straight alpha.
    unpremultiply_in_place(out);
    return out;
}

}  // namespace vx

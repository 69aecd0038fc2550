// Shape rows of build/peer_table: draw_shape into a 12-megapixel picture beside Cairo drawing the
// same path with the same colour into a 12-megapixel ARGB32 surface made once (Cairo is the
// editor's path rasteriser, single-threaded). The closed kinds are filled, the line and the arrow
// stroked 8 pixels wide, all in the box (800, 600)-(3200, 2400).
#include <cairo.h>

#include <cstring>

#include "bench/engine/peer_table.hpp"
#include "engine/draw/shape.hpp"

namespace {

// Registers six timing rows before main starts, each pairing draw_shape with a Cairo drawing of
// the same kind, end points, width and colour. Both sides start from the same photograph crop,
// held in two function-local statics that are made on first use. Neither is restored between
// calls, so later draws land on top of earlier ones.
constexpr std::uint32_t kW = 4000, kH = 3000;
constexpr vx::ShapePoint kA{800.0f, 600.0f}, kB{3200.0f, 2400.0f};
constexpr float kWidth = 8.0f;
constexpr vx::Rgba kColour{40, 120, 220, 255};

vx::RgbaBitmap& canvas() {
    static vx::RgbaBitmap c = bench::photo_crop(kW, kH);
    return c;
}

cairo_surface_t* surface() {
    static cairo_surface_t* s = [] {
        cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kW), int(kH));
        const vx::RgbaBitmap& p = bench::photo_crop(kW, kH);
        unsigned char* d = cairo_image_surface_get_data(made);
        const int stride = cairo_image_surface_get_stride(made);
        for (std::uint32_t y = 0; y < kH; ++y)  // the photograph is opaque: no premultiplying
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::uint8_t* s = p.at(x, y);
                // Cairo's ARGB32 is a native-endian 32-bit word with alpha in the top byte, so the
                // channels are packed by shifts: red 40, green 120, blue 220 gives 0xFF2878DC.
                const std::uint32_t v = 0xFF000000u | std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2];
                std::memcpy(d + std::size_t(y) * std::size_t(stride) + x * 4, &v, 4);
            }
        // Cairo must be told that the pixels were written behind its back, or it may go on using
        // stale cached contents.
        cairo_surface_mark_dirty(made);
        return made;
    }();
    return s;
}

void cairo_shape(vx::ShapeKind kind, bool fill) {
    const std::optional<vx::ShapePath> path = vx::build_shape_path(kind, kA, kB, kWidth);
    cairo_t* cr = cairo_create(surface());
    cairo_set_source_rgba(cr, kColour[0] / 255.0, kColour[1] / 255.0, kColour[2] / 255.0, kColour[3] / 255.0);
    // Index of the next unread point. Move and Line use one, Cubic three, Quad two and Close none,
    // so Move, Line, Cubic leaves it at 5.
    std::size_t k = 0;
    const auto& P = path->points;
    for (vx::ShapePath::Verb v : path->verbs) {
        switch (v) {
            case vx::ShapePath::Verb::Move: cairo_move_to(cr, P[k][0], P[k][1]), ++k; break;
            case vx::ShapePath::Verb::Line: cairo_line_to(cr, P[k][0], P[k][1]), ++k; break;
            case vx::ShapePath::Verb::Cubic:
                cairo_curve_to(cr, P[k][0], P[k][1], P[k + 1][0], P[k + 1][1], P[k + 2][0], P[k + 2][1]);
                k += 3;
                break;
            case vx::ShapePath::Verb::Quad: k += 2; break;  // no shape has one
            case vx::ShapePath::Verb::Close: cairo_close_path(cr); break;
        }
    }
    if (fill) {
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, kWidth);
        // Round caps reach half the width, 4 pixels, past each open end.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Completes any pending drawing, so its cost falls inside this call.
    cairo_surface_flush(surface());
}

void add_shape(const char* label, vx::ShapeKind kind, bool fill) {
    bench::add_peer_row({std::string(label) + " 2400x1800 on 12 MP", "Cairo, same path",
                         [] {
                             // Makes both statics here, so that a draw running afterwards does not
                             // pay for building them.
                             canvas();
                             surface();
                         },
                         [kind, fill] { vx::draw_shape(canvas(), kind, kA, kB, kWidth, kColour, fill); },
                         [kind, fill] { cairo_shape(kind, fill); }, 0.0, true});
}

// The initialiser runs for its side effect; the value 0 carries nothing.
const int registered = [] {
    add_shape("filled rectangle", vx::ShapeKind::Rect, true);
    add_shape("filled ellipse", vx::ShapeKind::Ellipse, true);
    add_shape("filled star", vx::ShapeKind::Star, true);
    add_shape("filled heart", vx::ShapeKind::Heart, true);
    add_shape("line, 8 px", vx::ShapeKind::Line, false);
    add_shape("arrow, 8 px", vx::ShapeKind::Arrow, false);
    return 0;
}();

}  // namespace

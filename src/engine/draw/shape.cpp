// Shape outlines, their flattening, and their rasterisation through Cairo into a coverage
// pixmap of the shape's padded box, composited over the bitmap (the compositing itself is in
// shape_blend.cpp). See shape.hpp.
#include "engine/draw/shape.hpp"

#include <cairo.h>
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/core/byte_float.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/geometry.hpp"
#include "engine/draw/shape_blend.hpp"

namespace vx {

void ShapePath::move_to(ShapePoint p) {
    verbs.push_back(Verb::Move);
    points.push_back(p);
}
void ShapePath::line_to(ShapePoint p) {
    verbs.push_back(Verb::Line);
    points.push_back(p);
}
void ShapePath::cubic_to(ShapePoint c1, ShapePoint c2, ShapePoint end) {
    verbs.push_back(Verb::Cubic);
    points.insert(points.end(), {c1, c2, end});
}
void ShapePath::close() { verbs.push_back(Verb::Close); }

namespace {

bool finite(ShapePoint p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

struct ShapeBox {
    float left, top, w, h, right, bottom, cx, cy;
};

ShapeBox shape_box(ShapePoint a, ShapePoint b) {
    ShapeBox x;
    x.left = std::min(a[0], b[0]);
    x.top = std::min(a[1], b[1]);
    x.w = std::max(std::fabs(b[0] - a[0]), 1.0f);
    x.h = std::max(std::fabs(b[1] - a[1]), 1.0f);
    x.right = x.left + x.w;
    x.bottom = x.top + x.h;
    x.cx = x.left + x.w / 2.0f;
    x.cy = x.top + x.h / 2.0f;
    return x;
}

// The arrow head's length: min(0.6 L, max(4 width, 0.18 L)), L the shaft's length (at least 1).
float arrow_head_length(ShapePoint a, ShapePoint b, float width, float* shaft = nullptr) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float L = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
    if (shaft) *shaft = L;
    return std::min(0.6f * L, std::max(4.0f * width, 0.18f * L));
}

// Four cubic quarters of the ellipse inscribed in the box, clockwise on screen from the right.
void add_oval(ShapePath& p, const ShapeBox& x) {
    constexpr float k = 0.55228475f;  // control distance of a quarter circle of radius 1
    const float rx = x.w / 2.0f, ry = x.h / 2.0f, ox = rx * k, oy = ry * k;
    p.move_to({x.right, x.cy});
    p.cubic_to({x.right, x.cy + oy}, {x.cx + ox, x.bottom}, {x.cx, x.bottom});
    p.cubic_to({x.cx - ox, x.bottom}, {x.left, x.cy + oy}, {x.left, x.cy});
    p.cubic_to({x.left, x.cy - oy}, {x.cx - ox, x.top}, {x.cx, x.top});
    p.cubic_to({x.cx + ox, x.top}, {x.right, x.cy - oy}, {x.right, x.cy});
    p.close();
}

}  // namespace

std::optional<ShapePath> build_shape_path(ShapeKind kind, ShapePoint a, ShapePoint b, float width) {
    if (!finite(a) || !finite(b)) return std::nullopt;
    const ShapeBox x = shape_box(a, b);
    if (!(std::isfinite(x.w) && std::isfinite(x.h) && std::isfinite(x.right) && std::isfinite(x.bottom)))
        return std::nullopt;
    ShapePath p;
    switch (kind) {
        case ShapeKind::Rect:
            p.move_to({x.left, x.top});
            p.line_to({x.right, x.top});
            p.line_to({x.right, x.bottom});
            p.line_to({x.left, x.bottom});
            p.close();
            break;
        case ShapeKind::Ellipse: add_oval(p, x); break;
        case ShapeKind::Line:
            p.move_to(a);
            p.line_to(b);
            break;
        case ShapeKind::Arrow: {
            p.move_to(a);
            p.line_to(b);
            float L = 1.0f;
            const float hl = arrow_head_length(a, b, std::isfinite(width) ? width : 0.0f, &L);
            const float ux = (b[0] - a[0]) / L, uy = (b[1] - a[1]) / L;
            const ShapePoint base{b[0] - hl * ux, b[1] - hl * uy};
            const float nx = 0.6f * hl * -uy, ny = 0.6f * hl * ux;
            p.move_to({base[0] + nx, base[1] + ny});
            p.line_to(b);
            p.line_to({base[0] - nx, base[1] - ny});
            break;
        }
        case ShapeKind::Star:
            for (int i = 0; i < 10; ++i) {
                const float theta = (-90.0f + 36.0f * float(i)) * 0.017453292f;
                const float r = i % 2 == 0 ? 1.0f : 0.42f;
                const ShapePoint v{x.cx + std::cos(theta) * r * x.w / 2.0f, x.cy + std::sin(theta) * r * x.h / 2.0f};
                if (i == 0) p.move_to(v);
                else p.line_to(v);
            }
            p.close();
            break;
        case ShapeKind::Heart: {
            const float l = x.left, t = x.top, w = x.w, h = x.h;
            p.move_to({x.cx, t + 0.28f * h});
            p.cubic_to({x.cx, t}, {l, t}, {l, t + 0.32f * h});
            p.cubic_to({l, t + 0.62f * h}, {l + 0.38f * w, t + 0.8f * h}, {x.cx, x.bottom});
            p.cubic_to({l + 0.62f * w, t + 0.8f * h}, {x.right, t + 0.62f * h}, {x.right, t + 0.32f * h});
            p.cubic_to({x.right, t}, {x.cx, t}, {x.cx, t + 0.28f * h});
            p.close();
            break;
        }
        default: return std::nullopt;
    }
    return p;
}

std::vector<std::vector<ShapePoint>> flatten_path(ShapeKind kind, ShapePoint a, ShapePoint b, float width) {
    std::vector<std::vector<ShapePoint>> out;
    const std::optional<ShapePath> path = build_shape_path(kind, a, b, width);
    if (!path) return out;
    std::vector<ShapePoint> cur;
    ShapePoint start{0.0f, 0.0f};
    std::size_t k = 0;  // next point
    auto from = [&]() { return cur.empty() ? start : cur.back(); };
    for (ShapePath::Verb v : path->verbs) {
        switch (v) {
            case ShapePath::Verb::Move:
                if (cur.size() > 1) out.push_back(std::move(cur));
                cur.clear();
                start = path->points[k++];
                cur.push_back(start);
                break;
            case ShapePath::Verb::Line: cur.push_back(path->points[k++]); break;
            case ShapePath::Verb::Quad: {
                const ShapePoint p0 = from(), p1 = path->points[k], p2 = path->points[k + 1];
                k += 2;
                for (int j = 1; j <= 12; ++j) {
                    const float t = float(j) / 12.0f, s = 1.0f - t;
                    cur.push_back({s * s * p0[0] + 2.0f * s * t * p1[0] + t * t * p2[0],
                                   s * s * p0[1] + 2.0f * s * t * p1[1] + t * t * p2[1]});
                }
                break;
            }
            case ShapePath::Verb::Cubic: {
                const ShapePoint p0 = from(), p1 = path->points[k], p2 = path->points[k + 1], p3 = path->points[k + 2];
                k += 3;
                for (int j = 1; j <= 16; ++j) {
                    const float t = float(j) / 16.0f, s = 1.0f - t;
                    const float w0 = s * s * s, w1 = 3.0f * s * s * t, w2 = 3.0f * s * t * t, w3 = t * t * t;
                    cur.push_back({w0 * p0[0] + w1 * p1[0] + w2 * p2[0] + w3 * p3[0],
                                   w0 * p0[1] + w1 * p1[1] + w2 * p2[1] + w3 * p3[1]});
                }
                break;
            }
            case ShapePath::Verb::Close: cur.push_back(start); break;
        }
    }
    if (cur.size() >= 2) out.push_back(std::move(cur));
    return out;
}

float shape_pad(ShapeKind kind, ShapePoint a, ShapePoint b, float width) {
    const float pad = 3.0f * width + 4.0f;
    if (kind != ShapeKind::Arrow) return pad;
    // The head reaches 0.6 x its length to each side of the shaft, and the stroke beyond that
    // by half its width (plus a pixel of anti-aliasing).
    const float head = 0.6f * arrow_head_length(a, b, width) + std::max(width, 1.0f) + 1.0f;
    return std::max(pad, head);
}

std::uint32_t shape_margin(const ShapeSpec& spec) {
    const float m = std::ceil(shape_pad(spec.kind, spec.a, spec.b, spec.width));
    if (!(m > 0.0f)) return 0;
    return m >= 65536.0f ? 65536u : std::uint32_t(m);
}

namespace {

// A floored or ceiled coordinate limited to lo .. hi (not a number gives lo).
std::uint32_t clamp_coord(double v, std::uint32_t lo, std::uint32_t hi) {
    if (!(v > double(lo))) return lo;
    return v >= double(hi) ? hi : std::uint32_t(v);
}
std::uint32_t clamp_coord(float v, std::uint32_t hi) { return clamp_coord(double(v), 0, hi); }

// The coverage pixmap, reused between calls on the same thread.
HugeVec<std::uint8_t>& coverage_scratch(std::size_t bytes) {
    thread_local HugeVec<std::uint8_t> buf;
    if (buf.size() < bytes) {
        buf = HugeVec<std::uint8_t>();
        buf.resize(bytes, 0);  // the slack past the last row is read, never written
    }
    return buf;
}

void replay(cairo_t* cr, const ShapePath& path) {
    std::size_t k = 0;
    double cx = 0.0, cy = 0.0;  // the current point, for quadratics
    for (ShapePath::Verb v : path.verbs) {
        const auto& P = path.points;
        switch (v) {
            case ShapePath::Verb::Move:
                cx = P[k][0], cy = P[k][1];
                cairo_move_to(cr, cx, cy);
                ++k;
                break;
            case ShapePath::Verb::Line:
                cx = P[k][0], cy = P[k][1];
                cairo_line_to(cr, cx, cy);
                ++k;
                break;
            case ShapePath::Verb::Quad: {
                // As the cubic with the same curve.
                const double qx = P[k][0], qy = P[k][1], ex = P[k + 1][0], ey = P[k + 1][1];
                cairo_curve_to(cr, cx + 2.0 / 3.0 * (qx - cx), cy + 2.0 / 3.0 * (qy - cy), ex + 2.0 / 3.0 * (qx - ex),
                               ey + 2.0 / 3.0 * (qy - ey), ex, ey);
                cx = ex, cy = ey;
                k += 2;
                break;
            }
            case ShapePath::Verb::Cubic:
                cairo_curve_to(cr, P[k][0], P[k][1], P[k + 1][0], P[k + 1][1], P[k + 2][0], P[k + 2][1]);
                cx = P[k + 2][0], cy = P[k + 2][1];
                k += 3;
                break;
            case ShapePath::Verb::Close: cairo_close_path(cr); break;
        }
    }
}

// Draws opaque coverage with `paint` into an A8 pixmap of w x h whose origin is (ox, oy) of the
// space the drawing's coordinates are in: a Cairo context on the pixmap, anti-aliased, over.
template <class Paint>
void rasterise_a8(std::uint8_t* data, int stride, std::uint32_t w, std::uint32_t h, double ox, double oy,
                  const Paint& paint) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_A8, int(w), int(h), stride);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -ox, -oy);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// The path stroked with round caps and joins into such a pixmap whose origin is (x0, y0) of the
// bitmap.
void stroke_path_a8(std::uint8_t* data, int stride, std::uint32_t w, std::uint32_t h, std::uint32_t x0,
                    std::uint32_t y0, const ShapePath& path, float width) {
    rasterise_a8(data, stride, w, h, double(x0), double(y0), [&](cairo_t* cr) {
        replay(cr, path);
        cairo_set_line_width(cr, double(std::max(width, 1.0f)));
        cairo_set_miter_limit(cr, 4.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    });
}

// Boxes that together hold the path: one per line, and for each cubic the control boxes of
// sixteen pieces of it (a piece of a curve lies within its control points' box). The outline,
// filled or stroked, lies within these boxes grown by `grow`.
struct PieceBox {
    float x0, y0, x1, y1;
    bool line = false;  // a piece of a line
};

std::vector<PieceBox> piece_boxes(const ShapePath& path, float grow) {
    std::vector<PieceBox> out;
    auto add = [&](std::initializer_list<ShapePoint> pts) {
        PieceBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const ShapePoint& p : pts) {
            b.x0 = std::min(b.x0, p[0]), b.x1 = std::max(b.x1, p[0]);
            b.y0 = std::min(b.y0, p[1]), b.y1 = std::max(b.y1, p[1]);
        }
        out.push_back({b.x0 - grow, b.y0 - grow, b.x1 + grow, b.y1 + grow});
    };
    // Long lines in pieces of about 32 pixels, so that a band sees only its part of them.
    auto add_line = [&](ShapePoint from, ShapePoint e) {
        const double dx = double(e[0]) - from[0], dy = double(e[1]) - from[1];
        const double len = std::max(std::fabs(dx), std::fabs(dy));
        const int n = len < 64.0 ? 1 : len < 1.0e6 ? int(len / 32.0) : 31250;
        const ShapePoint first = from;
        for (int i = 1; i <= n; ++i) {
            const ShapePoint to = i == n ? e : ShapePoint{float(first[0] + dx * i / n), float(first[1] + dy * i / n)};
            add({from, to});
            out.back().line = true;
            from = to;
        }
    };
    std::size_t k = 0;
    ShapePoint cur{0.0f, 0.0f}, start{0.0f, 0.0f};
    const auto& P = path.points;
    for (ShapePath::Verb v : path.verbs) {
        switch (v) {
            case ShapePath::Verb::Move:
                cur = start = P[k++];
                add({cur});
                break;
            case ShapePath::Verb::Line:
                add_line(cur, P[k]);
                cur = P[k++];
                break;
            case ShapePath::Verb::Quad:
                add({cur, P[k], P[k + 1]});
                cur = P[k + 1];
                k += 2;
                break;
            case ShapePath::Verb::Cubic: {
                // de Casteljau splits at t = 1/16, 1/15 of the rest, ... in doubles.
                double c[4][2] = {
                    {cur[0], cur[1]}, {P[k][0], P[k][1]}, {P[k + 1][0], P[k + 1][1]}, {P[k + 2][0], P[k + 2][1]}};
                for (int piece = 16; piece >= 1; --piece) {
                    const double t = 1.0 / piece;
                    double a[2], b[2], d[2], e[2], f[2], m[2];
                    for (int i = 0; i < 2; ++i) {
                        a[i] = c[0][i] + (c[1][i] - c[0][i]) * t;
                        b[i] = c[1][i] + (c[2][i] - c[1][i]) * t;
                        d[i] = c[2][i] + (c[3][i] - c[2][i]) * t;
                        e[i] = a[i] + (b[i] - a[i]) * t;
                        f[i] = b[i] + (d[i] - b[i]) * t;
                        m[i] = e[i] + (f[i] - e[i]) * t;
                    }
                    if (piece == 1) {  // the last piece is what is left
                        add({{float(c[0][0]), float(c[0][1])},
                             {float(c[1][0]), float(c[1][1])},
                             {float(c[2][0]), float(c[2][1])},
                             {float(c[3][0]), float(c[3][1])}});
                        break;
                    }
                    add({{float(c[0][0]), float(c[0][1])},
                         {float(a[0]), float(a[1])},
                         {float(e[0]), float(e[1])},
                         {float(m[0]), float(m[1])}});
                    for (int i = 0; i < 2; ++i) {
                        c[0][i] = m[i];
                        c[1][i] = f[i];
                        c[2][i] = d[i];
                    }
                }
                cur = P[k + 2];
                k += 3;
                break;
            }
            case ShapePath::Verb::Close:
                add_line(cur, start);
                cur = start;
                break;
        }
    }
    return out;
}

// The path's straight segments (its lines and closing lines), for the rows a stroke reaches.
struct Segment {
    double ax, ay, bx, by, slope;  // slope: dx / dy (0 for a level segment)
};

std::vector<Segment> path_segments(const ShapePath& path) {
    std::vector<Segment> out;
    auto add = [&](ShapePoint a, ShapePoint b) {
        const double dy = double(b[1]) - double(a[1]);
        out.push_back({a[0], a[1], b[0], b[1], dy != 0.0 ? (double(b[0]) - double(a[0])) / dy : 0.0});
    };
    std::size_t k = 0;
    ShapePoint cur{0.0f, 0.0f}, start{0.0f, 0.0f};
    for (ShapePath::Verb v : path.verbs) {
        switch (v) {
            case ShapePath::Verb::Move: cur = start = path.points[k++]; break;
            case ShapePath::Verb::Line:
                add(cur, path.points[k]);
                cur = path.points[k++];
                break;
            case ShapePath::Verb::Quad:
                cur = path.points[k + 1];
                k += 2;
                break;
            case ShapePath::Verb::Cubic:
                cur = path.points[k + 2];
                k += 3;
                break;
            case ShapePath::Verb::Close:
                add(cur, start);
                cur = start;
                break;
        }
    }
    return out;
}

// For each row r0 .. r1 of the box whose top is row y0 of the bitmap, the columns [first,
// last) of the run c0 .. c1 that the stroke can reach (first >= last where it reaches none).
// The stroke of a segment lies within half its width of it, so in a row it reaches no farther
// than `grow` beside the part of the segment within `grow` above or below the row; a curve's
// piece reaches no farther than its grown box (the lines' boxes are left to the segments).
// The columns are rounded out by at least as much as the run's are.
void stroke_row_reach(const std::vector<PieceBox>& pieces, const std::vector<Segment>& segments, float grow,
                      std::uint32_t y0, std::uint32_t r0, std::uint32_t r1, std::uint32_t c0, std::uint32_t c1,
                      std::pair<std::uint32_t, std::uint32_t>* reach) {
    for (std::uint32_t r = r0; r < r1; ++r) reach[r - r0] = {c1, c0};
    const double g = double(grow), lo_col = double(c0), hi_col = double(c1);
    // Columns lo .. hi rounded out: floor(lo) and at least ceil(hi) + 1, within c0 .. c1.
    auto widen = [&](std::uint32_t r, double lo, double hi) {
        auto& [first, last] = reach[r - r0];
        if (!(lo < hi_col) || !(hi >= lo_col)) return;
        first = std::min(first, std::uint32_t(std::max(lo, lo_col)));
        last = std::max(last, std::min(std::uint32_t(std::min(hi, hi_col)) + 2u, c1));
    };
    // The rows from the one holding y lo to the one holding y hi, within r0 .. r1.
    auto rows = [&](double lo, double hi) {
        const std::uint32_t a = clamp_coord(std::floor(lo) - double(y0) - 1.0, r0, r1);
        const std::uint32_t b = clamp_coord(std::ceil(hi) - double(y0) + 1.0, r0, r1);
        return std::pair{a, b};
    };
    for (const PieceBox& p : pieces) {
        if (p.line) continue;
        const auto [ra, rb] = rows(p.y0, p.y1);
        for (std::uint32_t r = ra; r < rb; ++r) {
            const double yt = double(y0 + r);
            if (double(p.y1) >= yt && double(p.y0) <= yt + 1.0) widen(r, p.x0, p.x1);
        }
    }
    for (const Segment& s : segments) {
        const double ylo = std::min(s.ay, s.by), yhi = std::max(s.ay, s.by);
        const auto [ra, rb] = rows(ylo - g, yhi + g);
        for (std::uint32_t r = ra; r < rb; ++r) {
            const double yt = double(y0 + r);
            const double ya = std::max(ylo, yt - g), yz = std::min(yhi, yt + 1.0 + g);
            if (ya > yz) continue;
            const bool level = s.ay == s.by;
            const double u = level ? s.ax : s.ax + (ya - s.ay) * s.slope;
            const double v = level ? s.bx : s.ax + (yz - s.ay) * s.slope;
            widen(r, std::min(u, v) - g, std::max(u, v) + g);
        }
    }
}

// Zeroes n bytes from p on in whole sixteen-byte stores (up to fifteen bytes past the end).
void clear_bytes(std::uint8_t* p, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_setzero_si128());
}

// The path as Cairo's fill sees it: closed polygons, its curves flattened by Cairo itself
// (cairo_copy_path_flat flattens with the tolerance and the splitting a fill uses) in the
// device space of the padded box whose corner is (ox, oy) of the bitmap, as one rendering of
// the whole box would hold them. Every coordinate is one of Cairo's fixed-point values
// (multiples of 1/256), so shifting the polygons by whole pixels for a smaller surface gives
// Cairo the very edges it would have had.
struct Polygons {
    std::vector<double> x, y;          // every polygon's points, one polygon after another
    std::vector<std::uint32_t> start;  // where each polygon begins, and one entry for the end

    void clear() { x.clear(), y.clear(), start.assign(1, 0); }
    void add(double px, double py) { x.push_back(px), y.push_back(py); }
    // Ends the polygon being added; one of fewer than two points is dropped.
    void end() {
        if (x.size() - start.back() < 2) x.resize(start.back()), y.resize(start.back());
        else start.push_back(std::uint32_t(x.size()));
    }
    std::size_t count() const { return start.size() - 1; }
};

Polygons flat_polygons(const ShapePath& path, std::uint32_t ox, std::uint32_t oy) {
    Polygons out;
    out.clear();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -double(ox), -double(oy));
    replay(cr, path);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    if (flat->status == CAIRO_STATUS_SUCCESS) {
        // User space is device space moved by (ox, oy): both steps are exact in doubles.
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            const cairo_path_data_t* d = flat->data + i;
            switch (d->header.type) {
                case CAIRO_PATH_MOVE_TO:
                    out.end();
                    out.add(d[1].point.x - double(ox), d[1].point.y - double(oy));
                    break;
                case CAIRO_PATH_LINE_TO: out.add(d[1].point.x - double(ox), d[1].point.y - double(oy)); break;
                case CAIRO_PATH_CLOSE_PATH: out.end(); break;
                default: break;  // a flat path has no curves
            }
        }
        out.end();
    } else {
        out.clear();
    }
    cairo_path_destroy(flat);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

// The part of the polygons that matters to rows lo .. hi: every edge that reaches them, and
// for each stretch of edges that keeps above or below them, its chord instead (the stretch
// lies wholly on one side of the rows, for consecutive edges share their ends, and so does its
// chord). A polygon with no edge in the rows is left out. Each edge of `out` that reaches the
// rows is an edge of `all`.
void polygons_near(const Polygons& all, double lo, double hi, Polygons& out) {
    out.clear();
    for (std::size_t k = 0; k < all.count(); ++k) {
        const std::uint32_t s = all.start[k], n = all.start[k + 1] - s;
        const double* X = all.x.data() + s;
        const double* Y = all.y.data() + s;
        auto near = [&](std::uint32_t i) {  // the edge from point i to the next (the last closes)
            const std::uint32_t j = i + 1 == n ? 0 : i + 1;
            return std::max(Y[i], Y[j]) >= lo && std::min(Y[i], Y[j]) <= hi;
        };
        bool before = near(n - 1);  // the edge into point 0
        const std::size_t first = out.x.size();
        for (std::uint32_t i = 0; i < n; ++i) {
            const bool after = near(i);
            if (before || after) out.add(X[i], Y[i]);
            before = after;
        }
        if (out.x.size() == first) continue;
        out.end();
    }
}

// The non-zero winding number of the polygons around (x, y).
int winding_at(const Polygons& p, double x, double y) {
    int w = 0;
    for (std::size_t k = 0; k < p.count(); ++k) {
        const std::uint32_t s = p.start[k], e = p.start[k + 1];
        for (std::uint32_t i = s; i < e; ++i) {
            const std::uint32_t j = i + 1 == e ? s : i + 1;
            const double ya = p.y[i], yb = p.y[j];
            if ((ya <= y) == (yb <= y)) continue;
            const double cross = p.x[i] + (y - ya) * (p.x[j] - p.x[i]) / (yb - ya);
            if (cross > x) w += yb > ya ? 1 : -1;
        }
    }
    return w;
}

// Calls fn(x_lo, x_hi) with the columns each edge of the polygons covers within rows lo .. hi.
template <class F>
void edge_columns(const Polygons& p, double lo, double hi, F&& fn) {
    for (std::size_t k = 0; k < p.count(); ++k) {
        const std::uint32_t s = p.start[k], e = p.start[k + 1];
        for (std::uint32_t i = s; i < e; ++i) {
            const std::uint32_t j = i + 1 == e ? s : i + 1;
            double xa = p.x[i], ya = p.y[i], xb = p.x[j], yb = p.y[j];
            if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
            const double t = std::max(ya, lo), b = std::min(yb, hi);
            if (t > b) continue;
            if (yb == ya) {
                fn(std::min(xa, xb), std::max(xa, xb));
                continue;
            }
            const double slope = (xb - xa) / (yb - ya);
            const double u = xa + (t - ya) * slope, v = xa + (b - ya) * slope;
            fn(std::min(u, v), std::max(u, v));
        }
    }
}

// The stretches of a band's rows that a fill's edges reach, row by row: for each row r0 .. r1 of
// the box (whose corner is (x0, y0) of the bitmap, the polygons in its space), the columns
// [a, b) of x0 .. x1 where an edge passes within the margin of a pixel, merged and in order,
// each with the sum of the directions of the edges that cross the row's middle inside it. A
// pixel of the row outside them lies wholly inside the shape or wholly outside, as the winding
// number left of it says: the sum of the turns of the stretches before it (every crossing of
// the row's middle lies in some stretch, those off the picture's left at x0). Each stretch is
// rounded as the band's runs are from the same edges over all the band's rows, so it lies
// within one of them.
struct RowStretch {
    std::uint32_t a, b;
    int turn;
};

class RowStretches {
public:
    void build(const Polygons& p, std::uint32_t r0, std::uint32_t r1, std::uint32_t x0, std::uint32_t x1,
               std::uint32_t bitmap_width, double margin) {
        const std::uint32_t n = r1 - r0;
        // Each edge, lowest point first, with its direction and the band rows it reaches.
        auto each_edge = [&](auto&& fn) {
            for (std::size_t k = 0; k < p.count(); ++k) {
                const std::uint32_t s = p.start[k], e = p.start[k + 1];
                for (std::uint32_t i = s; i < e; ++i) {
                    const std::uint32_t j = i + 1 == e ? s : i + 1;
                    double xa = p.x[i], ya = p.y[i], xb = p.x[j], yb = p.y[j];
                    const int dir = yb > ya ? 1 : -1;
                    if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
                    const double ra = std::max(double(r0), std::ceil(ya) - 1.0);
                    const double rb = std::min(double(r1) - 1.0, std::floor(yb));
                    if (ra <= rb) fn(std::uint32_t(ra), std::uint32_t(rb), xa, ya, xb, yb, dir);
                }
            }
        };
        // Each edge's part in each row it reaches (the rows whose closed span [r, r + 1] meets
        // it, as edge_columns takes a band's), with the very arithmetic edge_columns uses. In
        // those rows the edge's span [t, b] is never empty: r + 1 >= ceil(ya) >= ya and
        // r <= floor(yb) <= yb.
        auto each = [&](auto&& fn) {
            each_edge([&](std::uint32_t ra, std::uint32_t rb, double xa, double ya, double xb, double yb, int dir) {
                const double slope = yb == ya ? 0.0 : (xb - xa) / (yb - ya);
                for (std::uint32_t r = ra; r <= rb; ++r) {
                    const double t = std::max(ya, double(r)), b = std::min(yb, double(r) + 1.0);
                    double lo = std::min(xa, xb), hi = std::max(xa, xb);
                    if (yb != ya) {
                        const double u = xa + (t - ya) * slope, v = xa + (b - ya) * slope;
                        lo = std::min(u, v), hi = std::max(u, v);
                    }
                    const double mid = double(r) + 0.5;
                    fn(r - r0, lo, hi, (ya <= mid) != (yb <= mid) ? dir : 0);
                }
            });
        };
        // How many parts each row gets, from where each edge's rows begin and end.
        first_.assign(n + 2, 0);
        each_edge([&](std::uint32_t ra, std::uint32_t rb, double, double, double, double, int) {
            ++first_[ra - r0 + 1];
            --first_[rb - r0 + 2];
        });
        first_.pop_back();
        for (std::uint32_t r = 0; r < n; ++r) first_[r + 1] += first_[r];  // each row's count
        for (std::uint32_t r = 0; r < n; ++r) first_[r + 1] += first_[r];  // and where each row begins
        all_.resize(first_[n]);
        fill_.assign(first_.begin(), first_.end() - 1);
        each([&](std::uint32_t r, double lo, double hi, int turn) {
            // floor(flo) and ceil(fhi) + 1 limited to the picture, as the runs take them (above
            // 0 the truncation is the floor).
            const float flo = float(lo - margin + double(x0)), fhi = float(hi + margin + double(x0));
            const std::uint32_t fa = clamp_coord(double(flo), 0, bitmap_width);
            std::uint32_t fb = clamp_coord(double(fhi), 0, bitmap_width);
            if (fhi > 0.0f && fb < bitmap_width) fb += float(fb) < fhi ? 2 : 1;
            const std::uint32_t a = std::min(std::max(fa, x0), x1), b = std::max(std::min(fb, x1), x0);
            all_[fill_[r]++] = {a, b, turn};
        });
        // Each row's in order and merged where they meet, in place.
        std::uint32_t out = 0;
        for (std::uint32_t r = 0; r < n; ++r) {
            RowStretch* row = all_.data() + first_[r];
            const std::uint32_t m = first_[r + 1] - first_[r];
            for (std::uint32_t i = 1; i < m; ++i)
                for (std::uint32_t k = i; k > 0 && row[k].a < row[k - 1].a; --k) std::swap(row[k], row[k - 1]);
            first_[r] = out;
            for (std::uint32_t i = 0; i < m; ++i) {
                if (i > 0 && row[i].a <= all_[out - 1].b) {
                    all_[out - 1].b = std::max(all_[out - 1].b, row[i].b);
                    all_[out - 1].turn += row[i].turn;
                } else {
                    all_[out++] = row[i];
                }
            }
        }
        first_[n] = out;
    }
    const RowStretch* begin(std::uint32_t r) const { return all_.data() + first_[r]; }
    const RowStretch* end(std::uint32_t r) const { return all_.data() + first_[r + 1]; }

private:
    std::vector<RowStretch> all_;
    std::vector<std::uint32_t> first_, fill_;
};

// Fills the polygons (non-zero) into an A8 pixmap of w x h whose origin is (ox, oy) of the
// polygons' space.
void fill_polygons_a8(std::uint8_t* data, int stride, std::uint32_t w, std::uint32_t h, double ox, double oy,
                      const Polygons& p) {
    rasterise_a8(data, stride, w, h, ox, oy, [&](cairo_t* cr) {
        for (std::size_t k = 0; k < p.count(); ++k) {
            const std::uint32_t s = p.start[k], e = p.start[k + 1];
            cairo_move_to(cr, p.x[s], p.y[s]);
            for (std::uint32_t i = s + 1; i < e; ++i) cairo_line_to(cr, p.x[i], p.y[i]);
            cairo_close_path(cr);
        }
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    });
}

// A filled box whose sides lie on whole pixels covers whole pixels: Cairo gives each pixel inside
// it full coverage and each outside none, so its rows within the columns x0 .. x1 and rows
// y0 .. y1 drawn into are runs of the colour, with no edge to rasterise. False (nothing drawn)
// for any other box, and for sides beyond where Cairo's fixed-point coordinates hold them
// exactly.
bool fill_whole_pixel_box(RgbaBitmap& bitmap, const ShapeBox& x, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                          std::uint32_t y1, const shape_detail::ShapeBlend& blend) {
    constexpr float kExact = 0x1p22f;
    for (const float v : {x.left, x.top, x.right, x.bottom})
        if (!(std::fabs(v) <= kExact) || std::floor(v) != v) return false;
    const std::uint32_t c0 = std::max(clamp_coord(x.left, bitmap.width), x0);
    const std::uint32_t c1 = std::min(clamp_coord(x.right, bitmap.width), x1);
    const std::uint32_t r0 = std::max(clamp_coord(x.top, bitmap.height), y0);
    const std::uint32_t r1 = std::min(clamp_coord(x.bottom, bitmap.height), y1);
    if (c0 < c1 && r0 < r1)
        parallel_rows(
            r1 - r0,
            [&](std::size_t ra, std::size_t rb) {
                for (std::size_t r = ra; r < rb; ++r) blend.full(bitmap.at(c0, r0 + std::uint32_t(r)), c1 - c0);
            },
            64);
    return true;
}

}  // namespace

void draw_shape(RgbaBitmap& bitmap, ShapeKind kind, ShapePoint a, ShapePoint b, float width, Rgba color, bool fill) {
    if (bitmap.empty() || !std::isfinite(width)) return;
    const float pad = shape_pad(kind, a, b, width);
    const std::uint32_t x0 = clamp_coord(std::floor(std::min(a[0], b[0]) - pad), bitmap.width);
    const std::uint32_t x1 = clamp_coord(std::ceil(std::max(a[0], b[0]) + pad), bitmap.width);
    const std::uint32_t y0 = clamp_coord(std::floor(std::min(a[1], b[1]) - pad), bitmap.height);
    const std::uint32_t y1 = clamp_coord(std::ceil(std::max(a[1], b[1]) + pad), bitmap.height);
    if (x0 >= x1 || y0 >= y1) return;
    const std::optional<ShapePath> path = build_shape_path(kind, a, b, width);
    if (!path) return;

    const std::uint32_t w = x1 - x0, h = y1 - y0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(w));
    if (stride <= 0) return;
    const bool fill_it = fill && kind != ShapeKind::Line && kind != ShapeKind::Arrow;
    const shape_detail::ShapeBlend blend(color);
    if (fill_it && kind == ShapeKind::Rect && fill_whole_pixel_box(bitmap, shape_box(a, b), x0, x1, y0, y1, blend))
        return;
    // Bands of rows, each rasterised into Cairo surfaces of its own (a pixel's coverage
    // does not depend on where the bands are cut, nor on the number of threads) and blended
    // while its coverage is still in the core's cache. Cairo rasterises only the columns the
    // outline can reach in a band's rows, with a margin for the anti-aliasing and for rounding:
    // for a fill, those of the edges of Cairo's own flattening of the path; for a stroke, the
    // boxes of the path's pieces grown by half the stroke (round caps and joins reach no
    // farther). A fill's coverage is then cleared, read and blended only where an edge passes
    // in each row: the rest of the row holds no edge, so its coverage is 255 or 0, as the
    // winding number says, and is stored as the colour or left alone without being read.
    // A stroke's run is as wide as the band's part of the whole outline, so fewer, taller bands
    // spare Cairo's set-up per call (a stroke's coverage is written, cleared and read only near
    // the outline, so a tall pixmap costs no more of the cache): on one thread the box is one
    // band unless its pixmap would pass kStrokePixmapBytes; on several, shorter ones share the
    // work out more evenly.
    constexpr std::uint32_t kBandRows = 128;
    constexpr std::size_t kStrokePixmapBytes = std::size_t(8) << 20;
    const std::uint32_t band_rows =
        fill_it || current_thread_count() > 1
            ? kBandRows
            : std::max(kBandRows, std::uint32_t(std::min<std::size_t>(h, kStrokePixmapBytes / std::size_t(stride))));
    constexpr float kJoin = 24.0f;
    const float grow = std::max(width, 1.0f) / 2.0f + 3.0f;
    const std::vector<PieceBox> pieces = fill_it ? std::vector<PieceBox>() : piece_boxes(*path, grow);
    const std::vector<Segment> segments = fill_it ? std::vector<Segment>() : path_segments(*path);
    const Polygons flat = fill_it ? flat_polygons(*path, x0, y0) : Polygons();
    // How far past an edge's columns a fill's run reaches: a pixel's coverage is not 0 only
    // where an edge crosses the pixel, and Cairo's edges are the flat polygons' exactly.
    constexpr double kEdgeMargin = 2.0;
    parallel_rows((h + band_rows - 1) / band_rows, [&](std::size_t b0, std::size_t b1) {
        HugeVec<std::uint8_t>& cov = coverage_scratch(std::size_t(stride) * band_rows + shape_detail::kCoverageSlack);
        std::vector<std::pair<float, float>> reach;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> span(fill_it ? 0 : band_rows);
        Polygons near;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
        RowStretches stretches;
        std::vector<shape_detail::ShapeBlend::Block> blocks;
        for (std::size_t band = b0; band < b1; ++band) {
            const std::uint32_t r0 = std::uint32_t(band) * band_rows, r1 = std::min(h, r0 + band_rows);
            const float top = float(y0 + r0), bottom = float(y0 + r1);
            // The columns the outline can reach in these rows, as merged runs; between them
            // (and beside them) every pixel lies wholly inside or wholly outside the shape.
            reach.clear();
            if (fill_it) {
                polygons_near(flat, double(r0) - 1.0, double(r1) + 1.0, near);
                edge_columns(near, double(r0), double(r1), [&](double lo, double hi) {
                    reach.emplace_back(float(lo - kEdgeMargin + double(x0)), float(hi + kEdgeMargin + double(x0)));
                });
            } else {
                for (const PieceBox& p : pieces)
                    if (p.y1 >= top && p.y0 <= bottom) reach.emplace_back(p.x0, p.x1);
            }
            if (reach.empty()) continue;  // nothing of the outline in these rows: all outside
            std::sort(reach.begin(), reach.end());
            std::uint32_t done = x0;  // columns before this are in a run
            runs.clear();
            for (std::size_t i = 0; i < reach.size();) {
                float lo = reach[i].first, hi = reach[i].second;
                // Runs closer than kJoin columns are rasterised as one, and a stroke's all as one
                // (Cairo trims a stroke to its surface, which can move a pixel by a unit).
                for (++i; i < reach.size() && (!fill_it || reach[i].first <= hi + kJoin); ++i)
                    hi = std::max(hi, reach[i].second);
                const std::uint32_t c0 = std::max(clamp_coord(std::floor(lo), bitmap.width), done);
                const std::uint32_t c1 = std::min(clamp_coord(std::ceil(hi) + 1.0f, bitmap.width), x1);
                if (c0 >= c1) continue;
                runs.emplace_back(c0, c1);
                done = c1;
            }
            if (runs.empty()) {
                // The outline's columns lie off the picture: a fill's band is wholly inside or
                // wholly outside.
                if (fill_it && winding_at(near, 0.5 * (double(x0) + double(x1)) - double(x0),
                                          0.5 * (double(r0) + double(r1))) != 0)
                    for (std::uint32_t r = r0; r < r1; ++r) blend.full(bitmap.at(x0, y0 + r), x1 - x0);
                continue;
            }
            // A fill is rasterised in one call for all the band's runs, over the columns from
            // the first to the last: Cairo then sees the rows' edges exactly as one rendering of
            // the whole box does (those beyond lie outside the picture, where both surfaces end),
            // and its choice of how to step each row, which can move a pixel's coverage by a
            // unit, is the same.
            const std::uint32_t s0 = runs.front().first, s1 = runs.back().second;
            const int sstride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(s1 - s0));
            std::uint8_t* const sdata = cov.data();
            if (fill_it) {
                // Row by row, only where an edge passes is the coverage cleared, read and
                // blended (the blocks of all the band's rows at the end, one after another, the
                // picture's lines under them fetched a few blocks ahead); the rest of each row is
                // filled with the colour or left alone as its winding number says.
                stretches.build(near, r0, r1, x0, x1, bitmap.width, kEdgeMargin);
                for (std::uint32_t r = 0; r < r1 - r0; ++r)
                    for (const RowStretch* s = stretches.begin(r); s != stretches.end(r); ++s)
                        clear_bytes(sdata + std::size_t(r) * std::size_t(sstride) + (s->a - s0), s->b - s->a);
                fill_polygons_a8(sdata, sstride, s1 - s0, r1 - r0, double(s0 - x0), double(r0), near);
                // The edges first, then the insides (long runs stored past the caches, which
                // would hold up the edges' reads).
                blocks.clear();
                for (std::uint32_t r = 0; r < r1 - r0; ++r) {
                    const std::uint32_t y = y0 + r0 + r;
                    const std::uint8_t* c = sdata + std::size_t(r) * std::size_t(sstride);
                    for (const RowStretch* s = stretches.begin(r); s != stretches.end(r); ++s)
                        if (s->a < s->b)
                            blend.queue(c, bitmap.at(s0, y), s->a - s0, s->b - s0, bitmap.width - s0, blocks);
                }
                blend.blocks(blocks.data(), blocks.size());
                for (std::uint32_t r = 0; r < r1 - r0; ++r) {
                    const std::uint32_t y = y0 + r0 + r;
                    std::uint32_t at = x0;
                    int winding = 0;
                    for (const RowStretch* s = stretches.begin(r); s != stretches.end(r); ++s) {
                        if (winding != 0 && at < s->a) blend.full(bitmap.at(at, y), s->a - at);
                        winding += s->turn;
                        at = std::max(at, s->b);
                    }
                    if (winding != 0 && at < x1) blend.full(bitmap.at(at, y), x1 - at);
                }
                continue;
            }
            // A stroke's run (there is one) is rasterised in a surface of its own columns.
            for (const auto& run : runs) {
                const std::uint32_t c0 = run.first, c1 = run.second;  // named: the lambdas below take c0
                const std::uint32_t bw = c1 - c0;
                // Cairo writes only the pixels it covers, so a stroke's surface is cleared, and
                // its rows read, only where the stroke can reach them: in each band's rows a long
                // slanted line is a thin parallelogram of the run. The surface itself keeps the
                // run's columns, which are where Cairo trims the stroke. The blocks of pixels under
                // each row's covered columns are then blended (all of the band's at the end, as a
                // fill's).
                const int bstride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(bw));
                std::uint8_t* const data = sdata;
                stroke_row_reach(pieces, segments, grow, y0, r0, r1, c0, c1, span.data());
                for (std::uint32_t r = r0; r < r1; ++r) {
                    auto& [first, last] = span[r - r0];
                    if (first >= last) first = last = c0;
                    first -= c0, last -= c0;
                    clear_bytes(data + std::size_t(r - r0) * std::size_t(bstride) + first, last - first);
                }
                stroke_path_a8(data, bstride, bw, r1 - r0, c0, y0 + r0, *path, width);
                blocks.clear();
                for (std::uint32_t r = r0; r < r1; ++r) {
                    const auto [from, to] = span[r - r0];
                    if (from >= to) continue;
                    std::uint8_t* c = data + std::size_t(r - r0) * std::size_t(bstride);
                    blend.queue(c, bitmap.at(c0, y0 + r), from, to, bitmap.width - c0, blocks);
                }
                blend.blocks(blocks.data(), blocks.size());
            }
        }
    });
}

RgbaBitmap render_shape_layer(const ShapeSpec& spec) {
    const float margin = float(shape_margin(spec));
    const float fw = std::ceil(std::max(spec.a[0], spec.b[0]) + margin);
    const float fh = std::ceil(std::max(spec.a[1], spec.b[1]) + margin);
    const std::uint64_t w = fw >= 2.0f ? (fw < 1.0e9f ? std::uint64_t(fw) : 1'000'000'000ull) : 2;
    const std::uint64_t h = fh >= 2.0f ? (fh < 1.0e9f ? std::uint64_t(fh) : 1'000'000'000ull) : 2;
    if (!geometry_size_fits(w, h)) return RgbaBitmap(2, 2);
    RgbaBitmap out{std::uint32_t(w), std::uint32_t(h)};
    draw_shape(out, spec.kind, spec.a, spec.b, spec.width, spec.color, spec.fill);
    return out;
}

}  // namespace vx

// Shape layers: each kind's outline and its flattening, the layer size and margin, the
// raster (fill or stroke, colour compositing, clipping, arrow heads drawn whole) and the
// thread-count independence of the banded rasterisation, and the banded, table-driven drawing
// against a literal one (one Cairo pass over the whole box, the blend formula per pixel).
#include "engine/draw/shape.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/draw/shape_blend.hpp"

namespace vx {
namespace {

using Verb = ShapePath::Verb;

ShapeSpec spec(ShapeKind kind, ShapePoint a, ShapePoint b, float width, bool fill, Rgba color = {255, 0, 0, 255}) {
    ShapeSpec s;
    s.kind = kind;
    s.a = a;
    s.b = b;
    s.width = width;
    s.fill = fill;
    s.color = color;
    return s;
}

std::size_t covered(const RgbaBitmap& b) {
    std::size_t n = 0;
    for (std::size_t i = 3; i < b.pixels.size(); i += 4) n += b.pixels[i] != 0;
    return n;
}

float dist(ShapePoint p, ShapePoint q) { return std::hypot(p[0] - q[0], p[1] - q[1]); }

// draw_shape as its rule reads: the whole padded box rasterised by Cairo in one A8 surface,
// then every covered pixel blended with the formula and its three divisions.
void literal_draw_shape(RgbaBitmap& bm, ShapeKind kind, ShapePoint a, ShapePoint b, float width, Rgba color,
                        bool fill) {
    const float pad = shape_pad(kind, a, b, width);
    auto coord = [](float v, std::uint32_t hi) { return v > 0.0f ? std::min(std::uint32_t(v), hi) : 0u; };
    const std::uint32_t x0 = coord(std::floor(std::min(a[0], b[0]) - pad), bm.width);
    const std::uint32_t x1 = coord(std::ceil(std::max(a[0], b[0]) + pad), bm.width);
    const std::uint32_t y0 = coord(std::floor(std::min(a[1], b[1]) - pad), bm.height);
    const std::uint32_t y1 = coord(std::ceil(std::max(a[1], b[1]) + pad), bm.height);
    const std::optional<ShapePath> path = build_shape_path(kind, a, b, width);
    if (x0 >= x1 || y0 >= y1 || !path) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, int(x1 - x0), int(y1 - y0));
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, -double(x0), -double(y0));
    std::size_t k = 0;
    const auto& P = path->points;
    for (Verb v : path->verbs) {
        if (v == Verb::Move) cairo_move_to(cr, P[k][0], P[k][1]), ++k;
        else if (v == Verb::Line) cairo_line_to(cr, P[k][0], P[k][1]), ++k;
        else if (v == Verb::Cubic)
            cairo_curve_to(cr, P[k][0], P[k][1], P[k + 1][0], P[k + 1][1], P[k + 2][0], P[k + 2][1]), k += 3;
        else if (v == Verb::Close) cairo_close_path(cr);
    }
    if (fill && kind != ShapeKind::Line && kind != ShapeKind::Arrow) {
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, std::max(width, 1.0f));
        cairo_set_miter_limit(cr, 4.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const unsigned char c = data[std::size_t(y - y0) * std::size_t(stride) + (x - x0)];
            if (c == 0) continue;
            std::uint8_t* d = bm.at(x, y);
            const float A = (float(c) / 255.0f) * (float(color[3]) / 255.0f);
            const float Da = float(d[3]) / 255.0f;
            const float Z = A + Da * (1.0f - A);
            if (!(Z > 0.0f)) {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }
            auto byte = [](float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
            for (int ch = 0; ch < 3; ++ch) d[ch] = byte((A * float(color[ch]) + (1.0f - A) * Da * float(d[ch])) / Z);
            d[3] = byte(255.0f * Z);
        }
    cairo_surface_destroy(s);
}

TEST(ShapePath, RectLineArrowStarAndHeartOutlines) {
    const auto rect = build_shape_path(ShapeKind::Rect, {30, 40}, {10, 20}, 2);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->verbs, (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Close}));
    EXPECT_EQ(rect->points, (std::vector<ShapePoint>{{10, 20}, {30, 20}, {30, 40}, {10, 40}}));
    // a = b still has a 1 x 1 box.
    EXPECT_EQ(build_shape_path(ShapeKind::Rect, {5, 5}, {5, 5}, 1)->points[2], (ShapePoint{6, 6}));

    const auto line = build_shape_path(ShapeKind::Line, {1, 2}, {3, 4}, 1);
    EXPECT_EQ(line->points, (std::vector<ShapePoint>{{1, 2}, {3, 4}}));

    // 100 long, width 2: head length min(60, max(8, 18)) = 18, half-width 10.8.
    const auto arrow = build_shape_path(ShapeKind::Arrow, {0, 50}, {100, 50}, 2);
    EXPECT_EQ(arrow->verbs, (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Move, Verb::Line, Verb::Line}));
    EXPECT_NEAR(arrow->points[2][0], 82.0f, 1e-4f);
    EXPECT_NEAR(arrow->points[2][1], 60.8f, 1e-4f);
    EXPECT_EQ(arrow->points[3], (ShapePoint{100, 50}));
    EXPECT_NEAR(arrow->points[4][1], 39.2f, 1e-4f);
    // 10 long, width 5: min(6, max(20, 1.8)) = 6.
    const auto short_arrow = build_shape_path(ShapeKind::Arrow, {0, 0}, {10, 0}, 5);
    EXPECT_NEAR(short_arrow->points[2][0], 4.0f, 1e-5f);
    EXPECT_NEAR(short_arrow->points[2][1], 3.6f, 1e-5f);

    // A star in a 100 x 100 box: points on radius 50, inner corners on 21, first at top centre.
    const auto star = build_shape_path(ShapeKind::Star, {0, 0}, {100, 100}, 1);
    ASSERT_EQ(star->points.size(), 10u);
    EXPECT_NEAR(star->points[0][0], 50.0f, 1e-4f);
    EXPECT_NEAR(star->points[0][1], 0.0f, 1e-4f);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(dist(star->points[i], {50, 50}), i % 2 ? 21.0f : 50.0f, 1e-3f) << i;
    EXPECT_GT(star->points[2][0], 50.0f);  // clockwise on screen: the second point to the right

    const auto heart = build_shape_path(ShapeKind::Heart, {0, 0}, {100, 100}, 1);
    EXPECT_EQ(heart->verbs.size(), 6u);
    EXPECT_EQ(heart->points.front(), (ShapePoint{50, 28}));
    EXPECT_EQ(heart->points[6], (ShapePoint{50, 100}));  // the end of the second cubic: the tip
    EXPECT_EQ(heart->points.back(), (ShapePoint{50, 28}));

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(build_shape_path(ShapeKind::Line, {std::nanf(""), 0}, {1, 1}, 1));
    EXPECT_FALSE(build_shape_path(ShapeKind::Rect, {-3.0e38f, 0}, {3.0e38f, 1}, 1));  // the side overflows
    EXPECT_FALSE(build_shape_path(ShapeKind::Ellipse, {0, 0}, {inf, 1}, 1));
}

TEST(ShapeFlatten, PolylinesOfEachKind) {
    const auto ellipse = flatten_path(ShapeKind::Ellipse, {0, 0}, {80, 40}, 1);
    ASSERT_EQ(ellipse.size(), 1u);
    EXPECT_EQ(ellipse[0].front(), ellipse[0].back());
    EXPECT_EQ(ellipse[0].size(), 1u + 4u * 16u + 1u);
    for (const ShapePoint& p : ellipse[0]) {
        const float u = (p[0] - 40.0f) / 40.0f, v = (p[1] - 20.0f) / 20.0f;
        EXPECT_NEAR(u * u + v * v, 1.0f, 2e-3f);
    }
    const auto arrow = flatten_path(ShapeKind::Arrow, {0, 0}, {100, 0}, 2);
    ASSERT_EQ(arrow.size(), 2u);
    EXPECT_EQ(arrow[0].size(), 2u);
    EXPECT_EQ(arrow[1].size(), 3u);
    const auto rect = flatten_path(ShapeKind::Rect, {0, 0}, {4, 4}, 1);
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_EQ(rect[0].size(), 5u);
    EXPECT_EQ(rect[0][4], (ShapePoint{0, 0}));
    const auto heart = flatten_path(ShapeKind::Heart, {0, 0}, {60, 60}, 1);
    EXPECT_EQ(heart[0].size(), 1u + 4u * 16u + 1u);
    EXPECT_TRUE(flatten_path(ShapeKind::Star, {std::nanf(""), 0}, {1, 1}, 1).empty());
}

TEST(ShapeLayer, SizeAndMargin) {
    struct Case {
        ShapeSpec s;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {spec(ShapeKind::Rect, {16, 16}, {56, 36}, 4, false), 72, 52},
        {spec(ShapeKind::Ellipse, {0, 0}, {0, 0}, 0, false), 4, 4},       // width 0: margin 4
        {spec(ShapeKind::Line, {-10, -10}, {-20, -30}, 0, false), 2, 2},  // never below 2 x 2
    };
    for (const Case& c : cases) {
        const RgbaBitmap b = render_shape_layer(c.s);
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
    }
    EXPECT_EQ(shape_margin(spec(ShapeKind::Rect, {16, 16}, {56, 36}, 4, false)), 16u);
    // An arrow's margin holds its head: 1,000 long at width 2 has a head 180 long, 108 wide.
    EXPECT_GE(shape_margin(spec(ShapeKind::Arrow, {0, 0}, {1000, 0}, 2, false)), 108u + 2u);
    EXPECT_EQ(render_shape_layer(spec(ShapeKind::Rect, {0, 0}, {1.0e9f, 10}, 1, true)).width, 2u);
}

TEST(ShapeRaster, FillStrokeAndCompositing) {
    // A filled opaque rectangle with whole-pixel edges covers exactly its pixels.
    RgbaBitmap b(40, 30);
    draw_shape(b, ShapeKind::Rect, {10, 5}, {30, 25}, 3, {0, 0, 255, 255}, true);
    EXPECT_EQ(covered(b), 400u);
    EXPECT_EQ(b.pixel(10, 5), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(b.pixel(9, 5)[3], 0);
    // The same unfilled: a 3-pixel frame, the inside untouched, corners rounded.
    RgbaBitmap f(40, 30);
    draw_shape(f, ShapeKind::Rect, {10, 5}, {30, 25}, 3, {0, 0, 255, 255}, false);
    EXPECT_EQ(f.pixel(20, 15)[3], 0);
    EXPECT_EQ(f.pixel(20, 5), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(f.pixel(9, 15)[3], 255);
    EXPECT_GT(f.pixel(8, 15)[3], 0);
    EXPECT_LT(f.pixel(8, 3)[3], 255);  // round join at the corner
    // Line and Arrow ignore fill.
    for (ShapeKind k : {ShapeKind::Line, ShapeKind::Arrow}) {
        RgbaBitmap p(60, 60), q(60, 60);
        draw_shape(p, k, {5, 5}, {50, 40}, 2, {9, 9, 9, 255}, true);
        draw_shape(q, k, {5, 5}, {50, 40}, 2, {9, 9, 9, 255}, false);
        EXPECT_EQ(p, q);
        EXPECT_GT(covered(p), 0u);
    }
    // Half-transparent colour over opaque white: A = 128/255, Z = 1.
    RgbaBitmap w = RgbaBitmap::filled(20, 20, {255, 255, 255, 255});
    draw_shape(w, ShapeKind::Rect, {2, 2}, {18, 18}, 1, {200, 40, 0, 128}, true);
    const float A = 128.0f / 255.0f;
    EXPECT_EQ(w.pixel(10, 10),
              (Rgba{std::uint8_t(std::round(A * 200 + (1 - A) * 255)), std::uint8_t(std::round(A * 40 + (1 - A) * 255)),
                    std::uint8_t(std::round((1 - A) * 255)), 255}));
    EXPECT_EQ(w.pixel(0, 0), (Rgba{255, 255, 255, 255}));
    // Over a transparent pixel the colour keeps its channels and takes the opacity.
    RgbaBitmap t(20, 20);
    draw_shape(t, ShapeKind::Ellipse, {0, 0}, {20, 20}, 1, {200, 40, 0, 128}, true);
    EXPECT_EQ(t.pixel(10, 10), (Rgba{200, 40, 0, 128}));
}

TEST(ShapeRaster, ClippedAtTheEdgesAndArrowHeadsWhole) {
    // Partly outside: cut at the edges, no fault.
    RgbaBitmap b(30, 30);
    draw_shape(b, ShapeKind::Ellipse, {-20, -20}, {20, 20}, 2, {1, 2, 3, 255}, true);
    EXPECT_EQ(b.pixel(0, 0)[3], 255);
    EXPECT_EQ(b.pixel(25, 25)[3], 0);
    RgbaBitmap none(30, 30);
    draw_shape(none, ShapeKind::Star, {100, 100}, {200, 200}, 2, {1, 2, 3, 255}, true);
    EXPECT_EQ(covered(none), 0u);
    // A horizontal arrow 1,000 long, width 2: the head spans 108 above and below the shaft.
    RgbaBitmap a(1100, 300);
    draw_shape(a, ShapeKind::Arrow, {50, 150}, {1050, 150}, 2, {0, 0, 0, 255}, false);
    std::uint32_t top = 300, bottom = 0;
    for (std::uint32_t y = 0; y < 300; ++y)
        for (std::uint32_t x = 0; x < 1100; ++x)
            if (a.pixel(x, y)[3]) top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_LE(top, 150u - 108u);
    EXPECT_GE(bottom, 150u + 107u);
    // Its layer holds the whole head as well.
    ShapeSpec s = spec(ShapeKind::Arrow, {0, 0}, {1000, 0}, 2, false);
    const std::uint32_t m = shape_margin(s);
    s.a = {float(m), float(m)};
    s.b = {float(m) + 1000.0f, float(m)};
    const RgbaBitmap layer = render_shape_layer(s);
    std::size_t first_row = 0;
    for (std::uint32_t x = 0; x < layer.width; ++x) first_row += layer.pixel(x, 0)[3] != 0;
    EXPECT_EQ(first_row, 0u);
}

TEST(ShapeRaster, SameOnAnyNumberOfThreads) {
    // Filled and stroked (strokes are cut into taller bands on one thread than on several).
    for (ShapeKind k : {ShapeKind::Ellipse, ShapeKind::Heart, ShapeKind::Star, ShapeKind::Line, ShapeKind::Arrow}) {
        const ShapeSpec s = spec(k, {20, 30}, {700, 1100}, 6, k != ShapeKind::Star, {10, 200, 30, 230});
        RgbaBitmap one, many;
        with_thread_limit(1, [&] { one = render_shape_layer(s); });
        many = render_shape_layer(s);
        EXPECT_EQ(one, many) << int(k);
        EXPECT_GT(covered(one), 1000u);
    }
}

TEST(ShapeRaster, SameAsTheLiteralDrawing) {
    // A background of every alpha (0, partial, opaque) under shapes that cross many bands, with
    // fractional corners, an opaque and a half-transparent colour, filled and stroked: the
    // columns between a band's edges filled without rasterising must match Cairo's coverage.
    RgbaBitmap bg = RgbaBitmap::uninitialized(300, 460);
    for (std::uint32_t y = 0; y < bg.height; ++y)
        for (std::uint32_t x = 0; x < bg.width; ++x) {
            std::uint8_t* p = bg.at(x, y);
            p[0] = std::uint8_t(x * 7), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t(x ^ y);
            p[3] = x < 100 ? 255 : x < 200 ? 0 : std::uint8_t(y);
        }
    // Inside the picture, hanging over its left and top edges (the inside reaching the
    // picture's edge with no outline beside it), over its right and bottom edges, and over all
    // four (rows whose edges all lie off the picture, on both sides of it).
    const std::pair<ShapePoint, ShapePoint> places[] = {{{12.3f, 7.6f}, {281.5f, 441.25f}},
                                                        {{-390.5f, -260.2f}, {250.7f, 420.1f}},
                                                        {{61.8f, 95.3f}, {512.4f, 803.6f}},
                                                        {{-160.6f, -240.9f}, {470.2f, 705.7f}}};
    for (const CpuLevel level : kCpuLevels) {
        if (level > cpu_detected_level()) break;
        const CpuLevelLimit limit(level);
        for (const auto& [a, b] : places)
            for (int kind = 0; kind < 6; ++kind)
                for (Rgba colour : {Rgba{40, 120, 220, 255}, Rgba{250, 10, 90, 128}})
                    for (bool fill : {true, false}) {
                        RgbaBitmap ours = bg, literal = bg;
                        draw_shape(ours, ShapeKind(kind), a, b, 5.5f, colour, fill);
                        literal_draw_shape(literal, ShapeKind(kind), a, b, 5.5f, colour, fill);
                        EXPECT_EQ(ours, literal) << cpu_level_name(level) << " " << a[0] << " kind " << kind
                                                 << " alpha " << int(colour[3]) << " fill " << fill;
                    }
    }
}

TEST(ShapeRaster, WholePixelRectanglesSameAsTheLiteralDrawing) {
    // A filled rectangle whose corners lie on whole pixels is stored without rasterising: inside
    // the picture, over each of its edges and all four, one pixel wide or tall, a = b (a box of
    // one pixel), corners given either way round, and far off the picture; an opaque and a
    // half-transparent colour over a background of every alpha, on one thread and on several,
    // and with a width below 0, whose pad shrinks the box drawn into below the rectangle.
    RgbaBitmap bg = RgbaBitmap::uninitialized(260, 190);
    for (std::uint32_t y = 0; y < bg.height; ++y)
        for (std::uint32_t x = 0; x < bg.width; ++x) {
            std::uint8_t* p = bg.at(x, y);
            p[0] = std::uint8_t(x * 5), p[1] = std::uint8_t(y * 9), p[2] = std::uint8_t(x + y);
            p[3] = x < 90 ? 255 : x < 170 ? std::uint8_t(y) : 0;
        }
    const std::pair<ShapePoint, ShapePoint> boxes[] = {
        {{20, 30}, {240, 170}},   {{-50, -20}, {100, 60}},
        {{200, 150}, {400, 300}}, {{-10, -10}, {300, 250}},
        {{40, 50}, {41, 180}},    {{5, 77}, {250, 78}},
        {{33, 44}, {33, 44}},     {{180, 120}, {60, 15}},
        {{-9000, 3}, {-500, 90}}, {{-16777216, -16777216}, {16777216, 16777216}}};
    for (const auto& box : boxes)
        for (Rgba colour : {Rgba{40, 120, 220, 255}, Rgba{250, 10, 90, 128}})
            for (float width : {3.0f, -5.0f})
                for (int threads : {1, 4}) {
                    const ShapePoint a = box.first, b = box.second;
                    RgbaBitmap ours = bg, literal = bg;
                    with_thread_limit(threads, [&] { draw_shape(ours, ShapeKind::Rect, a, b, width, colour, true); });
                    literal_draw_shape(literal, ShapeKind::Rect, a, b, width, colour, true);
                    EXPECT_EQ(ours, literal) << a[0] << ", " << a[1] << " - " << b[0] << ", " << b[1] << " alpha "
                                             << int(colour[3]) << " width " << width << " threads " << threads;
                }
}

TEST(ShapeRaster, SameAsOneCairoRenderingOfTheWholeBox) {
    // draw_shape cuts the box into bands and asks Cairo only for the columns an edge reaches
    // (a fill's from Cairo's own flattening of the path, shifted per band): every kind, from a
    // few pixels to many bands tall or wide, thin and thick, at fractional positions (where
    // Cairo's fixed-point edges fall inside pixels), partly off the picture, on one thread and on
    // several, must give the bytes of one Cairo rendering of the whole padded box.
    struct Size {
        float w, h;
    };
    const Size sizes[] = {{2.6f, 1.3f}, {37.4f, 23.9f}, {161.2f, 603.7f}, {811.5f, 97.25f}, {389.0f, 389.0f}};
    const float widths[] = {0.4f, 1.0f, 3.25f, 13.0f};
    const ShapePoint origins[] = {{9.0f, 7.0f}, {20.125f, 11.5f}, {33.73f, 4.0625f}, {-41.3f, -17.6f}};
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
    int cases = 0;
    for (int kind = 0; kind < 6; ++kind)
        for (const Size& size : sizes)
            for (std::size_t v = 0; v < 4; ++v) {
                const float width = widths[(v + std::size_t(kind)) % 4];
                const ShapePoint a = origins[v];
                // Corners swapped for some cases (the box is the same, a line's direction is not).
                const ShapePoint b{a[0] + size.w, a[1] + size.h};
                const bool flip = (v + std::size_t(kind)) % 3 == 0;
                const ShapePoint p = flip ? b : a, q = flip ? a : b;
                const std::uint32_t bw = std::uint32_t(std::max(8.0f, b[0] + 30.0f));
                const std::uint32_t bh = std::uint32_t(std::max(8.0f, b[1] + 30.0f));
                RgbaBitmap bg = RgbaBitmap::uninitialized(bw, bh);
                for (std::size_t i = 0; i < bg.pixels.size(); ++i) {
                    const std::uint32_t r = next();
                    bg.pixels[i] = i % 4 == 3 ? (r < 160 ? 255 : r < 200 ? 0 : std::uint8_t(r)) : std::uint8_t(next());
                }
                for (bool fill : {true, false}) {
                    const Rgba colour = fill ? Rgba{40, 120, 220, 255} : Rgba{250, 10, 90, 160};
                    RgbaBitmap literal = bg;
                    literal_draw_shape(literal, ShapeKind(kind), p, q, width, colour, fill);
                    for (int threads : {1, 4}) {
                        RgbaBitmap ours = bg;
                        with_thread_limit(threads,
                                          [&] { draw_shape(ours, ShapeKind(kind), p, q, width, colour, fill); });
                        ASSERT_EQ(ours, literal)
                            << "kind " << kind << " size " << size.w << " x " << size.h << " at " << p[0] << ", "
                            << p[1] << " width " << width << " fill " << fill << " threads " << threads;
                        ++cases;
                    }
                }
            }
    EXPECT_EQ(cases, 6 * 5 * 4 * 2 * 2);
}

// The blend formula on one pixel at coverage byte c, its divisions as written.
void formula(std::uint8_t* d, std::uint8_t c, Rgba color) {
    const float A = (float(c) / 255.0f) * (float(color[3]) / 255.0f);
    const float Da = float(d[3]) / 255.0f;
    const float Z = A + Da * (1.0f - A);
    if (!(Z > 0.0f)) {
        d[0] = d[1] = d[2] = d[3] = 0;
        return;
    }
    auto byte = [](float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
    for (int ch = 0; ch < 3; ++ch) d[ch] = byte((A * float(color[ch]) + (1.0f - A) * Da * float(d[ch])) / Z);
    d[3] = byte(255.0f * Z);
}

TEST(ShapeRaster, LongStrokesAtEveryAngleSameAsOneCairoRendering) {
    // A stroke's coverage rows are cleared and read only where the stroke can reach each row:
    // long lines and arrows many bands tall or wide, at angles all round (steep, shallow, level,
    // upright), thin and thick, at fractional positions, each drawn after a thick ring has left
    // the coverage scratch full of 255s, must give one Cairo rendering's bytes.
    struct Case {
        float length, width;
    };
    const Case cases[] = {{1000.0f, 0.4f}, {700.0f, 1.0f}, {900.0f, 2.5f}, {600.0f, 8.0f}, {500.0f, 21.0f}};
    const ShapePoint centre{540.37f, 520.81f};
    RgbaBitmap bg = RgbaBitmap::uninitialized(1080, 1050);
    for (std::size_t i = 0; i < bg.pixels.size(); ++i)
        bg.pixels[i] = i % 4 == 3 ? (i % 3 == 0 ? 200 : 255) : std::uint8_t(i * 13 >> 3);
    RgbaBitmap scrap(700, 600);
    int n = 0;
    for (int kind : {int(ShapeKind::Line), int(ShapeKind::Arrow)})
        for (std::size_t ci = 0; ci < std::size(cases); ++ci)
            for (int step = 0; step < 24; ++step) {
                const Case& c = cases[ci];
                // Fifteen degrees a step, shifted a little per case so that some are slightly
                // off the level and the upright ones.
                const double angle = (15.0 * step + (ci % 2 == 0 ? 0.0 : 0.35)) * 3.14159265358979 / 180.0;
                const float dx = float(std::cos(angle) * c.length / 2.0), dy = float(std::sin(angle) * c.length / 2.0);
                const ShapePoint a{centre[0] - dx, centre[1] - dy}, b{centre[0] + dx, centre[1] + dy};
                const Rgba colour = step % 2 == 0 ? Rgba{250, 10, 90, 255} : Rgba{20, 200, 90, 170};
                RgbaBitmap literal = bg;
                literal_draw_shape(literal, ShapeKind(kind), a, b, c.width, colour, false);
                for (int threads : {1, 4}) {
                    RgbaBitmap ours = bg;
                    with_thread_limit(threads, [&] {
                        draw_shape(scrap, ShapeKind::Ellipse, {30.0f, 20.0f}, {670.0f, 580.0f}, 40.0f, colour, false);
                        draw_shape(ours, ShapeKind(kind), a, b, c.width, colour, false);
                    });
                    ASSERT_EQ(ours, literal) << "kind " << kind << " length " << c.length << " width " << c.width
                                             << " angle step " << step << " threads " << threads;
                    ++n;
                }
            }
    EXPECT_EQ(n, 2 * 5 * 24 * 2);
}

// n coverage bytes in runs of up to max_run of one kind each (0, 255 or partial), and the bytes
// of n pixels of every alpha (a quarter transparent, a quarter opaque), from the generator next.
template <class Next>
void coverage_runs(std::uint8_t* cov, std::uint32_t n, std::uint32_t max_run, Next& next) {
    for (std::uint32_t x = 0; x < n;) {
        const std::uint32_t run = 1 + next() % max_run, kind = next() % 3;
        for (std::uint32_t e = std::min(n, x + run); x < e; ++x)
            cov[x] = kind == 0 ? 0 : kind == 1 ? 255 : std::uint8_t(1 + next() % 254);
    }
}
template <class Next>
std::vector<std::uint8_t> pixels_of_every_alpha(std::size_t n, Next& next) {
    std::vector<std::uint8_t> px(n * 4);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const std::uint32_t r = next();
        px[i] = i % 4 == 3 ? (r < 64 ? 0 : r < 128 ? 255 : std::uint8_t(r)) : std::uint8_t(next());
    }
    return px;
}

// fn(level, colour, blend) for every CPU level this machine has and each colour the blend
// tests cover: opaque, partly transparent, nearly and fully transparent (Z = 0 over a
// transparent pixel).
template <class F>
void each_level_and_colour(F&& fn) {
    const Rgba colours[] = {{40, 120, 220, 255}, {250, 10, 90, 128}, {7, 200, 255, 1}, {90, 90, 90, 0}};
    for (const CpuLevel level : kCpuLevels) {
        if (level > cpu_detected_level()) break;
        const CpuLevelLimit limit(level);
        for (const Rgba colour : colours) fn(level, colour, shape_detail::ShapeBlend(colour));
    }
}

TEST(ShapeBlend, EveryBuildGivesTheFormulasBytes) {
    // Rows of every length up to 70 (whole vectors and every tail), starting anywhere, with
    // coverage 0, partial and full mixed in runs, over pixels of every alpha; colours opaque,
    // partly transparent and fully transparent (Z = 0 over a transparent pixel). Pixels outside
    // from .. to and pixels with coverage 0 keep their bytes.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
    each_level_and_colour([&](CpuLevel level, Rgba colour, const shape_detail::ShapeBlend& blend) {
        for (std::uint32_t len = 1; len <= 70; ++len)
            for (std::uint32_t from : {0u, 3u, 17u}) {
                const std::uint32_t w = from + len + 5;
                std::vector<std::uint8_t> cov(w + shape_detail::kCoverageSlack, 0);
                coverage_runs(cov.data(), w, 24, next);
                const std::vector<std::uint8_t> px = pixels_of_every_alpha(w, next);
                std::vector<std::uint8_t> ours = px, want = px;
                blend.row(cov.data(), ours.data(), from, from + len, w);
                for (std::uint32_t x = from; x < from + len; ++x)
                    if (cov[x]) formula(want.data() + std::size_t(x) * 4, cov[x], colour);
                ASSERT_EQ(ours, want) << cpu_level_name(level) << " alpha " << int(colour[3]) << " len " << len
                                      << " from " << from;
            }
    });
}

TEST(ShapeBlend, QueuedBlocksGiveTheFormulasBytes) {
    // Rows of a picture with one to three stretches each (apart, a few pixels apart, meeting at
    // a block's edge, and reaching the row's end, where the last pixels cannot be read sixteen at
    // a time), their coverage 0, partial and full in runs and their pixels of every alpha, queued
    // row after row and blended at the end: the formula's bytes inside the stretches, and every
    // other pixel as it was.
    std::uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
    constexpr std::uint32_t kW = 90, kRows = 40;
    each_level_and_colour([&](CpuLevel level, Rgba colour, const shape_detail::ShapeBlend& blend) {
        std::vector<std::uint8_t> cov(kW * kRows + shape_detail::kCoverageSlack, 0);
        coverage_runs(cov.data(), kW * kRows, 40, next);
        const std::vector<std::uint8_t> px = pixels_of_every_alpha(std::size_t(kW) * kRows, next);
        std::vector<std::uint8_t> ours = px, want = px;
        std::vector<shape_detail::ShapeBlend::Block> blocks;
        for (std::uint32_t y = 0; y < kRows; ++y) {
            const std::uint8_t* c = cov.data() + std::size_t(y) * kW;
            std::uint32_t at = next() % 20;
            for (int k = 0, n = 1 + int(y % 3); k < n && at < kW; ++k) {
                const std::uint32_t len = 1 + next() % 45;
                const std::uint32_t to = y % 4 == 3 && k == n - 1 ? kW : std::min(kW, at + len);
                blend.queue(c, ours.data() + std::size_t(y) * kW * 4, at, to, kW, blocks);
                for (std::uint32_t x = at; x < to; ++x)
                    if (c[x]) formula(want.data() + (std::size_t(y) * kW + x) * 4, c[x], colour);
                at = to + (y % 2 == 0 ? 0 : next() % 6);
            }
        }
        blend.blocks(blocks.data(), blocks.size());
        ASSERT_EQ(ours, want) << cpu_level_name(level) << " alpha " << int(colour[3]);
    });
}

TEST(ShapeBlend, FillWordsStoresExactlyItsRunAtAnyAlignment) {
    // Short runs are stored in the cache, long ones straight to memory in whole cache lines from
    // the first line boundary on: every start within a line (and a start off the word grid),
    // lengths about each threshold and odd ones, must store the word over the run and nothing
    // beside it.
    constexpr std::uint32_t kWord = 0xA1B2C3D4u;
    std::vector<std::uint8_t> buf(4 * 2200 + 64);
    auto* base =
        reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(buf.data()) + 63) & ~std::uintptr_t(63));
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (std::uint32_t n :
         {63u, 64u, 65u, 79u, 80u, 81u, 127u, 128u, 129u, 255u, 256u, 257u, 511u, 512u, 513u, 1000u, 1027u, 2048u})
        lengths.push_back(n);
    struct Form {
        const char* name;
        bool runs;
        void (*fill)(std::uint8_t*, std::uint32_t, std::uint32_t);
    };
    const Form forms[] = {
        {"baseline", true,
         [](std::uint8_t* d, std::uint32_t n, std::uint32_t w) { shape_detail::fill_words(d, n, w); }},
        {"AVX-512", cpu_has(CpuLevel::Avx512), shape_detail::fill_words_avx512}};
    for (const Form& form : forms) {
        if (!form.runs) continue;
        for (std::uint32_t byte_offset = 0; byte_offset <= 68; byte_offset += byte_offset < 64 ? 4 : 1)
            for (std::uint32_t n : lengths) {
                std::fill(buf.begin(), buf.end(), std::uint8_t(0x5C));
                std::uint8_t* d = base + byte_offset;
                form.fill(d, n, kWord);
                for (std::size_t i = 0; i < buf.size(); ++i) {
                    const std::uint8_t* at = buf.data() + i;
                    const bool inside = at >= d && at < d + std::size_t(n) * 4;
                    const std::uint8_t expect =
                        inside ? std::uint8_t(kWord >> (8 * ((at - d) % 4))) : std::uint8_t(0x5C);
                    ASSERT_EQ(buf[i], expect)
                        << form.name << " offset " << byte_offset << " length " << n << " byte " << i;
                }
            }
    }
}

TEST(ShapeBlend, OverOpaquePixelsEveryOpacityCoverageAndChannelValue) {
    // Over rows of opaque pixels alone the builds may leave out the divisions by Z (which is 1
    // there): every colour opacity, every coverage byte under every channel value of each
    // channel, as rows of 256 pixels, give the formula's bytes.
    std::vector<std::uint8_t> cov(256 + shape_detail::kCoverageSlack, 0);
    std::vector<std::uint8_t> px(256 * 4), ours, want;
    for (const CpuLevel level : kCpuLevels) {
        if (level > cpu_detected_level()) break;
        const CpuLevelLimit limit(level);
        for (int alpha = 0; alpha < 256; alpha += level == cpu_detected_level() ? 1 : 51) {
            const Rgba colour{std::uint8_t(alpha * 7), std::uint8_t(255 - alpha), std::uint8_t(alpha ^ 0x5A),
                              std::uint8_t(alpha)};
            const shape_detail::ShapeBlend blend(colour);
            for (int c = 1; c < 256; ++c) {
                std::fill(cov.begin(), cov.begin() + 256, std::uint8_t(c));
                for (std::uint32_t x = 0; x < 256; ++x) {
                    // Each channel takes every value, in a different order.
                    px[x * 4] = std::uint8_t(x), px[x * 4 + 1] = std::uint8_t(255 - x);
                    px[x * 4 + 2] = std::uint8_t(x * 37 + 11), px[x * 4 + 3] = 255;
                }
                ours = px, want = px;
                blend.row(cov.data(), ours.data(), 0, 256, 256);
                for (std::uint32_t x = 0; x < 256; ++x)
                    formula(want.data() + std::size_t(x) * 4, std::uint8_t(c), colour);
                ASSERT_EQ(ours, want) << cpu_level_name(level) << " alpha " << alpha << " coverage " << c;
            }
        }
    }
}

}  // namespace
}  // namespace vx

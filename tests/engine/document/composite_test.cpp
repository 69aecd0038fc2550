// Compositing: blend formulas as a table of pixels, the fast flatten against a literal
// per-pixel reference over every mode, transformed-layer sampling against a literal sampler,
// and the edge cases of visibility, clipping, pre-shrinking and the matte.
#include "engine/document/composite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/engine/core/cpu_levels.hpp"
#include "tests/engine/document/document_fixture.hpp"

namespace vx {
namespace {

// Builds an untransformed photo layer. The opacity is stored exactly as given, so tests can pass
// 0, -1 or 3 and see what the compositor makes of it.
Layer make_layer(RgbaBitmap bm, std::int32_t x = 0, std::int32_t y = 0, BlendMode mode = BlendMode::Normal,
                 float opacity = 1.0f) {
    Layer l = new_layer_from_image("layer", LayerKind::Photo, std::move(bm), x, y);
    l.blend = mode;
    l.opacity = opacity;
    return l;
}

using document_fixture::doc_of;

// Random pixels with runs of fully transparent and fully opaque pixels, so every path of the
// kernels (skipped, copied, blended, vector and scalar tail) is taken.
RgbaBitmap random_bitmap(std::uint32_t w, std::uint32_t h, std::mt19937& rng) {
    // Colour bytes are drawn at random even where alpha is 0, so hidden colour that leaks into a
    // result shows up as a mismatch. Each colour byte is drawn in its own statement, which fixes
    // the order in which the generator is consumed.
    RgbaBitmap b(w, h);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3), run(1, 20);
    int left = 0, k = 0;
    for (std::size_t i = 0; i < b.pixel_count(); ++i) {
        // The pixel that draws a run belongs to it as well, so a draw of n covers n + 1 pixels:
        // runs last 2 to 21 pixels. Starting from left = 0 makes the first pixel draw.
        if (left-- <= 0) {
            left = run(rng);
            k = kind(rng);
        }
        std::uint8_t* p = b.pixels.data() + i * 4;
        p[0] = std::uint8_t(byte(rng));
        p[1] = std::uint8_t(byte(rng));
        p[2] = std::uint8_t(byte(rng));
        // Kinds 2 and 3 both mean a fresh random alpha for each pixel, so on average half of the
        // runs are mixed, a quarter clear and a quarter opaque.
        p[3] = k == 0 ? 0 : k == 1 ? 255 : std::uint8_t(byte(rng));
    }
    return b;
}

// ---- literal reference of the per-pixel rule, one pixel at a time over an interleaved canvas

void reference_pixel(float* c, const std::uint8_t* s, float opacity, BlendMode mode) {
    // Composites one RGBA byte pixel s onto one float pixel c, in place. The canvas holds
    // straight, not premultiplied, colour in 0..1. Results are compared byte for byte with the
    // fast path, so even regrouping this arithmetic may shift a last bit and tip a rounded byte.
    const float cs[3] = {float(s[0]) / 255.0f, float(s[1]) / 255.0f, float(s[2]) / 255.0f};
    const float as = float(s[3]) / 255.0f * opacity;
    // Nothing to add: the backdrop stays bit for bit as it was instead of going through the
    // multiply and divide below.
    if (as <= 0.0f) return;
    const float cb[3] = {c[0], c[1], c[2]};
    const float ab = c[3];
    float b[3];
    const int m = int(mode);
    // The choice rests on the numeric values of the enumerators: 13 to 16 need all three channels
    // at once, 0 takes the source colour as it is, and the rest work channel by channel.
    // Reordering BlendMode would silently send modes to the wrong formula.
    if (m >= 13 && m <= 16) {
        const auto r = blend_nonseparable(mode, {cb[0], cb[1], cb[2]}, {cs[0], cs[1], cs[2]});
        for (int i = 0; i < 3; ++i) b[i] = r[i];
    } else {
        for (int i = 0; i < 3; ++i) b[i] = m == 0 ? cs[i] : blend_channel(mode, cb[i], cs[i]);
    }
    // Source-over coverage. Two half-covered pixels of alpha 128 give 0.498 x 0.502 + 0.502 =
    // 0.752, which is byte 192.
    const float ao = (1.0f - as) * ab + as;
    if (ao <= 0.0f) return;
    for (int i = 0; i < 3; ++i) {
        // The blend result counts only as far as there is a backdrop: with ab = 0 this is the
        // plain source colour, with ab = 1 the full blend.
        const float csp = cs[i] + (b[i] - cs[i]) * ab;
        // Dividing by ao turns the weighted sum back into straight colour. For Multiply with red
        // 200 under 100, both at alpha 128: the blend is 78.4, csp is 89.2, and (200 x 0.502 x
        // 0.498 + 89.2 x 0.502) / 0.752 gives 126, as the last row of the table expects.
        c[i] = (cb[i] * ab * (1.0f - as) + csp * as) / ao;
    }
    c[3] = ao;
}

// Takes a 0..1 canvas value, clamps it and rounds by adding a half and truncating: 0.5 becomes
// 127.5 + 0.5 = 128. An input of 1 reaches 255.5 and is capped at 255 before the cast.
std::uint8_t ref_byte(float v) {
    float t = std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f;
    return std::uint8_t(std::min(t, 255.0f));
}

// Unlike ref_byte, this takes a value already on the 0..255 scale. std::round sends halves away
// from zero, so 127.5 becomes 128.
std::uint8_t ref_round(float v) { return std::uint8_t(std::min(std::max(std::round(v), 0.0f), 255.0f)); }

// The transformed-layer sampler exactly as written: full inverse map per pixel, pre-shrink,
// four alpha-weighted taps.
TransformedRender reference_render(const Layer& l, std::optional<ClipSize> clip) {
    // The output covers the canvas-space bounding box of the turned and scaled bitmap, cut to the
    // clip if one is given; x0 and y0 of the result say where its top left pixel belongs on the
    // canvas.
    const RgbaBitmap& bm = *l.bitmap;
    const float w = float(bm.width), h = float(bm.height);
    const PointF pts[4] = {l.to_canvas(0, 0), l.to_canvas(w, 0), l.to_canvas(0, h), l.to_canvas(w, h)};
    float mnx = 1e30f, mny = 1e30f, mxx = -1e30f, mxy = -1e30f;
    for (auto p : pts) {
        mnx = std::min(mnx, p.x);
        mny = std::min(mny, p.y);
        mxx = std::max(mxx, p.x);
        mxy = std::max(mxy, p.y);
    }
    // Floor and ceil widen the box to whole pixels, so pixels that the layer only partly touches
    // are included.
    long x0 = long(std::floor(mnx)), y0 = long(std::floor(mny)), x1 = long(std::ceil(mxx)), y1 = long(std::ceil(mxy));
    if (clip) {
        x0 = std::max(x0, 0L);
        y0 = std::max(y0, 0L);
        x1 = std::min(x1, long(clip->width));
        y1 = std::min(y1, long(clip->height));
    }
    TransformedRender out;
    // An empty box, for instance a layer wholly outside the clip, yields a single clear pixel
    // instead of a bitmap without size. The origin is left at its default, not at x0 and y0.
    if (x0 >= x1 || y0 >= y1) {
        out.bitmap = RgbaBitmap(1, 1);
        return out;
    }
    // The larger of the two scales decides about shrinking, so a layer squeezed along one axis
    // only, such as 1e-5 by 1, is not shrunk first. The floor of 1e-4 keeps 1 / s finite and k at
    // about 10000 or less.
    const float s = std::max({std::fabs(l.sx), std::fabs(l.sy), 1e-4f});
    std::uint32_t k = 1;
    RgbaBitmap src = bm;
    // Strictly below one half, so k is at least 2 here: a scale of 0.3 gives floor(3.33) = 3 and
    // 0.49 gives floor(2.04) = 2, while exactly 0.5 keeps the full-size source.
    if (s < 0.5f) {
        k = std::uint32_t(std::floor(1.0f / s));
        src = downsample_box(bm, k);
    }
    out.bitmap = RgbaBitmap(std::uint32_t(x1 - x0), std::uint32_t(y1 - y0));
    out.x0 = std::int32_t(x0);
    out.y0 = std::int32_t(y0);
    for (long j = 0; j < y1 - y0; ++j)
        for (long i = 0; i < x1 - x0; ++i) {
            // Samples at the pixel's centre, hence the half added before mapping back into bitmap
            // coordinates.
            const PointF uv = l.to_bitmap(float(x0 + i) + 0.5f, float(y0 + j) + 0.5f);
            // The test uses the size of the bitmap before shrinking, because uv is still in those
            // units. The half-pixel margin lets pixels just outside the edge catch a faint share
            // of it.
            if (uv.x < -0.5f || uv.y < -0.5f || uv.x > w + 0.5f || uv.y > h + 0.5f) continue;
            // Scales into the shrunk source, then moves from edge-based coordinates to texel
            // centres. With k = 1, uv.x = 4.5 becomes px = 4 and fx = 0, so column 4 gets the
            // whole horizontal weight.
            const float px = uv.x / float(k) - 0.5f, py = uv.y / float(k) - 0.5f;
            const float fx = px - std::floor(px), fy = py - std::floor(py);
            // Floor, not a plain cast, since px can be negative: -0.3 must give column -1 with fx
            // = 0.7, where truncation would give column 0.
            const long ix = long(std::floor(px)), iy = long(std::floor(py));
            const float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            const long tx[4] = {ix, ix + 1, ix, ix + 1}, ty[4] = {iy, iy, iy + 1, iy + 1};
            float sw = 0, sc[3] = {0, 0, 0};
            for (int t = 0; t < 4; ++t) {
                // Taps outside the source add neither colour nor weight. The missing weight is not
                // made up for, so sw falls near the border and the edge fades out.
                if (tx[t] < 0 || ty[t] < 0 || tx[t] >= long(src.width) || ty[t] >= long(src.height)) continue;
                const std::uint8_t* p = src.at(std::uint32_t(tx[t]), std::uint32_t(ty[t]));
                // Weighting colour by alpha keeps the colour of clear texels out of the average.
                const float om = float(p[3]) * wts[t];
                sw += om;
                for (int c = 0; c < 3; ++c) sc[c] += float(p[c]) * om;
            }
            // sw is the interpolated alpha on the 0..255 scale. Below this threshold the pixel
            // stays clear, which also rules out a division by zero in the next step.
            if (sw <= 0.01f) continue;
            // Colour is divided by sw to make it straight again, while alpha is sw itself. An
            // opaque texel of value 200 and a clear one, each weighted one half, give sw = 127.5,
            // colour 200 and alpha 128.
            out.bitmap.set_pixel(std::uint32_t(i), std::uint32_t(j),
                                 {ref_round(sc[0] / sw), ref_round(sc[1] / sw), ref_round(sc[2] / sw), ref_round(sw)});
        }
    return out;
}

// Goes through the layers from the bottom up, one pixel at a time, on a canvas that starts out
// transparent. Values stay in float until the final ref_byte, so no rounding creeps in between
// layers.
RgbaBitmap reference_flatten(const Document& d) {
    std::vector<float> canvas(std::size_t(d.width) * d.height * 4, 0.0f);
    for (const Layer& layer : d.layers) {
        if (!layer.visible || layer.opacity <= 0.0f) continue;
        Layer l = layer;
        if (l.is_transformed()) {
            // Only the local copy gets the rendered bitmap and its origin. Its opacity and blend
            // mode are untouched by the render and are applied once, in reference_pixel.
            TransformedRender r = reference_render(layer, ClipSize{d.width, d.height});
            l.bitmap = share_bitmap(std::move(r.bitmap));
            l.x = r.x0;
            l.y = r.y0;
        }
        for (long r = 0; r < long(l.height()); ++r)
            for (long c = 0; c < long(l.width()); ++c) {
                // Signed arithmetic is needed here: layers may sit at negative positions, and the
                // bounds test must see those values before they are cast to unsigned.
                const long X = l.x + c, Y = l.y + r;
                if (X < 0 || Y < 0 || X >= long(d.width) || Y >= long(d.height)) continue;
                reference_pixel(&canvas[(std::size_t(Y) * d.width + std::size_t(X)) * 4],
                                l.bitmap->at(std::uint32_t(c), std::uint32_t(r)), l.opacity, l.blend);
            }
    }
    RgbaBitmap out(d.width, d.height);
    for (std::size_t i = 0; i < canvas.size(); ++i) out.pixels[i] = ref_byte(canvas[i]);
    return out;
}

// ---- blend modes: pixel in, pixel out

struct BlendCase {
    BlendMode mode;
    // Straight RGBA bytes. The backdrop is laid down as a Normal layer, the source goes over it in
    // the given mode, and expected is the flattened pixel.
    Rgba backdrop, source, expected;
};

// Expected values worked out from the formulas in double precision; every one lies well away
// from a rounding boundary, so f32 arithmetic must give exactly these bytes.
const BlendCase kBlendCases[] = {
    {BlendMode::Normal, {51, 128, 204, 255}, {150, 26, 230, 255}, {150, 26, 230, 255}},
    {BlendMode::Multiply, {51, 128, 204, 255}, {150, 26, 230, 255}, {30, 13, 184, 255}},
    {BlendMode::Screen, {51, 128, 204, 255}, {150, 26, 230, 255}, {171, 141, 250, 255}},
    {BlendMode::Overlay, {51, 128, 204, 255}, {150, 26, 230, 255}, {60, 27, 245, 255}},
    {BlendMode::Darken, {51, 128, 204, 255}, {150, 26, 230, 255}, {51, 26, 204, 255}},
    {BlendMode::Lighten, {51, 128, 204, 255}, {150, 26, 230, 255}, {150, 128, 230, 255}},
    {BlendMode::ColorDodge, {51, 128, 204, 255}, {150, 26, 230, 255}, {124, 143, 255, 255}},
    {BlendMode::ColorBurn, {51, 128, 204, 255}, {150, 26, 230, 255}, {0, 0, 198, 255}},
    {BlendMode::HardLight, {51, 128, 204, 255}, {150, 26, 230, 255}, {87, 26, 245, 255}},
    {BlendMode::SoftLight, {51, 128, 204, 255}, {150, 26, 230, 255}, {62, 77, 223, 255}},
    {BlendMode::Difference, {51, 128, 204, 255}, {150, 26, 230, 255}, {99, 102, 26, 255}},
    {BlendMode::Exclusion, {51, 128, 204, 255}, {150, 26, 230, 255}, {141, 128, 66, 255}},
    {BlendMode::Add, {51, 128, 204, 255}, {150, 26, 230, 255}, {201, 154, 255, 255}},
    {BlendMode::Hue, {51, 128, 204, 255}, {150, 26, 230, 255}, {162, 69, 222, 255}},
    {BlendMode::Saturation, {51, 128, 204, 255}, {150, 26, 230, 255}, {30, 133, 234, 255}},
    {BlendMode::Color, {51, 128, 204, 255}, {150, 26, 230, 255}, {176, 55, 255, 255}},
    {BlendMode::Luminosity, {51, 128, 204, 255}, {150, 26, 230, 255}, {23, 100, 176, 255}},
    // The boundary branches: black and white backdrops, sources at 0 and 1.
    {BlendMode::Multiply, {0, 255, 128, 255}, {255, 0, 255, 255}, {0, 0, 128, 255}},
    {BlendMode::Screen, {0, 255, 128, 255}, {255, 0, 255, 255}, {255, 255, 255, 255}},
    {BlendMode::Overlay, {0, 255, 128, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}},
    {BlendMode::ColorDodge, {0, 255, 128, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}},
    {BlendMode::ColorBurn, {0, 255, 128, 255}, {255, 0, 255, 255}, {0, 255, 128, 255}},
    {BlendMode::HardLight, {0, 255, 128, 255}, {255, 0, 255, 255}, {255, 0, 255, 255}},
    {BlendMode::SoftLight, {0, 255, 128, 255}, {255, 0, 255, 255}, {0, 255, 181, 255}},
    {BlendMode::Difference, {0, 255, 128, 255}, {255, 0, 255, 255}, {255, 255, 127, 255}},
    {BlendMode::Exclusion, {0, 255, 128, 255}, {255, 0, 255, 255}, {255, 255, 127, 255}},
    {BlendMode::Add, {0, 255, 128, 255}, {255, 0, 255, 255}, {255, 255, 255, 255}},
    {BlendMode::Hue, {0, 255, 128, 255}, {255, 0, 255, 255}, {255, 102, 255, 255}},
    {BlendMode::Saturation, {0, 255, 128, 255}, {255, 0, 255, 255}, {0, 255, 128, 255}},
    {BlendMode::Color, {0, 255, 128, 255}, {255, 0, 255, 255}, {255, 102, 255, 255}},
    {BlendMode::Luminosity, {0, 255, 128, 255}, {255, 0, 255, 255}, {0, 162, 81, 255}},
    // Translucency: 50 % white over black, and a half-covered source over a half-covered backdrop.
    {BlendMode::Normal, {0, 0, 0, 255}, {255, 255, 255, 128}, {128, 128, 128, 255}},
    {BlendMode::Multiply, {200, 100, 50, 128}, {100, 200, 250, 128}, {126, 126, 116, 192}},
};

// Runs each row as a two-layer document. For Multiply, red 51 under 150 gives 51 x 150 / 255 = 30.
TEST(CompositeBlend, TableOfPixels) {
    for (const BlendCase& c : kBlendCases) {
        // Nine pixels wide: one run of eight goes through the vector path, the ninth the scalar one.
        Document d = doc_of(9, 1,
                            {make_layer(RgbaBitmap::filled(9, 1, c.backdrop)),
                             make_layer(RgbaBitmap::filled(9, 1, c.source), 0, 0, c.mode)});
        const RgbaBitmap out = flatten_document(d);
        for (std::uint32_t x = 0; x < 9; ++x)
            EXPECT_EQ(out.pixel(x, 0), c.expected) << blend_mode_name(c.mode) << " at x=" << x;
    }
}

// With no backdrop the blend term has zero weight in all modes, so the result must be the layer's
// own bytes, alpha 200 included, without a drift of even one step.
TEST(CompositeBlend, EveryModeKeepsTheLayerColourOverTransparency) {
    for (int m = 0; m < kBlendModeCount; ++m) {
        Document d = doc_of(10, 1, {make_layer(RgbaBitmap::filled(10, 1, {90, 160, 30, 200}), 0, 0, BlendMode(m))});
        const RgbaBitmap out = flatten_document(d);
        for (std::uint32_t x = 0; x < 10; ++x)
            EXPECT_EQ(out.pixel(x, 0), (Rgba{90, 160, 30, 200})) << blend_mode_name(BlendMode(m));
    }
}

TEST(CompositeBlend, NonSeparableModesOverGrey) {
    // The backdrop is the first argument, the source the second. Grey has no hue and no saturation
    // of its own, which makes the outcome easy to predict.
    const std::array<float, 3> grey{0.5f, 0.5f, 0.5f}, red{0.9f, 0.2f, 0.1f};
    auto lum = [](std::array<float, 3> c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; };
    // These three modes take the luminosity from the backdrop, so it must stay at 0.5 whatever the
    // source is.
    for (BlendMode m : {BlendMode::Hue, BlendMode::Saturation, BlendMode::Color})
        EXPECT_NEAR(lum(blend_nonseparable(m, grey, red)), 0.5f, 1e-5f) << blend_mode_name(m);
    // Here the luminosity comes from the source: 0.3 x 0.9 + 0.59 x 0.2 + 0.11 x 0.1 = 0.399.
    EXPECT_NEAR(lum(blend_nonseparable(BlendMode::Luminosity, grey, red)), lum(red), 1e-5f);
    // A grey backdrop offers no hue to saturate, so the result has to stay grey, with three equal
    // channels.
    const auto s = blend_nonseparable(BlendMode::Saturation, grey, red);
    EXPECT_FLOAT_EQ(s[0], s[1]);
    EXPECT_FLOAT_EQ(s[1], s[2]);
}

// ---- the fast flatten against the literal rule

TEST(CompositeFlatten, MatchesLiteralReferenceForEveryMode) {
    // The seed is fixed so that a failure can be repeated, and the generator runs on through the
    // loop, so each mode meets different pixels.
    std::mt19937 rng(7);
    for (int m = 0; m < kBlendModeCount; ++m) {
        // Odd sizes and offsets, a negative position and a partly covering layer.
        Document d = doc_of(
            37, 11,
            {make_layer(random_bitmap(37, 11, rng)), make_layer(random_bitmap(30, 9, rng), -5, 3, BlendMode(m), 0.7f),
             make_layer(random_bitmap(13, 13, rng), 20, -2, BlendMode(m))});
        EXPECT_EQ(flatten_document(d), reference_flatten(d)) << blend_mode_name(BlendMode(m));
    }
}

TEST(CompositeFlatten, TransformedLayersMatchLiteralReference) {
    std::mt19937 rng(11);
    struct Tf {
        float sx, sy, rot, opacity;
        BlendMode mode;
    };
    // The cases cover enlarging, mirroring on either axis, turns past 180 degrees and both sides
    // of the shrink rule: 0.3 is shrunk by 3 first, 0.5 is not, and 0.45 by -0.6 is not either
    // because the larger scale decides. The last case squeezes the width to a tiny fraction of a
    // pixel.
    const Tf cases[] = {{1.0f, 1.0f, 30.0f, 1.0f, BlendMode::Normal}, {1.7f, 0.8f, -12.0f, 0.5f, BlendMode::Multiply},
                        {-1.0f, 1.0f, 0.0f, 1.0f, BlendMode::Screen}, {0.3f, 0.3f, 45.0f, 1.0f, BlendMode::Normal},
                        {0.45f, -0.6f, 200.0f, 0.8f, BlendMode::Hue}, {2.5f, 2.5f, 90.0f, 1.0f, BlendMode::Overlay},
                        {0.5f, 0.5f, 3.0f, 1.0f, BlendMode::Normal},  {1e-5f, 1.0f, 0.0f, 1.0f, BlendMode::Normal}};
    for (const Tf& t : cases) {
        Layer top = make_layer(random_bitmap(23, 17, rng), 9, 4, t.mode, t.opacity);
        top.sx = t.sx;
        top.sy = t.sy;
        top.rotation = t.rot;
        Document d = doc_of(41, 29, {make_layer(random_bitmap(41, 29, rng)), top});
        EXPECT_EQ(flatten_document(d), reference_flatten(d)) << t.sx << " " << t.sy << " " << t.rot;
        // Without a clip the box may reach past the canvas, so this also compares pixels that the
        // flattened result cannot show.
        EXPECT_EQ(render_transformed_layer(top, std::nullopt).bitmap, reference_render(top, std::nullopt).bitmap);
        // The clipped origin is checked along with the pixels, since a shifted x0 or y0 would
        // leave the bitmap itself looking right.
        const auto clipped = render_transformed_layer(top, ClipSize{41, 29});
        const auto ref = reference_render(top, ClipSize{41, 29});
        EXPECT_EQ(clipped.bitmap, ref.bitmap);
        EXPECT_EQ(clipped.x0, ref.x0);
        EXPECT_EQ(clipped.y0, ref.y0);
    }
}

// The baseline-instruction-set kernels and the AVX2 ones give the same bytes.
TEST(CompositeFlatten, BaselineAndAvx2KernelsAgree) {
    std::mt19937 rng(21);
    std::vector<Layer> layers{make_layer(random_bitmap(45, 23, rng))};
    for (int m = 0; m < kBlendModeCount; ++m) {
        // Position and opacity vary with the mode, so layers start at different columns, some of
        // them negative, and overlap in many combinations.
        Layer l = make_layer(random_bitmap(29, 17, rng), m % 7 - 3, m % 5, BlendMode(m), 0.3f + 0.04f * float(m));
        // Every third mode also goes through the sampler; m = 3, for example, is turned by 33
        // degrees with sx = 0.7.
        if (m % 3 == 0) {
            l.rotation = 11.0f * float(m);
            l.sx = 0.4f + 0.1f * float(m);
        }
        layers.push_back(l);
    }
    const Document d = doc_of(45, 23, layers);
    const RgbaBitmap fast = flatten_document(d);
    RgbaBitmap base;
    {
        // The limit lives as long as this object, so the block holds just the one flatten. The
        // result is declared outside in order to outlive it.
        CpuLevelLimit baseline(CpuLevel::Baseline);
        base = flatten_document(d);
    }
    EXPECT_EQ(fast, base);
    // Agreement between the two kernel sets would not reveal an error they share, hence the
    // comparison with the literal rule as well.
    EXPECT_EQ(base, reference_flatten(d));
}

// ---- every kernel set and every segmentation against the literal rule

// Runs the body with a segment width selected (0: the default), restoring the default after.
template <class F>
void with_segment(std::size_t segment, F&& body) {
    // The setter returns the width it replaces, and that value is put back afterwards. A failed
    // ASSERT inside the body only returns from the body, so the width is still restored.
    const std::size_t before = composite_segment_width(segment);
    body();
    composite_segment_width(before);
}

// Every blend mode at once, plain and transformed, placed so that layers and transformed boxes
// start and end inside segments and lane groups of every width tried.
Document every_mode_document(std::mt19937& rng) {
    std::vector<Layer> layers{make_layer(random_bitmap(77, 21, rng), 0, 0)};
    for (int m = 0; m < kBlendModeCount; ++m) {
        // Sizes run through 19 to 24 by 9 to 12 while x moves 4 pixels per mode from -9, so the
        // edges fall on many different columns. Every fourth mode has full opacity, the others are
        // translucent.
        Layer l = make_layer(random_bitmap(19 + m % 6, 9 + m % 4, rng), 4 * m - 9, m % 7 - 2, BlendMode(m),
                             m % 4 == 3 ? 1.0f : 0.35f + 0.035f * float(m));
        // The choice m % 3 == 1 makes the layer for m = 1 a transformed one. It ends up as
        // layers[2], because the ground layer comes first, and the kernel test relies on finding
        // it there.
        if (m % 3 == 1) {
            l.rotation = 13.0f * float(m) - 40.0f;
            l.sx = m % 2 ? 0.85f : -1.3f;
            l.sy = 1.1f;
        }
        layers.push_back(l);
    }
    // At a scale of 0.3 this layer is box-shrunk by 3 before sampling, a path that the other
    // transformed layers here do not take.
    Layer shrunk = make_layer(random_bitmap(40, 30, rng), 33, 2, BlendMode::Normal, 1.0f);
    shrunk.sx = shrunk.sy = 0.3f;
    shrunk.rotation = 8.0f;
    layers.push_back(shrunk);
    return doc_of(77, 21, layers);
}

TEST(CompositeKernels, EveryKernelSetAndSegmentWidthMatchesLiteralReference) {
    std::mt19937 rng(31);
    const Document d = every_mode_document(rng);
    // The expected bytes are worked out once, since the literal code does not depend on the CPU
    // level or the segment width.
    const RgbaBitmap want = reference_flatten(d);
    const Layer& turned = d.layers[2];  // Multiply, rotated and scaled
    // Guards the index above: if the document's layout changes, this fails at once instead of
    // comparing an untransformed layer.
    ASSERT_TRUE(turned.is_transformed());
    const TransformedRender want_render = reference_render(turned, std::nullopt);
    // Widths below, at and past a lane group, ones sharing no factor with the lane counts, and
    // one wider than the canvas.
    cpu_levels::on_every_cpu_level([&](CpuLevel) {
        for (std::size_t segment : {std::size_t(1), std::size_t(5), std::size_t(16), std::size_t(23), std::size_t(37),
                                    std::size_t(64), std::size_t(0)}) {
            with_segment(segment, [&] { EXPECT_EQ(flatten_document(d), want) << "segments of " << segment; });
        }
        const TransformedRender r = render_transformed_layer(turned, std::nullopt);
        EXPECT_EQ(r.bitmap, want_render.bitmap);
        EXPECT_EQ(r.x0, want_render.x0);
        std::vector<float> canvas(std::size_t(d.width) * d.height * 4, 0.0f);
        // Composites layer by layer onto a caller's float canvas, which must end in the same bytes
        // as flatten_document. Conversion to bytes waits until all layers are on.
        for (const Layer& l : d.layers) composite_layer(canvas, d.width, d.height, l);
        RgbaBitmap bytes(d.width, d.height);
        for (std::size_t i = 0; i < canvas.size(); ++i) bytes.pixels[i] = float_to_byte(canvas[i]);
        EXPECT_EQ(bytes, want) << "composite_layer";
    });
}

// A byte over 255 must be exactly the f32 quotient on every kernel set. Three paths divide: the
// opaque copy (Normal at full opacity), the blended rule (Multiply over transparency keeps the
// layer's colour exactly) and the layer's alpha (a translucent layer over transparency).
TEST(CompositeKernels, ByteOver255IsTheExactQuotientForEveryByte) {
    // All 256 byte values fit in the full groups, and the three pixels left over repeat the values
    // 0, 1 and 2 in the tail.
    constexpr std::uint32_t kW = 259;  // sixteen lane groups and a tail
    RgbaBitmap opaque(kW, 1), ramp(kW, 1);
    for (std::uint32_t x = 0; x < kW; ++x) {
        const auto v = std::uint8_t(x % 256);
        // Red rises while green falls, so a mix-up of channels cannot go unnoticed.
        opaque.set_pixel(x, 0, {v, std::uint8_t(255 - v), v, 255});
        // Alpha is kept at 1 or more so that no pixel is skipped as clear; x = 0 and x = 256
        // therefore both use 1.
        ramp.set_pixel(x, 0, {7, 7, 7, std::uint8_t(std::max<std::uint32_t>(x % 256, 1))});
    }
    cpu_levels::on_every_cpu_level([&](CpuLevel) {
        for (BlendMode mode : {BlendMode::Normal, BlendMode::Multiply}) {
            std::vector<float> canvas(kW * 4, 0.0f);
            composite_layer(canvas, kW, 1, make_layer(opaque, 0, 0, mode));
            for (std::uint32_t x = 0; x < kW; ++x) {
                const float v = float(x % 256);
                // Exact float equality is intended. Multiplying by a rounded 1 / 255 instead of
                // dividing would be off by a last bit for some bytes.
                ASSERT_EQ(canvas[x * 4], v / 255.0f) << blend_mode_name(mode) << " " << x;
                ASSERT_EQ(canvas[x * 4 + 1], (255.0f - v) / 255.0f) << x;
                ASSERT_EQ(canvas[x * 4 + 3], 1.0f);
            }
        }
        std::vector<float> canvas(kW * 4, 0.0f);
        // Over a clear canvas the resulting alpha is (1 - as) x 0 + as, so the canvas holds the
        // layer's alpha quotient unaltered.
        composite_layer(canvas, kW, 1, make_layer(ramp));
        for (std::uint32_t x = 0; x < kW; ++x)
            ASSERT_EQ(canvas[x * 4 + 3], float(std::max<std::uint32_t>(x % 256, 1)) / 255.0f) << x;
    });
}

TEST(CompositeFlatten, ResultDoesNotDependOnThreadCount) {
    std::mt19937 rng(3);
    // A rotated layer brings the sampler into the comparison, not just the blending.
    Layer rot = make_layer(random_bitmap(150, 90, rng), 10, 20, BlendMode::SoftLight, 0.6f);
    rot.rotation = 17.0f;
    rot.sx = 1.3f;
    Document d = doc_of(200, 160,
                        {make_layer(random_bitmap(200, 160, rng)), rot,
                         make_layer(random_bitmap(120, 100, rng), 50, 40, BlendMode::Difference)});
    const RgbaBitmap many = flatten_document(d);
    RgbaBitmap one;
    // Only this second flatten is held to one thread. The results must match exactly, so work
    // split across threads may not change the order of layers at any pixel.
    with_thread_limit(1, [&] { one = flatten_document(d); });
    EXPECT_EQ(many, one);
}

TEST(CompositeFlatten, CompositeLayerOnAFloatCanvasMatchesFlatten) {
    std::mt19937 rng(5);
    Layer rot = make_layer(random_bitmap(20, 14, rng), 3, 2, BlendMode::Color, 0.9f);
    rot.rotation = -33.0f;
    Document d = doc_of(31, 19,
                        {make_layer(random_bitmap(31, 19, rng)), rot,
                         make_layer(random_bitmap(12, 30, rng), 25, -4, BlendMode::ColorBurn)});
    // Must start at zero: composite_layer blends onto what the canvas already holds.
    std::vector<float> canvas(31 * 19 * 4, 0.0f);
    for (const Layer& l : d.layers) composite_layer(canvas, 31, 19, l);
    RgbaBitmap bytes(31, 19);
    for (std::size_t i = 0; i < canvas.size(); ++i) bytes.pixels[i] = float_to_byte(canvas[i]);
    EXPECT_EQ(bytes, flatten_document(d));
}

// ---- edge cases

TEST(CompositeFlatten, HiddenOrZeroOpacityLayersLeaveNoTrace) {
    // All three layers are opaque and cover the canvas, so if any one of them were drawn, every
    // pixel would differ from the clear bitmap.
    Layer hidden = make_layer(RgbaBitmap::filled(8, 8, {255, 0, 0, 255}));
    hidden.visible = false;
    Layer faded = make_layer(RgbaBitmap::filled(8, 8, {0, 255, 0, 255}), 0, 0, BlendMode::Normal, 0.0f);
    Layer negative = make_layer(RgbaBitmap::filled(8, 8, {0, 0, 255, 255}), 0, 0, BlendMode::Normal, -1.0f);
    EXPECT_EQ(flatten_document(doc_of(8, 8, {hidden, faded, negative})), RgbaBitmap(8, 8));
}

TEST(CompositeFlatten, OpacityAboveOneCountsAsOne) {
    const Layer ground = make_layer(RgbaBitmap::filled(9, 2, {0, 0, 0, 255}));
    // Unclamped, the source alpha would be 0.502 x 3 = 1.5. The comparison is with a flatten at
    // opacity 1 and not with reference_flatten, because the literal rule does not clamp opacity.
    Layer over = make_layer(RgbaBitmap::filled(9, 2, {200, 100, 50, 128}), 0, 0, BlendMode::Screen, 3.0f);
    const RgbaBitmap big = flatten_document(doc_of(9, 2, {ground, over}));
    over.opacity = 1.0f;
    EXPECT_EQ(big, flatten_document(doc_of(9, 2, {ground, over})));
}

TEST(CompositeFlatten, OpaqueLayerFlattensToItsOwnPixels) {
    std::mt19937 rng(1);
    RgbaBitmap px = random_bitmap(19, 7, rng);
    // Overwrites each fourth byte, the alpha, with 255. Every colour byte must then survive the
    // trip to float and back.
    for (std::size_t i = 3; i < px.pixels.size(); i += 4) px.pixels[i] = 255;
    EXPECT_EQ(flatten_document(doc_of(19, 7, {make_layer(px)})), px);
}

TEST(CompositeFlatten, LayersOutsideOrPartlyOutsideAreClipped) {
    const Rgba red{255, 0, 0, 255};
    // Wholly outside on every side: nothing changes.
    for (auto [x, y] : {std::pair{10, 0}, std::pair{-4, 0}, std::pair{0, 10}, std::pair{0, -4}}) {
        // The 4 x 4 square touches the canvas from outside at each of these positions: at x = -4
        // it ends on column -1. An off-by-one in the clipping would draw a line of red.
        Document d = doc_of(10, 10, {make_layer(RgbaBitmap::filled(4, 4, red), x, y)});
        EXPECT_EQ(flatten_document(d), RgbaBitmap(10, 10)) << x << "," << y;
    }
    // Negative position: only the part on the canvas, at the right place.
    Document d = doc_of(10, 10, {make_layer(RgbaBitmap::filled(4, 4, red), -2, -3)});
    const RgbaBitmap out = flatten_document(d);
    // At (-2, -3) the square spans columns -2 to 1 and rows -3 to 0, which leaves two pixels of
    // row 0 on the canvas.
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 10; ++x)
            EXPECT_EQ(out.pixel(x, y), ((x < 2 && y < 1) ? red : Rgba{0, 0, 0, 0})) << x << "," << y;
}

TEST(CompositeFlatten, EmptyCanvasAndEmptyLayers) {
    EXPECT_TRUE(flatten_document(doc_of(0, 0, {})).empty());
    EXPECT_TRUE(flatten_document(doc_of(0, 5, {make_layer(RgbaBitmap(3, 3))})).empty());
    Layer empty = make_layer(RgbaBitmap{});
    // Zero width with a height of 7: turned by 20 degrees, its bounding box is still about 2.4
    // wide, so a test for an empty box alone would not catch it. The expected result is the single
    // clear pixel all the same.
    Layer empty_rot = make_layer(RgbaBitmap(0, 7));
    empty_rot.rotation = 20.0f;
    EXPECT_EQ(flatten_document(doc_of(4, 4, {empty, empty_rot})), RgbaBitmap(4, 4));
    const TransformedRender r = render_transformed_layer(empty_rot, std::nullopt);
    EXPECT_EQ(r.bitmap, RgbaBitmap(1, 1));
}

TEST(CompositeTransform, WhollyOffCanvasRendersOneTransparentPixel) {
    Layer l = make_layer(RgbaBitmap::filled(10, 10, {9, 9, 9, 255}), 500, 500);
    l.rotation = 10.0f;
    const TransformedRender r = render_transformed_layer(l, ClipSize{100, 100});
    EXPECT_EQ(r.bitmap, RgbaBitmap(1, 1));
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    // The placeholder pixel lands at (0, 0) of the canvas, and being clear it must change nothing
    // there.
    EXPECT_EQ(flatten_document(doc_of(100, 100, {l})), RgbaBitmap(100, 100));
}

TEST(CompositeTransform, MirrorReversesColumnsExactly) {
    std::mt19937 rng(9);
    RgbaBitmap px = random_bitmap(12, 5, rng);
    Layer l = make_layer(px, 3, 2);
    // Mirroring is about the layer's centre, so the box stays at (3, 2). Column x samples uv.x =
    // 12 - (x + 0.5), which is px = 11 - x with no fraction, so a single tap gets all the weight
    // and the copy is exact.
    l.sx = -1.0f;
    const TransformedRender r = render_transformed_layer(l, std::nullopt);
    ASSERT_EQ(r.bitmap.width, 12u);
    ASSERT_EQ(r.bitmap.height, 5u);
    EXPECT_EQ(r.x0, 3);
    EXPECT_EQ(r.y0, 2);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) {
            const Rgba want = px.pixel(11 - x, y);
            // A fully transparent pixel carries no colour through the alpha-weighted taps.
            EXPECT_EQ(r.bitmap.pixel(x, y), (want[3] ? want : Rgba{0, 0, 0, 0})) << x << "," << y;
        }
}

TEST(CompositeTransform, RotationKeepsCornersTransparentAndFadesEdges) {
    Layer l = make_layer(RgbaBitmap::filled(40, 40, {200, 100, 50, 255}), 30, 30);
    l.rotation = 45.0f;
    const TransformedRender r = render_transformed_layer(l, std::nullopt);
    // The bounding box of a 40 x 40 square turned by 45 degrees is about 57 x 57.
    EXPECT_NEAR(double(r.bitmap.width), 57.0, 1.0);
    // The square turned by 45 degrees has a box as high as it is wide, so n serves for both the
    // last column and the last row.
    const std::uint32_t n = r.bitmap.width - 1;
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{n, 0u}, std::pair{0u, n}, std::pair{n, n}})
        EXPECT_EQ(r.bitmap.pixel(x, y)[3], 0);
    const std::uint32_t mid = r.bitmap.width / 2;
    // Deep inside, all four taps see the same opaque colour, so weighting and dividing must give
    // it back unchanged.
    EXPECT_EQ(r.bitmap.pixel(mid, mid), (Rgba{200, 100, 50, 255}));
    // Somewhere along the top edge's diagonal the taps fade out: partial alpha.
    bool partial = false;
    // Searches only the upper half; a single partly covered pixel is enough.
    for (std::uint32_t x = 0; x < r.bitmap.width; ++x)
        for (std::uint32_t y = 0; y < mid; ++y) {
            const auto a = r.bitmap.pixel(x, y)[3];
            partial |= a > 0 && a < 255;
        }
    EXPECT_TRUE(partial);
}

TEST(CompositeTransform, SmallScalesArePreShrunk) {
    // A one-pixel checkerboard: box-averaged first it turns grey; sampled directly it aliases.
    RgbaBitmap board(60, 60);
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 0; x < 60; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            board.set_pixel(x, y, {v, v, v, 255});
        }
    // Returns the lowest and highest red value at a given scale, leaving out a border of two
    // pixels where edge effects could interfere. Writing y + 2 < height avoids the wrap-around
    // that height - 2 would have for tiny results.
    auto interior_range = [&](float scale) {
        Layer l = make_layer(board);
        l.sx = l.sy = scale;
        const TransformedRender r = render_transformed_layer(l, std::nullopt);
        int lo = 255, hi = 0;
        for (std::uint32_t y = 2; y + 2 < r.bitmap.height; ++y)
            for (std::uint32_t x = 2; x + 2 < r.bitmap.width; ++x) {
                lo = std::min<int>(lo, r.bitmap.pixel(x, y)[0]);
                hi = std::max<int>(hi, r.bitmap.pixel(x, y)[0]);
            }
        return std::pair{lo, hi};
    };
    // At 0.3 the board is averaged in 3 x 3 boxes holding four or five white pixels, so the values
    // are about 113 or 142. Sampling in between stays within that range, comfortably inside the
    // limits of 100 and 155.
    const auto [lo3, hi3] = interior_range(0.3f);
    EXPECT_GE(lo3, 100);
    EXPECT_LE(hi3, 155);
    // Half size exactly is sampled directly; the literal reference below shows the threshold.
    for (float scale : {0.5f, 0.49f}) {
        Layer l = make_layer(board, 3, 1);
        l.sx = l.sy = scale;
        l.rotation = 7.0f;
        EXPECT_EQ(render_transformed_layer(l, std::nullopt).bitmap, reference_render(l, std::nullopt).bitmap) << scale;
    }
}

TEST(CompositeTransform, OpacityAppliesToTheRenderedCopy) {
    Layer l = make_layer(RgbaBitmap::filled(20, 20, {255, 255, 255, 255}), 5, 5, BlendMode::Normal, 0.5f);
    // Half a turn about the centre puts the square back on the same pixels, 5 to 24, while still
    // sending it through the sampler.
    l.rotation = 180.0f;
    Document d = doc_of(30, 30, {make_layer(RgbaBitmap::filled(30, 30, {0, 0, 0, 255})), l});
    const RgbaBitmap out = flatten_document(d);
    // Half of white over black is 127.5, which rounds up to 128. If opacity were applied in the
    // render and again in the blend, this would be about 64.
    EXPECT_EQ(out.pixel(15, 15), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(out.pixel(1, 1), (Rgba{0, 0, 0, 255}));
}

TEST(CompositeMatte, FlattenOnColor) {
    // Transparent document: all matte.
    const RgbaBitmap white = flatten_on_color(doc_of(5, 3, {}), std::array<std::uint8_t, 3>{255, 255, 255});
    EXPECT_EQ(white, RgbaBitmap::filled(5, 3, {255, 255, 255, 255}));
    // Half-covered red over a packed blue matte: round(0.498 x 255 + 0.502 x 0) and so on.
    Document d = doc_of(2, 1, {make_layer(RgbaBitmap::filled(2, 1, {255, 0, 0, 128}))});
    const RgbaBitmap out = flatten_on_color(d, std::uint32_t(0x0000FF));
    EXPECT_EQ(out.pixel(0, 0), (Rgba{128, 0, 127, 255}));
    EXPECT_EQ(out.pixel(1, 0), (Rgba{128, 0, 127, 255}));
}

}  // namespace
}  // namespace vx

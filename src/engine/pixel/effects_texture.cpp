// Texture and retro effects: Camcorder, VHS, Scanlines, Paper, Dust, Canvas, Crumple, and the
// fractal value noise of Paper and Crumple.
#include "engine/pixel/effects_texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/pixel_map.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/effects_geometric.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// s - trunc(s): negative for negative s, which the sine hashes rely on.
inline float fract_toward_zero(float s) { return s - std::trunc(s); }

// float -> i32 toward zero, saturating; not-a-number gives 0.
inline std::int32_t saturating_i32(float v) {
    // Not-a-number is the one value unequal to itself. Both it and values beyond the range are
    // caught before the cast, because converting them to an integer is undefined in C++. The upper
    // test uses 2^31 because INT32_MAX has no exact float form.
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return std::int32_t(v);
}

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Fields not set here keep the defaults of AdjustParams.
AdjustParams sliders(float contrast, float saturation, float warmth, float fade = 0.0f) {
    AdjustParams p;
    p.contrast = contrast;
    p.saturation = saturation;
    p.warmth = warmth;
    p.fade = fade;
    return p;
}

// Seven-segment lit flags (top, upper left, upper right, middle, lower left, lower right,
// bottom) for the digits 0..9.
constexpr std::array<std::array<bool, 7>, 10> kDigitSegments{{
    {1, 1, 1, 0, 1, 1, 1},
    {0, 0, 1, 0, 0, 1, 0},
    {1, 0, 1, 1, 1, 0, 1},
    {1, 0, 1, 1, 0, 1, 1},
    {0, 1, 1, 1, 0, 1, 0},
    {1, 1, 0, 1, 0, 1, 1},
    {1, 1, 0, 1, 1, 1, 1},
    {1, 0, 1, 0, 0, 1, 0},
    {1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 0, 1, 1},
}};

// Paints the half-open box x0..x1, y0..y1. Only the upper ends are clipped, which is enough: a box
// starting past the right or bottom edge leaves the loops with nothing to do. The alpha in c is
// ignored, so the picture keeps its own.
void fill_rgb(RgbaBitmap& img, std::uint64_t x0, std::uint64_t x1, std::uint64_t y0, std::uint64_t y1, Rgba c) {
    x1 = std::min<std::uint64_t>(x1, img.width);
    y1 = std::min<std::uint64_t>(y1, img.height);
    for (std::uint64_t y = y0; y < y1; ++y)
        for (std::uint64_t x = x0; x < x1; ++x) {
            std::uint8_t* p = img.at(std::uint32_t(x), std::uint32_t(y));
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
}

// The red recording dot and the "12 31 99" date stamp, drawn over the finished row pass.
void draw_camcorder_marks(RgbaBitmap& img, float S) {
    // The picture must not be empty, since w - 1 and h - 1 below would wrap; fx_camcorder returns
    // early in that case.
    const std::uint32_t w = img.width, h = img.height;
    // Dot and stamp are both measured in the unit W, 1/120 of the longer side but at least 2
    // pixels. A side of 1920 gives W = 16: a dot about 32 pixels across and digits 32 wide and 64
    // tall.
    const float wf = std::max(S / 120.0f, 2.0f);
    const std::uint64_t W = wf >= 4294967295.0f ? 4294967295u : std::uint32_t(wf);
    // Sizes past a few thousand pixels cannot occur for pictures the program accepts; keep the
    // arithmetic in 64 bits so nothing wraps regardless.
    const std::uint64_t W2 = W * W;
    // The disc has radius W and its centre at (4W, 4W), since i = W lands on 3W + W. On a tiny
    // picture the coordinates are clamped, so the overhang piles up on the last column or row.
    for (std::uint64_t k = 0; k < 2 * W; ++k)
        for (std::uint64_t i = 0; i < 2 * W; ++i) {
            const float di = float(std::int64_t(i) - std::int64_t(W));
            const float dk = float(std::int64_t(k) - std::int64_t(W));
            if (di * di + dk * dk <= float(W2)) {
                const std::uint64_t px = std::min<std::uint64_t>(i + 3 * W, w - 1);
                const std::uint64_t py = std::min<std::uint64_t>(k + 3 * W, h - 1);
                std::uint8_t* p = img.at(std::uint32_t(px), std::uint32_t(py));
                p[0] = 235;
                p[1] = 40;
                p[2] = 40;
            }
        }

    constexpr std::array<int, 6> digits{1, 2, 3, 1, 9, 9};
    constexpr Rgba amber{255, 200, 60, 255};
    const std::uint64_t m = std::max<std::uint64_t>(W / 2, 1);
    // The last digit ends 21W from x0, so a start at w - 31W leaves 10W free on the right, and h -
    // 8W leaves 4W below the 4W tall digits. A picture too small for that starts the stamp at 0
    // and lets fill_rgb cut it off.
    const std::uint64_t x0 = w > 31 * W ? w - 31 * W : 0;
    const std::uint64_t y0 = h > 8 * W ? h - 8 * W : 0;
    for (int i = 0; i < 6; ++i) {
        std::uint64_t dx = x0 + 3 * W * std::uint64_t(i);
        // Digits are 3W apart, with 2W more after each pair, so they start at 0, 3W, 8W, 11W, 16W
        // and 19W.
        if (i >= 2) dx += 2 * W;
        if (i >= 4) dx += 2 * W;
        const auto& seg = kDigitSegments[std::size_t(digits[std::size_t(i)])];
        if (seg[0]) fill_rgb(img, dx, dx + 2 * W, y0, y0 + m, amber);
        if (seg[1]) fill_rgb(img, dx, dx + m, y0, y0 + 2 * W, amber);
        if (seg[2]) fill_rgb(img, dx + 2 * W - m, dx + 2 * W, y0, y0 + 2 * W, amber);
        // The middle stroke hangs below the half-way line at 2W, whereas the top and bottom
        // strokes stay inside the 4W height.
        if (seg[3]) fill_rgb(img, dx, dx + 2 * W, y0 + 2 * W, y0 + 2 * W + m, amber);
        if (seg[4]) fill_rgb(img, dx, dx + m, y0 + 2 * W, y0 + 4 * W, amber);
        if (seg[5]) fill_rgb(img, dx + 2 * W - m, dx + 2 * W, y0 + 2 * W, y0 + 4 * W, amber);
        if (seg[6]) fill_rgb(img, dx, dx + 2 * W, y0 + 4 * W - m, y0 + 4 * W, amber);
    }
}

}  // namespace

namespace {

constexpr int kOctaves = 5;
// The two axes need different multipliers: the products are combined by exclusive or, so with
// equal ones every lattice point with the same column and row index would cancel to zero.
constexpr std::uint32_t kMulX = 374761393u;
constexpr std::uint32_t kMulY = 668265263u;

// (h AND 0xFFFF) / 65535 for every 16-bit value, so the lattice costs a load, not a division.
const float* lattice_table() {
    // A function-local static is built once, even when several threads arrive together, and the
    // pointer stays good afterwards. The effects fetch it once before their pixel loops, not per
    // pixel.
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (std::uint32_t k = 0; k < 65536; ++k) t[k] = float(k) / 65535.0f;
        return t;
    }();
    return table.data();
}

// What one coordinate contributes to each octave: the hashed lattice indices on both sides of
// the point and the smoothed fraction. Both axes of a point are independent, so rows and
// columns work theirs out once and share them.
struct NoiseAxis {
    // The seed is left out of these values; noise_from_axes mixes it in.
    std::array<std::uint32_t, kOctaves> lo, hi;
    std::array<float, kOctaves> w;
};

NoiseAxis noise_axis(float v, std::uint32_t mul) {
    NoiseAxis a;
    float f = 1.0f;
    // The frequency doubles per octave. For v = 2.75 octave 0 lies in cell 2 with t = 0.75 and
    // weight 0.84375, while octave 1 looks at 5.5, so cell 5 with t = 0.5 and weight 0.5.
    for (int k = 0; k < kOctaves; ++k, f *= 2.0f) {
        const float p = v * f;
        const float fl = std::floor(p);
        // Going through a signed integer lets negative cells wrap predictably: cell -1 becomes
        // 0xFFFFFFFF and its upper neighbour wraps to 0, so the noise continues across zero.
        // fx_crumple depends on this, as its half-way points begin at -1.5.
        const std::uint32_t i = std::uint32_t(saturating_i32(fl));
        const float t = p - fl;
        a.lo[std::size_t(k)] = i * mul;
        a.hi[std::size_t(k)] = (i + 1u) * mul;
        // The smoothing curve has zero slope at t = 0 and t = 1, which keeps the cell borders from
        // showing as creases.
        a.w[std::size_t(k)] = t * t * (3.0f - 2.0f * t);
    }
    return a;
}

inline float noise_from_axes(const NoiseAxis& ax, const NoiseAxis& ay, std::uint32_t seed, const float* table) {
    // Folds the high bits down and multiplies before the low 16 bits are taken as the table index,
    // so the result is in 0..1.
    auto v = [table](std::uint32_t h) { return table[((h ^ (h >> 13)) * 40801u) & 0xFFFFu]; };
    float sum = 0.0f, a = 0.5f;
    for (std::size_t k = 0; k < std::size_t(kOctaves); ++k) {
        // Each octave gets its own seed; otherwise all of them would read the same lattice value
        // at index 0, where the hashed coordinates are zero.
        const std::uint32_t s = (seed + std::uint32_t(k)) * 0x85EBCA77u;
        const float sx = ax.w[k], sy = ay.w[k];
        // Blends the four corners of the cell, first along x on both rows, then along y. The
        // amplitudes 0.5, 0.25 and so on add up to 0.96875 over five octaves.
        const float n = lerp(lerp(v(s ^ ax.lo[k] ^ ay.lo[k]), v(s ^ ax.hi[k] ^ ay.lo[k]), sx),
                             lerp(v(s ^ ax.lo[k] ^ ay.hi[k]), v(s ^ ax.hi[k] ^ ay.hi[k]), sx), sy);
        sum += n * a;
        a *= 0.5f;
    }
    return sum;
}

// coord is a plain function pointer, so the lambdas passed in cannot capture; the scale reaches
// them as an argument.
std::vector<NoiseAxis> noise_axes(std::size_t n, float (*coord)(std::size_t, float), float scale, std::uint32_t mul) {
    std::vector<NoiseAxis> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = noise_axis(coord(i, scale), mul);
    return out;
}

}  // namespace

// Works out both axes afresh for a single point. Loops over a whole picture should prepare the
// axes once, as fx_paper and fx_crumple do.
float value_noise_fbm(float x, float y, std::uint32_t seed) {
    return noise_from_axes(noise_axis(x, kMulX), noise_axis(y, kMulY), seed, lattice_table());
}

RgbaBitmap fx_camcorder(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const float S = float(std::max(src.width, src.height));
    const RgbaBitmap soft = apply_adjustments(blur(src, std::max(S / 900.0f, 0.6f)), sliders(0.1f, 0.25f, 0.1f));
    // Height of one light or dark band in rows. A picture 1080 high gives P = 3: rows 0..2 stay as
    // they are, rows 3..5 are scaled by 0.88, and so on.
    const float P = std::max(float(src.height) / 360.0f, 1.0f);
    // The blur softens alpha too; the picture keeps its own outline, as every effect here does.
    RgbaBitmap out = map_rows(soft, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* px) {
        px[3] = src.at(x, y)[3];
        const float bf = float(y) / P;
        const std::uint32_t band = bf >= 4294967295.0f ? 4294967295u : std::uint32_t(bf);
        const float scale = (band & 1u) ? 0.88f : 1.0f;
        const float s = std::sin(float(x) * 12.9898f + 78.233f * float(y)) * 43758.547f;
        // The fraction keeps the sign of s and so lies between -1 and 1, which puts n between
        // -0.18 p and 0.06 p: the noise darkens more than it brightens. One n serves all three
        // channels, so the grain is grey.
        const float n = (2.0f * fract_toward_zero(s) - 1.0f) * 0.06f * p;
        for (int c = 0; c < 3; ++c) px[c] = float_to_byte(byte_to_float(px[c]) * scale + n);
    });
    draw_camcorder_marks(out, S);
    return out;
}

RgbaBitmap fx_vhs(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    // Shrinking the width to a third and stretching it back smears the picture sideways only. This
    // copy supplies the colour, while the brightness comes from the sharp source.
    const RgbaBitmap smear =
        resize_image(resize_image(src, std::max(w / 3, 1u), h, ResizeFilter::Triangle), w, h, ResizeFilter::Triangle);
    const float hf = float(h);
    const float centre = 0.72f * hf;
    // The tracking band reaches 3% to 8% of the height to either side of its centre. With h = 1000
    // and p = 0.5 half is 55, so rows 666..774 are in it.
    const float half = (0.03f + 0.05f * p) * hf;
    const float unit = std::max(float(w) / 1000.0f, 0.4f);
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t yi = y0; yi < y1; ++yi) {
            const float y = float(yi);
            const float band = std::abs(y - centre) < half ? 1.0f : 0.0f;
            // Every row wobbles by up to 2 units, and rows in the band move by a further 14 p
            // units. Brightness is sampled at x - shift and colour at x + 3 + shift, so the two
            // slide apart as the shift grows.
            const float shift = unit * (14.0f * p * band + 2.0f * std::sin(0.37f * y));
            const float q = 0.4f + band;
            const std::uint8_t* in = src.row(std::uint32_t(yi));
            std::uint8_t* row = out.row(std::uint32_t(yi));
            for (std::uint32_t xi = 0; xi < w; ++xi) {
                const float x = float(xi);
                const std::array<float, 4> a = sample_bilinear(src, x - shift, y);
                const std::array<float, 4> b = sample_bilinear(smear, x + 3.0f + shift, y);
                const float ya = 0.299f * a[0] + 0.587f * a[1] + 0.114f * a[2];
                const float yb = 0.299f * b[0] + 0.587f * b[1] + 0.114f * b[2];
                const float s = std::sin(0.7f * x + 131.0f * y) * 9871.3f;
                // The signed fraction minus 0.5 runs from -1.5 to 0.5, so on the 0..255 scale the
                // noise spans about -16.8 to 5.6 outside the band (q = 0.4) and -58.8 to 19.6
                // inside it (q = 1.4).
                const float n = (fract_toward_zero(s) - 0.5f) * 28.0f * q;
                // Adds the smeared colour difference, strengthened by 1.15, to the sharp
                // brightness. Where the smear is grey the difference is zero and only brightness
                // and noise remain.
                for (int c = 0; c < 3; ++c) row[xi * 4 + c] = trunc_byte((b[std::size_t(c)] - yb) * 1.15f + ya + n);
                // Alpha comes from the unshifted pixel, so the outline stays put. It has to be
                // written here because out starts uninitialised.
                row[xi * 4 + 3] = in[xi * 4 + 3];
            }
        }
    });
    return apply_adjustments(out, sliders(0.0f, 0.1f, 0.05f, 0.15f));
}

RgbaBitmap fx_scanlines(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    // Scanline period in rows, at least 2, which is also the strength handed to the halo blur. A
    // height of 1080 with p = 0.5 gives 1080 / 270 = 4 rows.
    const float P = std::max(float(src.height) / (120.0f + 300.0f * p), 2.0f);
    const RgbaBitmap halo = blur(src, P);
    // Columns take turns in threes: each keeps one channel in full and dims the other two to 85%.
    static constexpr float kMask[3][3] = {{1.0f, 0.85f, 0.85f}, {0.85f, 1.0f, 0.85f}, {0.85f, 0.85f, 1.0f}};
    return map_rows(src, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* px) {
        // The row brightness o swings between 0.62 and 1.
        const float o = 0.62f + 0.38f * (0.5f + 0.5f * std::sin(kTwoPi * float(y) / P));
        const float* mask = kMask[x % 3];
        const std::uint8_t* hp = halo.at(x, y);
        for (int c = 0; c < 3; ++c) {
            const float hc = byte_to_float(hp[c]);
            const float v = byte_to_float(px[c]);
            // A screen blend lays a quarter of the halo over the dimmed pixel, so the glow can
            // only brighten. White under a white halo with o = 0.62 and mask 0.85 gives 1 - 0.75 *
            // 0.473, about 0.645.
            px[c] = float_to_byte(1.0f - (1.0f - 0.25f * hc) * (1.0f - v * o * mask[c]));
        }
    });
}

RgbaBitmap fx_paper(const RgbaBitmap& src, float p) {
    const float M = float(std::max(src.width, src.height));
    // Ties the grain to the picture size. A longer side of 1800 gives s = 0.5, so the largest
    // blotch cells are 120 pixels wide; below 270 pixels s stops growing.
    const float s = 1.0f / std::max(M / 900.0f, 0.3f);
    const float depth = 0.25f + 0.5f * p;
    const float* table = lattice_table();
    // Blotches at (x s / 60, y s / 60), fibres at (x s / 3, y s / 9).
    const auto blotch_x = noise_axes(
        src.width, [](std::size_t i, float k) { return float(i) * k / 60.0f; }, s, kMulX);
    const auto blotch_y = noise_axes(
        src.height, [](std::size_t i, float k) { return float(i) * k / 60.0f; }, s, kMulY);
    // Dividing x by 3 but y by 9 stretches the fibre cells to three times their width in height.
    const auto fibre_x = noise_axes(
        src.width, [](std::size_t i, float k) { return float(i) * k / 3.0f; }, s, kMulX);
    const auto fibre_y = noise_axes(
        src.height, [](std::size_t i, float k) { return float(i) * k / 9.0f; }, s, kMulY);
    return map_pixels(src, [&](std::uint32_t x, std::uint32_t y, float* c) {
        const float e1 = noise_from_axes(blotch_x[x], blotch_y[y], 1, table);
        const float e2 = noise_from_axes(fibre_x[x], fibre_y[y], 2, table);
        // The paper darkens wherever the mixed noise departs from 0.5, in either direction. That
        // distance is at most 0.5, so at p = 1 t stays between 0.585 and 0.96.
        const float t = 1.0f - depth * std::abs(0.6f * e1 + 0.4f * e2 - 0.5f) - 0.04f;
        // The three lines scale and lift the channels unequally for a yellowish stock: before t is
        // applied, white becomes 0.99, 0.96, 0.88 and black is raised to 0.07, 0.06, 0.04.
        c[0] = t * (0.92f * c[0] + 0.07f);
        c[1] = t * (0.90f * c[1] + 0.06f);
        c[2] = t * (0.84f * c[2] + 0.04f);
    });
}

RgbaBitmap fx_dust(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    AdjustParams grade;
    grade.warmth = 0.08f;
    grade.fade = 0.1f;
    RgbaBitmap out = apply_adjustments(src, grade);
    const std::int64_t w = out.width, h = out.height;
    const float M = float(std::max(w, h));
    std::uint64_t state = kDustSeedState;

    // Later specks read what earlier ones wrote, so this runs in generator order on one thread.
    const float count_f = 60.0f + 500.0f * p;
    // From 60 to 560 specks; p = 0.5 gives 310.
    const std::uint64_t specks = std::uint64_t(std::max(count_f, 0.0f));
    const float scale = std::max(M / 1000.0f, 0.5f);
    for (std::uint64_t i = 0; i < specks; ++i) {
        // All four numbers are drawn in separate statements before anything is skipped. This fixes
        // their order, and a speck cut off by the edge still uses up its share, so the later ones
        // do not move.
        const float u1 = xorshift_next_unit(state);
        const float u2 = xorshift_next_unit(state);
        const float u3 = xorshift_next_unit(state);
        const float u4 = xorshift_next_unit(state);
        const std::int64_t cx = std::int64_t(u1 * float(w));
        const std::int64_t cy = std::int64_t(u2 * float(h));
        const float F = (0.5f + 2.5f * u3) * scale;
        // Rounding up makes the square of side 2R + 1 cover the whole disc of radius F; the
        // distance test below drops the corners.
        const std::int64_t R = std::int64_t(std::ceil(F));
        const bool light = u4 > 0.5f;
        for (std::int64_t dy = -R; dy <= R; ++dy) {
            const std::int64_t y = cy + dy;
            if (y < 0 || y >= h) continue;
            for (std::int64_t dx = -R; dx <= R; ++dx) {
                const std::int64_t x = cx + dx;
                if (x < 0 || x >= w) continue;
                const float d = std::sqrt(float(dx * dx + dy * dy));
                if (!(d <= F)) continue;
                // Opacity falls from 0.8 at the centre to 0 at the rim. At the centre a channel of
                // 100 goes to 224 under a light speck and to 20 under a dark one.
                const float a = 0.8f * (1.0f - d / F);
                std::uint8_t* px = out.at(std::uint32_t(x), std::uint32_t(y));
                for (int c = 0; c < 3; ++c) {
                    const float v = float(px[c]);
                    px[c] = trunc_byte(light ? v + (255.0f - v) * a : v * (1.0f - a));
                }
            }
        }
    }

    // From 3 to 13 scratches, continuing the same generator state, so a change to the number of
    // draws per speck would move every scratch.
    const std::uint64_t scratches = std::uint64_t(std::max(3.0f + 10.0f * p, 0.0f));
    for (std::uint64_t i = 0; i < scratches; ++i) {
        const float u1 = xorshift_next_unit(state);
        const float u2 = xorshift_next_unit(state);
        const float u3 = xorshift_next_unit(state);
        const float x0 = u1 * float(w);
        // A scratch is a straight line, one pixel per row, that wanders sideways by up to 2% of
        // the width on its way down. Rows where it leaves the picture are skipped.
        const float drift = (2.0f * u2 - 1.0f) * 0.02f * float(w);
        const float f = 1.0f - (0.15f + 0.3f * u3);
        for (std::int64_t j = 0; j < h; ++j) {
            const std::int64_t x = detail::saturating_i64((float(j) / float(h)) * drift + x0);
            if (x < 0 || x >= w) continue;
            std::uint8_t* px = out.at(std::uint32_t(x), std::uint32_t(j));
            // Scaling the distance to white by f, which lies in 0.55..0.85, always lightens: 0.5
            // with f = 0.55 becomes 0.725.
            for (int c = 0; c < 3; ++c) px[c] = float_to_byte(1.0f - (1.0f - byte_to_float(px[c])) * f);
        }
    }
    return out;
}

RgbaBitmap fx_canvas(const RgbaBitmap& src, float p) {
    const float M = float(std::max(src.width, src.height));
    // Thread width in pixels: a longer side of 1000 with p = 0.5 gives 5.
    const float P = std::max(M / 1000.0f, 0.5f) * (2.0f + 6.0f * p);
    // The weave is a sum of a column term and a row term: each sine is worked out once per
    // column or row.
    struct Term {
        float sign;  // 2 (floor(v / P) mod 2) - 1
        float wave;  // sin(pi v / P)
    };
    auto terms = [P](std::uint32_t n) {
        std::vector<Term> t(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const float v = float(i);
            const std::int64_t cell = detail::saturating_i64(std::floor(v / P));
            t[i] = {(cell % 2 != 0) ? 1.0f : -1.0f, std::sin(kPi * v / P)};
        }
        return t;
    };
    const std::vector<Term> cols = terms(src.width), rows = terms(src.height);
    return map_pixels(src, [&](std::uint32_t x, std::uint32_t y, float* c) {
        // The wave changes sign from cell to cell along with the parity, so the expression flips
        // between neighbouring cells in a chequerboard, like threads passing over and under. The
        // two products are at most 1 in size, which keeps t within 0.88..1.12.
        const float t = 1.0f + 0.06f * (rows[y].sign * cols[x].wave - cols[x].sign * rows[y].wave);
        for (int i = 0; i < 3; ++i) c[i] *= t;
    });
}

RgbaBitmap fx_crumple(const RgbaBitmap& src, float p) {
    if (src.empty()) return src;
    const std::uint32_t w = src.width, h = src.height;
    const float M = float(std::max(w, h));
    const float s = 1.0f / std::max(M / 900.0f, 0.3f);
    const float depth = 0.7f * (1.2f + 3.5f * p);
    const float* table = lattice_table();
    // N(u, v) = |2 fbm(u s / 120, v s / 120, 9) - 1|. The differences read N at half-way
    // points only: columns x +- 1.5 = k + 0.5 on the pixel's row, which pixels three columns
    // apart share, and rows y +- 1.5 = k + 0.5 on the pixel's column, which pixels three rows
    // apart share. Each is worked out once per block of rows; every argument is formed exactly
    // as the direct formula forms it, so the result is the same to the bit.
    auto axis = [s](float u, std::uint32_t mul) { return noise_axis(u * s / 120.0f, mul); };
    auto half_point = [](std::int64_t k) { return float(k) + 0.5f; };
    // Entry k of col_half stands for k - 1.5. The three extra entries cover the range from -1.5,
    // needed by column 0, to w + 0.5, needed by column w - 1.
    std::vector<NoiseAxis> col_int(w), col_half(std::size_t(w) + 3);
    for (std::uint32_t x = 0; x < w; ++x) col_int[x] = axis(float(x), kMulX);
    for (std::size_t k = 0; k < col_half.size(); ++k) col_half[k] = axis(half_point(std::int64_t(k) - 2), kMulX);
    // Folding the noise around 0.5 turns the places where it crosses that value into sharp
    // valleys, which read as creases.
    auto ridge = [table](const NoiseAxis& ax, const NoiseAxis& ay) {
        return std::abs(2.0f * noise_from_axes(ax, ay, 9, table) - 1.0f);
    };
    // Limits vertical to 35 rows per worker. A full block needs 35 rows of half-way values for its
    // 32 picture rows, where separate upper and lower reads would take 64.
    constexpr std::size_t kBlock = 32;
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            // Copies the rows whole, which brings alpha along; the loop below then scales the
            // three colour channels in place.
            std::memcpy(out.row(std::uint32_t(y0)), src.row(std::uint32_t(y0)), (y1 - y0) * src.stride());
            // Both buffers belong to one call of the worker, so threads share only the column axes
            // and the table, which they just read.
            std::vector<float> across(std::size_t(w) + 3);
            std::vector<float> vertical((kBlock + 3) * w);
            for (std::size_t b0 = y0; b0 < y1; b0 += kBlock) {
                const std::size_t b1 = std::min(b0 + kBlock, y1);
                // vertical[j][x] = N(x, k + 0.5) for k = b0 - 2 + j: row y reads j = y - b0 (y - 1.5)
                // and j = y - b0 + 3 (y + 1.5).
                for (std::size_t j = 0; j < b1 - b0 + 3; ++j) {
                    const NoiseAxis ay = axis(half_point(std::int64_t(b0 + j) - 2), kMulY);
                    float* v = vertical.data() + j * w;
                    for (std::uint32_t x = 0; x < w; ++x) v[x] = ridge(col_int[x], ay);
                }
                for (std::size_t yi = b0; yi < b1; ++yi) {
                    const NoiseAxis row = axis(float(yi), kMulY);
                    // across[k] = N(k - 2 + 0.5, y): x - 1.5 is entry x, x + 1.5 is entry x + 3.
                    for (std::size_t k = 0; k < across.size(); ++k) across[k] = ridge(col_half[k], row);
                    const float* up = vertical.data() + (yi - b0) * w;
                    const float* down = up + 3 * std::size_t(w);
                    std::uint8_t* px = out.row(std::uint32_t(yi));
                    for (std::uint32_t x = 0; x < w; ++x, px += 4) {
                        const float gx = across[std::size_t(x) + 3] - across[x];
                        const float gy = down[x] - up[x];
                        // The sum of the two slopes acts as light from one side: rising towards
                        // the right or the bottom darkens, falling brightens. With depth 2 a sum
                        // of 0.1 gives 0.8, while 0.2 would give 0.6 and is held at 0.75.
                        const float t = std::clamp(1.0f - depth * (gx + gy), 0.75f, 1.2f);
                        for (int c = 0; c < 3; ++c) px[c] = float_to_byte(byte_to_float(px[c]) * t);
                    }
                }
            }
        },
        8);
    return out;
}

}  // namespace vx

/*
 * Paints opaque pictures whose random details follow from one seed. generate_mask_texture
 * allocates the bitmap, turns the seed into a generator state and hands both to the painter for
 * the chosen texture. The random painters take their numbers from that state on the calling
 * thread, in a fixed order, so changing, adding or reordering a draw changes the picture for
 * existing seeds. Light leaks, discs and dust finish drawing before their parallel painting
 * starts, while grunge draws as it paints and so stays serial. The arcs and the sunset depend on
 * pixel position alone.
 */
#include "engine/creative/overlay_textures.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

using Colour3 = std::array<float, 3>;

// Writes trunc(clamp(v, 0, 1) x 255) per channel, alpha 255.
void write_colour(std::uint8_t* p, const Colour3& c) {
    // Overlapping glows add up past 1, so the limit applied here is what turns their overlap into
    // full brightness instead of a wrapped byte.
    p[0] = trunc_to_byte(c[0] * 255.0f);
    p[1] = trunc_to_byte(c[1] * 255.0f);
    p[2] = trunc_to_byte(c[2] * 255.0f);
    p[3] = 255;
}

// Every pixel from fn(pixel centre x, pixel centre y), rows in parallel.
template <class F>
void paint_pixels(RgbaBitmap& out, F&& fn) {
    // fn runs on several threads at once, so it may read shared tables but must not draw from the
    // generator or write shared state.
    parallel_rows(out.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = out.row(std::uint32_t(y));
            const float py = float(y) + 0.5f;
            for (std::uint32_t x = 0; x < out.width; ++x)
                write_colour(row + std::size_t(x) * 4, fn(float(x) + 0.5f, py));
        }
    });
}

// Sums four Gaussian glows, two centred near each side edge. The glows are fixed before painting,
// so the parallel rows only read them.
void light_leak(RgbaBitmap& out, std::uint64_t& rng, float mn) {
    struct Blob {
        float x, y, rho;
        Colour3 colour;
    };
    static constexpr Colour3 kColours[4] = {
        {1.0f, 0.45f, 0.15f}, {1.0f, 0.2f, 0.35f}, {1.0f, 0.75f, 0.3f}, {0.9f, 0.3f, 0.6f}};
    Blob blobs[4];
    const float W = float(out.width), H = float(out.height);
    // Even blobs land in the left quarter and odd ones in the right quarter: with r1 = 0.4, blob 0
    // sits at 0.1 W and blob 1 at 0.85 W. The radius is at least 0.35 mn, which keeps the division
    // by rho squared away from zero.
    for (int i = 0; i < 4; ++i) {
        const float r1 = xorshift_next_unit(rng);
        const float r2 = xorshift_next_unit(rng);
        const float r3 = xorshift_next_unit(rng);
        blobs[i] = {W * (i % 2 == 1 ? 0.25f * r1 + 0.75f : 0.25f * r1), H * r2, mn * (0.4f * r3 + 0.35f), kColours[i]};
    }
    paint_pixels(out, [&](float px, float py) {
        Colour3 c{0.0f, 0.0f, 0.0f};
        for (const Blob& b : blobs) {
            const float dx = px - b.x, dy = py - b.y;
            // The glow is 0.9 at the centre and about 0.33 at distance rho. It has no cut-off, so
            // each blob tints the whole picture slightly.
            const float g = 0.9f * std::exp(-(dx * dx + dy * dy) / (b.rho * b.rho));
            for (int k = 0; k < 3; ++k) c[k] += g * b.colour[k];
        }
        return c;
    });
}

// Adds up 40 translucent discs or hearts, each a soft fill with a brighter rim. Both kinds take
// the same five draws per shape, so one seed gives the same positions, sizes and intensities for
// either, and only hue and outline differ.
void discs(RgbaBitmap& out, std::uint64_t& rng, float mn, bool hearts) {
    struct Disc {
        float x, y, rho;
        Colour3 colour;
        float intensity;
    };
    std::vector<Disc> list(40);
    const float W = float(out.width), H = float(out.height);
    for (Disc& d : list) {
        d.x = W * xorshift_next_unit(rng);
        d.y = H * xorshift_next_unit(rng);
        d.rho = mn * (0.07f * xorshift_next_unit(rng) + 0.02f);
        const float r = xorshift_next_unit(rng);
        // Hearts stay within 25 degrees of hue 330, while discs spread over 300 degrees from 20.
        d.colour = hue_colour(hearts ? 330.0f + 25.0f * (2.0f * r - 1.0f) : 20.0f + 300.0f * r);
        d.intensity = 0.5f * xorshift_next_unit(rng) + 0.25f;
    }
    // Per row, the discs (in table order) whose box reaches it: the others are skipped anyway.
    parallel_rows(out.height, [&](std::size_t y0, std::size_t y1) {
        // Each call has its own list, reused from row to row to save allocations. Its pointers
        // stay valid because the disc table no longer changes.
        std::vector<const Disc*> near;
        for (std::size_t y = y0; y < y1; ++y) {
            const float py = float(y) + 0.5f;
            near.clear();
            for (const Disc& d : list)
                if (std::fabs((py - d.y) / d.rho) <= 1.2f) near.push_back(&d);
            std::uint8_t* row = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const float px = float(x) + 0.5f;
                Colour3 c{0.0f, 0.0f, 0.0f};
                for (const Disc* dp : near) {
                    const Disc& d = *dp;
                    const float ex = (px - d.x) / d.rho, ey = (py - d.y) / d.rho;
                    // Coordinates are in radii, so the outline of a round disc lies at 1. At 1.2
                    // its rim term has fallen to about 0.001, too faint for the cut to show.
                    if (!(std::fabs(ex) <= 1.2f && std::fabs(ey) <= 1.2f)) continue;
                    const float h = hearts ? shape_sdf(CropShape::Heart, ex, ey) : std::sqrt(ex * ex + ey * ey) - 1.0f;
                    const float q = h / 0.08f;
                    const float rim = std::exp(-(q * q));
                    // The fill is full up to h = -0.15 and gone by h = 0.02, eased by a
                    // smoothstep. At the centre of a round disc the weight is 0.6, all fill; on
                    // the outline (h = 0) it is about 0.52, nearly all rim.
                    const float a = std::clamp((h + 0.15f) / 0.17f, 0.0f, 1.0f);
                    const float weight = 0.6f * (1.0f - a * a * (3.0f - 2.0f * a)) + 0.5f * rim;
                    for (int k = 0; k < 3; ++k) c[k] += d.intensity * weight * d.colour[k];
                }
                write_colour(row + std::size_t(x) * 4, c);
            }
        }
    });
}

// Paints a hue band on black, just outside the circle of the given radius. The centre may lie off
// the picture, as it does for both callers.
void arc(RgbaBitmap& out, float cx, float cy, float radius, float mn) {
    paint_pixels(out, [&](float px, float py) {
        const float dx = px - cx, dy = py - cy;
        // c runs from 0 at the inner edge to 1 at the outer edge of a band 0.12 mn wide. With mn =
        // 1000 and radius 900, a pixel 960 from the centre has c = 0.5, hue 150 and the peak
        // strength 0.55.
        const float c = (std::sqrt(dx * dx + dy * dy) - radius) / (0.12f * mn);
        if (!(c >= 0.0f && c <= 1.0f)) return Colour3{0.0f, 0.0f, 0.0f};
        const Colour3 h = hue_colour(300.0f * c);
        // The sine is 0 at both edges, so the band fades into the black around it without a hard
        // border.
        const float k = 0.55f * std::sin(3.14159265f * c);
        return Colour3{h[0] * k, h[1] * k, h[2] * k};
    });
}

void sunset(RgbaBitmap& out) {
    const float H = float(out.height);
    paint_pixels(out, [&](float, float py) {
        const float c = py / H;
        return Colour3{1.0f - 0.45f * c, 0.55f - 0.35f * c, 0.2f + 0.4f * c};
    });
}

// Dust: every speck and hair point is drawn first, in the generator's order; the mask is then
// painted in bands of rows on the pool. Each pixel's value is the maximum over the stamps that
// reach it, so neither the order nor the banding changes it (stamping at y - band start is exact).
struct DustStamp {
    // Hair points carry -1 as a marker; their strength comes from stamp_hair_point.
    float x, y, radius, value;  // value < 0 marks a hair point
};

// Stamps a soft dot of radius 0.7: strength 0.6 up to distance 0.14, then a smoothstep down to 0
// at 0.7, so 0.3 at 0.42. The position is relative to the mask and may lie outside it, since the
// box is cut to the mask's size.
void stamp_hair_point(FloatMask& mask, float px, float py) {
    const std::uint32_t c0 = std::min(saturating_u32(std::floor(px - 0.7f)), mask.width);
    const std::uint32_t c1 = std::min(saturating_u32(std::ceil(px + 0.7f)), mask.width);
    const std::uint32_t r0 = std::min(saturating_u32(std::floor(py - 0.7f)), mask.height);
    const std::uint32_t r1 = std::min(saturating_u32(std::ceil(py + 0.7f)), mask.height);
    for (std::uint32_t y = r0; y < r1; ++y) {
        for (std::uint32_t x = c0; x < c1; ++x) {
            const float ex = float(x) + 0.5f - px, ey = float(y) + 0.5f - py;
            const float d = std::sqrt(ex * ex + ey * ey);
            if (d > 0.7f) continue;
            float K = 0.6f;
            if (d > 0.14f) {
                const float q = (d - 0.14f) / 0.56f;
                K = 0.6f * (1.0f - q * q * (3.0f - 2.0f * q));
            }
            float& m = mask.at(x, y);
            // Taking the maximum keeps the closely spaced points of a hair from adding up into a
            // brighter line.
            m = std::max(m, K);
        }
    }
}

void dust(RgbaBitmap& out, std::uint64_t& rng, float mn) {
    const std::uint32_t W = out.width, H = out.height;
    const float fw = float(W), fh = float(H);
    std::vector<DustStamp> stamps;
    // One speck per 4000 pixels, at least 40: 1000 x 800 gives 200. The product is taken in 64
    // bits so that large sizes do not overflow.
    const std::uint64_t specks = std::max<std::uint64_t>(std::uint64_t(W) * H / 4000, 40);
    stamps.reserve(std::size_t(specks) + 8 * 64);
    for (std::uint64_t i = 0; i < specks; ++i) {
        const float x = fw * xorshift_next_unit(rng);
        const float y = fh * xorshift_next_unit(rng);
        const float radius = mn * 0.003f * xorshift_next_unit(rng) + 0.6f;
        const float value = 0.5f * xorshift_next_unit(rng) + 0.5f;
        stamps.push_back({x, y, radius, value});
    }
    for (int i = 0; i < 8; ++i) {
        const float sx = fw * xorshift_next_unit(rng);
        const float sy = fh * xorshift_next_unit(rng);
        const float len = (0.2f * xorshift_next_unit(rng) + 0.05f) * mn;
        const float dx = (2.0f * xorshift_next_unit(rng) - 1.0f) * 0.3f * len;
        const float dy = len;
        // Points lie at most half a pixel apart, so their dots merge into a continuous line. The
        // minimum of 1 keeps the divisions by n valid for a hair of no length.
        const auto n = std::max(std::uint32_t(std::ceil(2.0f * std::sqrt(dx * dx + dy * dy))), 1u);
        for (std::uint32_t k = 0; k <= n; ++k)
            stamps.push_back({sx + dx * float(k) / float(n), sy + dy * float(k) / float(n), 0.7f, -1.0f});
    }
    constexpr std::uint32_t kBand = 64;
    // Rounded up so that a short last band is counted: H = 130 gives 3 bands, the last of 2 rows.
    const std::uint32_t bands = (H + kBand - 1) / kBand;
    // The stamps reaching each band.
    std::vector<std::vector<std::uint32_t>> reach(bands);
    for (std::uint32_t i = 0; i < stamps.size(); ++i) {
        const DustStamp& st = stamps[i];
        // This must cover the full extent of the stamp, or a stamp crossing a band border would be
        // cut off there.
        const float r = st.value < 0.0f ? 0.7f : std::max(st.radius, 0.5f);
        const std::uint32_t top = std::min(saturating_u32(std::floor(st.y - r)), H);
        const std::uint32_t bottom = std::min(saturating_u32(std::ceil(st.y + r)), H);
        // Drops stamps with no row on the picture, which also keeps bottom - 1 below from wrapping
        // when bottom is 0.
        if (top >= bottom) continue;
        for (std::uint32_t b = top / kBand; b <= (bottom - 1) / kBand; ++b) reach[b].push_back(i);
    }
    // The units shared out here are bands, not rows. Each band writes its own rows of the output,
    // so no locking is needed.
    parallel_rows(bands, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) {
            const std::uint32_t y0 = std::uint32_t(b) * kBand, y1 = std::min(y0 + kBand, H);
            FloatMask band(W, y1 - y0);
            const float shift = float(y0);
            for (std::uint32_t i : reach[b]) {
                const DustStamp& st = stamps[i];
                if (st.value < 0.0f) stamp_hair_point(band, st.x, st.y - shift);
                else stamp_mask_dab(band, st.x, st.y - shift, st.radius, 0.3f, st.value);
            }
            for (std::size_t k = 0; k < band.data.size(); ++k) {
                const std::uint8_t g = trunc_to_byte(band.data[k] * 230.0f);
                std::uint8_t* p = out.pixels.data() + (std::size_t(y0) * W + k) * 4;
                p[0] = p[1] = p[2] = g;
                p[3] = 255;
            }
        }
    });
}

// Lays fine grain over large soft blotches, both grey: a small noise picture is enlarged, then
// each pixel is shifted a little.
void grunge(RgbaBitmap& out, std::uint64_t& rng) {
    const std::uint32_t W = out.width, H = out.height;
    // An eighth of the size, but never under 2 a side: 23 gives 2 and 24 gives 3.
    const std::uint32_t sw = W < 24 ? 2 : W / 8, sh = H < 24 ? 2 : H / 8;
    RgbaBitmap small = RgbaBitmap::uninitialized(sw, sh);
    for (std::size_t k = 0; k < small.pixel_count(); ++k) {
        const auto g = std::uint8_t(std::uint32_t(85.0f * xorshift_next_unit(rng)) + 170);
        std::uint8_t* p = small.pixels.data() + k * 4;
        p[0] = p[1] = p[2] = g;
        p[3] = 255;
    }
    out = resize_image(small, W, H, ResizeFilter::Triangle);
    for (std::size_t k = 0; k < out.pixel_count(); ++k) {
        // One shift for all three channels keeps the grain free of colour. A draw of 0.75 gives
        // 10. The sum is limited as an int, before the narrowing could wrap it.
        const int n = int(40.0f * xorshift_next_unit(rng)) - 20;
        std::uint8_t* p = out.pixels.data() + k * 4;
        for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(int(p[c]) + n, 0, 255));
        p[3] = 255;
    }
}

}  // namespace

std::array<MaskTexture, kMaskTextureCount> mask_texture_display_order() {
    std::array<MaskTexture, kMaskTextureCount> order{};
    // Inverts the table's positions, which must therefore be 1 to 8 without repeats: Sunset has 3
    // and goes to index 2. A 0 would index outside the array, and a repeat would leave some slot
    // at LightLeak.
    for (const MaskTextureInfo& info : kMaskTextures) order[info.display_position - 1] = info.texture;
    return order;
}

RgbaBitmap generate_mask_texture(std::uint32_t width, std::uint32_t height, MaskTexture texture, std::uint64_t seed) {
    // The pixels start out undefined, so a painter must write every one, alpha included, or
    // replace the bitmap as grunge does.
    RgbaBitmap out = RgbaBitmap::uninitialized(width, height);
    // Past this point both sides are at least 1, which the painters rely on when they divide by
    // the height or by mn.
    if (out.empty()) return out;
    std::uint64_t rng = xorshift_seed_state(seed);
    const float W = float(width), H = float(height);
    const float mn = std::min(W, H);
    switch (texture) {
        case MaskTexture::Bokeh: discs(out, rng, mn, false); break;
        case MaskTexture::Hearts: discs(out, rng, mn, true); break;
        case MaskTexture::Rainbow: arc(out, 0.5f * W, 1.05f * H, 0.9f * mn, mn); break;
        case MaskTexture::Prism: arc(out, 0.2f * W, -0.1f * H, 0.8f * mn, mn); break;
        case MaskTexture::Sunset: sunset(out); break;
        case MaskTexture::Dust: dust(out, rng, mn); break;
        case MaskTexture::Grunge: grunge(out, rng); break;
        case MaskTexture::LightLeak:
        default: light_leak(out, rng, mn); break;
    }
    return out;
}

}  // namespace vx

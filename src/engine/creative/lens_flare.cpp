/*
 * Works out a flare as a sum of light terms per pixel: a white core, a tinted bloom, the terms of
 * the chosen style and a chain of ghost discs. render_lens_flare first fills a Scene with
 * everything that is constant over the picture, then handles rows in parallel, each with its own
 * ghost spans. A vector kernel, where one is usable, does the bulk of a row and flags the pixels
 * it cannot settle. flare_pixel is the reference rule: it redoes the flagged pixels and does the
 * columns the kernel did not cover, or the whole row when there is no kernel.
 */
#include "engine/creative/lens_flare.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/creative/colour_mixing.hpp"
#include "engine/creative/lens_flare_lanes.hpp"

namespace vx {

namespace {

using flare_lanes::Colour3;
using flare_lanes::Ghost;
using flare_lanes::Scene;
using flare_lanes::Span;

// exp(-q) for q >= 0 reaches zero in single precision beyond this, so terms past it are 0.
constexpr float kExpZero = 104.0f;

// q is the exponent itself, already squared by the caller where a bell curve is wanted.
float gauss(float q) { return q > kExpZero ? 0.0f : std::exp(-q); }

// |v|^p, or 0 where |v| < floor: the floors are chosen so that the power lies below 1e-38 there,
// too small to change any sum the flare's bytes come from, and the costly power is skipped.
float abs_pow(float v, float p, float floor) {
    // A floor belongs to its exponent: 0.23 to the power 60 is about 5e-39. Changing p at a call
    // means working out a new floor, or visible parts of a ray may be cut off.
    const float a = std::fabs(v);
    return a < floor ? 0.0f : std::pow(a, p);
}

Colour3 lerp3(const Colour3& k, const Colour3& t, float f) {
    return {k[0] + f * (t[0] - k[0]), k[1] + f * (t[1] - k[1]), k[2] + f * (t[2] - k[2])};
}

// Beyond this distance from its centre a ghost adds exactly nothing: its disc is gone (the clamp
// gives 1, so D = 0) and its rim's exponent passes kExpZero (E = 0). Taken generously.
float ghost_reach(float J) {
    // The rim decides the result, as it always reaches past J. For J = 100 it is 92 + 10.2 * 7,
    // about 163.4, and the margin makes that about 167.
    const float rim = 0.92f * J + std::sqrt(kExpZero) * (0.06f * J + 1.0f);
    return std::max(J, rim) * 1.01f + 2.0f;
}

Span ghost_span(const Ghost& g, float reach, float pcy, std::uint32_t width) {
    if (!(std::isfinite(g.cx) && std::isfinite(g.cy) && std::isfinite(reach))) return {0, width};  // no shortcut
    const float ey = pcy - g.cy;
    if (!(std::fabs(ey) < reach)) return {};
    // Half the chord that the row cuts from the reach circle, plus two pixels of slack. With reach
    // 50 and ey 30 it is 40 + 2, so a ghost at cx = 100 gives the columns 58 to 142.
    const float half = std::sqrt(reach * reach - ey * ey) + 2.0f;
    const float lo = std::floor(g.cx - half), hi = std::ceil(g.cx + half);
    Span s;
    // Clamping comes before the cast because converting a float outside the unsigned range is
    // undefined. A ghost wholly off one side ends with lo equal to hi, an empty span.
    s.lo = lo <= 0.0f ? 0u : lo >= float(width) ? width : std::uint32_t(lo);
    s.hi = hi <= 0.0f ? 0u : hi >= float(width) ? width : std::uint32_t(hi);
    return s;
}

void add_ghosts(const Ghost* ghosts, const Span* spans, std::size_t count, std::uint32_t px, float pcx, float pcy,
                Colour3& col) {
    for (std::size_t i = 0; i < count; ++i) {
        if (px < spans[i].lo || px >= spans[i].hi) continue;  // exactly nothing there
        const Ghost& g = ghosts[i];
        const float ex = pcx - g.cx, ey = pcy - g.cy;
        const float d = std::sqrt(ex * ex + ey * ey);
        // D is a filled disc, 1 up to 0.85 J and easing smoothly to 0 at J; E is a soft bright rim
        // centred on 0.92 J. For J = 100 and d = 92.5, D is 0.5 and E about 0.995, so v is about
        // 0.8 times the intensity. The extra 1 in the rim's width keeps it about a pixel wide on
        // tiny ghosts.
        const float a = std::clamp((d - 0.85f * g.J) / (g.J - 0.85f * g.J), 0.0f, 1.0f);
        const float D = 1.0f - a * a * (3.0f - 2.0f * a);
        const float b = (d - 0.92f * g.J) / (0.06f * g.J + 1.0f);
        const float E = gauss(b * b);
        const float v = (0.5f * E + 0.6f * D) * g.intensity;
        if (v == 0.0f) continue;
        for (int c = 0; c < 3; ++c) col[c] += v * g.colour[c];
    }
}

// One pixel by the rule, into o (R, G, B, A).
void flare_pixel(const Scene& sc, const Span* spans, std::uint32_t px, std::uint32_t py, std::uint8_t* o) {
    const FlareStyle style = sc.style;
    const float s = sc.s, W = sc.W, lx = sc.lx, ly = sc.ly;
    const Colour3 &T = sc.T, &ring = sc.ring, &sun = sc.sun, &streak = sc.streak;
    const float pcy = float(py) + 0.5f;
    const float dy = pcy - ly;
    const float pcx = float(px) + 0.5f;
    const float dx = pcx - lx;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float rs = r / s;
    // u is the wide bloom and w the tight core, used by every style. With s = 100, a pixel 18 away
    // has w = 0.37 but u = 0.94.
    const float u = gauss(2.0f * (rs * rs));
    const float rc = r / (0.18f * s);
    const float w = gauss(rc * rc);
    Colour3 col{0.0f, 0.0f, 0.0f};
    switch (style) {
        case FlareStyle::Classic: {
            const float th = std::atan2(dy, dx);
            // The absolute cosines peak 12 and 18 times a turn, and the high powers narrow those
            // peaks to thin rays. The 0.7 turns the second set so that the two do not line up
            // evenly.
            const float J = std::exp(-r / (2.2f * s)) *
                            (abs_pow(std::cos(6.0f * th), 60.0f, 0.23f) +
                             0.6f * abs_pow(std::cos(9.0f * th + 0.7f), 120.0f, 0.48f)) *
                            0.8f;
            // A faint ring of radius 1.6 s: with s = 100 it peaks at 160 and drops to 1/e of that
            // 8 pixels to either side.
            const float q = (r - 1.6f * s) / (0.08f * s);
            const float V = gauss(q * q);
            for (int c = 0; c < 3; ++c) col[c] = w + T[c] * (0.9f * u + J) + 0.12f * V * ring[c];
            break;
        }
        case FlareStyle::Sun: {
            const float th = std::atan2(dy, dx);
            const float E = abs_pow(std::cos(12.0f * th), 30.0f, 0.054f);
            const float q = r / (2.0f * s);
            const float F = 0.8f * gauss(q * q) + 0.6f * u;
            const float G = std::exp(-r / (1.5f * s));
            for (int c = 0; c < 3; ++c) col[c] = 1.2f * w + sun[c] * (F + 0.5f * G * E);
            break;
        }
        case FlareStyle::Streak: {
            // The streak's thickness follows the size but its length follows the picture width:
            // with s = 100 and W = 1000 it falls to 1/e at 5 pixels vertically and at 450
            // horizontally.
            const float q = dy / (0.05f * s);
            const float D = gauss(q * q);
            const float E = std::exp(-std::fabs(dx) / (0.45f * W));
            const float uu = 0.6f * u + 1.2f * E * D;
            for (int c = 0; c < 3; ++c) col[c] = w + streak[c] * uu;
            break;
        }
        case FlareStyle::Halo: {
            const float qa = (r - s) / (0.08f * s);
            const float qb = (r - s) / (0.12f * s);
            const float a = gauss(qa * qa), b = gauss(qb * qb);
            const float uu = 0.5f * u + 0.25f * b;
            // Red peaks slightly inside the ring and blue slightly outside, at 95 and 105 for s =
            // 100 with green at 100, which gives the halo its coloured fringes.
            const float qr = (r - 0.95f * s) / (0.08f * s);
            const float qbl = (r - 1.05f * s) / (0.08f * s);
            col[0] = w + T[0] * uu + 0.35f * gauss(qr * qr);
            col[1] = w + T[1] * uu + 0.35f * a;
            col[2] = w + T[2] * uu + 0.35f * gauss(qbl * qbl);
            break;
        }
        case FlareStyle::Spark: {
            const float th2 = 2.0f * std::atan2(dy, dx);
            // D peaks along the axes and E along the diagonals, eight rays in all. P adds four
            // shorter, weaker ones at 67.5 degrees and each quarter turn from there.
            const float D = abs_pow(std::cos(th2), 400.0f, 0.8f);
            const float E = abs_pow(std::cos(th2 + 1.5707964f), 400.0f, 0.8f);
            const float P = abs_pow(std::cos(th2 + 0.7853982f), 300.0f, 0.74f);
            const float uu =
                0.5f * u + std::exp(-r / (3.0f * s)) * std::max(D, E) + 0.5f * std::exp(-r / (1.2f * s)) * P;
            for (int c = 0; c < 3; ++c) col[c] = 1.3f * w + T[c] * uu;
            break;
        }
        case FlareStyle::Orbs:
            for (int c = 0; c < 3; ++c) col[c] = 0.8f * w + T[c] * 0.4f * u;
            break;
    }
    add_ghosts(sc.ghosts, spans, sc.ghost_count, px, pcx, pcy, col);
    for (int c = 0; c < 3; ++c) o[c] = trunc_to_byte(col[c] * 255.0f);
    o[3] = 255;
}

}  // namespace

RgbaBitmap render_lens_flare(std::uint32_t width, std::uint32_t height, float lx, float ly, float size,
                             FlareStyle style, float hue) {
    RgbaBitmap out = RgbaBitmap::uninitialized(width, height);
    if (out.empty()) return out;
    // The style indexes kFlareStyles below, so an unknown code has to be replaced before that.
    if (std::size_t(style) >= kFlareStyleCount) style = FlareStyle::Classic;
    Scene sc;
    sc.style = style;
    sc.s = size >= 4.0f ? size : 4.0f;  // not-a-number also gives 4
    sc.lx = lx;
    sc.ly = ly;
    const float W = float(width), H = float(height);
    sc.W = W;
    const Colour3 pure = hue_colour(hue);
    const Colour3 T{0.45f + 0.55f * pure[0], 0.45f + 0.55f * pure[1], 0.45f + 0.55f * pure[2]};
    sc.T = T;
    sc.ring = hue_colour(hue + 30.0f);
    sc.sun = lerp3({1.0f, 0.75f, 0.35f}, T, 0.3f);
    sc.streak = lerp3({0.35f, 0.6f, 1.0f}, T, 0.4f);

    struct GhostRow {
        float t, radius;
        float hue_offset;  // NaN: the tint
        float intensity;
    };
    static constexpr GhostRow kGhosts[6] = {
        {0.45f, 0.10f, 40.0f, 0.18f},  {0.75f, 0.05f, 180.0f, 0.25f}, {1.15f, 0.16f, 90.0f, 0.12f},
        {1.45f, 0.07f, -40.0f, 0.22f}, {1.8f, 0.24f, 220.0f, 0.08f},  {-0.3f, 0.06f, NAN, 0.15f},
    };
    Ghost* ghosts = sc.ghosts;
    std::size_t& ghost_count = sc.ghost_count;
    if (kFlareStyles[std::size_t(style)].ghosts) {
        const float mn = std::min(W, H);
        for (const GhostRow& row : kGhosts) {
            Ghost g;
            // t = 0 is the light, 0.5 the picture's centre and 1 the light mirrored through it; a
            // negative t lies behind the light. With W = 1000 and lx = 200, t = 0.45 gives 470 and
            // t = -0.3 gives 20.
            g.cx = lx + 2.0f * row.t * (W / 2.0f - lx);
            g.cy = ly + 2.0f * row.t * (H / 2.0f - ly);
            g.J = row.radius * mn * (style == FlareStyle::Orbs ? 1.6f : 1.0f);
            g.colour = std::isnan(row.hue_offset) ? T : hue_colour(hue + row.hue_offset);
            g.intensity = row.intensity;
            // At most six ghosts are stored. A longer kGhosts would also need larger arrays in
            // Scene, reach and spans.
            ghosts[ghost_count++] = g;
        }
    }

    float reach[6];
    for (std::size_t i = 0; i < ghost_count; ++i) reach[i] = ghost_reach(ghosts[i].J);
    // The widest row kernel the processor level allows, if any.
    const auto row_kernel = !flare_lanes::scene_fits(sc) ? nullptr
                            : cpu_has(CpuLevel::Avx512)  ? &flare_lanes::row_avx512
                            : cpu_has(CpuLevel::Avx2)    ? &flare_lanes::row_avx2
                                                         : nullptr;
    const bool lanes = row_kernel != nullptr;
    // One allocation holds the three column tables end to end. The scene keeps bare pointers into
    // it, so it must not be resized or destroyed before the rows are done.
    std::vector<double> columns(lanes ? 3 * std::size_t(width) : 0);
    if (lanes) {
        flare_lanes::column_terms(sc, width, columns.data(), columns.data() + width, columns.data() + 2 * width);
        sc.column_glow = columns.data();
        sc.column_core = columns.data() + width;
        sc.column_streak = columns.data() + 2 * width;
    }
    parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
        std::vector<std::uint8_t> unsure(lanes ? width : 0);
        for (std::size_t py = y0; py < y1; ++py) {
            std::uint8_t* o = out.row(std::uint32_t(py));
            const float pcy = float(py) + 0.5f;
            Span spans[6];
            for (std::size_t i = 0; i < ghost_count; ++i) spans[i] = ghost_span(ghosts[i], reach[i], pcy, width);
            std::size_t done = 0;
            if (lanes) {
                // The kernel covers whole groups only: at width 1003 with eight lanes it returns
                // 1000 and the last three pixels go to flare_pixel. It sets unsure for every pixel
                // it covers, so the buffer can be reused from row to row without clearing.
                done = row_kernel(sc, std::uint32_t(py), width, spans, o, unsure.data());
                for (std::size_t px = 0; px < done; ++px)
                    if (unsure[px]) flare_pixel(sc, spans, std::uint32_t(px), std::uint32_t(py), o + px * 4);
            }
            for (std::size_t px = done; px < width; ++px)
                flare_pixel(sc, spans, std::uint32_t(px), std::uint32_t(py), o + px * 4);
        }
    });
    return out;
}

}  // namespace vx

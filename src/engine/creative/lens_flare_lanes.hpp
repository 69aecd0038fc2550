// What render_lens_flare shares with its vector row kernels: the scene worked out once per
// picture (style, size, light, tints and ghosts) and the ghosts' column spans per row.
//
// The kernels (eight lanes on AVX-512, four on AVX2, one source in lens_flare_lanes.inc) work each pixel out in double precision with closed forms of the angle
// terms instead of the arc tangent and cosines, far more precisely than the single-precision
// rule itself can be off from exact arithmetic. Where the exact value lies so near a byte's edge
// that the rule's own rounding could land on either side, it leaves the pixel to the rule: so
// every byte it writes is the byte the rule gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/creative/lens_flare.hpp"

namespace vx::flare_lanes {

using Colour3 = std::array<float, 3>;

struct Ghost {
    float cx, cy;  // centre
    float J;       // radius
    Colour3 colour;
    float intensity;
};

// The columns [lo, hi) of a row whose pixel centres may lie within a ghost's reach.
struct Span {
    std::uint32_t lo = 0, hi = 0;
};

struct Scene {
    FlareStyle style;
    float s;       // the size, at least 4
    float W;       // the picture's width
    float lx, ly;  // the light
    Colour3 T, ring, sun, streak;
    Ghost ghosts[6];
    std::size_t ghost_count = 0;
    // One value a column of the row (column_terms): the factors along x of the light's glow
    // (exp(-2 dx^2 / s^2)), of its core (exp(-(dx / 0.18 s)^2)) and of the streak's fade
    // (exp(-|dx| / 0.45 W)), dx from the light to the column's centre. The glow and core are
    // each that times the same factor along y, so a row takes one product a pixel for each
    // instead of an exponential. The kernels need them.
    const double* column_glow = nullptr;
    const double* column_core = nullptr;
    const double* column_streak = nullptr;
};

// The column factors of a scene over `width` columns, into glow, core and streak.
void column_terms(const Scene& scene, std::uint32_t width, double* glow, double* core, double* streak);

// Whether the kernel can take the scene: every value finite and of a size it handles.
bool scene_fits(const Scene& scene);

// Row py of a picture `width` wide into out (R, G, B, A bytes), groups of eight pixels (four on
// AVX2) from the start: writes every pixel and sets unsure[x] to 1 where the rule must decide it
// instead (0 elsewhere). Returns how many pixels it covered (a multiple of the group).
std::size_t row_avx512(const Scene& scene, std::uint32_t py, std::uint32_t width, const Span* spans, std::uint8_t* out,
                       std::uint8_t* unsure);
std::size_t row_avx2(const Scene& scene, std::uint32_t py, std::uint32_t width, const Span* spans, std::uint8_t* out,
                     std::uint8_t* unsure);

}  // namespace vx::flare_lanes

// What the adjustment pipeline shares with its vector kernels. The kernels are written once in
// adjust_lanes.inc and built per instruction set (adjust_avx2.cpp, adjust_avx512.cpp); the
// pipeline picks one set from the processor and runs the plain loops below everywhere else and
// for the last pixels of a row. Every set gives the same bytes as the plain loops.
#pragma once

#include <array>
#include <cstdint>

#include "engine/pixel/adjust.hpp"

namespace vx::adjust_detail {

// Which stages of the per-pixel pass run; each combination gets its own loop.
enum StageBits : unsigned {
    kHighShadow = 1,  // highlights or shadows: a luma-dependent offset between the tables
    kHue = 2,
    kCurves = 4,  // curves, fade and rounding folded into one byte table per channel
    kFade = 8,    // fade on continuous values (only without curves)
};
inline constexpr unsigned kStageCombinations = 16;

// The per-call tables of the pass.
struct PassTables {
    // Stage 1 (and the warmth/tint offset when no luma offset separates them) per byte.
    float first[3][256];
    // Warmth/tint offsets added after the luma offset.
    float wt[3];
    // Curves, fade and the byte conversion, by the rounded channel value.
    std::uint8_t out[3][256];
    std::int32_t out32[3][256];  // the same, widened for vector gathers
    float fade_mul, fade_add;
};

// The parameters of the vignette and grain pass: centre, corner distance and the two sliders.
struct VignetteGrain {
    float cx, cy, r, vignette, grain;
};

// The colour pass on w pixels of one row, for the stage combination S (plain loop).
template <unsigned S>
void pass_row(const AdjustPixelPass& pass, const PassTables& t, const std::uint8_t* s, std::uint8_t* p,
              std::uint32_t w);

// Vignette (weights mw, or none) and grain (noise, or none) on n pixels (plain loop).
template <bool Vig, bool Darken>
void vignette_grain_pixels(std::uint8_t* p, std::uint32_t n, const float* mw, const float* noise);

// The vignette weight of one pixel from its squared distances to the centre.
float vignette_weight(float dx2, float dy2, const VignetteGrain& v);

// The seed of row y's grain generator and one step of it.
inline std::uint64_t grain_seed(std::uint64_t y) { return (y * 0x360E611891144D9Bull + 0x08D12E6B76C84D11ull) | 1ull; }
inline float grain_value(std::uint64_t& s, float grain) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    float u = float(s >> 40) * (1.0f / 16777216.0f);
    return grain * (2.0f * u - 1.0f) * 0.18f;
}

// One instruction set's kernels.
struct AdjustKernels {
    using ColourRows = void (*)(const AdjustPixelPass&, const PassTables&, const std::uint8_t*, std::uint8_t*,
                                std::uint32_t);
    using VignetteGrainRow = void (*)(std::uint8_t* p, std::uint32_t w, const float* mw, const float* noise);
    // Grain of G blocks of rows: block j is rows y[j] .. y[j] + count[j] - 1 (count 1..8) into
    // out[j], row after row.
    using GrainBlocks = void (*)(const std::uint32_t* y, const int* count, std::uint32_t w, float grain,
                                 float* const* out);

    std::array<ColourRows, kStageCombinations> colour;
    // Weights of columns [x0, x1) of a row into m.
    void (*vignette_weights)(const float* dx2, float dy2, std::uint32_t x0, std::uint32_t x1, const VignetteGrain& v,
                             float* m);
    // m[x] = m[w - x] for x in [1, w / 2).
    void (*mirror_left)(float* m, std::uint32_t w);
    // Vignette that darkens, vignette that lightens, no vignette.
    std::array<VignetteGrainRow, 3> vignette_grain;
    // For 1, 2 and 4 blocks side by side; null where the plain generators serve.
    std::array<GrainBlocks, 3> grain_blocks;
};

const AdjustKernels& kernels_avx2();    // needs AVX2 and FMA
const AdjustKernels& kernels_avx512();  // needs AVX-512 F, BW and VBMI

}  // namespace vx::adjust_detail

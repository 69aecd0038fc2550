// What the compositing driver (composite.cpp) shares with its lane kernels: the canvas planes a
// span is composited into, the transformed-layer sampler's parameters, and the table of kernels
// one instruction set provides.
//
// The kernels are written once, in composite_lanes.inc, and compiled three times: eight lanes for
// the baseline instruction set (in composite.cpp), eight lanes with AVX2 and FMA
// (composite_avx2.cpp) and sixteen lanes with AVX-512 (composite_avx512.cpp). Every set performs
// the same IEEE operations per pixel in the same order, so all three give identical bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx::composite_detail {

// A canvas row (or a segment of one) as four planes; each pointer is at the first column of the
// span being composited.
struct Planes {
    float* r;
    float* g;
    float* b;
    float* a;
};

// Inverse-maps canvas pixel centres into a layer and samples it with four alpha-weighted taps.
struct TransformSampler {
    const RgbaBitmap* bitmap = nullptr;  // the layer's own pixels
    RgbaBitmap shrunk;                   // their pre-shrunk copy, used when use_shrunk
    bool use_shrunk = false;
    float k = 1.0f;
    float w = 0, h = 0, half_w = 0, half_h = 0;
    float cos_t = 1, sin_t = 0, cx = 0, cy = 0, sxp = 1, syp = 1;
    // The output box in canvas pixels, half-open, already clipped; empty when x0 >= x1.
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    const RgbaBitmap& source() const { return use_shrunk ? shrunk : *bitmap; }
};

// Composites n layer pixels (RGBA bytes) into the planes with the layer's opacity.
using SpanFn = void (*)(Planes p, const std::uint8_t* src, std::size_t n, float opacity);
// The sampler's output pixels for canvas row y, columns [c0, c1), written as RGBA bytes. Every
// pixel depends only on its own column, so any split of a row into pieces gives the same bytes.
using SampleRowFn = void (*)(const TransformSampler& s, std::int64_t y, std::int64_t c0, std::int64_t c1,
                             std::uint8_t* out);

// One layer's part of a row segment, for the flatten kernel.
struct SegmentLayer {
    const std::uint8_t* src;   // the layer's pixel at segment column `begin`
    std::uint32_t begin, end;  // the segment columns it covers, half-open, begin < end
    float opacity;             // 0 < opacity <= 1
    BlendMode mode;            // one of the kBlendModeCount modes
};
// A whole row segment of n pixels: every layer composited in order over transparency, each
// pixel kept in registers from the first layer to its bytes in out.
using FlattenSegmentFn = void (*)(const SegmentLayer* layers, std::size_t count, std::size_t n, std::uint8_t* out);

struct KernelSet {
    std::array<SpanFn, kBlendModeCount> span;  // indexed by blend mode
    SampleRowFn sample_row;
    FlattenSegmentFn flatten_segment;
};

// The kernel sets; only call one the processor supports.
const KernelSet& kernels_base();
const KernelSet& kernels_avx2();
const KernelSet& kernels_avx512();

}  // namespace vx::composite_detail

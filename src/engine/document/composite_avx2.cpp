// The compositing lane kernels on eight lanes for processors with AVX2 and FMA. Only the kernels
// are compiled for that instruction set: every header is included before the target switch, so
// no shared library code is built with it.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/document/composite_kernels.hpp"
#include "engine/pixel/raster.hpp"

// The vector helpers never cross an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC builds the kernels at -O3 (IEEE semantics unchanged): it schedules their long straight
// runs of vector code better than -O2 does.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#pragma GCC optimize("O3")
#endif

namespace vx::composite_detail {
namespace lanes_avx2 {
namespace {
#define VX_LANES 8
#define VX_ISA 1
#include "engine/document/composite_lanes.inc"
#undef VX_ISA
#undef VX_LANES
}  // namespace
}  // namespace lanes_avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const KernelSet& kernels_avx2() { return lanes_avx2::kKernelSet; }

}  // namespace vx::composite_detail

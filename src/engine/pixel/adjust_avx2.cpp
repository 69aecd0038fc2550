// The adjustment kernels on eight lanes for processors with AVX2 and FMA. Only the kernels are
// compiled for that instruction set: every header is included before the target switch, so no
// shared library code is built with it.
#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/pixel_map.hpp"
#include "engine/pixel/adjust_kernels.hpp"

// The vector helpers never cross an ABI boundary. The intrinsics' own "undefined" start values
// trip a false uninitialised-use warning in this compiler.
#pragma GCC diagnostic ignored "-Wpsabi"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// GCC builds the kernels at -O3 (IEEE semantics unchanged): it keeps the small per-group arrays
// of the loops in registers, which -O2 does not.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#pragma GCC optimize("O3")
#endif

namespace vx::adjust_detail {
namespace lanes_avx2 {
namespace {
#define VX_LANES 8
#define VX_ISA 1
#define VX_GROUPS 1
#include "engine/pixel/adjust_lanes.inc"
#undef VX_GROUPS
#undef VX_ISA
#undef VX_LANES
}  // namespace
}  // namespace lanes_avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const AdjustKernels& kernels_avx2() { return lanes_avx2::kKernelSet; }

}  // namespace vx::adjust_detail

// The compositing lane kernels on sixteen lanes for processors with AVX-512 (F, BW, DQ, VL).
// Only the kernels are compiled for that instruction set: every header is included before the
// target switch, so no shared library code is built with it.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/document/composite_kernels.hpp"
#include "engine/pixel/raster.hpp"

// The vector helpers never cross an ABI boundary. The intrinsics' own "undefined" start values
// trip a false uninitialised-use warning in this compiler.
#pragma GCC diagnostic ignored "-Wpsabi"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// GCC builds the kernels at -O3 (IEEE semantics unchanged): it schedules their long straight
// runs of vector code better than -O2 does.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,bmi,bmi2")
#pragma GCC optimize("O3")
#endif

namespace vx::composite_detail {
namespace lanes_avx512 {
namespace {
#define VX_LANES 16
#define VX_ISA 2
#include "engine/document/composite_lanes.inc"
#undef VX_ISA
#undef VX_LANES
}  // namespace
}  // namespace lanes_avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const KernelSet& kernels_avx512() { return lanes_avx512::kKernelSet; }

}  // namespace vx::composite_detail

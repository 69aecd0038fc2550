// The adjustment kernels on eight lanes for processors with AVX2 and FMA. Only the kernels are
// compiled for that instruction set: every header is included before the target switch, so no
// shared library code is built with it.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/pixel_map.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/adjust_kernels.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx2,fma")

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

VX_TARGET_END

const AdjustKernels& kernels_avx2() { return lanes_avx2::kKernelSet; }

}  // namespace vx::adjust_detail

VX_SIMD_DIAGNOSTICS_END

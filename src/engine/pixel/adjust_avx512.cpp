// The adjustment kernels on sixteen lanes for processors with AVX-512 (F, BW, VBMI). Only the
// kernels are compiled for that instruction set: every header is included before the target
// switch, so no shared library code is built with it.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/pixel_map.hpp"
#include "engine/core/simd_lanes.hpp"
#include "engine/pixel/adjust_kernels.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512bw,avx512vbmi,avx2,fma")

namespace vx::adjust_detail {
namespace lanes_avx512 {
namespace {
#define VX_LANES 16
#define VX_ISA 2
#define VX_GROUPS 4
#include "engine/pixel/adjust_lanes.inc"
#undef VX_GROUPS
#undef VX_ISA
#undef VX_LANES
}  // namespace
}  // namespace lanes_avx512

VX_TARGET_END

const AdjustKernels& kernels_avx512() { return lanes_avx512::kKernelSet; }

}  // namespace vx::adjust_detail

VX_SIMD_DIAGNOSTICS_END

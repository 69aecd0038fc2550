// The compositing lane kernels on sixteen lanes for processors with AVX-512 (F, BW, DQ, VL).
// Only the kernels are compiled for that instruction set: every header is included before the
// target switch, so no shared library code is built with it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/core/simd_lanes.hpp"
#include "engine/document/composite_kernels.hpp"
#include "engine/pixel/raster.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,bmi,bmi2")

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

VX_TARGET_END

const KernelSet& kernels_avx512() { return lanes_avx512::kKernelSet; }

}  // namespace vx::composite_detail

VX_SIMD_DIAGNOSTICS_END

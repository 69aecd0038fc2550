// The compositing lane kernels on eight lanes for processors with AVX2 and FMA. Only the kernels
// are compiled for that instruction set: every header is included before the target switch, so
// no shared library code is built with it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/core/simd_lanes.hpp"
#include "engine/document/composite_kernels.hpp"
#include "engine/pixel/raster.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN
VX_TARGET_BEGIN("avx2,fma")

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

VX_TARGET_END

const KernelSet& kernels_avx2() { return lanes_avx2::kKernelSet; }

}  // namespace vx::composite_detail

VX_SIMD_DIAGNOSTICS_END

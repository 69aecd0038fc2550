// Vector lanes and the compiler switches around code built for one instruction set.
//
// - `v4` and `v8`: four and eight float lanes (GCC vector extensions), with `load4` / `store4`
//   moving a `v4` to and from unaligned floats.
// - VX_SIMD_DIAGNOSTICS_BEGIN / VX_SIMD_DIAGNOSTICS_END: silence, between them, the two false
//   warnings vector code trips: -Wpsabi (the vector helpers never cross an ABI boundary) and,
//   in GCC, -Wmaybe-uninitialized (the intrinsics' own "undefined" start values).
// - VX_TARGET_BEGIN("isa,list") / VX_TARGET_END: every function defined between them is built
//   for that instruction set; GCC builds them at -O3 (IEEE semantics unchanged), which keeps
//   the kernels' long straight runs of vector code in registers better than -O2 does. Include
//   every header before the switch, so no shared library code is built for the instruction set.
//
// The intrinsics come along: <emmintrin.h> with SSE2, <immintrin.h> on x86-64.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define VX_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define VX_SIMD_DIAGNOSTICS_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define VX_TARGET_BEGIN(isa) VX_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define VX_TARGET_END _Pragma("clang attribute pop")
#else
#define VX_SIMD_DIAGNOSTICS_BEGIN                                                \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpsabi\"") \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define VX_TARGET_BEGIN(isa) _Pragma("GCC push_options") VX_PRAGMA(GCC target(isa)) _Pragma("GCC optimize(\"O3\")")
#define VX_TARGET_END _Pragma("GCC pop_options")
#endif
#define VX_SIMD_DIAGNOSTICS_END _Pragma("GCC diagnostic pop")

VX_SIMD_DIAGNOSTICS_BEGIN

namespace vx {

using v4 = float __attribute__((vector_size(16)));
using v8 = float __attribute__((vector_size(32)));

inline v4 load4(const float* p) {
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace vx

VX_SIMD_DIAGNOSTICS_END

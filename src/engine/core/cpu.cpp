// Finding the processor's instruction sets. GCC's and Clang's __builtin_cpu_supports also check
// that the operating system saves the wide registers, so a level found here is safe to run.
#include "engine/core/cpu.hpp"

#include <algorithm>
#include <atomic>

namespace vx {
namespace {

// Picks the highest instruction-set level the processor supports and keeps the level in force,
// which can be lowered at run time. Detection runs once and its result is both the starting value
// and the ceiling; cpu_level reads the current one.
CpuLevel detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!avx2) return CpuLevel::Baseline;
    // The levels are cumulative: if one of these six is absent the answer stays Avx2, even when
    // the others are there.
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (!avx512) return CpuLevel::Avx2;
    return __builtin_cpu_supports("avx512vbmi") ? CpuLevel::Avx512Vbmi : CpuLevel::Avx512;
#else
    return CpuLevel::Baseline;
#endif
}

// A static inside the function is set on first use, so initialisers in other source files can
// already ask for the level.
std::atomic<CpuLevel>& level_in_force() {
    static std::atomic<CpuLevel> level{cpu_detected_level()};
    return level;
}

}  // namespace

CpuLevel cpu_detected_level() {
    static const CpuLevel detected = detect();
    return detected;
}

CpuLevel cpu_level() { return level_in_force().load(std::memory_order_relaxed); }

// Returns the level that was in force, so a caller can pass it back to restore it. The change
// applies to all threads; on an AVX2 machine a request for Avx512 gives Avx2.
CpuLevel limit_cpu_level(CpuLevel level) {
    return level_in_force().exchange(std::min(level, cpu_detected_level()), std::memory_order_relaxed);
}

std::string_view cpu_level_name(CpuLevel level) {
    switch (level) {
        case CpuLevel::Baseline: return "baseline";
        case CpuLevel::Avx2: return "AVX2";
        case CpuLevel::Avx512: return "AVX-512";
        case CpuLevel::Avx512Vbmi: return "AVX-512 VBMI";
    }
    return "baseline";
}

}  // namespace vx

// The processor's vector instruction sets, decided in one place. Every vector kernel family asks
// cpu_level() which of its builds may run; each level includes everything below it, and every
// level gives the same bytes (the kernels are written to that contract and the tests prove it by
// holding the level down with limit_cpu_level).
#pragma once

#include <cstdint>
#include <string_view>

namespace vx {

enum class CpuLevel : std::uint8_t {
    Baseline = 0,    // what the compiler targets by default (SSE2 on x86-64)
    Avx2 = 1,        // AVX2 with FMA
    Avx512 = 2,      // AVX-512 F, BW, DQ and VL, with AVX2, FMA, BMI and BMI2
    Avx512Vbmi = 3,  // the above with the byte permutes of AVX-512 VBMI
};
inline constexpr CpuLevel kCpuLevels[] = {CpuLevel::Baseline, CpuLevel::Avx2, CpuLevel::Avx512, CpuLevel::Avx512Vbmi};

// What this processor (and its operating system) supports; found once.
CpuLevel cpu_detected_level();
// The level the kernels use: the detected one, unless held lower.
CpuLevel cpu_level();
inline bool cpu_has(CpuLevel level) { return std::uint8_t(level) <= std::uint8_t(cpu_level()); }

// Holds the kernels at or below `level` (never above what was detected) and returns the level in
// force before. Tests and benchmarks use this to run each kernel build the machine offers.
CpuLevel limit_cpu_level(CpuLevel level);

// Holds the level down for a scope and restores the previous one when it ends.
class CpuLevelLimit {
public:
    explicit CpuLevelLimit(CpuLevel level) : before_(limit_cpu_level(level)) {}
    ~CpuLevelLimit() { limit_cpu_level(before_); }
    CpuLevelLimit(const CpuLevelLimit&) = delete;
    CpuLevelLimit& operator=(const CpuLevelLimit&) = delete;

private:
    CpuLevel before_;
};

// "baseline", "AVX2", "AVX-512", "AVX-512 VBMI".
std::string_view cpu_level_name(CpuLevel level);

}  // namespace vx

// Runs a check once for each processor level this machine offers, widest first, and restores
// the level in force afterwards.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "engine/core/cpu.hpp"

namespace cpu_levels {

template <class Check>
void on_every_cpu_level(Check check) {
    for (vx::CpuLevel level : vx::kCpuLevels) {
        if (level > vx::cpu_detected_level()) break;
        vx::CpuLevelLimit limit(level);
        SCOPED_TRACE("instruction sets: " + std::string(vx::cpu_level_name(level)));
        check(level);
    }
}

}  // namespace cpu_levels

// The processor level: held down for a scope, never raised past what the machine has.
#include "engine/core/cpu.hpp"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(CpuLevel, LimitsHoldTheLevelDownAndNeverRaiseIt) {
    const CpuLevel top = cpu_detected_level();
    ASSERT_EQ(cpu_level(), top);
    {
        CpuLevelLimit baseline(CpuLevel::Baseline);
        EXPECT_EQ(cpu_level(), CpuLevel::Baseline);
        EXPECT_TRUE(cpu_has(CpuLevel::Baseline));
        EXPECT_FALSE(cpu_has(CpuLevel::Avx2));
        {
            CpuLevelLimit widest(CpuLevel::Avx512Vbmi);  // as far as the processor goes, no further
            EXPECT_EQ(cpu_level(), top);
        }
        EXPECT_EQ(cpu_level(), CpuLevel::Baseline);
    }
    EXPECT_EQ(cpu_level(), top);
    EXPECT_EQ(limit_cpu_level(CpuLevel::Baseline), top);
    EXPECT_EQ(limit_cpu_level(top), CpuLevel::Baseline);
}

}  // namespace
}  // namespace vx

// The guided filter: its degenerate radius, a constant guide, edges kept from the guide, and
// independence from the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/smart/guided_filter.hpp"

namespace vx {
namespace {

TEST(GuidedFilter, TinyRadiusReturnsTheInputClamped) {
    const std::vector<float> guide = {0.1f, 0.9f, 0.4f, 0.3f, 0.8f, 0.2f};
    const std::vector<float> input = {-0.5f, 0.25f, 1.5f, 0.5f, 0.75f, 0.0f};
    const HugeVec<float> q = refine_mask(guide, input, 3, 2, 0.2f, 0.001f);
    const std::vector<float> want = {0.0f, 0.25f, 1.0f, 0.5f, 0.75f, 0.0f};
    ASSERT_EQ(q.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(q[i], want[i], 1e-6f);
    EXPECT_TRUE(refine_mask(guide, input, 0, 2, 3.0f, 0.001f).empty());
}

TEST(GuidedFilter, ConstantGuideBlursTheInputTwice) {
    const std::uint32_t w = 40, h = 30;
    std::vector<float> guide(w * h, 0.5f), input(w * h);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = (i % w < 20) ? 0.9f : 0.1f;
    const HugeVec<float> q = refine_mask(guide, input, w, h, 3.0f, 0.01f);
    const HugeVec<float> twice = box_blur_passes(box_blur_passes(input, w, h, 1, 3.0f), w, h, 1, 3.0f);
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], twice[i], 1e-4f) << i;
}

TEST(GuidedFilter, KeepsTheGuidesEdgeAndDoesNotDependOnThreads) {
    const std::uint32_t w = 64, h = 48;
    std::vector<float> guide(w * h), input(w * h);
    for (std::size_t i = 0; i < guide.size(); ++i) {
        const bool right = i % w >= 32;
        guide[i] = right ? 0.9f : 0.1f;
        input[i] = right ? 0.8f : 0.2f;
    }
    const HugeVec<float> q = refine_mask(guide, input, w, h, 4.0f, 0.001f);
    const HugeVec<float> blurred = box_blur_passes(input, w, h, 1, 4.0f);
    const std::size_t row = 24 * w;
    // Beside the edge the plain blur has mixed the sides; the guided result has not.
    EXPECT_GT(std::fabs(blurred[row + 31] - 0.2f), 0.1f);
    EXPECT_NEAR(q[row + 31], 0.2f, 0.02f);
    EXPECT_NEAR(q[row + 32], 0.8f, 0.02f);
    HugeVec<float> one;
    with_thread_limit(1, [&] { one = refine_mask(guide, input, w, h, 4.0f, 0.001f); });
    EXPECT_EQ(one, q);
}

}  // namespace
}  // namespace vx

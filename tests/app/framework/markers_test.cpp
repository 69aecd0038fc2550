// The point markers' sizes and where Clone's sits.
#include "app/framework/markers.hpp"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Markers, FocusAndCloneRadii) {
    EXPECT_FLOAT_EQ(focus_radius(400, 200, 0.5f, 2.0f), 100.0f);
    EXPECT_FLOAT_EQ(clone_marker_radius(1.0f, 4.0f), 8.0f);  // never under 8: the ticks stay off the centre
    EXPECT_FLOAT_EQ(clone_marker_radius(2.0f, 40.0f), 40.0f);
}

TEST(Markers, CloneFollowsThePointerOnlyWhilePaintingWithAnOffset) {
    using P = std::array<float, 2>;
    const P pointer{10, 20}, offset{5, -5}, source{100, 100};
    EXPECT_EQ(clone_marker_point(pointer, offset, true, source), (P{15, 15}));
    EXPECT_EQ(clone_marker_point(pointer, offset, false, source), source);
    EXPECT_EQ(clone_marker_point(std::nullopt, offset, true, source), source);
    EXPECT_EQ(clone_marker_point(pointer, std::nullopt, true, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vx

/*
 * Asks for an unknown asset, then checks that each listed path has bytes.
 */
#include <gtest/gtest.h>

#include "engine/core/assets.hpp"

namespace vx {
namespace {

TEST(Assets, UnknownPathIsEmpty) {
    EXPECT_TRUE(asset("no/such/file.bin").empty());
    for (auto p : asset_paths()) EXPECT_FALSE(asset(p).empty()) << p;
}

}  // namespace
}  // namespace vx

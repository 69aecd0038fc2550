// Documents and layer checks shared by the document and creative tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/document/document.hpp"

namespace vx::document_fixture {

// A document of that size holding these layers, bottom first.
inline Document doc_of(std::uint32_t w, std::uint32_t h, std::vector<Layer> layers) {
    Document d;
    d.width = w;
    d.height = h;
    d.layers = std::move(layers);
    return d;
}

// Every member a new layer starts with at its default: no scale or rotation, full opacity,
// visible, unlocked, Normal blending, no text, shape, original, edits or raw record.
inline void expect_default_fields(const Layer& l) {
    EXPECT_EQ(l.sx, 1.0f);
    EXPECT_EQ(l.sy, 1.0f);
    EXPECT_EQ(l.rotation, 0.0f);
    EXPECT_EQ(l.opacity, 1.0f);
    EXPECT_TRUE(l.visible);
    EXPECT_FALSE(l.locked);
    EXPECT_EQ(l.blend, BlendMode::Normal);
    EXPECT_FALSE(l.text);
    EXPECT_FALSE(l.shape);
    EXPECT_FALSE(l.original);
    EXPECT_TRUE(l.edits.empty());
    EXPECT_FALSE(l.raw);
    EXPECT_FALSE(l.is_transformed());
}

}  // namespace vx::document_fixture

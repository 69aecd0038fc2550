// The undo history: the limit, redo cleared by a push, undo/redo round trips that restore
// layers and canvas size with shared pixels, and the empty cases.
#include "engine/document/history.hpp"

#include <gtest/gtest.h>

#include "engine/document/layer_ops.hpp"

namespace vx {
namespace {

// new_filled already brings one layer, so the loop starts at 1 and a count of 1 adds nothing.
// Added layers are 2 x 2 whatever the canvas size.
Document doc_with(std::uint32_t w, std::uint32_t h, int layers) {
    Document d = Document::new_filled(w, h, {255, 255, 255, 255});
    for (int i = 1; i < layers; ++i)
        d.add_image_layer("L" + std::to_string(i), LayerKind::Drawing, RgbaBitmap(2, 2), 1.0f);
    return d;
}

// The same document: canvas size, layer ids and the very same bitmaps.
void expect_same(const Document& a, const Document& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Stops this helper before the loop could index past the shorter list; the calling test still
    // goes on.
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        EXPECT_EQ(a.layers[i].id, b.layers[i].id);
        EXPECT_EQ(a.layers[i].name, b.layers[i].name);
        // Compares addresses, not pixels, so a copy with equal pixels fails here.
        EXPECT_EQ(a.layers[i].bitmap.get(), b.layers[i].bitmap.get());
    }
}

TEST(History, LimitDropsTheOldestStep) {
    History h;
    EXPECT_EQ(h.limit(), 40u);
    Document d = doc_with(10, 10, 1);
    // Each push records the document before its layer is added, so step i holds i + 1 layers. The
    // 41st push exceeds the limit of 40 and drops step 0, leaving step 1 with 2 layers in front.
    for (int i = 0; i < 41; ++i) {
        h.push("step " + std::to_string(i), d);
        d.add_image_layer("x", LayerKind::Drawing, RgbaBitmap(1, 1), 1.0f);
    }
    EXPECT_EQ(h.undo_count(), 40u);
    // The oldest entry left is the state before step 1; the one before step 0 is gone.
    EXPECT_EQ(h.undo_entries().front().label, "step 1");
    EXPECT_EQ(h.undo_entries().front().layers.size(), 2u);
    int undone = 0;
    // Each undo is handed the current document to keep for redo, so the result must go back into d
    // before the next call. The loop ends when undo returns an empty optional.
    while (auto prev = h.undo(d)) {
        d = std::move(*prev);
        ++undone;
    }
    EXPECT_EQ(undone, 40);
    EXPECT_EQ(d.layers.size(), 2u);
    EXPECT_EQ(h.redo_count(), 40u);

    History small(2);
    // Pushing an unchanged document still adds a step.
    for (int i = 0; i < 5; ++i) small.push("s", d);
    EXPECT_EQ(small.undo_count(), 2u);
}

TEST(History, UndoRedoRoundTripRestoresCanvasSizeAndSharedPixels) {
    History h;
    Document d = doc_with(1200, 800, 2);
    const Document before = d;
    h.push("Crop", d);
    // The step: a crop-like change of canvas size and one layer's pixels changed in place.
    d.width = 600;
    d.height = 400;
    // The bitmap is shared with before and the snapshot, so bitmap_make_mut gives d its own copy
    // to write.
    bitmap_make_mut(d.layers[1].bitmap).set_pixel(0, 0, {1, 2, 3, 4});
    const Document after = d;
    // Copy-on-write kept the snapshot's pixels.
    EXPECT_EQ(h.undo_entries().back().layers[1].bitmap.get(), before.layers[1].bitmap.get());
    EXPECT_EQ(before.layers[1].bitmap->pixel(0, 0), (Rgba{0, 0, 0, 0}));

    EXPECT_EQ(h.undo_label(), "Crop");
    auto undone = h.undo(d);
    ASSERT_TRUE(undone);
    expect_same(*undone, before);
    EXPECT_EQ(h.undo_count(), 0u);
    EXPECT_EQ(h.redo_label(), "Crop");
    d = std::move(*undone);

    auto redone = h.redo(d);
    ASSERT_TRUE(redone);
    expect_same(*redone, after);
    EXPECT_EQ(h.undo_label(), "Crop");
    EXPECT_EQ(h.redo_count(), 0u);
}

TEST(History, PushAfterUndoClearsRedo) {
    History h;
    Document d = doc_with(10, 10, 1);
    h.push("A", d);
    d.add_image_layer("a", LayerKind::Drawing, RgbaBitmap(1, 1), 1.0f);
    h.push("B", d);
    d.add_image_layer("b", LayerKind::Drawing, RgbaBitmap(1, 1), 1.0f);
    // Back to the state pushed as B, with two layers; B moves to the redo side.
    d = *h.undo(d);
    EXPECT_EQ(h.redo_count(), 1u);
    h.push("C", d);
    EXPECT_EQ(h.redo_count(), 0u);
    EXPECT_FALSE(h.redo(d));
    EXPECT_EQ(h.undo_label(), "C");
}

TEST(History, EmptyStacksAndClear) {
    History h;
    const Document d = doc_with(5, 5, 1);
    EXPECT_FALSE(h.undo(d));
    // The failed undo must not have filed d as a redo step.
    EXPECT_EQ(h.redo_count(), 0u);
    EXPECT_FALSE(h.redo(d));
    EXPECT_EQ(h.undo_count(), 0u);
    EXPECT_FALSE(h.undo_label());
    EXPECT_FALSE(h.redo_label());

    h.push("A", d);
    h.push("B", d);
    // Leaves A to undo and B to redo, so clear has both sides to empty.
    ASSERT_TRUE(h.undo(d));
    h.clear();
    EXPECT_FALSE(h.undo(d));
    EXPECT_FALSE(h.redo(d));
}

TEST(History, PushFromASnapshotTakenEarlier) {
    History h;
    Document d = doc_with(30, 20, 2);
    const std::vector<Layer> opening = d.layers;
    d.layers.pop_back();
    d.width = 31;
    // Layers and size are passed separately because d has already changed to one layer and width
    // 31.
    h.push("Adjust", opening, 30, 20);
    const auto back = h.undo(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 30u);
    EXPECT_EQ(back->layers.size(), 2u);
    EXPECT_EQ(back->layers[1].id, opening[1].id);
    // The redo entry comes from the document given to undo, hence 31 and not the pushed 30.
    EXPECT_EQ(h.redo_entries().back().width, 31u);
}

}  // namespace
}  // namespace vx

// The undo history keeps a layer's versions as the tiles where they differ from the version
// next to them: what it keeps for strokes, whole-layer edits, added, removed and resized layers
// and edge tiles; undo and redo back and forth give every version's pixels byte for byte, also
// when the document changed between steps or an edit was merged into the newest step.
#include "engine/document/history.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/bitmap_tiles.hpp"
#include "engine/core/parallel.hpp"

namespace vx {
namespace {

// A layer's pixels and id as a value, to compare a version with later.
struct Kept {
    std::uint64_t id;
    std::string name;
    RgbaBitmap pixels;
};
struct Version {
    std::uint32_t width, height;
    std::vector<Kept> layers;
};

Version keep(const Document& d) {
    Version v{d.width, d.height, {}};
    for (const Layer& l : d.layers) v.layers.push_back({l.id, l.name, l.bitmap ? *l.bitmap : RgbaBitmap{}});
    return v;
}

void expect_version(const Document& d, const Version& v) {
    EXPECT_EQ(d.width, v.width);
    EXPECT_EQ(d.height, v.height);
    ASSERT_EQ(d.layers.size(), v.layers.size());
    for (std::size_t i = 0; i < v.layers.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(d.layers[i].id, v.layers[i].id);
        EXPECT_EQ(d.layers[i].name, v.layers[i].name);
        ASSERT_TRUE(d.layers[i].bitmap);
        EXPECT_TRUE(*d.layers[i].bitmap == v.layers[i].pixels);
    }
}

// A picture that differs in every tile.
RgbaBitmap pattern(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    RgbaBitmap b = RgbaBitmap::uninitialized(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y, {std::uint8_t(x * 3 + seed), std::uint8_t(y * 5), std::uint8_t(x ^ y), 255});
    return b;
}

void paint_rect(Document& d, std::size_t layer, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
                Rgba c) {
    RgbaBitmap& b = bitmap_make_mut(d.layers[layer].bitmap);
    for (std::uint32_t y = y0; y < y0 + h && y < b.height; ++y)
        for (std::uint32_t x = x0; x < x0 + w && x < b.width; ++x) b.set_pixel(x, y, c);
}

// 300 x 200 (edge tiles 44 wide and 8 high) with a photo and a drawing layer.
Document two_layers() {
    Document d;
    d.width = 300;
    d.height = 200;
    d.layers.push_back(new_layer_from_image("Photo", LayerKind::Photo, pattern(300, 200, 0), 0, 0));
    d.layers.push_back(new_layer_from_image("Drawing", LayerKind::Drawing, RgbaBitmap(300, 200), 0, 0));
    return d;
}

struct Edit {
    const char* name;
    std::function<void(Document&)> run;
    // The most the history may keep for the step beyond what it kept before (tile slots).
    std::size_t most_tiles;
    bool whole_layer;  // the step keeps one whole layer instead
};

const std::vector<Edit>& edits() {
    static const std::vector<Edit> e = {
        {"a dab inside one tile", [](Document& d) { paint_rect(d, 1, 5, 5, 10, 10, {200, 0, 0, 255}); }, 1, false},
        {"the bottom right edge tile", [](Document& d) { paint_rect(d, 1, 290, 195, 10, 5, {0, 90, 0, 255}); }, 1,
         false},
        {"a stroke across four tiles", [](Document& d) { paint_rect(d, 1, 40, 40, 50, 50, {1, 2, 3, 4}); }, 4,
         false},
        {"one pixel of the photo", [](Document& d) { paint_rect(d, 0, 299, 0, 1, 1, {9, 9, 9, 9}); }, 1, false},
        {"the whole photo", [](Document& d) { bitmap_make_mut(d.layers[0].bitmap) = pattern(300, 200, 77); }, 0,
         true},
        {"a new layer", [](Document& d) {
             d.layers.push_back(new_layer_from_image("New", LayerKind::Drawing, pattern(40, 30, 5), 3, 4));
         }, 0, false},
        {"a layer resized", [](Document& d) { d.layers[1].bitmap = share_bitmap(pattern(150, 100, 8)); }, 0, true},
        {"a renamed layer", [](Document& d) { d.layers[0].name = "Renamed"; }, 0, false},
        {"a layer removed", [](Document& d) { d.layers.erase(d.layers.begin() + 1); }, 0, true},
        {"the canvas cropped", [](Document& d) {
             d.width = 120;
             d.height = 90;
             paint_rect(d, 0, 0, 0, 3, 3, {4, 4, 4, 4});
         }, 1, false},
    };
    return e;
}

// Undo and redo either on a copy of the document (undo, redo) or on the document itself
// (undo_into, redo_into, which turn pixels back in place where only the two hold them).
class HistoryWays : public ::testing::TestWithParam<bool> {
protected:
    bool step(History& h, Document& d, bool back) {
        if (GetParam()) return back ? h.undo_into(d) : h.redo_into(d);
        std::optional<Document> next = back ? h.undo(d) : h.redo(d);
        if (next) d = std::move(*next);
        return next.has_value();
    }
};
INSTANTIATE_TEST_SUITE_P(Tiles, HistoryWays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InPlace" : "OnACopy"; });

TEST_P(HistoryWays, EachStepKeepsOnlyWhatItChangedAndUndoRedoGiveEveryVersionBack) {
    History h;
    Document d = two_layers();
    std::vector<Version> versions{keep(d)};
    for (const Edit& e : edits()) {
        SCOPED_TRACE(e.name);
        const std::size_t kept = h.kept_bytes(d);
        Document before = d;
        e.run(d);
        h.push(e.name, before, d);
        versions.push_back(keep(d));
        before = Document{};
        const std::size_t grew = h.kept_bytes(d) - kept;
        const std::size_t layer_bytes = std::size_t(300) * 200 * 4;
        if (e.whole_layer) {
            EXPECT_GE(grew, std::size_t(150) * 100 * 4);
            EXPECT_LE(grew, layer_bytes);
        } else {
            EXPECT_LE(grew, e.most_tiles * (kDeltaTileBytes + 4)) << grew;
        }
    }
    // Back to the start and forth to the end, twice, every version byte for byte.
    const std::size_t n = edits().size();
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = n; k-- > 0;) {
            SCOPED_TRACE("undo to version " + std::to_string(k));
            ASSERT_TRUE(step(h, d, true));
            expect_version(d, versions[k]);
        }
        EXPECT_FALSE(step(h, d, true));
        for (std::size_t k = 1; k <= n; ++k) {
            SCOPED_TRACE("redo to version " + std::to_string(k));
            ASSERT_TRUE(step(h, d, false));
            expect_version(d, versions[k]);
        }
        EXPECT_FALSE(step(h, d, false));
    }
    // Halfway back, a new step drops the rest; the way back is still exact.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(step(h, d, true));
    Document before = d;
    paint_rect(d, 0, 100, 100, 2, 2, {1, 1, 1, 1});
    h.push("new", before, d);
    before = Document{};
    EXPECT_EQ(h.redo_count(), 0u);
    for (std::size_t k = n - 4; k-- > 0;) {
        SCOPED_TRACE("undo after the new step to version " + std::to_string(k));
        ASSERT_TRUE(step(h, d, true));
        expect_version(d, versions[k]);
    }
    EXPECT_FALSE(step(h, d, true));
}

// Forty one-tile strokes on a 1024 x 1024 layer keep forty tiles, not forty layers; in place,
// undo and redo keep the document's very bitmap and copy nothing.
TEST_P(HistoryWays, FortyStrokesOnALargeLayerKeepFortyTiles) {
    History h;
    Document d;
    d.width = d.height = 1024;
    d.layers.push_back(new_layer_from_image("Drawing", LayerKind::Drawing, RgbaBitmap(1024, 1024), 0, 0));
    std::vector<Version> versions{keep(d)};
    for (std::uint32_t k = 0; k < 40; ++k) {
        Document before = d;
        paint_rect(d, 0, (k % 16) * 64 + 8, (k / 16) * 64 + 8, 8, 8, {255, std::uint8_t(k), 0, 255});
        h.push("Draw", before, d);
        versions.push_back(keep(d));
    }
    EXPECT_LE(h.kept_bytes(d), 40 * (kDeltaTileBytes + 4));
    const RgbaBitmap* pixels = d.layers[0].bitmap.get();
    for (std::size_t k = 40; k-- > 0;) {
        ASSERT_TRUE(step(h, d, true));
        expect_version(d, versions[k]);
        // What the history keeps stays a few tiles as it goes back.
        EXPECT_LE(h.kept_bytes(d), 40 * (kDeltaTileBytes + 4));
        if (GetParam()) EXPECT_EQ(d.layers[0].bitmap.get(), pixels);
    }
    for (std::size_t k = 1; k <= 40; ++k) {
        ASSERT_TRUE(step(h, d, false));
        expect_version(d, versions[k]);
        if (GetParam()) EXPECT_EQ(d.layers[0].bitmap.get(), pixels);
    }
    // A bitmap someone else still holds is never written: the undo copies it instead.
    const Document held = d;
    const Version at_end = keep(d);
    ASSERT_TRUE(step(h, d, true));
    expect_version(d, versions[39]);
    EXPECT_NE(d.layers[0].bitmap.get(), held.layers[0].bitmap.get());
    expect_version(held, at_end);
}

// The document changed between steps without one of its own (a step recorded from an earlier
// snapshot, a merged edit): the versions are still given back exactly, and following the merged
// edit keeps no second copy of the layer.
TEST(HistoryTiles, ChangesBetweenStepsAndMergedEditsStayExact) {
    History h;
    Document d = two_layers();
    const Version v0 = keep(d);
    Document before = d;
    paint_rect(d, 1, 0, 0, 5, 5, {1, 0, 0, 255});
    h.push("A", before, d);
    // An edit no step records, then a step whose before-state is the edited document.
    paint_rect(d, 1, 200, 150, 5, 5, {2, 0, 0, 255});
    const Version v1b = keep(d);
    before = d;
    paint_rect(d, 1, 100, 10, 5, 5, {3, 0, 0, 255});
    h.push("B", before, d);
    // An edit merged into B.
    paint_rect(d, 1, 100, 10, 9, 9, {4, 0, 0, 255});
    h.follow(d);
    EXPECT_LE(h.kept_bytes(d), 6 * (kDeltaTileBytes + 4));
    const Version v2b = keep(d);
    before = Document{};

    d = *h.undo(d);
    expect_version(d, v1b);
    d = *h.undo(d);
    expect_version(d, v0);
    // Redo gives back the document the undo left: A's after-state with the unrecorded edit.
    d = *h.redo(d);
    expect_version(d, v1b);
    // Redo from a document changed after the undo: B's after-state as it was merged.
    paint_rect(d, 0, 0, 0, 1, 1, {5, 5, 5, 5});
    d = *h.redo(d);
    expect_version(d, v2b);
}

// The tile comparison and the patching do not depend on the thread count.
TEST(HistoryTiles, TilesDoNotDependOnTheThreadCount) {
    const RgbaBitmap a = pattern(700, 300, 1);
    RgbaBitmap b = a;
    for (std::uint32_t x = 0; x < 700; x += 97) b.set_pixel(x, (x * 7) % 300, {0, 0, 0, 0});
    const std::vector<std::uint32_t> all = differing_tiles(a, b);
    std::vector<std::uint32_t> one;
    with_thread_limit(1, [&] { one = differing_tiles(a, b); });
    EXPECT_EQ(all, one);
    EXPECT_EQ(all.size(), 8u);
    const RgbaBitmap rebuilt = patched_copy(a, gather_tiles(b, all));
    EXPECT_TRUE(rebuilt == b);
    EXPECT_TRUE(differing_tiles(a, a).empty());
}

}  // namespace
}  // namespace vx

// Selection and Free Crop on a headless App: every selection action with its status text, the
// colour blend of Fill, the shapes, lasso and brush gestures with and without "Add to
// selection", the outline the ants run round and their own repaints, the sheet's height, and
// Free Crop's lassos and its refusal of a mask that no longer matches its layer.
#include "app/tools/selection.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/framework/mask_overlay.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
#include "app/shell/repaint.hpp"
#include "app/tools/freecrop.hpp"
#include "engine/pixel/raster.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using test::Pointer;

// The photo at (40, 10) shows opaque pixels at x 5..14, y 3..7 of its 40 x 20 bitmap.
class SelectionTool : public test::ToolCanvasTest {
protected:
    void SetUp() override {
        ToolCanvasTest::SetUp();
        RgbaBitmap picture(40, 20);
        for (std::uint32_t y = 3; y < 8; ++y)
            for (std::uint32_t x = 5; x < 15; ++x) picture.pixels[(std::size_t(y) * 40 + x) * 4 + 3] = 255;
        add_photo(std::move(picture), 40, 10);
    }
    FloatMask& mask() { return *app().tool_settings.selection_mask; }
    float at(std::uint32_t x, std::uint32_t y) { return mask().data[std::size_t(y) * mask().width + x]; }
    const Layer& photo() { return *app().document.layer_by_id(photo_); }
    std::uint8_t alpha(std::uint32_t x, std::uint32_t y) {
        return photo().bitmap->pixels[(std::size_t(y) * 40 + x) * 4 + 3];
    }
};

TEST(SelectionBlend, FillMixesTheColourOverThePixel) {
    EXPECT_EQ(blend_over_color(0xFF000000u, 0xFFFFFFFFu, 0.5f), 0xFF808080u);  // 127.5 goes up
    EXPECT_EQ(blend_over_color(0x00000000u, 0xFF3366CCu, 1.0f), 0xFF3366CCu);
    EXPECT_EQ(blend_over_color(0x00000000u, 0x00FFFFFFu, 1.0f), 0u);
}

TEST_F(SelectionTool, ClearAndInvertNeverTouchTheLayer) {
    open(Tool::Selection);
    selection_action(app(), "Invert");
    EXPECT_FLOAT_EQ(at(0, 0), 1.0f);
    mask().data[1] = 1.7f;
    selection_action(app(), "Invert");
    selection_action(app(), "Invert");
    EXPECT_FLOAT_EQ(mask().data[1], 1.0f);  // clamped
    selection_action(app(), "Clear");
    EXPECT_TRUE(mask().is_empty());
    EXPECT_TRUE(app().tool_settings.mask_changed);
    EXPECT_TRUE(app().tools.tool_undo.empty());
    selection_action(app(), "Delete");
    EXPECT_EQ(app().status_text, "Select an area first");
    selection_action(app(), "Paste");  // no such action
    EXPECT_TRUE(app().tools.tool_undo.empty());
}

TEST_F(SelectionTool, DeleteFillCopyAndCutWithTheirStatusTexts) {
    open(Tool::Selection);
    std::fill(mask().data.begin(), mask().data.end(), 0.5f);
    selection_action(app(), "Delete");
    EXPECT_EQ(alpha(5, 3), 127);
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    cancel_tool(app());

    open(Tool::Selection);
    app().tool_settings.fill_color = Rgba{255, 255, 255, 255};
    mask().data[3 * 40 + 5] = 0.5f;
    mask().data[0] = 1.0f;
    selection_action(app(), "Fill");
    const std::uint8_t* filled = photo().bitmap->pixels.data();
    EXPECT_EQ(filled[0], 255);  // a transparent pixel takes the colour itself
    EXPECT_EQ(filled[3], 255);
    EXPECT_EQ(filled[(3 * 40 + 5) * 4], 128);  // white at 0.5 over black
    cancel_tool(app());

    // Copy of transparent pixels only: the message, no layer, one in-tool undo step.
    open(Tool::Selection);
    mask().data[0] = 1.0f;
    selection_action(app(), "Copy");
    EXPECT_EQ(app().status_text, "Nothing visible in the selection");
    EXPECT_EQ(app().document.layers.size(), 2u);
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    // Copy of the visible pixels at x 5..14, y 3..7: a 10 x 5 sticker at (45, 13) above.
    std::fill(mask().data.begin(), mask().data.end(), 1.0f);
    selection_action(app(), "Copy");
    EXPECT_EQ(app().status_text, "Copied to a new layer");
    ASSERT_EQ(app().document.layers.size(), 3u);
    const Layer& copy = app().document.layers[2];
    EXPECT_EQ(copy.name, "Copied selection");
    EXPECT_EQ(copy.kind, LayerKind::Sticker);
    EXPECT_EQ(copy.x, 45);
    EXPECT_EQ(copy.y, 13);
    EXPECT_EQ(copy.width(), 10u);
    EXPECT_EQ(copy.height(), 5u);
    EXPECT_EQ(app().selected_layer, copy.id);
    EXPECT_EQ(app().tool_settings.tool_target_layer, photo_);
    selection_action(app(), "Cut");
    EXPECT_EQ(app().status_text, "Cut to a new layer");
    EXPECT_EQ(alpha(5, 3), 0);
    EXPECT_EQ(app().document.layers[2].name, "Cut selection");
    apply_tool(app());
    EXPECT_EQ(app().history.undo_label(), "Selection");
}

// The actions as they were first written, over every pixel of the layer: what the bounded
// actions must still give, bit for bit.
namespace reference {

void erase(RgbaBitmap& px, const HugeVec<float>& mask) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const float m = std::clamp(mask[i], 0.0f, 1.0f);
        px.pixels[i * 4 + 3] = std::uint8_t(std::clamp((1.0f - m) * float(px.pixels[i * 4 + 3]), 0.0f, 255.0f));
    }
}

void fill(RgbaBitmap& px, const HugeVec<float>& mask, std::uint32_t colour) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const float m = std::clamp(mask[i], 0.0f, 1.0f);
        if (!(m > 0.0f)) continue;
        std::uint8_t* p = px.pixels.data() + i * 4;
        const std::uint32_t v = blend_over_color(
            std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24,
            colour, m);
        for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(v >> (8 * c));
    }
}

// The copied piece and its corner in layer pixels; none when nothing shows.
std::optional<std::pair<RgbaBitmap, std::array<std::uint32_t, 2>>> copy(const RgbaBitmap& layer,
                                                                        const HugeVec<float>& mask) {
    RgbaBitmap c = layer;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const float m = std::clamp(mask[i], 0.0f, 1.0f);
        c.pixels[i * 4 + 3] = std::uint8_t(std::clamp(m * float(c.pixels[i * 4 + 3]), 0.0f, 255.0f));
    }
    std::uint32_t x0 = c.width, y0 = c.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x)
            if (c.pixels[(std::size_t(y) * c.width + x) * 4 + 3] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    if (x1 <= x0) return std::nullopt;
    return std::pair{sub_bitmap(c, x0, y0, x1 - x0, y1 - y0), std::array{x0, y0}};
}

}  // namespace reference

// Delete, Fill, Copy and Cut work inside the selection's bounds on the pool; on a textured
// layer with part-transparent pixels and masks of every kind they give what the whole-layer
// passes gave, and the tool's undo and redo (whose steps keep only the tiles under the bounds)
// move the layer back and forth exactly.
TEST_F(SelectionTool, BoundedActionsGiveTheWholeLayerResults) {
    constexpr std::uint32_t W = 301, H = 157;
    RgbaBitmap texture(W, H);
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (std::uint8_t& b : texture.pixels) b = std::uint8_t(next() >> 24);
    for (std::uint32_t x = 0; x < 40; ++x) texture.pixels[(std::size_t(80) * W + 100 + x) * 4 + 3] = 0;
    struct Case {
        const char* name;
        std::function<float(std::uint32_t, std::uint32_t)> value;
    } cases[] = {
        {"ellipse, soft edge",
         [](std::uint32_t x, std::uint32_t y) {
             const float dx = (float(x) - 120.0f) / 60.0f, dy = (float(y) - 70.0f) / 30.0f;
             return std::clamp(1.5f - (dx * dx + dy * dy), 0.0f, 1.0f);
         }},
        {"one corner pixel", [](std::uint32_t x, std::uint32_t y) { return x == W - 1 && y == H - 1 ? 0.6f : 0.0f; }},
        {"scattered, out of range",
         [&](std::uint32_t x, std::uint32_t y) {
             const std::uint32_t h = (x * 7919u + y * 104729u) % 97u;
             return h < 5 ? 1.7f : h < 12 ? -0.4f : h < 20 ? float(h) / 97.0f : 0.0f;
         }},
        {"everything", [](std::uint32_t, std::uint32_t) { return 1.0f; }},
        {"over transparent pixels only",
         [](std::uint32_t x, std::uint32_t y) { return y == 80 && x >= 105 && x < 130 ? 1.0f : 0.0f; }},
    };
    app().document.layers.clear();
    add_photo(RgbaBitmap(texture), 7, 9);
    for (const Case& c : cases) {
        for (const char* word : {"Delete", "Fill", "Copy", "Cut"}) {
            SCOPED_TRACE(std::string(c.name) + " / " + word);
            app().document.layer_by_id(photo_)->bitmap = share_bitmap(RgbaBitmap(texture));
            open(Tool::Selection);
            app().tool_settings.fill_color = Rgba{30, 200, 90, 180};
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) mask().data[std::size_t(y) * W + x] = c.value(x, y);
            const HugeVec<float> m = mask().data;
            RgbaBitmap expected = texture;
            const auto piece = reference::copy(texture, m);
            if (word == std::string_view("Delete") || word == std::string_view("Cut")) reference::erase(expected, m);
            if (word == std::string_view("Fill")) reference::fill(expected, m, 0xB45AC81Eu);
            const std::size_t layers = app().document.layers.size();
            selection_action(app(), word);
            const bool copies = word == std::string_view("Copy") || word == std::string_view("Cut");
            if (copies && !piece) {
                EXPECT_EQ(app().status_text, "Nothing visible in the selection");
                EXPECT_EQ(app().document.layers.size(), layers);
            } else if (copies) {
                ASSERT_EQ(app().document.layers.size(), layers + 1);
                const Layer& made = app().document.layers.back();
                EXPECT_EQ(made.x, 7 + std::int32_t(piece->second[0]));
                EXPECT_EQ(made.y, 9 + std::int32_t(piece->second[1]));
                EXPECT_TRUE(*made.bitmap == piece->first);
            }
            if (!copies || piece) {
                EXPECT_TRUE(*photo().bitmap == expected);
            }
            // The tool's own undo and redo move the layer across the step, twice over.
            for (int round = 0; round < 2; ++round) {
                undo(app());
                EXPECT_TRUE(*photo().bitmap == texture);
                EXPECT_EQ(app().document.layers.size(), layers);
                redo(app());
                if (!copies || piece) {
                    EXPECT_TRUE(*photo().bitmap == expected);
                }
            }
            cancel_tool(app());
            EXPECT_TRUE(*photo().bitmap == texture);
        }
    }
}

// On a layer past 2,500,000 pixels an action is made on a job: the frame leaves the layer as it
// was, an action asked for meanwhile follows it, Apply waits for both, and the result is the
// whole-layer passes' bit for bit.
TEST_F(SelectionTool, ActionsOnALargeLayerRunOnAJob) {
    constexpr std::uint32_t W = 1700, H = 1500;
    RgbaBitmap texture(W, H);
    for (std::size_t i = 0; i < texture.pixels.size(); ++i) texture.pixels[i] = std::uint8_t(i * 37 % 253);
    app().document.layers.clear();
    add_photo(RgbaBitmap(texture), 0, 0);
    open(Tool::Selection);
    app().tool_settings.fill_color = Rgba{250, 10, 40, 200};
    for (std::uint32_t y = 300; y < 900; ++y)
        for (std::uint32_t x = 200; x < 1300; ++x) mask().data[std::size_t(y) * W + x] = float((x + y) % 7) / 6.0f;
    const HugeVec<float> m = mask().data;
    selection_action(app(), "Fill");
    ASSERT_TRUE(app().job);
    EXPECT_EQ(app().job->label, kSelectionJobLabel);
    EXPECT_TRUE(*photo().bitmap == texture);  // nothing changed in the frame
    selection_action(app(), "Delete");        // waits for the fill
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::Selection);
    for (int i = 0; i < 5000 && (app().job || app().tool != Tool::None); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        harness_->run_frames(1);
    }
    EXPECT_EQ(app().tool, Tool::None);
    EXPECT_EQ(app().history.undo_label(), "Selection");
    RgbaBitmap expected = texture;
    reference::fill(expected, m, 0xC8280AFAu);
    reference::erase(expected, m);
    EXPECT_TRUE(*photo().bitmap == expected);
}

// A step of Delete or Fill keeps the tiles under the selection, not a copy of the layer: thirty
// fills keep thirty sets of tiles, and the layer's pixels have one owner besides the snapshot.
TEST_F(SelectionTool, StepsKeepOnlyTheTilesUnderTheSelection) {
    app().document.layers.clear();
    add_photo(RgbaBitmap::filled(300, 200, Rgba{9, 8, 7, 255}), 0, 0);
    open(Tool::Selection);
    for (std::uint32_t y = 70; y < 90; ++y)
        for (std::uint32_t x = 130; x < 140; ++x) mask().data[std::size_t(y) * 300 + x] = 1.0f;
    selection_action(app(), "Fill");
    selection_action(app(), "Delete");
    EXPECT_EQ(photo().bitmap.use_count(), 1);
    ASSERT_EQ(app().tools.tool_undo.size(), 2u);
    for (const ToolStep& step : app().tools.tool_undo) {
        ASSERT_TRUE(step.patch);
        EXPECT_EQ(step.patch->tiles, std::vector<std::uint32_t>{7});  // x 128..191, y 64..127 of 5 tiles a row
        EXPECT_FALSE(step.layer_by_id(photo_)->bitmap);
    }
}

TEST_F(SelectionTool, AMaskThatNoLongerMatchesItsLayerChangesNothing) {
    open(Tool::Selection);
    std::fill(mask().data.begin(), mask().data.end(), 1.0f);
    app().document.layer_by_id(photo_)->bitmap = share_bitmap(RgbaBitmap(0, 20));
    for (const char* word : {"Delete", "Fill", "Copy", "Cut"}) selection_action(app(), word);
    EXPECT_EQ(app().document.layers.size(), 2u);
    EXPECT_TRUE(app().tools.tool_undo.empty());
    open(Tool::FreeCrop);
    app().tool_settings.selection_mask->data.assign(app().tool_settings.selection_mask->data.size(), 1.0f);
    app().document.layer_by_id(photo_)->bitmap = share_bitmap(RgbaBitmap(30, 20));
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::FreeCrop);  // refused: the cut would not line up
    EXPECT_EQ(app().document.layer_by_id(photo_)->width(), 30u);
}

TEST_F(SelectionTool, ShapesReplaceOrAddAndTheAntsRunRoundThem) {
    open(Tool::Selection);
    ToolSettings& s = app().tool_settings;
    test::pointer_frame(app(), Pointer::Press, screen(42, 11));
    test::pointer_frame(app(), Pointer::Drag, screen(50, 20), screen(42, 11));
    EXPECT_EQ(selection_outline(s).size(), 5u);
    test::pointer_frame(app(), Pointer::Release, screen(50, 20));
    EXPECT_FALSE(s.sel_drag);
    EXPECT_FLOAT_EQ(at(5, 5), 1.0f);
    EXPECT_FLOAT_EQ(at(20, 5), 0.0f);
    // Without "Add to selection" the next rectangle replaces the first.
    test::pointer_drag(app(), screen(60, 11), screen(70, 20));
    EXPECT_FLOAT_EQ(at(5, 5), 0.0f);
    EXPECT_FLOAT_EQ(at(25, 5), 1.0f);
    // With it, an ellipse adds.
    s.sel_add = 1;
    s.sel_mode = 1;
    test::pointer_frame(app(), Pointer::Press, screen(41, 11));
    test::pointer_frame(app(), Pointer::Drag, screen(53, 21), screen(41, 11));
    EXPECT_EQ(selection_outline(s).size(), 97u);
    test::pointer_frame(app(), Pointer::Release, screen(53, 21));
    EXPECT_FLOAT_EQ(at(7, 5), 1.0f);
    EXPECT_FLOAT_EQ(at(25, 5), 1.0f);
    EXPECT_TRUE(selection_outline(s).empty());
}

// While the ants show, every frame asks for the next one 50 ms on and renders nothing again, so
// they crawl on their own; once the drag ends no timed frame is asked for.
TEST_F(SelectionTool, TheAntsAskForAFrameEvery50msAndRenderNothing) {
    open(Tool::Selection);
    harness_->run_frames(2);
    // Lets every earlier request fall due and takes it, so the next frame's own shows alone.
    auto settle = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        take_runner_repaint();
    };
    app().tool_settings.sel_drag = std::pair{PointPair{2, 2}, PointPair{20, 12}};
    for (int i = 0; i < 3; ++i) {
        settle();
        harness_->run_frames(1);
        EXPECT_FALSE(app().needs_render);
        const RepaintRequest r = take_runner_repaint();
        EXPECT_GT(r.wait_seconds, 0.0);
        EXPECT_LE(r.wait_seconds, kAntsRepaintSeconds);
    }
    app().tool_settings.sel_drag.reset();
    settle();
    harness_->run_frames(1);
    EXPECT_LT(take_runner_repaint().wait_seconds, 0.0);
}

TEST_F(SelectionTool, LassoAndBrush) {
    open(Tool::Selection);
    ToolSettings& s = app().tool_settings;
    s.sel_mode = 2;
    test::pointer_frame(app(), Pointer::Press, screen(45, 12));
    EXPECT_EQ(s.lasso.size(), 2u);
    s.mask_changed = false;
    test::pointer_frame(app(), Pointer::Release, screen(45, 12));
    EXPECT_TRUE(mask().is_empty());  // under three points: no pixels
    EXPECT_TRUE(s.mask_changed);
    EXPECT_TRUE(s.lasso.empty());
    // A tap with the brush paints one dab; with Erase it clears it.
    s.sel_mode = 3;
    s.brush_size = 4;
    test::pointer_frame(app(), Pointer::Tap, screen(50, 15));
    EXPECT_GT(at(10, 5), 0.9f);
    s.sel_mode = 4;
    test::pointer_frame(app(), Pointer::Tap, screen(50, 15));
    EXPECT_FLOAT_EQ(at(10, 5), 0.0f);
    // A stale target paints nothing and leaves the previous pointer alone.
    s.sel_mode = 3;
    const PrevPointer before = s.prev_pointer;
    s.tool_target_layer = 999;
    test::pointer_frame(app(), Pointer::Tap, screen(60, 15));
    EXPECT_EQ(s.prev_pointer.point, before.point);
}

TEST_F(SelectionTool, SheetHeightAndFreeCropLassosThatOnlyAdd) {
    open(Tool::Selection);
    app().tool_settings.sel_mode = 0;
    EXPECT_FLOAT_EQ(selection_sheet_height(app()), 194.0f);
    app().tool_settings.sel_mode = 3;
    EXPECT_FLOAT_EQ(selection_sheet_height(app()), 230.0f);
    open(Tool::FreeCrop);
    ToolSettings& s = app().tool_settings;
    s.freecrop_mode = FreeCropMode::Lasso;
    auto lasso = [&](float x0, float y0, float x1, float y1) {
        test::pointer_frame(app(), Pointer::Press, screen(x0, y0));
        test::pointer_frame(app(), Pointer::Drag, screen(x1, y0), screen(x0, y0));
        test::pointer_frame(app(), Pointer::Drag, screen(x1, y1), screen(x0, y0));
        test::pointer_frame(app(), Pointer::Drag, screen(x0, y1), screen(x0, y0));
        test::pointer_frame(app(), Pointer::Release, screen(x0, y1));
    };
    lasso(41, 11, 49, 19);
    lasso(61, 11, 69, 19);
    EXPECT_FLOAT_EQ(at(4, 4), 1.0f);
    EXPECT_FLOAT_EQ(at(24, 4), 1.0f);
    s.freecrop_as_sticker = true;
    apply_tool(app());
    EXPECT_EQ(app().document.layers.back().name, "Free crop");
}

}  // namespace
}  // namespace vx

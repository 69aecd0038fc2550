// The creative and brush tools' start and step commit on a headless App: what a renewed record
// keeps, the target and the captured pictures, the working layers of Brushes and Callout, the
// Free Crop cut and the refusals that keep a tool open.
#include "app/framework/tool_start.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/document/composite.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class ToolStart : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        harness_ = std::make_unique<HeadlessHarness>(LaunchOptions{});
        app().document = Document::new_filled(400, 300, Rgba{255, 255, 255, 255});
        app().document.layers.push_back(new_layer_from_image(
            "photo", LayerKind::Photo, RgbaBitmap::filled(200, 100, Rgba{10, 20, 30, 255}), 100, 50));
        photo_ = app().document.layers.back().id;
        app().selected_layer = photo_;
        app().screen = Screen::Editor;
        app().history.clear();
    }
    void TearDown() override {
        harness_.reset();
        ShellTest::TearDown();
    }
    App& app() { return harness_->app(); }
    const Layer& photo() { return *app().document.layer_by_id(photo_); }

    std::uint64_t photo_ = 0;
    std::unique_ptr<HeadlessHarness> harness_;
};

TEST_F(ToolStart, OpeningAgainKeepsTheChoicesAndRenewsTheWork) {
    open_tool(app(), Tool::Dispersion);
    ToolSettings& s = app().tool_settings;
    EXPECT_EQ(s.tool_target_layer, photo_);
    EXPECT_EQ(s.source_copy, photo().bitmap);
    ASSERT_TRUE(s.selection_mask);
    EXPECT_EQ(s.selection_mask->width, 200u);
    EXPECT_TRUE(s.mask_changed);
    EXPECT_FLOAT_EQ(s.brush_size, 16.0f);       // 0.04 x 400
    EXPECT_FLOAT_EQ(s.shape_frame[2], 210.0f);  // 0.7 x 300
    EXPECT_FLOAT_EQ(s.shape_frame[0], 95.0f);
    s.dispersion.stretch = 0.9f;
    s.dispersion.size = 0.2f;
    s.dispersion.direction = 45.0f;
    s.dispersion.fade = 0.1f;
    s.selection_mask->data[5] = 1.0f;
    s.tool_step = 1;
    const std::uint64_t seed = s.seed;
    cancel_tool(app());
    open_tool(app(), Tool::Dispersion);
    EXPECT_FLOAT_EQ(s.dispersion.stretch, 0.9f);
    EXPECT_FLOAT_EQ(s.dispersion.size, 0.2f);
    EXPECT_FLOAT_EQ(s.dispersion.direction, 45.0f);
    EXPECT_FLOAT_EQ(s.dispersion.fade, 0.1f);
    EXPECT_TRUE(s.selection_mask->is_empty());
    EXPECT_EQ(s.tool_step, 0);
    EXPECT_EQ(s.seed, seed + 1);  // each opening, a new overlay variation
    cancel_tool(app());
}

// A tool that starts from the flattened canvas takes a lone covering photo's own pixels, shared,
// and flattens a canvas that more than one layer shows: the same picture either way.
TEST_F(ToolStart, TheFlattenedStartIsTheCoveringPhotoItselfOrTheFlattenedCanvas) {
    open_tool(app(), Tool::ShapeCrop);  // the white canvas shows around the photo: flattened
    ASSERT_TRUE(app().tool_settings.flattened_source);
    EXPECT_EQ(app().tool_settings.flattened_source->pixels, flatten_document(app().document).pixels);
    cancel_tool(app());
    app().document = Document::from_image(RgbaBitmap::filled(40, 30, Rgba{70, 80, 90, 255}), "Photo");
    open_tool(app(), Tool::ShapeMask);
    EXPECT_EQ(app().tool_settings.flattened_source.get(), app().document.layers[0].bitmap.get());
    cancel_tool(app());
}

TEST_F(ToolStart, EachToolCapturesWhatItsPreviewsStartFrom) {
    open_tool(app(), Tool::Clone);
    EXPECT_EQ(app().tool_settings.source_copy, photo().bitmap);
    EXPECT_FALSE(app().tool_settings.selection_mask);  // no mask for Clone
    cancel_tool(app());
    open_tool(app(), Tool::FreeCrop);
    EXPECT_FLOAT_EQ(app().tool_settings.brush_size, 20.0f);  // 0.05 x 400
    cancel_tool(app());
    open_tool(app(), Tool::ShapeCrop);
    ASSERT_TRUE(app().tool_settings.flattened_source);
    EXPECT_EQ(app().tool_settings.flattened_source->width, 400u);
    EXPECT_FALSE(app().tool_settings.tool_target_layer);
    cancel_tool(app());

    open_tool(app(), Tool::Brushes);
    const Layer& brushes = app().document.layers.back();
    EXPECT_EQ(brushes.name, "Brushes");
    EXPECT_EQ(brushes.kind, LayerKind::Drawing);
    EXPECT_EQ(brushes.width(), 400u);
    EXPECT_EQ(brushes.bitmap->pixels[3], 0);
    EXPECT_EQ(app().selected_layer, brushes.id);
    EXPECT_EQ(app().tool_settings.tool_target_layer, brushes.id);
    EXPECT_FLOAT_EQ(app().tool_settings.brush_size, 14.0f);  // 0.035 x 400
    cancel_tool(app());

    open_tool(app(), Tool::Callout);
    const Layer& callout = app().document.layers.back();
    EXPECT_EQ(callout.name, "Callout");
    EXPECT_EQ(callout.kind, LayerKind::Sticker);
    EXPECT_EQ(app().selected_layer, callout.id);
    EXPECT_GE(app().tool_settings.callout.size, 21.0f);  // 0.07 x 300
    cancel_tool(app());

    // No layers at all: no target, no source, no selection.
    app().document.layers.clear();
    app().selected_layer.reset();
    open_tool(app(), Tool::Retouch);
    EXPECT_FALSE(app().tool_settings.tool_target_layer);
    EXPECT_FALSE(app().tool_settings.source_copy);
    EXPECT_FALSE(app().selected_layer);
}

TEST_F(ToolStart, FreeCropStartsWithAsStickerOnAndLeavesThePhotoWhole) {
    // As its hint says: the piece is added as a sticker layer, the photo keeps its pixels.
    open_tool(app(), Tool::FreeCrop);
    FloatMask& mask = *app().tool_settings.selection_mask;
    for (std::uint32_t y = 30; y < 40; ++y)
        for (std::uint32_t x = 20; x < 35; ++x) mask.at(x, y) = 1.0f;
    const RgbaBitmap photo_before = *photo().bitmap;
    const std::size_t layers = app().document.layers.size();
    apply_tool(app());
    ASSERT_EQ(app().document.layers.size(), layers + 1);
    EXPECT_EQ(app().document.layers.back().kind, LayerKind::Sticker);
    EXPECT_EQ(photo().bitmap->pixels, photo_before.pixels);
}

TEST_F(ToolStart, FreeCropCutsToTheKeptPixels) {
    // An untouched mask keeps the tool open with its hint.
    open_tool(app(), Tool::FreeCrop);
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::FreeCrop);
    EXPECT_EQ(app().status_text, "Brush or lasso the area to keep");
    // As a new layer: the kept pixels' box, placed at the layer's position plus the box.
    app().tool_settings.freecrop_as_sticker = true;
    FloatMask& mask = *app().tool_settings.selection_mask;
    for (std::uint32_t y = 30; y < 40; ++y)
        for (std::uint32_t x = 20; x < 35; ++x) mask.at(x, y) = 1.0f;
    const std::size_t layers = app().document.layers.size();
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::None);
    ASSERT_EQ(app().document.layers.size(), layers + 1);
    const Layer& piece = app().document.layers.back();
    EXPECT_EQ(piece.name, "Free crop");
    EXPECT_EQ(piece.kind, LayerKind::Sticker);
    EXPECT_EQ(piece.x, 120);
    EXPECT_EQ(piece.y, 80);
    EXPECT_EQ(piece.width(), 15u);
    EXPECT_EQ(piece.height(), 10u);
    EXPECT_EQ(app().selected_layer, piece.id);
    EXPECT_EQ(photo().bitmap->pixels[3], 255);  // the target stays as it was

    // In place: alpha times the mask, truncated.
    app().selected_layer = photo_;
    app().tool_settings.freecrop_as_sticker = false;
    open_tool(app(), Tool::FreeCrop);
    app().tool_settings.selection_mask->data[0] = 0.5f;
    apply_tool(app());
    EXPECT_EQ(photo().bitmap->pixels[3], 127);
    EXPECT_EQ(photo().bitmap->pixels[7], 0);

    // As a new layer over transparent pixels only: committed, nothing added.
    app().selected_layer = photo_;
    app().tool_settings.freecrop_as_sticker = true;
    open_tool(app(), Tool::FreeCrop);
    app().tool_settings.selection_mask->data[1] = 1.0f;  // alpha 0 there now
    const std::size_t before = app().document.layers.size();
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::None);
    EXPECT_EQ(app().document.layers.size(), before);
}

// A soft mask over a layer of varied alpha: in place the layer becomes its cut, as a sticker
// the piece is the cut's box of kept pixels, byte for byte.
TEST_F(ToolStart, FreeCropsSoftCutInPlaceAndAsASticker) {
    RgbaBitmap varied(photo().width(), photo().height());
    for (std::uint32_t y = 0; y < varied.height; ++y)
        for (std::uint32_t x = 0; x < varied.width; ++x)
            varied.set_pixel(x, y, Rgba{std::uint8_t(x * 5), std::uint8_t(y * 3), 90, std::uint8_t(x * 13 + y * 7)});
    app().document.layer_by_id(photo_)->bitmap = share_bitmap(RgbaBitmap(varied));
    for (const bool sticker : {false, true}) {
        SCOPED_TRACE(sticker);
        app().selected_layer = photo_;
        app().tool_settings.freecrop_as_sticker = sticker;
        open_tool(app(), Tool::FreeCrop);
        FloatMask& mask = *app().tool_settings.selection_mask;
        for (std::uint32_t y = 20; y < 45; ++y)
            for (std::uint32_t x = 10; x < 50; ++x) mask.at(x, y) = float(x - 10) / 37.0f;
        RgbaBitmap cut = varied;
        std::uint32_t x0 = cut.width, y0 = cut.height, x1 = 0, y1 = 0;
        for (std::uint32_t y = 0; y < cut.height; ++y)
            for (std::uint32_t x = 0; x < cut.width; ++x) {
                std::uint8_t& a = cut.at(x, y)[3];
                a = std::uint8_t(std::clamp(std::clamp(mask.at(x, y), 0.0f, 1.0f) * float(a), 0.0f, 255.0f));
                if (a) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            }
        const std::int32_t at_x = photo().x, at_y = photo().y;
        apply_tool(app());
        ASSERT_EQ(app().tool, Tool::None);
        if (!sticker) {
            EXPECT_EQ(*photo().bitmap, cut);
            app().document.layer_by_id(photo_)->bitmap = share_bitmap(RgbaBitmap(varied));
            continue;
        }
        const Layer& piece = app().document.layers.back();
        ASSERT_EQ(piece.width(), x1 - x0);
        ASSERT_EQ(piece.height(), y1 - y0);
        EXPECT_EQ(piece.x, at_x + std::int32_t(x0));
        EXPECT_EQ(piece.y, at_y + std::int32_t(y0));
        for (std::uint32_t y = 0; y < piece.height(); ++y)
            for (std::uint32_t x = 0; x < piece.width(); ++x)
                ASSERT_EQ(piece.bitmap->pixel(x, y), cut.pixel(x0 + x, y0 + y));
    }
}

TEST_F(ToolStart, TwoStepToolsTakeTwoApplies) {
    for (Tool tool : {Tool::Dispersion, Tool::Motion}) {
        SCOPED_TRACE(tool_label(tool));
        open_tool(app(), tool);
        apply_tool(app());  // nothing brushed: stays open, says so, every time
        apply_tool(app());
        EXPECT_EQ(app().tool, tool);
        EXPECT_EQ(app().status_text, "Brush over the subject first");
        EXPECT_FALSE(tool_step_applied(app()));
        app().tool_settings.selection_mask->data[0] = 1.0f;
        apply_tool(app());  // the first step is shown, the tool stays open
        EXPECT_EQ(app().tool, tool);
        EXPECT_TRUE(tool_step_applied(app()));
        apply_tool(app());
        EXPECT_EQ(app().tool, Tool::None);
    }
    open_tool(app(), Tool::ShapeCrop);
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::ShapeCrop);
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::None);
}

}  // namespace
}  // namespace vx

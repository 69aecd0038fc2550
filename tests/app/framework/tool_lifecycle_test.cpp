// The tool lifecycle on a real App (headless): target layers, baking, the colour previews on
// both paths and their deferral, apply with its History step and edit record, the
// full-resolution job and what happens to its result when the tool is gone, and cancel.
#include "app/framework/tool_lifecycle.hpp"

#include "app/framework/mask_overlay.hpp"
#include "app/tools/adjust.hpp"
#include "app/tools/colour_hooks.hpp"
#include "app/tools/crop.hpp"
#include "app/tools/cutout_subject.hpp"
#include "app/tools/fliprotate.hpp"
#include "app/tools/remove.hpp"
#include "app/tools/resize.hpp"
#include "app/tools/text.hpp"
#include "app/tools/upscale.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "app/framework/document_steps.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/text/plain_text.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class Panels : public test::ShellTest {
protected:
    static Layer photo(const char* name, std::uint32_t w, std::uint32_t h, LayerKind kind = LayerKind::Photo) {
        return new_layer_from_image(name, kind, RgbaBitmap::filled(w, h, Rgba{90, 120, 150, 255}), 0, 0);
    }
    // A document of one photo layer and nothing selected but it.
    static std::uint64_t one_photo(App& app, std::uint32_t w = 8, std::uint32_t h = 6) {
        app.document = Document{};
        app.document.width = w;
        app.document.height = h;
        app.document.layers.push_back(photo("Photo", w, h));
        app.selected_layer = app.document.layers.back().id;
        app.screen = Screen::Editor;
        app.history.clear();
        app.unsaved = false;
        return app.selected_layer.value();
    }
    static void wait_for_job(HeadlessHarness& h) {
        for (int i = 0; i < 400 && h.app().job; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            h.run_frames(1);
        }
        ASSERT_FALSE(h.app().job);
    }
};

TEST_F(Panels, ColourToolsPickTheirTargetLayer) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app);
    app.document.layers.push_back(photo("Sticker", 2, 2, LayerKind::Sticker));
    const std::uint64_t photo_id = app.document.layers[0].id;
    app.selected_layer = 999999;  // deleted
    open_tool(app, Tool::Curves);
    EXPECT_EQ(app.selected_layer, photo_id);
    EXPECT_EQ(app.tool, Tool::Curves);
    ASSERT_TRUE(app.tools.tool_opening_snapshot);
    cancel_tool(app);

    app.document.layers[0].kind = LayerKind::Background;
    app.selected_layer.reset();
    open_tool(app, Tool::Adjust);
    EXPECT_EQ(app.selected_layer, app.document.layers.back().id);  // no Photo: the top layer
}

// The preview of the settings just changed, as the next frame without a held pointer shows it:
// a refresh deferred because the machine ran the last one slowly runs there too.
void preview_now(App& app) {
    schedule_preview_refresh(app);
    run_deferred_preview(app, false);
}

TEST_F(Panels, AdjustPreviewsLiveAndAppliesAsOneStepWithItsRecord) {
    HeadlessHarness h({});
    App& app = h.app();
    const std::uint64_t id = one_photo(app);
    const SharedBitmap before = app.document.layers[0].bitmap;
    open_tool(app, Tool::Adjust);
    app.tools.working<ColourWorking>().params.exposure = 0.5f;
    preview_now(app);
    EXPECT_TRUE(layer_pixels_differ(app.document.layers[0].bitmap, before));
    app.tools.working<ColourWorking>().params.exposure = 0.0f;  // back and forth never accumulates
    preview_now(app);
    EXPECT_FALSE(layer_pixels_differ(app.document.layers[0].bitmap, before));
    app.tools.working<ColourWorking>().params.exposure = 0.5f;
    preview_now(app);

    apply_tool(app);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_FALSE(app.tools.tool_opening_snapshot);
    EXPECT_TRUE(app.unsaved);
    ASSERT_EQ(app.history.undo_count(), 1u);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Adjust");
    const Layer& layer = *app.document.layer_by_id(id);
    ASSERT_EQ(layer.edits.size(), 1u);
    EXPECT_EQ(layer.edits[0].rfind("{\"tool\":\"adjust\",\"params\":{\"brightness\":0.0,", 0), 0u);
    EXPECT_NE(layer.edits[0].find("\"exposure\":0.5"), std::string::npos);
    EXPECT_EQ(layer.original, before);

    // A second Adjust adds a second record; the original stays the earliest pixels.
    open_tool(app, Tool::Adjust);
    app.tools.working<ColourWorking>().params.contrast = 0.3f;
    preview_now(app);
    apply_tool(app);
    EXPECT_EQ(app.document.layer_by_id(id)->edits.size(), 2u);
    EXPECT_EQ(app.document.layer_by_id(id)->original, before);
}

// A tool opened and applied without a change records nothing: no step, no edit record, the
// document stays saved, and a working layer it added for its strokes goes again.
TEST_F(Panels, ApplyWithoutAChangeRecordsNothing) {
    HeadlessHarness h({});
    App& app = h.app();
    const std::uint64_t id = one_photo(app);
    for (Tool t : {Tool::Curves, Tool::Effects, Tool::Adjust, Tool::Draw}) {
        SCOPED_TRACE(tool_history_label(t));
        open_tool(app, t);
        preview_now(app);
        apply_tool(app);
        EXPECT_EQ(app.history.undo_count(), 0u);
        EXPECT_FALSE(app.unsaved);
        EXPECT_EQ(app.document.layers.size(), 1u);
        EXPECT_EQ(app.selected_layer, id);
    }
    EXPECT_TRUE(app.document.layer_by_id(id)->edits.empty());
    EXPECT_FALSE(app.document.layer_by_id(id)->original);

    // A change made and taken back inside the tool is no change either.
    open_tool(app, Tool::Adjust);
    app.tools.working<ColourWorking>().params.exposure = 0.5f;
    preview_now(app);
    app.tools.working<ColourWorking>().params.exposure = 0.0f;
    preview_now(app);
    apply_tool(app);
    EXPECT_EQ(app.history.undo_count(), 0u);
    EXPECT_FALSE(app.unsaved);

    // A layer drawn on, or a layer setting changed, is a change.
    open_tool(app, Tool::Draw);
    {
        RgbaBitmap drawn = *app.document.layers.back().bitmap;
        drawn.pixels[3] = 255;
        app.document.layers.back().bitmap = share_bitmap(std::move(drawn));
    }
    apply_tool(app);
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_EQ(app.document.layers.size(), 2u);
    open_tool(app, Tool::Adjust);
    app.document.layers[0].opacity = 0.5f;
    apply_tool(app);
    EXPECT_EQ(app.history.undo_count(), 2u);
}

TEST_F(Panels, CancelRestoresLayersAndCanvasWithoutAStep) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app, 10, 10);
    Layer sticker = photo("Sticker", 4, 4, LayerKind::Sticker);
    sticker.rotation = 30.0f;
    app.document.layers.push_back(sticker);

    open_tool(app, Tool::Crop);  // bakes every layer
    EXPECT_FALSE(app.document.layers[1].is_transformed());
    app.fit_view = false;
    cancel_tool(app);
    EXPECT_FLOAT_EQ(app.document.layers[1].rotation, 30.0f);
    EXPECT_TRUE(app.fit_view);

    open_tool(app, Tool::Resize);
    app.tools.working<ResizeWorking>().target = {5, 5};
    apply_tool(app);
    EXPECT_EQ(app.document.width, 5u);
    open_tool(app, Tool::Resize);
    app.document.resize(3, 3, ResizeFilter::Box);
    cancel_tool(app);
    EXPECT_EQ(app.document.width, 5u);
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_TRUE(app.tools.tool_undo.empty());
}

TEST_F(Panels, DrawAddsAWorkingLayerOnlyWhenNeeded) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app);
    open_tool(app, Tool::Draw);
    ASSERT_EQ(app.document.layers.size(), 2u);
    EXPECT_EQ(app.document.layers[1].kind, LayerKind::Drawing);
    EXPECT_EQ(app.document.layers[1].name, "Drawing");
    EXPECT_EQ(app.selected_layer, app.document.layers[1].id);
    RgbaBitmap drawn = *app.document.layers[1].bitmap;
    drawn.pixels[3] = 255;
    app.document.layers[1].bitmap = share_bitmap(std::move(drawn));
    apply_tool(app);
    open_tool(app, Tool::Draw);  // the drawing layer kept is drawn on again
    EXPECT_EQ(app.document.layers.size(), 2u);
}

TEST_F(Panels, TextStartsANewTextLayerOrEditsTheSelectedOne) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app, 400, 300);
    open_tool(app, Tool::Text);
    ASSERT_EQ(app.document.layers.size(), 2u);
    const Layer& text = app.document.layers[1];
    EXPECT_EQ(text.name, "Text");
    EXPECT_EQ(text.kind, LayerKind::Text);
    ASSERT_TRUE(text.text);
    EXPECT_EQ(text.text->text, "Your text");
    EXPECT_FLOAT_EQ(text.text->size, 30.0f);
    EXPECT_EQ(*text.bitmap, render_text_layer(*text.text));
    EXPECT_EQ(text.x, std::int32_t(400 - text.width()) / 2);
    EXPECT_EQ(app.selected_layer, text.id);
    EXPECT_EQ(app.tools.working<TextWorking>().layer, text.id);
    EXPECT_EQ(app.tools.working<TextWorking>().spec, *text.text);
    // Opened again over the text layer it edits that layer; small canvases get 16 px text.
    apply_tool(app);
    open_tool(app, Tool::Text);
    EXPECT_EQ(app.document.layers.size(), 2u);
    one_photo(app, 40, 40);
    open_tool(app, Tool::Text);
    EXPECT_FLOAT_EQ(app.document.layers.back().text->size, 16.0f);
}

// Grid over a document lays the flattened picture into the first layout on the start canvas;
// cancel brings the document back.
TEST_F(Panels, GridLaysTheDocumentOutAsACollageAndCancelRestoresIt) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app, 300, 200);
    open_tool(app, Tool::Collage);
    EXPECT_EQ(app.tool, Tool::Collage);
    EXPECT_EQ(app.document.width, 2048u);
    ASSERT_EQ(app.document.layers.size(), 2u);
    EXPECT_EQ(app.document.layers[0].kind, LayerKind::Background);
    EXPECT_EQ(app.document.layers[1].name, "Cell 1");
    EXPECT_EQ(app.document.layers[1].width(), 1987u);
    EXPECT_EQ(app.document.layers[1].bitmap->pixel(900, 900), (Rgba{90, 120, 150, 255}));
    EXPECT_EQ(app.selected_layer, app.document.layers[1].id);
    cancel_tool(app);
    EXPECT_EQ(app.document.width, 300u);
    ASSERT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.document.layers[0].name, "Photo");
}

TEST_F(Panels, LargeLayersPreviewReducedOnlyAboveFourMegapixelsAndWithAFactor) {
    struct Case {
        std::uint32_t w, h, k;
        bool reduced;
    };
    const Case cases[] = {{2000, 2000, 2, false}, {2001, 2000, 2, true}, {2001, 2000, 1, false}};
    for (const Case& c : cases) {
        HeadlessHarness h({});
        App& app = h.app();
        one_photo(app, c.w, c.h);
        const SharedBitmap before = app.document.layers[0].bitmap;
        open_tool(app, Tool::Adjust);
        app.zoom = 0.4f;  // fitted: the canvas copy is the picture (at 100 % the viewport's factor rules)
        app.canvas.preview_factor = c.k;
        app.tools.working<ColourWorking>().params.brightness = 0.2f;
        refresh_adjust_preview(app);
        EXPECT_EQ(app.tools.reduced_preview.has_value(), c.reduced) << c.w << "x" << c.h << " k=" << c.k;
        if (c.reduced) {
            EXPECT_EQ(app.document.layers[0].bitmap, before);  // the layer shows its opening pixels
            EXPECT_EQ(app.tools.reduced_preview->bitmap->width, (c.w + c.k - 1) / c.k);
            // A new factor remakes the preview at that factor; factor 1 goes back to full size.
            app.canvas.preview_factor = 3;
            preview_factor_changed(app, 3);
            ASSERT_TRUE(app.tools.reduced_preview);
            EXPECT_EQ(app.tools.reduced_preview->factor, 3u);
            app.canvas.preview_factor = 1;
            preview_factor_changed(app, 1);
            EXPECT_FALSE(app.tools.reduced_preview);
            EXPECT_TRUE(layer_pixels_differ(app.document.layers[0].bitmap, before));
        }
    }
}

TEST_F(Panels, SlowPreviewsWaitForTheReleaseOrAQuarterSecond) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app);
    const SharedBitmap before = app.document.layers[0].bitmap;
    open_tool(app, Tool::Adjust);
    app.tools.last_preview_ms = 120.0f;
    app.tools.working<ColourWorking>().params.exposure = 0.4f;
    schedule_preview_refresh(app);
    ASSERT_TRUE(app.tools.refresh_pending_since);
    const auto mark = *app.tools.refresh_pending_since;
    app.clock_shift += std::chrono::milliseconds(50);
    schedule_preview_refresh(app);
    EXPECT_EQ(*app.tools.refresh_pending_since, mark);  // the first mark stays
    EXPECT_TRUE(run_deferred_preview(app, true));
    EXPECT_FALSE(layer_pixels_differ(app.document.layers[0].bitmap, before));
    EXPECT_FALSE(run_deferred_preview(app, false));  // released: one refresh
    EXPECT_FALSE(app.tools.refresh_pending_since);
    EXPECT_TRUE(layer_pixels_differ(app.document.layers[0].bitmap, before));

    app.tools.last_preview_ms = 120.0f;
    schedule_preview_refresh(app);
    app.clock_shift += std::chrono::milliseconds(300);
    EXPECT_FALSE(run_deferred_preview(app, true));  // held, but past 0.25 s
}

TEST_F(Panels, NoSelectedLayerMeansNoPreview) {
    HeadlessHarness h({});
    App& app = h.app();
    app.document.layers.clear();
    app.selected_layer.reset();
    open_tool(app, Tool::Adjust);
    app.tools.last_preview_ms = 12.5f;
    app.tools.working<ColourWorking>().params.exposure = 1.0f;
    schedule_preview_refresh(app);
    EXPECT_FLOAT_EQ(app.tools.last_preview_ms, 12.5f);
}

TEST_F(Panels, FullResolutionApplyRecordsTheParametersItRanWith) {
    HeadlessHarness h({});
    App& app = h.app();
    const std::uint64_t id = one_photo(app, 2001, 2000);
    open_tool(app, Tool::Adjust);
    app.canvas.preview_factor = 2;
    app.tools.working<ColourWorking>().params.exposure = 0.5f;
    refresh_adjust_preview(app);
    ASSERT_TRUE(app.tools.reduced_preview);

    apply_tool(app);
    ASSERT_TRUE(app.job);
    EXPECT_TRUE(full_resolution_pending(app));
    EXPECT_EQ(app.tool, Tool::Adjust);
    app.tools.working<ColourWorking>().params.exposure = -0.9f;  // moved after Apply: not what the job computes
    open_tool(app, Tool::Effects);                               // refused while the job runs
    EXPECT_EQ(app.tool, Tool::Adjust);
    EXPECT_FALSE(save_project_dialog(app, false));
    EXPECT_EQ(app.status_text, kFinishRenderingFirst);

    wait_for_job(h);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Adjust");
    const Layer& layer = *app.document.layer_by_id(id);
    ASSERT_EQ(layer.edits.size(), 1u);
    EXPECT_NE(layer.edits[0].find("\"exposure\":0.5"), std::string::npos);
    AdjustParams ran;
    ran.exposure = 0.5f;
    ASSERT_TRUE(layer.original);
    RgbaBitmap expected = apply_adjustments(*layer.original, ran);
    EXPECT_FALSE(layer_pixels_differ(layer.bitmap, share_bitmap(std::move(expected))));
}

TEST_F(Panels, CancelDropsTheAwaitedJobAndALateResultIsIgnored) {
    HeadlessHarness h({});
    App& app = h.app();
    const std::uint64_t id = one_photo(app, 2001, 2000);
    const SharedBitmap before = app.document.layers[0].bitmap;
    open_tool(app, Tool::Adjust);
    app.canvas.preview_factor = 2;
    app.tools.working<ColourWorking>().params.exposure = 0.5f;
    refresh_adjust_preview(app);
    apply_tool(app);
    ASSERT_TRUE(app.job);
    cancel_tool(app);
    EXPECT_FALSE(app.job);
    EXPECT_EQ(app.document.layer_by_id(id)->bitmap, before);
    EXPECT_EQ(app.history.undo_count(), 0u);

    // A result that still reaches the App belongs to a closed session.
    open_tool(app, Tool::Adjust);
    take_effect_result(app, id, RgbaBitmap::filled(2001, 2000, Rgba{0, 0, 0, 255}));
    EXPECT_EQ(app.document.layer_by_id(id)->bitmap, before);
    EXPECT_EQ(app.tool, Tool::Adjust);
}

TEST_F(Panels, DiscardClosesTheToolCompletely) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app);
    open_tool(app, Tool::Adjust);
    app.tools.tool_undo.push_back(Document{});
    Frame frame;
    app.apply_discard_answer(frame, DiscardAnswer::Discard);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_FALSE(app.tools.tool_opening_snapshot);
    EXPECT_TRUE(app.tools.tool_undo.empty());
    EXPECT_EQ(app.screen, Screen::Home);
    // Later steps go to the History again, and mark the document.
    commit_step(app, "Toggle visibility", [] {});
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_TRUE(app.unsaved);
}

TEST_F(Panels, ExportAppliesTheOpenToolFirst) {
    HeadlessHarness h({});
    App& app = h.app();
    one_photo(app);
    open_tool(app, Tool::Curves);
    app.document.layers[0].opacity = 0.5f;
    open_export_screen(app);
    EXPECT_EQ(app.screen, Screen::Share);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Curves");
}

TEST_F(Panels, CutoutCommitsTheMaskAsAlphaOrAsASticker) {
    HeadlessHarness h({});
    App& app = h.app();
    for (bool sticker : {false, true}) {
        const std::uint64_t id = one_photo(app, 4, 2);
        open_tool(app, Tool::Cutout);
        ASSERT_TRUE(app.tools.working<CutoutWorking>());
        EXPECT_EQ(app.tools.working<CutoutWorking>()->hints.width(), 4u);
        EXPECT_EQ(app.tools.working<CutoutWorking>()->hints.height(), 2u);
        EXPECT_FLOAT_EQ(app.tools.working<CutoutWorking>()->brush_size, 8.0f);
        GrayMask m(4, 2, 255);
        m.data[0] = 0;
        app.tools.working<CutoutWorking>()->mask = m;
        app.tools.working<CutoutWorking>()->invert = true;
        app.tools.working<CutoutWorking>()->as_sticker = sticker;
        apply_tool(app);
        EXPECT_FALSE(app.tools.working<CutoutWorking>());
        EXPECT_EQ(app.history.undo_label().value_or(""), "Cutout");
        const RgbaBitmap& own = *app.document.layer_by_id(id)->bitmap;
        if (sticker) {
            ASSERT_EQ(app.document.layers.size(), 2u);
            EXPECT_EQ(app.document.layers[1].name, "Cutout");
            EXPECT_EQ(app.document.layers[1].kind, LayerKind::Sticker);
            EXPECT_EQ(app.selected_layer, app.document.layers[1].id);
            EXPECT_EQ(own.pixel(1, 0)[3], 255);  // the marked layer is untouched
            EXPECT_EQ(app.document.layers[1].bitmap->pixel(0, 0)[3], 255);
            EXPECT_EQ(app.document.layers[1].bitmap->pixel(1, 0)[3], 0);
        } else {
            EXPECT_EQ(own.pixel(0, 0)[3], 255);  // inverted: the unmarked pixel stays
            EXPECT_EQ(own.pixel(1, 0)[3], 0);
        }
    }
    // Remove opens its mask over the target layer.
    one_photo(app, 400, 100);
    open_tool(app, Tool::Remove);
    ASSERT_TRUE(app.tools.working<RemoveWorking>());
    EXPECT_EQ(app.tools.working<RemoveWorking>()->removal_mask.width, 400u);
    EXPECT_FLOAT_EQ(app.tools.working<RemoveWorking>()->removal_brush_size, 14.0f);
    cancel_tool(app);
    EXPECT_FALSE(app.tools.working<RemoveWorking>());
}

TEST_F(Panels, ToolTableRules) {
    EXPECT_EQ(tool_history_label(Tool::Transform), "Flip/Rotate");
    EXPECT_EQ(tool_history_label(Tool::Collage), "Grid");
    EXPECT_EQ(tool_history_label(Tool::RemoveBg), "Remove BG");
    EXPECT_TRUE(tool_has_own_undo(Tool::Draw));
    EXPECT_FALSE(tool_has_own_undo(Tool::Curves));
    EXPECT_FALSE(tool_bakes_layers(Tool::Effects));
    EXPECT_TRUE(tool_bakes_layers(Tool::Crop));
}

// A tool's records are found by their type: made on first use, the same record on every later
// use (its address kept for the run, so a reference held over a reset stays good), and reset
// as a whole, every field and every record, whichever made them.
TEST(ToolRecordSlots, MadeOnFirstUseAndResetWhole) {
    struct First {
        int a = 1;
        std::vector<int> b{7};
    };
    struct Second {
        std::optional<int> c;
    };
    ToolRecordSlots slots;
    First& first = slots.get<First>();
    EXPECT_EQ(first.a, 1);
    first.a = 5;
    first.b.push_back(8);
    slots.get<Second>().c = 3;
    EXPECT_EQ(&slots.get<First>(), &first);
    EXPECT_EQ(slots.get<First>().a, 5);
    EXPECT_EQ(slots.get<Second>().c, 3);
    slots.reset_all();
    EXPECT_EQ(&slots.get<First>(), &first);
    EXPECT_EQ(first.a, 1);
    EXPECT_EQ(first.b, std::vector<int>{7});
    EXPECT_FALSE(slots.get<Second>().c);
}

// Closing a tool, or opening another over it, leaves nothing of its work behind: the working
// records and the option record's masks, sources and textures go; the user's choices stay.
TEST_F(Panels, AToolsRecordsGoAsAWholeWhenItCloses) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        HeadlessHarness h({});
        App& app = h.app();
        one_photo(app);
        open_tool(app, Tool::Selection);
        ToolSettings& s = app.tool_settings;
        ASSERT_TRUE(s.selection_mask);
        app.tools.working<MaskOverlayCache>().refresh(*s.selection_mask, MaskPictureRule::Selection, true, "t2-sel");
        ASSERT_TRUE(app.tools.working<MaskOverlayCache>().texture());
        s.sel_mode = 2;  // a choice
        app.tools.working<CropWorking>().preset = 3;
        app.tools.kept<UpscaleChoices>().params.factor = 4;  // a kept choice of another tool
        const std::size_t live = h.live_textures();
        if (replaced) open_tool(app, Tool::Adjust);
        else cancel_tool(app);
        EXPECT_FALSE(s.selection_mask);
        EXPECT_FALSE(s.source_copy);
        EXPECT_FALSE(s.tool_target_layer);
        EXPECT_FALSE(app.tools.working<MaskOverlayCache>().texture());
        EXPECT_EQ(h.live_textures(), live - 1);
        EXPECT_EQ(app.tools.working<CropWorking>().preset, 0);
        EXPECT_EQ(s.sel_mode, 2);
        EXPECT_EQ(app.tools.kept<UpscaleChoices>().params.factor, 4u);
        if (replaced) cancel_tool(app);
    }
}

}  // namespace
}  // namespace vx

// The creative and retouching tools on a headless App, driven through the canvas frame's input
// record and their option records: the creative preview rule and its deferral, the overlay and
// whole-document results, the Retouch cache, the Clone offset, Blemish fix, reproducible
// decorative strokes, Stretch's still-held modes, the shape frame drag, the direction drag, the
// effect point, and parameters that are not numbers.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <imgui.h>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/retouch.hpp"
#include "app/tools/shape_frame.hpp"
#include "app/widgets/creative_rows.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "engine/creative/enhance.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/creative/motion_trail.hpp"
#include "engine/creative/shape_mask.hpp"
#include "engine/document/composite.hpp"
#include "engine/draw/brush.hpp"
#include "engine/smart/fast_fill.hpp"
#include "engine/smart/retouch.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

// A 400 x 300 photo over a white background, seen at zoom 1 in a canvas area of the same size.
class CreativeTools : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        harness_ = std::make_unique<HeadlessHarness>(LaunchOptions{});
        use_canvas(400, 300);
    }
    void TearDown() override {
        harness_.reset();
        ShellTest::TearDown();
    }
    void use_canvas(std::uint32_t w, std::uint32_t h) {
        app().document = Document::new_filled(w, h, Rgba{255, 255, 255, 255});
        RgbaBitmap photo(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = &photo.pixels[(std::size_t(y) * w + x) * 4];
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x ^ y), p[3] = 255;
            }
        app().document.layers.push_back(new_layer_from_image("photo", LayerKind::Photo, std::move(photo), 0, 0));
        photo_ = app().document.layers.back().id;
        app().selected_layer = photo_;
        app().screen = Screen::Editor;
        app().zoom = 1.0f;
        app().pan = {0.0f, 0.0f};
        app().fit_view = false;
        area_ = {0, 0, float(w), float(h)};
    }
    App& app() { return harness_->app(); }
    ToolSettings& s() { return app().tool_settings; }
    const Layer& photo() { return *app().document.layer_by_id(photo_); }

    // A job's result lands in the frames that follow it.
    void wait_for_job() {
        for (int i = 0; i < 1000 && app().job; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            harness_->run_frames(1);
        }
        ASSERT_FALSE(app().job);
    }

    enum class Event { Press, Drag, Release, Tap, HeldStill, Hover };
    // One frame at the image point q (the screen point under it with the view above).
    void frame(Event e, ScreenPoint q, ScreenPoint press_at = {-1, -1}) {
        const ScreenPoint p = image_to_screen(app(), area_, q);
        CanvasInput in;
        in.pointer = in.hover_pos = in.interact_pos = p;
        in.hovered = true;
        in.press_pos = press_at[0] < 0 ? p : image_to_screen(app(), area_, press_at);
        switch (e) {
            case Event::Press: in.drag_started = in.dragged = in.primary_down = in.dragging = true; break;
            case Event::Drag: in.dragged = in.primary_down = in.dragging = true; break;
            case Event::Release: in.drag_stopped = in.primary_released = true; break;
            case Event::Tap: in.clicked = in.primary_released = true; break;
            case Event::HeldStill: in.primary_down = in.dragging = true; break;
            case Event::Hover: break;
        }
        canvas_interact(app(), area_, in);
    }
    void stroke(ScreenPoint from, ScreenPoint to) {
        frame(Event::Press, from);
        for (int i = 1; i <= 4; ++i)
            frame(Event::Drag, {from[0] + (to[0] - from[0]) * float(i) / 4, from[1] + (to[1] - from[1]) * float(i) / 4},
                  from);
        frame(Event::Release, to, from);
    }

    std::uint64_t photo_ = 0;
    CanvasArea area_;
    std::unique_ptr<HeadlessHarness> harness_;
};

// ---------------------------------------------------------------- the preview rule

TEST_F(CreativeTools, LargeCanvasesWaitForThePointerAndCalloutNeverDoes) {
    EXPECT_TRUE(creative_preview_at_once(2500, 1000));
    EXPECT_FALSE(creative_preview_at_once(2500001, 1));
    EXPECT_FALSE(creative_preview_at_once(65536, 65536));  // no 32-bit wrap

    use_canvas(2501, 1000);
    open_tool(app(), Tool::LensFlare);
    s().flare_kind = 4;
    app().needs_render = false;
    apply_creative_tool_or_defer(app());
    EXPECT_TRUE(s().creative_preview_pending);
    EXPECT_TRUE(run_deferred_creative_preview(app(), true));  // a button is held: keep waiting
    EXPECT_TRUE(s().creative_preview_pending);
    EXPECT_FALSE(run_deferred_creative_preview(app(), false));
    EXPECT_FALSE(s().creative_preview_pending);
    EXPECT_TRUE(app().needs_render);
    cancel_tool(app());

    open_tool(app(), Tool::Callout);
    const std::uint64_t callout = *s().tool_target_layer;
    const std::uint32_t before = app().document.layer_by_id(callout)->width();
    s().callout.text = "A much longer bubble text";
    apply_creative_tool_or_defer(app());
    EXPECT_FALSE(s().creative_preview_pending);
    EXPECT_GT(app().document.layer_by_id(callout)->width(), before);
    cancel_tool(app());
}

TEST_F(CreativeTools, OverlaysStayOneLayerAndFollowTheTarget) {
    const std::size_t layers = app().document.layers.size();
    for (Tool tool : {Tool::Masks, Tool::LensFlare}) {
        SCOPED_TRACE(tool_label(tool));
        open_tool(app(), tool);
        for (int i = 0; i < 3; ++i) apply_creative_tool(app());
        ASSERT_EQ(app().document.layers.size(), layers + 1);
        EXPECT_EQ(s().tool_target_layer, app().document.layers.back().id);
        apply_tool(app());
        EXPECT_EQ(app().document.layers.size(), layers + 1);
        app().document.layers.pop_back();
    }
    // Without an opening snapshot a call only clears the pending mark.
    s().creative_preview_pending = true;
    app().needs_render = false;
    apply_creative_tool(app());
    EXPECT_FALSE(s().creative_preview_pending);
    EXPECT_FALSE(app().needs_render);
}

TEST_F(CreativeTools, OverlayChipsMoveTheSeedOrTheBlend) {
    open_tool(app(), Tool::Masks);
    const std::uint64_t seed = s().seed;
    pick_overlay_texture(0, s().overlay_kind, s().overlay_blend, s().seed);  // already chosen
    EXPECT_EQ(s().seed, seed + 1);
    pick_overlay_texture(4, s().overlay_kind, s().overlay_blend, s().seed);
    EXPECT_EQ(s().overlay_blend, BlendMode::Multiply);
    pick_overlay_texture(5, s().overlay_kind, s().overlay_blend, s().seed);
    EXPECT_EQ(s().overlay_blend, BlendMode::SoftLight);
    pick_overlay_texture(6, s().overlay_kind, s().overlay_blend, s().seed);
    EXPECT_EQ(s().overlay_blend, BlendMode::Screen);
    EXPECT_EQ(overlay_chip_label(0), "Lights · Light leak");
    cancel_tool(app());
}

TEST_F(CreativeTools, ShapeCropCutsTheDocumentOnlyAfterItsFirstApply) {
    open_tool(app(), Tool::ShapeCrop);
    const std::size_t layers = app().document.layers.size();
    apply_creative_tool(app());
    EXPECT_EQ(app().document.layers.size(), layers);
    app().fit_view = false;
    apply_tool(app());  // the first step: cut, stays open
    EXPECT_EQ(app().tool, Tool::ShapeCrop);
    ASSERT_EQ(app().document.layers.size(), 1u);
    EXPECT_EQ(app().document.layers[0].name, "Shape crop");
    EXPECT_EQ(app().document.width, 210u);  // the frame: 0.7 x 300
    EXPECT_TRUE(app().fit_view);
    EXPECT_EQ(app().selected_layer, app().document.layers[0].id);
    cancel_tool(app());
    EXPECT_EQ(app().document.width, 400u);
}

TEST(ShapeCropDim, TheOutsideOfTheShapeIsDimmedOnAPictureOfAtMost700Pixels) {
    struct Case {
        std::uint32_t w, h;        // the canvas
        std::uint32_t pw, ph;      // the picture
        std::uint32_t in_x, in_y;  // a picture pixel inside the frame
    };
    // A square frame from (100, 100) to (500, 400) in canvas pixels.
    for (const Case& c :
         {Case{600, 450, 600, 450, 300, 250}, Case{1400, 700, 700, 350, 150, 125}, Case{2100, 1, 700, 1, 0, 0}}) {
        SCOPED_TRACE(c.w);
        const RgbaBitmap dim = shape_dim_overlay(c.w, c.h, CropShape::Square, {100, 100, 400, 300});
        ASSERT_EQ(dim.width, c.pw);
        ASSERT_EQ(dim.height, c.ph);
        const std::uint8_t* out = dim.at(dim.width - 1, 0);
        EXPECT_EQ(out[0], 8);
        EXPECT_EQ(out[1], 6);
        EXPECT_EQ(out[2], 10);
        EXPECT_EQ(out[3], 170);
        if (c.ph > 1) EXPECT_EQ(dim.at(c.in_x, c.in_y)[3], 0);
    }
}

TEST_F(CreativeTools, DispersionWithoutASubjectDoesNothing) {
    open_tool(app(), Tool::Dispersion);
    s().selection_mask.reset();
    app().needs_render = false;
    const SharedBitmap before = photo().bitmap;
    apply_creative_tool(app());
    EXPECT_EQ(photo().bitmap, before);
    EXPECT_FALSE(app().needs_render);
    cancel_tool(app());
}

TEST_F(CreativeTools, ParametersThatAreNotNumbersAreClampedBeforeUse) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (Tool tool : {Tool::Dispersion, Tool::Motion}) {
        SCOPED_TRACE(tool_label(tool));
        open_tool(app(), tool);
        s().selection_mask->data.assign(s().selection_mask->data.size(), 1.0f);
        s().dispersion = {7, inf, nan, nan, -inf};
        s().motion_distance = inf, s().motion_direction = nan, s().motion_fade = nan;
        s().brush_size = nan;
        frame(Event::Press, {50, 50});  // the subject brush with a size that is not a number
        apply_tool(app());
        EXPECT_TRUE(tool_step_applied(app()));
        EXPECT_EQ(photo().width(), 400u);
        cancel_tool(app());
    }
    open_tool(app(), Tool::TiltShift);
    s().tilt_shift = {nan, inf, -inf, nan, nan, false};
    apply_creative_tool(app());
    EXPECT_EQ(photo().width(), 400u);
    cancel_tool(app());
    open_tool(app(), Tool::Retouch);
    s().retouch_amount = -2.0f;  // a negative Smooth amount works as none
    const SharedBitmap none = creative_preview_cached(app(), *s().source_copy);
    EXPECT_EQ(s().retouch_cache_amount, 0u);
    s().retouch_amount = 0.0f;
    cancel_tool(app());
    open_tool(app(), Tool::Retouch);
    s().retouch_amount = 0.0f;
    EXPECT_EQ(std::memcmp(creative_preview_cached(app(), *s().source_copy)->pixels.data(), none->pixels.data(),
                          none->byte_size()),
              0);
    cancel_tool(app());
}

TEST_F(CreativeTools, ALargeLookPreviewsReducedAndAppliesAtFullResolution) {
    use_canvas(2100, 2000);  // 4.2 megapixels, seen at half size
    app().zoom = 0.5f;
    app().canvas.preview_factor = 2;
    open_tool(app(), Tool::Enhance);
    const SharedBitmap before = photo().bitmap;
    ASSERT_TRUE(app().tools.reduced_preview);
    EXPECT_EQ(app().tools.reduced_preview->bitmap->width, 1050u);
    EXPECT_EQ(photo().bitmap, before);  // the layer keeps its pixels until Apply
    s().enhance_strength = 0.3f;
    apply_creative_tool(app());
    apply_tool(app());  // the full-resolution job runs; the tool waits for it
    EXPECT_EQ(app().tool, Tool::Enhance);
    for (int i = 0; i < 600 && app().job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        harness_->run_frames(1);
    }
    ASSERT_FALSE(app().job);
    EXPECT_EQ(app().tool, Tool::None);
    const RgbaBitmap expected = auto_enhance(*before, 0.3f);
    ASSERT_EQ(photo().width(), 2100u);
    EXPECT_EQ(std::memcmp(photo().bitmap->pixels.data(), expected.pixels.data(), expected.byte_size()), 0);
    EXPECT_EQ(app().history.undo_count(), 1u);
}

TEST_F(CreativeTools, ALargeMotionTrailPreviewsReducedAndAppliesAtFullResolution) {
    use_canvas(2100, 2000);
    app().canvas.preview_factor = 2;
    open_tool(app(), Tool::Motion);
    const SharedBitmap before = photo().bitmap;
    FloatMask& mask = *s().selection_mask;
    for (std::uint32_t y = 800; y < 1200; ++y)
        for (std::uint32_t x = 900; x < 1300; ++x) mask.at(x, y) = 1.0f;
    const FloatMask subject = mask;
    apply_tool(app());  // the first step: a reduced preview
    ASSERT_TRUE(app().tools.reduced_preview);
    EXPECT_EQ(photo().bitmap, before);
    apply_tool(app());  // the full-resolution job, then the commit
    for (int i = 0; i < 600 && app().job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        harness_->run_frames(1);
    }
    ASSERT_FALSE(app().job);
    EXPECT_EQ(app().tool, Tool::None);
    const RgbaBitmap expected = motion_trail(*before, subject.data, 0.25f * 2100, 0.0f, 0.4f, 10);
    EXPECT_EQ(std::memcmp(photo().bitmap->pixels.data(), expected.pixels.data(), expected.byte_size()), 0);
}

TEST_F(CreativeTools, ALargeOverlayPreviewsReducedAndAppliesAtFullSize) {
    use_canvas(2100, 2000);
    app().zoom = 0.5f;  // seen at half size
    app().canvas.preview_factor = 2;
    open_tool(app(), Tool::LensFlare);
    ASSERT_TRUE(app().tools.reduced_preview);
    EXPECT_EQ(app().tools.reduced_preview->bitmap->width, 1050u);
    EXPECT_EQ(app().tools.reduced_preview->layer_id, app().document.layers.back().id);
    s().flare_pos = {0.25f, 0.5f};
    apply_creative_tool(app());
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::LensFlare);  // the full-size flare is being painted
    for (int i = 0; i < 600 && app().job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        harness_->run_frames(1);
    }
    ASSERT_FALSE(app().job);
    EXPECT_EQ(app().tool, Tool::None);
    const Layer& flare = app().document.layers.back();
    EXPECT_EQ(flare.name, "Lens flare");
    const RgbaBitmap expected = render_lens_flare(2100, 2000, 525, 1000, 168, FlareStyle::Classic, 30);
    ASSERT_EQ(flare.width(), 2100u);
    EXPECT_EQ(std::memcmp(flare.bitmap->pixels.data(), expected.pixels.data(), expected.byte_size()), 0);
    EXPECT_EQ(app().history.undo_count(), 1u);
}

// ---------------------------------------------------------------- Retouch and Clone

TEST_F(CreativeTools, TheRetouchResultIsMadeOncePerModeColourAndHundredths) {
    open_tool(app(), Tool::Retouch);
    s().retouch_amount = 0.604f;
    const SharedBitmap first = creative_preview_cached(app(), *s().source_copy);
    s().retouch_amount = 0.609f;
    EXPECT_EQ(creative_preview_cached(app(), *s().source_copy), first);
    s().retouch_mode = RetouchMode::Whiten;
    EXPECT_NE(creative_preview_cached(app(), *s().source_copy), first);
    cancel_tool(app());
    open_tool(app(), Tool::Retouch);
    EXPECT_FALSE(s().retouch_cache);  // emptied when a tool opens
    cancel_tool(app());
}

TEST_F(CreativeTools, EachRetouchModeStrokeIsOneStepOfTheTool) {
    for (std::uint8_t mode = 0; mode < 7; ++mode) {
        SCOPED_TRACE(int(mode));
        open_tool(app(), Tool::Retouch);
        s().retouch_mode = RetouchMode(mode);
        s().brush_size = 30;
        stroke({100, 100}, {200, 120});
        EXPECT_EQ(app().tools.tool_undo.size(), 1u);
        EXPECT_FALSE(app().tools.active_stroke);
        cancel_tool(app());
    }
}

TEST_F(CreativeTools, BlemishFixFillsTheSpotsOnlyWhenTheStrokeEnds) {
    RgbaBitmap& b = bitmap_make_mut(app().document.layer_by_id(photo_)->bitmap);
    for (std::uint32_t y = 140; y < 146; ++y)
        for (std::uint32_t x = 140; x < 146; ++x) std::fill_n(&b.pixels[(std::size_t(y) * 400 + x) * 4], 3, 0);
    open_tool(app(), Tool::Retouch);
    s().retouch_mode = RetouchMode::BlemishFix;
    s().brush_size = 24;
    const RgbaBitmap before = *photo().bitmap;
    frame(Event::Press, {143, 143});
    frame(Event::Drag, {144, 143}, {143, 143});
    EXPECT_EQ(std::memcmp(photo().bitmap->pixels.data(), before.pixels.data(), before.byte_size()), 0);
    frame(Event::Release, {144, 143}, {143, 143});
    const std::uint8_t* spot = &photo().bitmap->pixels[(std::size_t(143) * 400 + 143) * 4];
    EXPECT_GT(int(spot[0]) + spot[1] + spot[2], 0);                                           // filled from around it
    EXPECT_EQ(std::memcmp(&photo().bitmap->pixels[0], &before.pixels[0], 4 * 400 * 100), 0);  // far rows untouched
    cancel_tool(app());
}

// Painting a stroke's points over a copy of the picture as the canvas frames do.
RgbaBitmap painted(const RgbaBitmap& before, const BrushParams& brush, SharedBitmap source,
                   std::initializer_list<ScreenPoint> points, GrayMask* coverage = nullptr) {
    RgbaBitmap out = before;
    BrushStroke stroke(out, brush, std::move(source));
    for (const ScreenPoint& p : points) draw_brush_stroke(stroke, p[0], p[1], out);
    if (coverage) *coverage = stroke.coverage_mask();
    return out;
}

bool same_pixels(const RgbaBitmap& a, const RgbaBitmap& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.byte_size()) == 0;
}

TEST_F(CreativeTools, ALargeLayersRetouchedCopyIsMadeOnAJobAndPaintsWhatTheFrameWould) {
    use_canvas(1000, 600);  // 600,000 pixels
    open_tool(app(), Tool::Retouch);
    s().retouch_mode = RetouchMode::Smooth;
    s().retouch_amount = 0.6f;
    s().brush_size = 40;
    const SharedBitmap before = photo().bitmap;
    frame(Event::Press, {200, 200});
    EXPECT_TRUE(app().job);
    EXPECT_FALSE(s().retouch_cache);  // the frame did not smooth the layer
    EXPECT_FALSE(app().tools.active_stroke);
    ImGui::GetIO().MouseDown[0] = true;  // the button stays down while the copy is made
    wait_for_job();
    ImGui::GetIO().MouseDown[0] = false;
    ASSERT_TRUE(app().tools.active_stroke);  // the stroke began at the press
    for (int i = 1; i <= 4; ++i) frame(Event::Drag, {200 + 60.0f * float(i), 200 + 10.0f * float(i)}, {200, 200});
    frame(Event::Release, {440, 240}, {200, 200});
    EXPECT_FALSE(app().tools.active_stroke);
    const BrushParams brush{40, 0.3f, 1.0f, {0, 0, 0, 0}, BrushMode::Restore};
    const SharedBitmap smoothed = share_bitmap(retouch(*before, RetouchMode::Smooth, s().retouch_color, 0.6f));
    const RgbaBitmap stroked =
        painted(*before, brush, smoothed, {{200, 200}, {260, 210}, {320, 220}, {380, 230}, {440, 240}});
    EXPECT_TRUE(same_pixels(*photo().bitmap, stroked));
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);

    // The next stroke with the same settings takes the kept copy at once.
    frame(Event::Press, {600, 400});
    EXPECT_FALSE(app().job);
    EXPECT_TRUE(app().tools.active_stroke);
    frame(Event::Release, {600, 400}, {600, 400});

    // Released while the copy was being made: the press is painted and the stroke ends.
    s().retouch_mode = RetouchMode::Whiten;
    const RgbaBitmap kept = *photo().bitmap;
    frame(Event::Press, {800, 100});
    wait_for_job();
    frame(Event::Hover, {800, 100});
    EXPECT_FALSE(app().tools.active_stroke);
    const SharedBitmap whitened = share_bitmap(retouch(*before, RetouchMode::Whiten, s().retouch_color, 0.6f));
    EXPECT_TRUE(same_pixels(*photo().bitmap, painted(kept, brush, whitened, {{800, 100}})));
    EXPECT_EQ(app().tools.tool_undo.size(), 3u);
    cancel_tool(app());
}

// On a 24-megapixel canvas Retouch's modes start their brush at 240 pixels, a blemish brush at
// 36, where the fast fill closes spots without a starburst; opening in Blemish fix starts there.
TEST_F(CreativeTools, ABlemishBrushStartsAtASizeTheFastFillSuits) {
    app().document.width = 6000;
    app().document.height = 4000;
    const struct {
        std::uint8_t mode;
        float size_before, size_after;
    } steps[] = {{1, 240, 36}, {2, 36, 240}, {3, 100, 100}, {1, 100, 36}, {1, 50, 50}};
    open_tool(app(), Tool::Retouch);
    EXPECT_FLOAT_EQ(s().brush_size, 240.0f);
    for (const auto& c : steps) {
        s().brush_size = c.size_before;
        choose_retouch_mode(app(), RetouchMode(c.mode));
        EXPECT_EQ(s().retouch_mode, RetouchMode(c.mode));
        EXPECT_FLOAT_EQ(s().brush_size, c.size_after) << int(c.mode) << " from " << c.size_before;
    }
    cancel_tool(app());
    open_tool(app(), Tool::Retouch);
    EXPECT_FLOAT_EQ(s().brush_size, 36.0f);
    cancel_tool(app());
}

// Each side of Blemish fix keeps the brush size the user left it at: switching into Blemish fix
// and back out brings back the size the other modes had, and switching in again the blemish
// size set before, instead of either mode's start size.
TEST_F(CreativeTools, EachRetouchModeKeepsTheBrushSizeTheUserLeftItAt) {
    app().document.width = 6000;
    app().document.height = 4000;
    open_tool(app(), Tool::Retouch);
    const struct {
        RetouchMode mode;
        float set_before;  // the user's size before the switch (0: leave it)
        float size_after;
    } steps[] = {{RetouchMode::Smooth, 120, 120}, {RetouchMode::BlemishFix, 0, 36},   {RetouchMode::BlemishFix, 20, 20},
                 {RetouchMode::Whiten, 0, 120},   {RetouchMode::HairColor, 150, 150}, {RetouchMode::BlemishFix, 0, 20},
                 {RetouchMode::Smooth, 0, 150}};
    for (const auto& c : steps) {
        if (c.set_before > 0) s().brush_size = c.set_before;
        choose_retouch_mode(app(), c.mode);
        EXPECT_FLOAT_EQ(s().brush_size, c.size_after) << int(c.mode);
    }
    cancel_tool(app());
}

// The scripted Retouch run on a large layer makes its whitened copy on a job and paints the
// stroke the run paints on a small one once the copy lands.
TEST_F(CreativeTools, AScriptedRetouchRunOnALargeLayerPaintsWhenItsCopyLands) {
    use_canvas(1000, 600);
    open_tool(app(), Tool::Retouch);
    const RgbaBitmap before = *photo().bitmap;
    tool_hooks(Tool::Retouch).scripted.run(app());
    EXPECT_TRUE(app().job);  // the frame did not whiten the layer
    EXPECT_TRUE(same_pixels(*photo().bitmap, before));
    wait_for_job();
    const BrushParams brush{0.25f * 600.0f, 0.3f, 1.0f, {0, 0, 0, 0}, BrushMode::Restore};
    const SharedBitmap whitened = share_bitmap(retouch(before, RetouchMode::Whiten, s().retouch_color, 0.8f));
    RgbaBitmap expected = before;
    BrushStroke stroke(expected, brush, whitened);
    for (int i = 0; i < 21; ++i)
        draw_brush_stroke(stroke, (0.2f + 0.03f * float(i)) * 1000.0f, 0.3f * 600.0f, expected);
    EXPECT_TRUE(same_pixels(*photo().bitmap, expected));
    cancel_tool(app());
}

TEST_F(CreativeTools, ABlemishStrokeIsFilledAroundItselfAsAWholeLayerFillWouldFillIt) {
    struct Case {
        float size;
        float from_x, to_x;
        bool on_job;  // a region of more than 250,000 pixels
    };
    // The first stroke's dabs start half a pixel past a tile's edge: its spots come within two
    // pixels of the box of its tiles.
    for (const Case& c : {Case{24, 140.5f, 160.5f, false}, Case{200, 150, 1850, true}}) {
        SCOPED_TRACE(c.size);
        use_canvas(2000, 1200);
        RgbaBitmap& b = bitmap_make_mut(app().document.layer_by_id(photo_)->bitmap);
        for (std::uint32_t x = 140; x < 1850; x += 150)
            for (std::uint32_t y = 140; y < 146; ++y) std::fill_n(b.at(x, y), 12, 0);
        open_tool(app(), Tool::Retouch);
        s().retouch_mode = RetouchMode::BlemishFix;
        s().brush_size = c.size;
        const RgbaBitmap before = *photo().bitmap;
        const float step = (c.to_x - c.from_x) / 4;
        frame(Event::Press, {c.from_x, 140.5f});
        const RgbaBitmap* stroked = photo().bitmap.get();
        for (int i = 1; i <= 4; ++i) frame(Event::Drag, {c.from_x + step * float(i), 140.5f}, {c.from_x, 140.5f});
        frame(Event::Release, {c.to_x, 140.5f}, {c.from_x, 140.5f});
        EXPECT_EQ(bool(app().job), c.on_job);
        wait_for_job();
        GrayMask mask;
        const BrushParams brush{c.size, 0.3f, 0.0f, {0, 0, 0, 0}, BrushMode::Restore};
        painted(before, brush, {},
                {{c.from_x, 140.5f},
                 {c.from_x + step, 140.5f},
                 {c.from_x + 2 * step, 140.5f},
                 {c.from_x + 3 * step, 140.5f},
                 {c.to_x, 140.5f}},
                &mask);
        for (std::uint8_t& v : mask.data) v = v > 40 ? 255 : 0;
        EXPECT_TRUE(same_pixels(*photo().bitmap, inpaint_fast(before, mask, 5.0f)));
        EXPECT_EQ(photo().bitmap.get(), stroked);  // filled in place: no new copy of the layer
        EXPECT_FALSE(same_pixels(*photo().bitmap, before));
        cancel_tool(app());
    }
}

TEST_F(CreativeTools, LaterStrokesPaintIntoTheLayerInPlaceAndTheToolsUndoTakesEachBack) {
    struct Case {
        Tool tool;
        std::uint8_t mode;  // Clone's or Retouch's
    };
    for (const Case& c : {Case{Tool::Clone, 1}, Case{Tool::Clone, 2}, Case{Tool::Retouch, 0}, Case{Tool::Retouch, 1}}) {
        SCOPED_TRACE(std::string(tool_label(c.tool)) + " " + std::to_string(c.mode));
        open_tool(app(), c.tool);
        if (c.tool == Tool::Clone) {
            s().clone_mode = CloneMode::PickSource;
            frame(Event::Tap, {60, 60});
        }
        s().clone_mode = CloneMode(c.mode);
        s().retouch_mode = RetouchMode(c.mode);
        s().brush_size = 30;
        stroke({150, 150}, {250, 160});  // the first stroke makes the layer's pixels its own
        const RgbaBitmap first = *photo().bitmap;
        const RgbaBitmap* own = photo().bitmap.get();
        stroke({200, 220}, {300, 230});
        // No copy of the whole layer (Clone reads the layer as its stroke began from the blocks
        // the stroke keeps).
        EXPECT_EQ(photo().bitmap.get(), own);
        const RgbaBitmap second = *photo().bitmap;
        EXPECT_FALSE(same_pixels(second, first));
        undo(app());
        EXPECT_TRUE(same_pixels(*photo().bitmap, first));
        redo(app());
        EXPECT_TRUE(same_pixels(*photo().bitmap, second));
        undo(app());
        undo(app());
        EXPECT_TRUE(same_pixels(*photo().bitmap, *s().source_copy));
        cancel_tool(app());
    }
}

// The real frames of the Clone tool over the demo photo: with Clone or Heal chosen before a
// source, a tap on the photo draws the toast that says what to do.
class CloneWithoutSource : public test::ShellTest {};

TEST_F(CloneWithoutSource, ATapOnThePhotoShowsWhatToDo) {
    for (const float chip_x : {117.0f, 189.0f}) {  // Clone, Heal
        SCOPED_TRACE(chip_x);
        const auto harness = test::demo_editor("Clone");
        HeadlessHarness& h = *harness;
        ASSERT_EQ(h.app().tool, Tool::Clone);
        h.click_at(chip_x, 940 - 115);
        h.run_frames(4);
        ASSERT_NE(h.app().tool_settings.clone_mode, CloneMode::PickSource);
        EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);  // nothing over the screen yet
        h.click_at(280, 420);
        h.run_frames(4);
        EXPECT_EQ(h.app().status_text, "Tap Source, then tap the area to copy from");
        EXPECT_GT(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);  // the toast
    }
}

TEST_F(CreativeTools, CloneKeepsTheOffsetOfItsFirstStroke) {
    open_tool(app(), Tool::Clone);
    s().clone_mode = CloneMode::Clone;
    frame(Event::Press, {300, 120});  // no source yet
    EXPECT_EQ(app().status_text, "Tap Source, then tap the area to copy from");
    EXPECT_TRUE(app().tools.tool_undo.empty());
    s().clone_mode = CloneMode::PickSource;
    frame(Event::Tap, {100, 100});
    EXPECT_EQ(s().clone_mode, CloneMode::Clone);
    EXPECT_EQ(app().status_text, "Source set — now paint where you want the copy");
    s().brush_size = 10;
    s().clone_hardness = 1.0f;
    stroke({300, 120}, {310, 120});
    ASSERT_TRUE(s().clone_offset);
    EXPECT_FLOAT_EQ((*s().clone_offset)[0], -200.0f);
    EXPECT_FLOAT_EQ((*s().clone_offset)[1], -20.0f);
    // A later stroke elsewhere copies with the same alignment.
    stroke({250, 200}, {252, 200});
    const std::uint8_t* p = &photo().bitmap->pixels[(std::size_t(200) * 400 + 251) * 4];
    EXPECT_EQ(p[0], 51);   // x 251 - 200
    EXPECT_EQ(p[1], 180);  // y 200 - 20
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);
    cancel_tool(app());

    open_tool(app(), Tool::Clone);
    s().clone_mode = CloneMode::PickSource;
    frame(Event::Tap, {100, 100});
    s().clone_mode = CloneMode::Heal;
    s().brush_size = 5;
    frame(Event::Press, {300, 120});
    ASSERT_TRUE(app().tools.active_stroke);
    EXPECT_TRUE(app().tools.active_stroke->heal);
    cancel_tool(app());
}

// ---------------------------------------------------------------- Brushes and Stretch

TEST_F(CreativeTools, DecorativeStrokesReplayAfterReopening) {
    auto two_strokes = [&] {
        open_tool(app(), Tool::Brushes);
        stroke({50, 50}, {250, 80});
        stroke({60, 200}, {300, 150});
        const RgbaBitmap painted = *app().document.layers.back().bitmap;
        cancel_tool(app());
        return painted;
    };
    // Each stroke draws from the seed as the opening left it: from the same seed, the same stamps.
    const std::uint64_t seed = s().seed;
    const RgbaBitmap first = two_strokes();
    s().seed = seed;
    const RgbaBitmap second = two_strokes();
    ASSERT_EQ(first.byte_size(), second.byte_size());
    EXPECT_EQ(std::memcmp(first.pixels.data(), second.pixels.data(), first.byte_size()), 0);
    bool painted = false;
    for (std::size_t i = 3; i < first.byte_size() && !painted; i += 4) painted = first.pixels[i] != 0;
    EXPECT_TRUE(painted);
}

// Each decorative stroke is one step of the tool that keeps the blocks it reached: undo and redo
// bring back the Brushes layer byte for byte.
TEST_F(CreativeTools, DecorativeStrokesUndoAndRedoByteForByte) {
    open_tool(app(), Tool::Brushes);
    s().brush_kind = std::uint8_t(BrushKind::Neon);
    s().brush_size = 30;
    const RgbaBitmap blank = *app().document.layers.back().bitmap;
    stroke({50, 50}, {250, 80});
    const RgbaBitmap one = *app().document.layers.back().bitmap;
    stroke({60, 200}, {300, 150});
    const RgbaBitmap two = *app().document.layers.back().bitmap;
    ASSERT_NE(one, blank);
    ASSERT_NE(two, one);
    EXPECT_EQ(app().tools.tool_undo.size(), 2u);
    undo(app());
    EXPECT_EQ(*app().document.layers.back().bitmap, one);
    undo(app());
    EXPECT_EQ(*app().document.layers.back().bitmap, blank);
    redo(app());
    redo(app());
    EXPECT_EQ(*app().document.layers.back().bitmap, two);
    cancel_tool(app());
}

TEST_F(CreativeTools, WarpIgnoresACreepWhileSwirlKeepsTurningWhenHeldStill) {
    open_tool(app(), Tool::Stretch);
    s().stretch_mode = StretchMode::Warp;
    s().brush_size = 60;
    const RgbaBitmap before = *photo().bitmap;
    frame(Event::Press, {200, 150});
    const RgbaBitmap pressed = *photo().bitmap;
    for (int i = 1; i <= 3; ++i) frame(Event::Drag, {200 + 0.3f * float(i), 150}, {200, 150});
    EXPECT_EQ(std::memcmp(photo().bitmap->pixels.data(), pressed.pixels.data(), before.byte_size()), 0);
    frame(Event::Release, {201, 150}, {200, 150});
    cancel_tool(app());

    open_tool(app(), Tool::Stretch);
    s().stretch_mode = StretchMode::Swirl;
    s().brush_size = 60;
    frame(Event::Press, {200, 150});
    const RgbaBitmap once = *photo().bitmap;
    frame(Event::HeldStill, {200, 150});
    EXPECT_NE(std::memcmp(photo().bitmap->pixels.data(), once.pixels.data(), once.byte_size()), 0);
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    cancel_tool(app());
}

// ---------------------------------------------------------------- frames, directions, points

TEST_F(CreativeTools, TheShapeFrameMovesOrResizesFromItsCorner) {
    open_tool(app(), Tool::ShapeMask);
    s().shape_frame = {100, 100, 200, 100};
    frame(Event::Press, {300 - 17, 200});  // 17 points from the corner: resize
    frame(Event::Drag, {300 - 17 + 100, 200}, {300 - 17, 200});
    EXPECT_FLOAT_EQ(s().shape_frame[2], 300.0f);
    EXPECT_FLOAT_EQ(s().shape_frame[3], 150.0f);
    EXPECT_TRUE(s().creative_preview_pending);
    frame(Event::Release, {300 - 17 + 100, 200}, {300 - 17, 200});
    EXPECT_FALSE(s().creative_preview_pending);  // previewed on release
    EXPECT_EQ(app().document.layers.back().name, "Shape mask");

    s().shape_frame = {100, 100, 200, 100};
    frame(Event::Press, {300 - 17, 200});
    frame(Event::Drag, {300 - 17 - 300, 200}, {300 - 17, 200});
    EXPECT_FLOAT_EQ(s().shape_frame[2], 16.0f);
    EXPECT_FLOAT_EQ(s().shape_frame[3], 16.0f);
    frame(Event::Release, {0, 200});

    s().shape_frame = {100, 100, 200, 100};
    frame(Event::Press, {300 - 18, 200});  // 18 points: move, past the canvas edge too
    frame(Event::Drag, {300 - 18 + 250, 200 + 10}, {300 - 18, 200});
    EXPECT_FLOAT_EQ(s().shape_frame[0], 350.0f);
    EXPECT_FLOAT_EQ(s().shape_frame[1], 110.0f);
    EXPECT_FLOAT_EQ(s().shape_frame[2], 200.0f);
    frame(Event::Release, {0, 0});
    cancel_tool(app());
}

TEST_F(CreativeTools, TheSecondStepTakesItsDirectionFromADrag) {
    for (Tool tool : {Tool::Motion, Tool::Dispersion}) {  // the subject brush shows its ring, then none
        SCOPED_TRACE(tool_label(tool));
        open_tool(app(), tool);
        s().brush_size = 33;
        EXPECT_EQ(tool_hooks(tool).canvas.cursor_size(app()), 33.0f);
        frame(Event::Tap, {200, 150});
        EXPECT_TRUE(s().mask_changed);  // the red overlay is made again
        apply_tool(app());
        EXPECT_EQ(tool_hooks(tool).canvas.cursor_size(app()), std::nullopt);
        if (tool == Tool::Motion) cancel_tool(app());
    }
    ASSERT_TRUE(subject_mask(s()));  // the brushed subject, kept for the second step
    EXPECT_FALSE(subject_mask(s())->is_empty());
    ASSERT_TRUE(tool_step_applied(app()));
    s().dispersion.direction = 12.0f;
    frame(Event::Press, {200, 150});
    frame(Event::Drag, {203, 150}, {200, 150});  // 3 pixels: kept
    EXPECT_FLOAT_EQ(s().dispersion.direction, 12.0f);
    frame(Event::Drag, {200, 190}, {200, 150});
    EXPECT_NEAR(s().dispersion.direction, 90.0f, 1e-3);
    frame(Event::Drag, {150, 150}, {200, 150});
    EXPECT_NEAR(s().dispersion.direction, 180.0f, 1e-3);
    frame(Event::Release, {150, 150}, {200, 150});
    cancel_tool(app());
}

// On a canvas too large to preview at once, Shape Mask's, Shape Crop's and Dispersion's results
// are made on a job: an Apply pressed while it works waits for it, and the step recorded holds
// the engine's own result.
TEST_F(CreativeTools, LargeResultsComeFromAJobAndApplyWaitsForThem) {
    for (Tool tool : {Tool::ShapeMask, Tool::ShapeCrop, Tool::Dispersion}) {
        SCOPED_TRACE(tool_label(tool));
        use_canvas(2000, 1500);
        app().history.clear();
        const RgbaBitmap flat = flatten_document(app().document);
        const RgbaBitmap source = *photo().bitmap;
        open_tool(app(), tool);
        if (tool == Tool::Dispersion) fill_ellipse(*s().selection_mask, {500, 400, 600, 500});
        const HugeVec<float> subject = s().selection_mask ? s().selection_mask->data : HugeVec<float>{};
        const ShapeRect rect{s().shape_frame[0], s().shape_frame[1], s().shape_frame[2], s().shape_frame[3]};
        const auto shape = CropShape(std::min<std::uint8_t>(s().shape, 11));
        const Rgba mask_colour = s().shape_mask_color, border_colour = s().shape_border_color;
        const bool invert = s().shape_mask_invert;
        const DispersionParams scatter = s().dispersion;
        if (tool == Tool::ShapeMask) ASSERT_TRUE(app().job);  // its first preview
        apply_tool(app());  // the shape mask waits for it; the two-step tools show their step on a job
        if (tool != Tool::ShapeMask) {
            ASSERT_TRUE(app().job);
            apply_tool(app());  // waits for the step's result
        }
        EXPECT_EQ(app().tool, tool);
        wait_for_job();
        ASSERT_EQ(app().tool, Tool::None);
        EXPECT_EQ(app().history.undo_label(), tool_label(tool));
        if (tool == Tool::ShapeMask)
            EXPECT_EQ(*app().document.layers.back().bitmap,
                      shape_mask(flat, shape, rect, ShapeMaskFill::Color, packed_colour(mask_colour), invert));
        if (tool == Tool::ShapeCrop)
            EXPECT_EQ(*app().document.layers.back().bitmap,
                      shape_crop(flat, shape, rect, 0.0f, packed_colour(border_colour)));
        if (tool == Tool::Dispersion) EXPECT_EQ(*photo().bitmap, dispersion(source, subject, scatter));
    }
}

TEST_F(CreativeTools, AnEffectPointOutsideTheCanvasLandsOnItsBorder) {
    open_tool(app(), Tool::LensFlare);
    frame(Event::Tap, {-50, 450});
    EXPECT_FLOAT_EQ(s().flare_pos.first, 0.0f);
    EXPECT_FLOAT_EQ(s().flare_pos.second, 1.0f);
    EXPECT_FALSE(s().creative_preview_pending);  // a tap previews at once
    cancel_tool(app());
    open_tool(app(), Tool::TiltShift);
    frame(Event::Press, {100, 75});
    EXPECT_FLOAT_EQ(s().tilt_shift.centre_x, 0.25f);
    EXPECT_TRUE(s().creative_preview_pending);
    frame(Event::Release, {100, 75});
    EXPECT_FALSE(s().creative_preview_pending);
    cancel_tool(app());
}

}  // namespace
}  // namespace vx

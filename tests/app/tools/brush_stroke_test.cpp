// The stroke start of Draw and Eraser (target, brush, the step before it, text painted on), a
// stroke begun while the job that makes its source runs (painted whole once the job lands,
// through whole editor frames), and the Text tool's layer refresh (centre kept with truncated
// halves, the name from the first line).
#include "app/tools/brush_stroke.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <tbb/global_control.h>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_settings.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/markup.hpp"
#include "app/tools/pen.hpp"
#include "app/tools/remove.hpp"
#include "app/tools/text.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/smart/retouch.hpp"
#include "engine/text/plain_text.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

class StrokeStart : public test::ShellTest {
protected:
    static std::uint64_t add(App& app, LayerKind kind, std::uint32_t w, std::uint32_t h, std::int32_t x,
                             std::int32_t y) {
        Layer l = new_layer_from_image("l", kind, RgbaBitmap::filled(w, h, Rgba{10, 20, 30, 255}), x, y);
        const std::uint64_t id = l.id;
        app.document.layers.push_back(std::move(l));
        return id;
    }
};

TEST_F(StrokeStart, AnEraserStrokeOnTextMakesItPlainPixelsAndOneToolUndoBringsItBack) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    app.document = Document::new_filled(200, 100, Rgba{255, 255, 255, 255});
    const std::uint64_t text = add(app, LayerKind::Text, 40, 20, 10, 10);
    app.document.layer_by_id(text)->text = default_text_spec();
    app.selected_layer = text;
    open_tool(app, Tool::Eraser);
    app.selected_layer = text;
    app.tools.kept<DrawChoices>().eraser_size = 12.0f;
    app.tools.kept<DrawChoices>().eraser_hardness = 0.3f;
    begin_brush_stroke(app);
    ASSERT_TRUE(app.tools.active_stroke);
    EXPECT_FALSE(app.document.layer_by_id(text)->text);
    EXPECT_EQ(app.tools.active_stroke->params.mode, BrushMode::Erase);
    EXPECT_FLOAT_EQ(app.tools.active_stroke->params.size, 12.0f);
    EXPECT_FLOAT_EQ(app.tools.active_stroke->params.hardness, 0.3f);
    EXPECT_EQ(app.tools.active_stroke->params.color, (Rgba{0, 0, 0, 0}));
    ASSERT_EQ(app.tools.tool_undo.size(), 1u);
    EXPECT_TRUE(app.tools.tool_undo.back().layer_by_id(text)->text);  // the step holds the text layer
}

TEST_F(StrokeStart, TheTargetAndTheBrushOfEachCase) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    app.document = Document::new_filled(200, 100, Rgba{255, 255, 255, 255});
    app.document.layers[0].kind = LayerKind::Drawing;
    const std::uint64_t top = add(app, LayerKind::Sticker, 30, 30, 0, 0);
    open_tool(app, Tool::Eraser);
    // No selection and no Photo layer: the top layer, which becomes the selection.
    app.selected_layer.reset();
    app.tools.kept<DrawChoices>().pen = {.size = 7.0f, .hardness = 0.4f, .color = {1, 2, 3, 255}};
    begin_brush_stroke(app);
    EXPECT_EQ(app.selected_layer, top);
    ASSERT_TRUE(app.tools.active_stroke);
    EXPECT_EQ(app.tools.active_stroke->params.mode, BrushMode::Erase);
    EXPECT_EQ(app.tools.active_stroke->width, 30u);
    // Draw paints with its pen, unless the pen is set to erase.
    open_tool(app, Tool::Draw);
    begin_brush_stroke(app);
    EXPECT_EQ(app.tools.active_stroke->params.mode, BrushMode::Paint);
    EXPECT_EQ(app.tools.active_stroke->params.color, (Rgba{1, 2, 3, 255}));
    app.tools.kept<DrawChoices>().eraser = true;
    begin_brush_stroke(app);
    EXPECT_EQ(app.tools.active_stroke->params.mode, BrushMode::Erase);
    // A selected layer that is gone: the step is taken, no stroke starts.
    app.tools.active_stroke.reset();
    app.selected_layer = 999999;
    const std::size_t steps = app.tools.tool_undo.size();
    begin_brush_stroke(app);
    EXPECT_FALSE(app.tools.active_stroke);
    EXPECT_EQ(app.tools.tool_undo.size(), steps + 1);
    // No layers at all: nothing.
    app.document.layers.clear();
    app.selected_layer.reset();
    begin_brush_stroke(app);
    EXPECT_FALSE(app.selected_layer);
    EXPECT_FALSE(app.tools.active_stroke);
}

// A noisy 2000 x 1500 photo in the editor at zoom 1, driven by whole frames of the headless
// window with the primary button held or not at a screen point.
class WaitingStroke : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        harness_ = std::make_unique<HeadlessHarness>(LaunchOptions{});
        RgbaBitmap photo(2000, 1500);
        std::uint32_t h = 12345;
        for (std::size_t i = 0; i < photo.pixels.size(); ++i) {
            h = h * 1103515245u + 12345u;
            photo.pixels[i] = (i % 4 == 3) ? 255 : std::uint8_t(h >> 24);
        }
        app().document = Document::from_image(std::move(photo), "photo");
        app().selected_layer = app().document.layers.back().id;
        app().screen = Screen::Editor;
        app().zoom = 1.0f;
        app().pan = {0.0f, 0.0f};
        app().fit_view = false;
        harness_->run_frames(2);
    }
    void TearDown() override {
        harness_.reset();
        ShellTest::TearDown();
    }
    App& app() { return harness_->app(); }

    // The canvas area as the editor laid it out (its edges on 1/32 of a point).
    CanvasArea area() {
        const ImGuiWindow* w = ImGui::FindWindowByName("editor-canvas");
        auto snap = [](float v) { return std::round(v * 32.0f) / 32.0f; };
        return {snap(w->Pos.x), snap(w->Pos.y), snap(w->Pos.x + w->Size.x), snap(w->Pos.y + w->Size.y)};
    }
    // One frame with the pointer at the image point q; returns q as the editor maps it back.
    ScreenPoint frame(ScreenPoint q, bool down) {
        const ScreenPoint p = image_to_screen(app(), area(), q);
        harness_->move_pointer(p[0], p[1]);
        ImGui::GetIO().MouseDown[0] = down;
        harness_->run_frames(1);
        if (hold_jobs_ && app().job && !held_sender_) hold_job();
        return screen_to_image(app(), area(), p);
    }
    // With hold_jobs_, the result of a job started in a frame is kept from the frames after it
    // until wait_for_job: they see the job still working, however quickly this machine makes
    // its picture.
    void hold_job() {
        auto [sender, receiver] = Channel<JobResult>::make();
        held_result_ = std::move(app().job->receiver);
        app().job->receiver = std::move(receiver);
        held_sender_ = std::make_unique<Channel<JobResult>::Sender>(std::move(sender));
    }
    void release_job() {
        for (int i = 0; i < 4000 && held_sender_; ++i) {
            JobResult r;
            switch (held_result_.try_receive(r)) {
                case Channel<JobResult>::Poll::Value:
                    held_sender_->send(std::move(r));
                    held_sender_.reset();
                    break;
                case Channel<JobResult>::Poll::Disconnected: held_sender_.reset(); break;
                case Channel<JobResult>::Poll::Empty: std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    // The job's end and the frames in which the stroke that waited for it catches up.
    void wait_for_job() {
        release_job();
        for (int i = 0; i < 2000 && (app().job || app().tools.pending_stroke || !app().kept_canvas.empty()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            harness_->run_frames(1);
        }
        ASSERT_FALSE(app().job);
    }

    std::unique_ptr<HeadlessHarness> harness_;
    bool hold_jobs_ = false;
    Channel<JobResult>::Receiver held_result_;
    std::unique_ptr<Channel<JobResult>::Sender> held_sender_;
};

// Retouch's first Smooth stroke and the Blur pen's first stroke on a large canvas wait for the
// picture they paint from: every point the pointer went through meanwhile is painted from it
// when the job lands, whether the button went up before that or after.
TEST_F(WaitingStroke, AStrokeBegunWhileItsPictureIsMadeIsPaintedWhole) {
    hold_jobs_ = true;
    const RgbaBitmap photo = *app().document.layers.back().bitmap;
    const struct {
        Tool tool;
        bool release_while_waiting;
    } cases[] = {{Tool::Retouch, true}, {Tool::Retouch, false}, {Tool::Markup, true}, {Tool::Markup, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(tool_label(c.tool)) + (c.release_while_waiting ? " released while waiting" : ""));
        open_tool(app(), c.tool);
        ToolSettings& s = app().tool_settings;
        RgbaBitmap source;
        if (c.tool == Tool::Retouch) {
            s.retouch_mode = RetouchMode::Smooth;
            s.brush_size = 40.0f;
            source = retouch(photo, RetouchMode::Smooth, s.retouch_color, s.retouch_amount);
        } else {
            app().tools.kept<MarkupChoices>().pen = 4;
            source = blur(photo, 24.0f);
        }
        harness_->run_frames(1);

        std::vector<ScreenPoint> painted;
        frame({800, 700}, false);
        frame({800, 700}, true);
        for (int i = 1; i <= 6; ++i)
            painted.push_back(frame({800.0f + 60.0f * float(i), 700.0f + 8.0f * float(i)}, true));
        ASSERT_TRUE(app().job);  // the picture is still being made
        if (c.release_while_waiting) {
            frame(painted.back(), false);
            wait_for_job();
        } else {
            wait_for_job();
            painted.push_back(frame({1300, 760}, true));
            frame(painted.back(), false);
        }
        harness_->run_frames(1);
        EXPECT_FALSE(app().tools.active_stroke);
        EXPECT_EQ(app().tools.tool_undo.size(), 1u);
        const RgbaBitmap& after = *app().document.layers.back().bitmap;
        for (const ScreenPoint& q : painted) {
            const auto x = std::uint32_t(q[0]), y = std::uint32_t(q[1]);
            ASSERT_NE(photo.pixel(x, y), source.pixel(x, y));
            EXPECT_EQ(after.pixel(x, y), source.pixel(x, y)) << q[0] << ", " << q[1];
        }
        cancel_tool(app());
    }
}

// A second stroke begun while the first still waits for its picture (a quick second Retouch
// stroke while the Smooth copy is made, a Blur pen stroke while the blurred copy is made) is
// painted after the first once the picture lands: each point of both strokes shows the picture,
// and each stroke is a step of its own.
TEST_F(WaitingStroke, AStrokeBegunAfterAWaitingOneIsPaintedAfterIt) {
    hold_jobs_ = true;
    // One thread for everything: the picture takes far longer than both strokes' frames (the
    // pictures do not depend on the thread count).
    const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    const RgbaBitmap photo = *app().document.layers.back().bitmap;
    for (const Tool tool : {Tool::Retouch, Tool::Markup}) {
        SCOPED_TRACE(tool_label(tool));
        open_tool(app(), tool);
        RgbaBitmap source;
        if (tool == Tool::Retouch) {
            ToolSettings& s = app().tool_settings;
            s.retouch_mode = RetouchMode::Smooth;
            s.brush_size = 40.0f;
            source = retouch(photo, RetouchMode::Smooth, s.retouch_color, s.retouch_amount);
        } else {
            app().tools.kept<MarkupChoices>().pen = 4;
            source = blur(photo, 24.0f);
        }
        harness_->run_frames(1);
        const std::size_t steps = app().tools.tool_undo.size();
        std::vector<ScreenPoint> painted;
        for (const float y : {700.0f, 820.0f}) {
            frame({800, y}, false);
            frame({800, y}, true);
            for (int i = 1; i <= 5; ++i) painted.push_back(frame({800.0f + 60.0f * float(i), y}, true));
            frame(painted.back(), false);
        }
        ASSERT_TRUE(app().job);  // both strokes came while the picture was still being made
        wait_for_job();
        harness_->run_frames(2);
        EXPECT_FALSE(app().tools.active_stroke);
        EXPECT_EQ(app().tools.tool_undo.size(), steps + 2);
        const RgbaBitmap& after = *app().document.layers.back().bitmap;
        for (const ScreenPoint& q : painted) {
            const auto x = std::uint32_t(q[0]), y = std::uint32_t(q[1]);
            ASSERT_NE(photo.pixel(x, y), source.pixel(x, y));
            EXPECT_EQ(after.pixel(x, y), source.pixel(x, y)) << q[0] << ", " << q[1];
        }
        cancel_tool(app());
    }
}

// The Blur pen's first stroke on a large canvas says what it waits for while its blurred copy
// is made, and the word goes when the copy lands and the stroke is painted.
TEST_F(WaitingStroke, TheBlurPenSaysItsCopyIsBeingPrepared) {
    hold_jobs_ = true;
    const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    open_tool(app(), Tool::Markup);
    app().tools.kept<MarkupChoices>().pen = 4;
    harness_->run_frames(1);
    frame({800, 700}, false);
    frame({800, 700}, true);
    frame({900, 700}, true);
    ASSERT_TRUE(app().job);
    EXPECT_EQ(app().status_text, kBlurPreparingStatus);
    frame({900, 700}, false);
    wait_for_job();
    harness_->run_frames(2);
    EXPECT_NE(app().status_text, kBlurPreparingStatus);
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    cancel_tool(app());
}

// A Remove stroke painted while the removal job runs is not lost: once the removal lands (and
// clears the brushed area it filled), the stroke is painted into the new brushed area, in the
// order it was given.
TEST_F(WaitingStroke, ARemoveStrokeDuringTheRemovalIsPaintedWhenItLands) {
    hold_jobs_ = true;
    open_tool(app(), Tool::Remove);
    harness_->run_frames(1);
    ASSERT_TRUE(app().tools.working<RemoveWorking>());
    RemoveState& r = *app().tools.working<RemoveWorking>();
    r.removal_brush_size = 30.0f;
    r.removal_fast = false;
    for (std::uint32_t y = 200; y < 700; ++y)
        for (std::uint32_t x = 200; x < 700; ++x) r.removal_mask.at(x, y) = 1.0f;
    remove_object_job(app());
    ASSERT_TRUE(app().job);
    hold_job();
    std::vector<ScreenPoint> painted;
    frame({1100, 800}, false);
    frame({1100, 800}, true);
    for (int i = 1; i <= 5; ++i) painted.push_back(frame({1100.0f + 70.0f * float(i), 800.0f}, true));
    frame(painted.back(), false);
    ASSERT_TRUE(app().job);  // the stroke came while the removal was still working
    wait_for_job();
    harness_->run_frames(2);
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);  // the removal landed
    const FloatMask& mask = app().tools.working<RemoveWorking>()->removal_mask;
    EXPECT_EQ(mask.at(450, 450), 0.0f);  // the filled hole is cleared
    for (const ScreenPoint& q : painted) EXPECT_GT(mask.at(std::uint32_t(q[0]), std::uint32_t(q[1])), 0.5f);
    cancel_tool(app());
}

// A stroke released while it waited ends in a frame of its own: the frame that paints its last
// kept point leaves the stroke going (its pixels already there), and the next one ends it as one
// step.
TEST_F(WaitingStroke, AReleasedStrokeEndsInTheFrameAfterItsLastPoint) {
    open_tool(app(), Tool::Retouch);
    app().tool_settings.retouch_mode = RetouchMode::Smooth;
    app().tool_settings.brush_size = 40.0f;
    harness_->run_frames(1);
    frame({800, 700}, false);
    frame({800, 700}, true);
    ScreenPoint last{};
    for (int i = 1; i <= 4; ++i) last = frame({800.0f + 60.0f * float(i), 700.0f}, true);
    frame(last, false);
    ASSERT_TRUE(app().job);
    for (int i = 0; i < 2000 && app().job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        harness_->run_frames(1);
    }
    ASSERT_TRUE(app().tools.pending_stroke);
    for (int i = 0; i < 100 && app().tools.pending_stroke->painted < app().tools.pending_stroke->points.size(); ++i)
        harness_->run_frames(1);
    ASSERT_TRUE(app().tools.pending_stroke);
    EXPECT_TRUE(app().tools.active_stroke);
    const auto x = std::uint32_t(last[0]), y = std::uint32_t(last[1]);
    const Rgba painted = app().document.layers.back().bitmap->pixel(x, y);
    harness_->run_frames(1);
    EXPECT_FALSE(app().tools.pending_stroke);
    EXPECT_FALSE(app().tools.active_stroke);
    EXPECT_EQ(app().tools.tool_undo.size(), 1u);
    EXPECT_EQ(app().document.layers.back().bitmap->pixel(x, y), painted);
    cancel_tool(app());
}

// The live base the job faults in is the one the stroke's live preview takes over (the size
// live_begin asks for at the canvas's factor), none is made when the canvas keeps a spare of that
// size, and a base made for another factor (the view zoomed while the job ran) is not kept.
TEST_F(WaitingStroke, TheLiveBaseFaultedInOnTheJobIsTheOneTheStrokeTakesOver) {
    const Layer& layer = app().document.layers.back();
    const struct {
        std::uint32_t planned_k, landed_k;
        bool spare_before;
        bool taken_over;
    } cases[] = {{3, 3, false, true}, {4, 4, false, true}, {3, 4, false, false}, {3, 3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planned_k * 100 + c.landed_k * 10 + c.spare_before);
        app().canvas.spare_live_base = {};
        app().canvas.preview_factor = c.planned_k;
        const std::size_t floats =
            std::size_t((2000 + c.planned_k - 1) / c.planned_k) * ((1500 + c.planned_k - 1) / c.planned_k) * 4;
        if (c.spare_before) app().canvas.spare_live_base = HugeVec<float>(floats, 1.0f);
        const float* before = app().canvas.spare_live_base.data();
        StrokePages pages = plan_stroke_pages(app(), layer);
        EXPECT_EQ(pages.live_floats, c.spare_before ? 0u : floats);
        fault_in_stroke_pages(pages);
        const float* made = pages.live_base.data();
        app().canvas.preview_factor = c.landed_k;
        hand_over_stroke_pages(app(), std::move(pages));
        const float* spare = app().canvas.spare_live_base.data();
        EXPECT_EQ(spare, c.spare_before ? before : c.taken_over ? made : nullptr);
        const std::optional<LiveSession> live = live_begin(
            app().document, layer.id, c.landed_k, [](const Layer& l) { return l.bitmap; },
            std::move(app().canvas.spare_live_base));
        ASSERT_TRUE(live);
        EXPECT_EQ(live->base.data() == spare, c.taken_over);
        EXPECT_TRUE(std::all_of(live->base.begin(), live->base.end(), [](float v) { return v == 0.0f; }));
    }
}

TEST_F(StrokeStart, LayerNames) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"", "Text: "},
        {"Hello", "Text: Hello"},
        {"abcdefghijklmnopqrstuvwxy\nsecond", "Text: abcdefghijklmn"},
        {"line\r\nnext", "Text: line"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "Text: \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_layer_name(c.text), c.name) << c.text;
}

TEST_F(StrokeStart, TheTextLayerKeepsItsCentreWithHalvesTruncated) {
    HeadlessHarness h({});
    App& app = h.app();
    app.screen = Screen::Editor;
    app.document = Document::new_filled(400, 200, Rgba{255, 255, 255, 255});
    open_tool(app, Tool::Text);
    ASSERT_TRUE(app.tools.working<TextWorking>().layer);
    const std::uint64_t id = *app.tools.working<TextWorking>().layer;
    Layer& layer = *app.document.layer_by_id(id);
    const std::uint32_t w = render_text_layer(app.tools.working<TextWorking>().spec).width;
    // Growing from an even width by 10 or by 11 pixels moves the layer 5 pixels left: the
    // halves are truncated.
    for (const std::uint32_t narrower : {w % 2 ? 11u : 10u, w % 2 ? 3u : 2u}) {
        layer.bitmap = share_bitmap(RgbaBitmap::filled(w - narrower, layer.height(), Rgba{0, 0, 0, 0}));
        layer.x = 100;
        app.tools.working<TextWorking>().spec.text = "Your text";
        update_text_layer(app);
        EXPECT_EQ(layer.x, narrower >= 10 ? 95 : 99) << narrower;
        EXPECT_EQ(layer.width(), w);
    }
    EXPECT_EQ(layer.name, "Text: Your text");
    EXPECT_EQ(layer.text->text, "Your text");
    EXPECT_TRUE(app.needs_render);
    // The layer gone: only a render.
    app.document.remove_layer(id);
    app.needs_render = false;
    update_text_layer(app);
    EXPECT_TRUE(app.needs_render);
}

}  // namespace
}  // namespace vx

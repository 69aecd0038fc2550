// Remove on a photo brushed with the mouse, through the toolkit's own pointer state: what lands
// is what the removal over the whole picture gives, byte for byte, in both modes; it is written
// into the layer's own pixels (the photo the opening shares is copied once, on the first removal,
// and never again), its step keeps only the tiles it changed, Ctrl+Z and Ctrl+Y cross it
// exactly, and the mask is blank again afterwards.
#include <algorithm>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
#include "app/tools/remove.hpp"
#include "engine/core/bitmap_tiles.hpp"
#include "engine/smart/object_removal.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;

class RemoveLanding : public test::ShellTest {
protected:
    // Frames until no job is awaited (bounded), then one more.
    static void settle(HeadlessHarness& h) {
        for (int i = 0; i < 5000 && h.app().job; ++i) {
            std::this_thread::sleep_for(2ms);
            h.run_frames(1);
        }
        h.run_frames(1);
    }
    // Soft stripes with grain, a dark blot on them.
    static RgbaBitmap photo(std::uint32_t w, std::uint32_t h) {
        RgbaBitmap b(w, h);
        std::uint32_t seed = 7;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                const auto v = std::uint8_t(90 + (x + 2 * y) % 40 + (seed >> 28));
                b.set_pixel(x, y, Rgba{v, std::uint8_t(v + 15), std::uint8_t(v + 30), 255});
            }
        for (std::uint32_t y = 300; y < 330; ++y)
            for (std::uint32_t x = 420; x < 500; ++x) b.set_pixel(x, y, Rgba{20, 10, 10, 255});
        return b;
    }
    // The hole the removal takes from the brushed coverage: above 0.3.
    static GrayMask hole_bytes(const FloatMask& m) {
        GrayMask out(m.width, m.height);
        for (std::size_t i = 0; i < m.data.size(); ++i) out.data[i] = m.data[i] > 0.3f ? 255 : 0;
        return out;
    }
};

TEST_F(RemoveLanding, WritesTheWholePictureRemovalIntoTheLayersOwnPixels) {
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "patch search");
        HeadlessHarness h({}, 1280.0f, 800.0f);
        App& app = h.app();
        const RgbaBitmap original = photo(1600, 1200);
        start_document(app, Document::from_image(original, "Photo"), "Photo");
        h.move_pointer(640, 400);
        h.run_frames(3);
        open_tool(app, Tool::Remove);
        h.run_frames(2);
        ASSERT_TRUE(app.tools.working<RemoveWorking>());
        app.tools.working<RemoveWorking>()->removal_fast = fast;
        app.tools.working<RemoveWorking>()->removal_brush_size = 40;
        const std::uint64_t id = app.document.layers[0].id;
        const SharedBitmap opened = app.document.layers[0].bitmap;
        const CanvasArea area = app.canvas_pointer.area;
        // A stroke pressed, dragged and released on the canvas (image pixels).
        auto stroke = [&](ScreenPoint from, ScreenPoint to) {
            const ScreenPoint a = image_to_screen(app, area, from), b = image_to_screen(app, area, to);
            h.move_pointer(a[0], a[1]);
            h.run_frames(1);
            h.press_at(a[0], a[1]);
            h.run_frames(1);
            for (int i = 1; i <= 6; ++i) {
                const float t = float(i) / 6.0f;
                h.move_pointer(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t);
                h.run_frames(1);
            }
            h.release_at(b[0], b[1]);
            h.run_frames(2);
        };
        const ScreenPoint strokes[2][2] = {{{430, 315}, {490, 315}}, {{1100, 800}, {1180, 760}}};
        std::vector<RgbaBitmap> states{original};
        const RgbaBitmap* written = nullptr;
        for (const auto& s : strokes) {
            stroke(s[0], s[1]);
            const FloatMask& mask = app.tools.working<RemoveWorking>()->removal_mask;
            const GrayMask hole = hole_bytes(mask);
            ASSERT_TRUE(std::any_of(hole.data.begin(), hole.data.end(), [](std::uint8_t v) { return v != 0; }));
            states.push_back(remove_object(states.back(), hole, fast));
            ASSERT_NE(states.back(), states[states.size() - 2]);
            remove_object_job(app);
            ASSERT_TRUE(app.job);
            settle(h);
            ASSERT_FALSE(app.job);
            const Layer& layer = app.document.layers[0];
            ASSERT_EQ(*layer.bitmap, states.back()) << app.status_text;
            // The first removal copies the photo the opening holds; every later one writes into
            // that copy where it is.
            if (!written) written = layer.bitmap.get();
            EXPECT_EQ(layer.bitmap.get(), written);
            EXPECT_NE(written, opened.get());
            EXPECT_EQ(*opened, original);
            // The step holds the layer as the tiles the removal changed, nothing else of it.
            ASSERT_EQ(app.tools.tool_undo.size(), states.size() - 1);
            const ToolStep& step = app.tools.tool_undo.back();
            ASSERT_TRUE(step.patch);
            EXPECT_TRUE(step.patch->complete);
            EXPECT_FALSE(step.layer_by_id(id)->bitmap);
            EXPECT_EQ(step.patch->tiles, differing_tiles(states[states.size() - 2], states.back()));
            EXPECT_EQ(step.patch->pixels.size(), step.patch->tiles.size() * kDeltaTileBytes);
            EXPECT_TRUE(mask.is_empty());
        }
        for (std::size_t k = states.size() - 1; k-- > 0;) {
            h.press_key(Key::Z, Modifiers{.ctrl = true});
            h.run_frames(1);
            EXPECT_EQ(*app.document.layers[0].bitmap, states[k]) << "undo to " << k;
        }
        for (std::size_t k = 1; k < states.size(); ++k) {
            h.press_key(Key::Y, Modifiers{.ctrl = true});
            h.run_frames(1);
            EXPECT_EQ(*app.document.layers[0].bitmap, states[k]) << "redo to " << k;
        }
    }
}

// Ctrl+Z and Ctrl+Y while a render of the canvas still reads the document: the render ends
// first and the step's tiles go into the layer where it is, not into a whole copy of it.
TEST_F(RemoveLanding, UndoAndRedoDuringARenderWriteTheLayerWhereItIs) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    App& app = h.app();
    const RgbaBitmap original = photo(1600, 1200);
    start_document(app, Document::from_image(original, "Photo"), "Photo");
    h.move_pointer(640, 400);
    h.run_frames(3);
    open_tool(app, Tool::Remove);
    h.run_frames(2);
    ASSERT_TRUE(app.tools.working<RemoveWorking>());
    app.tools.working<RemoveWorking>()->removal_fast = true;
    app.tools.working<RemoveWorking>()->removal_brush_size = 40;
    const CanvasArea area = app.canvas_pointer.area;
    const ScreenPoint a = image_to_screen(app, area, {430, 315}), b = image_to_screen(app, area, {490, 315});
    h.move_pointer(a[0], a[1]);
    h.run_frames(1);
    h.press_at(a[0], a[1]);
    h.run_frames(1);
    h.move_pointer(b[0], b[1]);
    h.run_frames(1);
    h.release_at(b[0], b[1]);
    h.run_frames(2);
    remove_object_job(app);
    settle(h);
    ASSERT_EQ(app.tools.tool_undo.size(), 1u) << app.status_text;
    const RgbaBitmap removed = *app.document.layers[0].bitmap;
    ASSERT_NE(removed, original);
    const RgbaBitmap* written = app.document.layers[0].bitmap.get();
    for (const bool undoing : {true, false}) {
        SCOPED_TRACE(undoing ? "Ctrl+Z" : "Ctrl+Y");
        // A render holding the document, which ends only once let go.
        wait_for_canvas(app.canvas);
        if (!app.canvas.composer) app.canvas.composer = std::make_unique<CanvasComposer>();
        app.canvas.composer->take();
        std::promise<void> let_go;
        std::shared_future<void> gone = let_go.get_future().share();
        std::promise<void> reading;
        ASSERT_TRUE(app.canvas.composer->start(
            [snapshot = app.document, gone, &reading](ReducedLayerCache&) {
                reading.set_value();
                gone.wait();
                return RgbaBitmap();
            },
            ReducedLayerCache(), 1, 0));
        reading.get_future().wait();
        std::thread releaser([&] {
            std::this_thread::sleep_for(100ms);
            let_go.set_value();
        });
        h.press_key(undoing ? Key::Z : Key::Y, Modifiers{.ctrl = true});
        h.run_frames(1);
        releaser.join();
        EXPECT_EQ(*app.document.layers[0].bitmap, undoing ? original : removed);
        EXPECT_EQ(app.document.layers[0].bitmap.get(), written);
    }
}

}  // namespace
}  // namespace vx

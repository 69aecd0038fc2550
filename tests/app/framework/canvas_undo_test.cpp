// The canvas after an undo or redo on a large photo: the frame of the key press keeps the picture
// of before (reducing the photo again takes several frames' budget) while the new copy is made in
// the background, and what lands is byte for byte the copy a render in the frame makes. Ctrl+Z
// and Ctrl+Y go through App::update in the headless harness; what is drawn is read back from the
// pixels the canvas texture was given.
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "app/framework/canvas.hpp"
#include "app/framework/document_steps.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/document/composite.hpp"
#include "tests/app/framework/pixel_textures.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using test::noise;
using test::PixelTextures;

// A 3000 x 2000 photo of noise under a moved, faded sticker.
Document photo_document(std::uint32_t width = 3000, std::uint32_t seed = 7) {
    Document d = Document::from_image(noise(width, 2000, seed), "Photo");
    Layer sticker = new_layer_from_image("sticker", LayerKind::Sticker, noise(600, 400, 3), 900, 700);
    sticker.opacity = 0.6f;
    d.layers.push_back(std::move(sticker));
    return d;
}

constexpr Modifiers kCtrl{true, false, false};

class CanvasUndo : public test::ShellTest {
protected:
    void SetUp() override {
        test::ShellTest::SetUp();
        h_.emplace(LaunchOptions{}, 1280.0f, 800.0f);
        set_texture_backend(&textures_);
    }
    void TearDown() override {
        h_.reset();
        test::ShellTest::TearDown();
    }
    App& app() { return h_->app(); }
    const RgbaBitmap& shown() { return textures_.store.at(app().canvas.canvas_texture.id()); }
    // What a render of the document in the frame shows, from a cache of its own.
    RgbaBitmap full_render() {
        ReducedLayerCache fresh;
        return composite_canvas(app().document, app().canvas.preview_factor, fresh, nullptr);
    }
    // Frames until no background render runs.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            h_->run_frames(1);
            if (canvas_render_factor(app().canvas) == 0 && !app().canvas.behind) break;
            wait_for_canvas(app().canvas);
        }
        h_->run_frames(1);
    }
    // A red box painted on the photo as one step of the history.
    void paint_step(std::uint32_t x0, std::uint32_t y0) {
        commit_step(app(), "Paint", [&] {
            RgbaBitmap& px = bitmap_make_mut(app().document.layers[0].bitmap);
            for (std::uint32_t y = y0; y < y0 + 300; ++y)
                for (std::uint32_t x = x0; x < x0 + 500; ++x) px.set_pixel(x, y, Rgba{250, 10, 10, 255});
        });
    }
    // The primary key with Ctrl, and the frame that takes it.
    void press(Key key) {
        h_->press_key(key, kCtrl);
        h_->run_frames(1);
    }

    PixelTextures textures_;
    std::optional<HeadlessHarness> h_;
};

TEST_F(CanvasUndo, TheFrameOfAnUndoOrRedoKeepsThePictureOfBeforeAndTheNewOneLandsExact) {
    start_document(app(), photo_document(), "Photo");
    settle();
    const std::uint32_t k = app().canvas.preview_factor;
    ASSERT_GE(k, 2u);
    paint_step(400, 300);
    settle();
    const RgbaBitmap painted = shown();
    ASSERT_TRUE(painted == full_render());

    struct Step {
        const char* what;
        Key key;
        std::size_t undo_count;
    };
    RgbaBitmap before = painted;
    for (const Step s : {Step{"Ctrl+Z", Key::Z, 0}, Step{"Ctrl+Y", Key::Y, 1}, Step{"Ctrl+Z again", Key::Z, 0}}) {
        SCOPED_TRACE(s.what);
        press(s.key);
        ASSERT_EQ(app().history.undo_count(), s.undo_count);
        // The frame of the key: the picture of before, the new one made in the background.
        EXPECT_TRUE(shown() == before);
        EXPECT_TRUE(app().canvas.behind);
        EXPECT_EQ(canvas_render_factor(app().canvas), k);
        wait_for_canvas(app().canvas);
        h_->run_frames(1);
        EXPECT_FALSE(app().canvas.behind);
        EXPECT_EQ(app().canvas.texture_factor, k);
        const RgbaBitmap want = full_render();
        EXPECT_TRUE(shown() == want);
        EXPECT_EQ(shown() == painted, s.key == Key::Y);
        before = shown();
    }
}

// Whatever comes before the undo's render lands, what settles is the document: a brush stroke
// (its patches are not drawn over the picture of before), another undo, and a redo.
TEST_F(CanvasUndo, ChangesWhileTheUndosRenderRunsSettleOnTheDocument) {
    start_document(app(), photo_document(), "Photo");
    settle();
    paint_step(400, 300);
    settle();
    paint_step(1500, 1100);
    settle();
    const std::uint64_t photo = app().document.layers[0].id;

    struct Case {
        const char* what;
        bool stroke;
        int more_undos;
        int redos;
    };
    for (const Case c : {Case{"a brush stroke", true, 0, 0}, Case{"another undo", false, 1, 0},
                         Case{"an undo and a redo", false, 0, 1}}) {
        SCOPED_TRACE(c.what);
        while (app().history.redo_count() > 0) press(Key::Y);
        settle();
        press(Key::Z);
        ASSERT_TRUE(app().canvas.behind);
        if (c.stroke) {
            // A brush's step over part of the photo, shown through the live refresh: never as a
            // patch over the picture of before, but in the next frame with the whole document.
            const RgbaBitmap stale = shown();
            RgbaBitmap& px = bitmap_make_mut(app().document.layers[0].bitmap);
            for (std::uint32_t y = 900; y < 960; ++y)
                for (std::uint32_t x = 200; x < 900; ++x) px.set_pixel(x, y, Rgba{10, 250, 10, 255});
            mark_dirty_rect(app(), photo, PixelRect{200, 900, 900, 960});
            live_preview_step(app());
            EXPECT_TRUE(shown() == stale);
            h_->run_frames(1);
            EXPECT_FALSE(app().canvas.behind);
            EXPECT_TRUE(shown() == full_render());
        }
        for (int i = 0; i < c.more_undos; ++i) press(Key::Z);
        for (int i = 0; i < c.redos; ++i) press(Key::Y);
        settle();
        EXPECT_FALSE(app().canvas.behind);
        EXPECT_TRUE(shown() == full_render());
    }
}

// Another document, or the same one at another size, never shows the texture of before: it is
// rendered in the frame that shows it.
TEST_F(CanvasUndo, AnotherDocumentOrAnotherSizeIsDrawnInItsOwnFrame) {
    struct Case {
        const char* what;
        std::uint32_t width, seed;
    };
    for (const Case c : {Case{"another photo of the same size", 3000, 99}, Case{"a photo cropped", 2950, 7}}) {
        SCOPED_TRACE(c.what);
        start_document(app(), photo_document(), "Photo");
        settle();
        start_document(app(), photo_document(c.width, c.seed), "Photo");
        h_->run_frames(1);
        EXPECT_FALSE(app().canvas.behind);
        EXPECT_TRUE(shown() == full_render());
    }
}

}  // namespace
}  // namespace vx

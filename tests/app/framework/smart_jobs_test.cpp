// The smart tools' jobs end to end through the App: Remove BG's automatic box cutting the subject
// out, Upscale doubling the canvas or refusing with the engine's message, and the removal
// starter's refusals and results, including a removal that has nothing to take colours from.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "app/editor/editor.hpp"
#include "app/framework/option_sheet.hpp"

#include "app/framework/jobs.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/cutout_subject.hpp"
#include "app/tools/remove.hpp"
#include "engine/pixel/filters.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;

class SmartJobs : public test::ShellTest {
protected:
    // Frames until the awaited job's result has been taken (bounded).
    static void finish_job(HeadlessHarness& h) {
        for (int i = 0; i < 3000 && h.app().job; ++i) {
            std::this_thread::sleep_for(2ms);
            h.run_frames(1);
        }
        ASSERT_FALSE(h.app().job);
    }
    // A green disc in the middle of a grey-blue field.
    static RgbaBitmap subject_picture(std::uint32_t w, std::uint32_t h) {
        RgbaBitmap b(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const float dx = float(x) - float(w) / 2, dy = float(y) - float(h) / 2;
                const bool in = dx * dx + dy * dy < float(h * h) / 9.0f;
                b.set_pixel(x, y, in ? Rgba{40, 190, 70, 255} : Rgba{120, 130, 150, 255});
            }
        return b;
    }
};

TEST_F(SmartJobs, RemoveBgCutsTheSubjectOutOnApply) {
    HeadlessHarness h({});
    App& app = h.app();
    app.document = Document::from_image(subject_picture(160, 120), "Photo");
    open_tool(app, Tool::RemoveBg);
    ASSERT_TRUE(app.job);
    EXPECT_EQ(app.job->label, kCutoutJobLabel);
    finish_job(h);
    EXPECT_EQ(app.status_text.rfind("Cutout ready (", 0), 0u) << app.status_text;
    ASSERT_TRUE(app.tools.working<CutoutWorking>() && app.tools.working<CutoutWorking>()->mask);
    apply_tool(app);
    ASSERT_EQ(app.tool, Tool::None);
    const RgbaBitmap& out = *app.document.layers[0].bitmap;
    EXPECT_EQ(out.pixel(80, 60)[3], 255);  // the subject stays
    EXPECT_EQ(out.pixel(5, 5)[3], 0);      // the background goes
    EXPECT_EQ(out.pixel(20, 60)[3], 0);
}

// Remove BG's and Cutout's search shows the progress bar the long jobs have: the share done
// only grows while the job works and is whole when the mask lands.
TEST_F(SmartJobs, TheSubjectSearchShowsItsProgress) {
    for (const Tool tool : {Tool::RemoveBg, Tool::Cutout}) {
        SCOPED_TRACE(tool_label(tool));
        HeadlessHarness h({});
        App& app = h.app();
        app.document = Document::from_image(subject_picture(900, 700), "Photo");
        open_tool(app, tool);
        if (tool == Tool::Cutout) {
            ASSERT_TRUE(app.tools.working<CutoutWorking>());
            app.tools.working<CutoutWorking>()->has_box = true;
            app.tools.working<CutoutWorking>()->box = CropRect{200, 150, 500, 400};
            cutout_job(app);
        }
        ASSERT_TRUE(app.job);
        ASSERT_TRUE(app.job->progress);
        const std::shared_ptr<const std::atomic<float>> progress = app.job->progress;
        float last = 0.0f;
        for (int i = 0; i < 3000 && app.job; ++i) {
            const float now = progress->load();
            EXPECT_GE(now, last);
            last = now;
            std::this_thread::sleep_for(1ms);
            h.run_frames(1);
        }
        ASSERT_FALSE(app.job);
        EXPECT_EQ(progress->load(), 1.0f);
        EXPECT_EQ(app.status_text.rfind("Cutout ready (", 0), 0u) << app.status_text;
    }
}

// The view the job hands back shows the mask as Invert and Sticker stand when the result lands
// and when Apply is pressed: flipped while the job ran, it is made again; applied as a sticker,
// the photo keeps its pixels and the sticker gets the view.
TEST_F(SmartJobs, RemoveBgViewFollowsInvertAndStickerChosenWhileItRan) {
    const RgbaBitmap picture = subject_picture(160, 120);
    for (const bool flip_during_job : {false, true})
        for (const bool as_sticker : {false, true}) {
            SCOPED_TRACE(flip_during_job * 10 + as_sticker);
            HeadlessHarness h({});
            App& app = h.app();
            app.document = Document::from_image(RgbaBitmap(picture), "Photo");
            open_tool(app, Tool::RemoveBg);
            ASSERT_TRUE(app.job);
            CutoutState& c = *app.tools.working<CutoutWorking>();
            if (flip_during_job) c.invert = true;
            finish_job(h);
            ASSERT_TRUE(c.mask);
            const GrayMask mask = *c.mask;
            GrayMask shown_mask = mask;
            if (flip_during_job)
                for (std::uint8_t& v : shown_mask.data) v = std::uint8_t(255 - v);
            const RgbaBitmap want = multiply_alpha_by_mask(picture, shown_mask);
            EXPECT_EQ(*app.document.layers[0].bitmap, want);
            c.as_sticker = as_sticker;
            apply_tool(app);
            ASSERT_EQ(app.tool, Tool::None);
            ASSERT_EQ(app.document.layers.size(), as_sticker ? 2u : 1u);
            EXPECT_EQ(*app.document.layers.back().bitmap, want);
            if (as_sticker) EXPECT_EQ(*app.document.layers[0].bitmap, picture);
        }
}

TEST_F(SmartJobs, CutoutWithoutBoxOrKeepMarksAsksForThem) {
    HeadlessHarness h({});
    App& app = h.app();
    app.document = Document::from_image(subject_picture(60, 40), "Photo");
    open_tool(app, Tool::Cutout);
    ASSERT_TRUE(app.tools.working<CutoutWorking>());
    EXPECT_FALSE(app.job);
    app.tools.working<CutoutWorking>()->hints.paint_disc({40, 1}, 0.0f,
                                                         kCutHintErase);  // erase marks alone are not enough
    app.tools.working<CutoutWorking>()->run_requested = true;
    cutout_job(app);
    EXPECT_FALSE(app.job);
    EXPECT_FALSE(app.tools.working<CutoutWorking>()->run_requested);
    EXPECT_EQ(app.status_text, "Drag a box around the subject (or press Auto), then mark Keep / Erase to refine");
    app.tools.working<CutoutWorking>()->hints.paint_disc({30, 20}, 0.0f, kCutHintKeep);
    cutout_job(app);
    ASSERT_TRUE(app.job);
    finish_job(h);
    ASSERT_TRUE(app.tools.working<CutoutWorking>()->mask);
    EXPECT_EQ(app.tools.working<CutoutWorking>()->mask->data[20 * 60 + 30], 255);
    EXPECT_EQ(app.tools.working<CutoutWorking>()->mask->data[100], 0);
}

TEST_F(SmartJobs, UpscaleDoublesTheCanvasOrRefuses) {
    for (bool too_large : {false, true}) {
        HeadlessHarness h({});
        App& app = h.app();
        app.document = Document::from_image(too_large ? RgbaBitmap(5500, 5500) : subject_picture(90, 70), "Photo");
        if (too_large) {  // a canvas within the limit holding a layer that is not
            app.document.width = 100;
            app.document.height = 100;
        }
        const std::uint32_t w = app.document.width, hgt = app.document.height;
        open_tool(app, Tool::Upscale);
        apply_tool(app);
        ASSERT_TRUE(app.job);
        finish_job(h);
        if (too_large) {
            EXPECT_EQ(app.status_text,
                      "Result would be 200\u00d7200 with a layer of 11000\u00d711000 \u2014 too large (max 120 MP).");
            EXPECT_EQ(app.document.width, w);
            EXPECT_EQ(app.document.layers[0].width(), 5500u);
        } else {
            EXPECT_EQ(app.document.width, 2 * w);
            EXPECT_EQ(app.document.height, 2 * hgt);
            EXPECT_EQ(app.document.layers[0].width(), 180u);
            EXPECT_EQ(app.status_text.rfind("Upscaled to 180\u00d7140", 0), 0u) << app.status_text;
        }
    }
}

// The upscale shows its progress, and a click on the busy indicator's ✕ lets it go: the canvas
// and the history stay as they were and Upscale stays open for another try.
TEST_F(SmartJobs, UpscaleShowsItsProgressAndItsCrossCancelsIt) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    App& app = h.app();
    start_document(app, Document::from_image(subject_picture(1800, 1500), "Photo"), "Photo");
    h.run_frames(2);
    open_tool(app, Tool::Upscale);
    h.run_frames(2);
    apply_tool(app);
    ASSERT_TRUE(app.job);
    EXPECT_TRUE(app.job->progress);
    EXPECT_TRUE(app.job->cancellable);
    const CanvasArea area{0.0f, kTopBarHeight, 1280.0f, 800.0f - tool_sheet_height(app)};
    const std::array<float, 4> x = busy_cancel_rect(area);
    h.click_at((x[0] + x[2]) / 2, (x[1] + x[3]) / 2);
    h.run_frames(3);
    EXPECT_FALSE(app.job);
    for (int i = 0; i < 20; ++i) {  // a result sent after the ✕ never lands
        std::this_thread::sleep_for(20ms);
        h.run_frames(1);
    }
    EXPECT_EQ(app.document.width, 1800u);
    EXPECT_EQ(app.history.undo_count(), 0u);
    EXPECT_EQ(app.tool, Tool::Upscale);
    EXPECT_EQ(app.status_text.find("Upscaled"), std::string::npos);
}

TEST_F(SmartJobs, RemovalRefusesAnEmptyMaskAndReportsWhatItDid) {
    HeadlessHarness h({});
    App& app = h.app();
    RgbaBitmap pic = subject_picture(80, 60);
    for (std::uint32_t y = 4; y < 12; ++y)
        for (std::uint32_t x = 4; x < 12; ++x) pic.set_pixel(x, y, {250, 0, 0, 255});  // the object
    app.document = Document::from_image(pic, "Photo");
    open_tool(app, Tool::Remove);
    ASSERT_TRUE(app.tools.working<RemoveWorking>());
    FloatMask& mask = app.tools.working<RemoveWorking>()->removal_mask;

    std::fill(mask.data.begin(), mask.data.end(), 0.0f);
    remove_object_job(app);
    EXPECT_FALSE(app.job);
    EXPECT_EQ(app.status_text, "Brush over the object you want to remove first");

    // Coverage of at most 0.3 is not a hole; a hole over everything has nothing to fill from.
    for (float cover : {0.3f, 1.0f}) {
        std::fill(mask.data.begin(), mask.data.end(), cover);
        remove_object_job(app);
        ASSERT_TRUE(app.job);
        finish_job(h);
        EXPECT_EQ(app.status_text, "Nothing was removed: no known pixels around the painted area");
        EXPECT_TRUE(app.tools.tool_undo.empty());
        EXPECT_EQ(*app.document.layers[0].bitmap, pic);
        EXPECT_TRUE(std::all_of(mask.data.begin(), mask.data.end(), [](float v) { return v == 0.0f; }));
    }

    for (bool fast : {true, false}) {
        std::fill(mask.data.begin(), mask.data.end(), 0.0f);
        for (std::uint32_t y = 3; y < 13; ++y)
            for (std::uint32_t x = 3; x < 13; ++x) mask.at(x, y) = 1.0f;
        app.tools.working<RemoveWorking>()->removal_fast = fast;
        remove_object_job(app);
        EXPECT_EQ(app.job->label, fast ? kRemoveFastJobLabel : kRemovePatchJobLabel);
        finish_job(h);
        EXPECT_EQ(app.status_text.rfind("Object removed (", 0), 0u) << app.status_text;
        const Rgba filled = app.document.layers[0].bitmap->pixel(7, 7);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(filled[k], (Rgba{120, 130, 150, 255})[k], 1);
        EXPECT_TRUE(std::all_of(mask.data.begin(), mask.data.end(), [](float v) { return v == 0.0f; }));
    }
    EXPECT_EQ(app.tools.tool_undo.size(), 2u);
}

}  // namespace
}  // namespace vx

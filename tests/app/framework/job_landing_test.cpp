// A job's result lands only on the document it started from: Ctrl+Z and Ctrl+Y while a job runs
// let it go first, as its ✕ does, and a result made before some other step is dropped with a
// word. End to end with the removal: undoing the first removal while the second runs leaves the
// photo as it was, and nothing comes back when the second would have landed.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <tbb/info.h>
#include "app/editor/editor.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/remove.hpp"

#include "engine/core/parallel.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;

class JobLanding : public test::ShellTest {
protected:
    // Frames until no job is awaited, then a few more with time for a late result (bounded).
    static void settle(HeadlessHarness& h) {
        for (int i = 0; i < 3000 && h.app().job; ++i) {
            std::this_thread::sleep_for(2ms);
            h.run_frames(1);
        }
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(5ms);
            h.run_frames(1);
        }
    }
    // A photo with a red square on a field of noise (what PatchMatch has to work on).
    static RgbaBitmap photo(std::uint32_t w, std::uint32_t h) {
        RgbaBitmap b(w, h);
        std::uint32_t seed = 99;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                const auto v = std::uint8_t(100 + (seed >> 27));
                b.set_pixel(x, y, Rgba{v, std::uint8_t(v + 10), std::uint8_t(v + 20), 255});
            }
        return b;
    }
};

// What each way of moving the document on does to a job that is still working: the undo and
// redo keys let it go at once (the step is the user's, the job's picture belongs to the document
// before it); any other step leaves the job running and its result is dropped when it comes,
// with the status saying so. The job sends a hand-over that would move the layer.
TEST_F(JobLanding, AResultLandsOnlyOnTheDocumentItStartedFrom) {
    enum class Move { UndoKey, RedoKey, Step, Nothing };
    const struct {
        Move move;
        JobScope scope;
    } cases[] = {{Move::UndoKey, JobScope::OpenTool}, {Move::UndoKey, JobScope::Document},
                 {Move::RedoKey, JobScope::OpenTool}, {Move::Step, JobScope::OpenTool},
                 {Move::Step, JobScope::Document},    {Move::Nothing, JobScope::OpenTool}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.move) * 10 + int(c.scope));
        HeadlessHarness h({}, 1280.0f, 800.0f);
        App& app = h.app();
        start_document(app, Document::from_image(photo(64, 48), "Photo"), "Photo");
        h.run_frames(2);
        const std::uint64_t id = app.document.layers[0].id;
        commit_step(app, "Move", [&] { app.document.layer_by_id(id)->x = 5; });
        if (c.move == Move::RedoKey) {
            h.press_key(Key::Z, Modifiers{.ctrl = true});
            h.run_frames(1);
            ASSERT_EQ(app.document.layers[0].x, 0);
        }
        const std::int32_t x_before = app.document.layers[0].x;
        std::atomic<bool> release{false};
        start_job(
            app, "Working",
            [&release, id](JobSender s) {
                while (!release.load()) std::this_thread::sleep_for(1ms);
                s.send(JobResult(HandOver{[id](EditorContext& a, float) {
                    a.document.layer_by_id(id)->x = 40;
                    a.set_status("landed");
                }}));
            },
            c.scope);
        h.run_frames(1);
        ASSERT_TRUE(app.job);
        std::int32_t x_after = x_before;
        switch (c.move) {
            case Move::UndoKey:
                h.press_key(Key::Z, Modifiers{.ctrl = true});
                h.run_frames(1);
                x_after = 0;
                EXPECT_FALSE(app.job);  // let go at once
                break;
            case Move::RedoKey:
                h.press_key(Key::Y, Modifiers{.ctrl = true});
                h.run_frames(1);
                x_after = 5;
                EXPECT_FALSE(app.job);
                break;
            case Move::Step:
                commit_step(app, "Move", [&] { app.document.layer_by_id(id)->x = 7; });
                x_after = 7;
                EXPECT_TRUE(app.job);
                break;
            case Move::Nothing: break;
        }
        EXPECT_EQ(app.document.layers[0].x, x_after);
        if (c.move == Move::Nothing) x_after = 40;  // the result lands
        release = true;
        settle(h);
        EXPECT_FALSE(app.job);
        EXPECT_EQ(app.document.layers[0].x, x_after);
        if (c.move == Move::Nothing) EXPECT_EQ(app.status_text, "landed");
        else EXPECT_NE(app.status_text, "landed");
        if (c.move == Move::Step) EXPECT_EQ(app.status_text, kJobDroppedStatus);
    }
}

// Remove on a large photo, then Ctrl+Z while the next removal runs: the undo takes the first
// removal back at once and the second never lands, so the photo is as it was and stays so; the
// tool's undo stack holds nothing to undo and the removal's redo is the first removal.
TEST_F(JobLanding, UndoWhileTheNextRemovalRunsLeavesThePhotoAsItWas) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    App& app = h.app();
    const RgbaBitmap original = photo(1600, 1200);
    start_document(app, Document::from_image(original, "Photo"), "Photo");
    h.run_frames(2);
    open_tool(app, Tool::Remove);
    h.run_frames(2);
    ASSERT_TRUE(app.tools.working<RemoveWorking>());
    auto brush = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t side) {
        FloatMask& mask = app.tools.working<RemoveWorking>()->removal_mask;
        for (std::uint32_t y = y0; y < y0 + side; ++y)
            for (std::uint32_t x = x0; x < x0 + side; ++x) mask.at(x, y) = 1.0f;
    };
    app.tools.working<RemoveWorking>()->removal_fast = true;
    brush(100, 100, 40);
    remove_object_job(app);
    settle(h);
    ASSERT_EQ(app.tools.tool_undo.size(), 1u);
    const RgbaBitmap first = *app.document.layers[0].bitmap;
    ASSERT_NE(first, original);

    app.tools.working<RemoveWorking>()->removal_fast = false;  // PatchMatch over a wide hole: slow
    brush(500, 400, 500);
    app.status_text.clear();
    remove_object_job(app);
    ASSERT_TRUE(app.job);
    h.press_key(Key::Z, Modifiers{.ctrl = true});
    h.run_frames(1);
    EXPECT_FALSE(app.job);
    EXPECT_EQ(*app.document.layers[0].bitmap, original);
    settle(h);
    EXPECT_EQ(*app.document.layers[0].bitmap, original);
    EXPECT_TRUE(app.tools.tool_undo.empty());
    EXPECT_EQ(app.tools.tool_redo.size(), 1u);
    EXPECT_EQ(app.status_text.find("Object removed"), std::string::npos) << app.status_text;
    h.press_key(Key::Y, Modifiers{.ctrl = true});
    h.run_frames(1);
    EXPECT_EQ(*app.document.layers[0].bitmap, first);
}

// The removal has the busy indicator's ✕ as the upscale has: a click on it lets the removal go,
// nothing is recorded and the photo stays as it was.
TEST_F(JobLanding, TheRemovalsCrossCancelsIt) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    App& app = h.app();
    const RgbaBitmap original = photo(1600, 1200);
    start_document(app, Document::from_image(original, "Photo"), "Photo");
    h.run_frames(2);
    open_tool(app, Tool::Remove);
    h.run_frames(2);
    FloatMask& mask = app.tools.working<RemoveWorking>()->removal_mask;
    for (std::uint32_t y = 400; y < 900; ++y)
        for (std::uint32_t x = 500; x < 1000; ++x) mask.at(x, y) = 1.0f;
    app.tools.working<RemoveWorking>()->removal_fast = false;
    remove_object_job(app);
    ASSERT_TRUE(app.job);
    EXPECT_TRUE(app.job->progress);
    EXPECT_TRUE(app.job->cancellable);
    const CanvasArea area{0.0f, kTopBarHeight, 1280.0f, 800.0f - tool_sheet_height(app)};
    const std::array<float, 4> x = busy_cancel_rect(area);
    h.click_at((x[0] + x[2]) / 2, (x[1] + x[3]) / 2);
    h.run_frames(3);
    EXPECT_FALSE(app.job);
    settle(h);
    EXPECT_EQ(*app.document.layers[0].bitmap, original);
    EXPECT_TRUE(app.tools.tool_undo.empty());
    EXPECT_EQ(app.tool, Tool::Remove);
}

// A job's pixel work runs on one core fewer than the machine has (at least one), so the
// interface thread keeps a core to draw its frames on.
TEST_F(JobLanding, AJobLeavesTheInterfaceACore) {
    HeadlessHarness h({});
    App& app = h.app();
    const int machine = tbb::info::default_concurrency();
    EXPECT_EQ(job_thread_count(), std::max(1, machine - 1));
    std::atomic<int> seen{0};
    start_job(app, "Counting", [&seen](JobSender) { seen = current_thread_count(); });
    settle(h);
    EXPECT_EQ(seen.load(), job_thread_count());
}

}  // namespace
}  // namespace vx

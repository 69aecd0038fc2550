// Background jobs: results handed over through the App's job slot, a newer job replacing an
// older one, failures of every kind ending as a closed channel, the labels and the elapsed time.
#include "app/framework/jobs.hpp"

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/smart/object_removal.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;

class Jobs : public test::ShellTest {
protected:
    // Polls like the frame does until the job is no longer waiting (bounded).
    static JobPollResult wait(App& app) {
        for (int i = 0; i < 5000; ++i) {
            JobPollResult r = poll_job(app);
            if (r.state != JobPoll::Waiting) return r;
            std::this_thread::sleep_for(1ms);
        }
        return {};
    }
    static RgbaBitmap picture() {
        RgbaBitmap b(37, 23);
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = 0; x < b.width; ++x)
                b.set_pixel(x, y, Rgba{std::uint8_t(x * 6), std::uint8_t(y * 11), std::uint8_t(x + y), 255});
        return b;
    }
};

TEST_F(Jobs, FullResolutionJobsSendWhatTheEngineComputes) {
    HeadlessHarness h({});
    App& app = h.app();
    const SharedBitmap source = share_bitmap(picture());

    AdjustJobInput adjust;
    adjust.params.exposure = 0.4f;
    adjust.params.contrast = -0.2f;
    adjust.source = source;
    adjust.layer_id = 7;
    start_adjust_job(app, adjust);
    ASSERT_TRUE(app.job);
    EXPECT_EQ(app.job->label, "Applying at full resolution");
    JobPollResult r = wait(app);
    ASSERT_EQ(r.state, JobPoll::Finished);
    EXPECT_FALSE(app.job);
    EXPECT_GE(r.seconds, 0.0f);
    auto* applied = std::get_if<EffectApplied>(&*r.result);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->layer_id, 7u);
    EXPECT_EQ(applied->image, apply_adjustments(*source, adjust.params));

    AdjustJobInput effect;
    effect.source = source;
    effect.layer_id = 9;
    effect.is_effect = true;
    effect.effect = 3;
    effect.strength = 0.6f;
    effect.setting = 0.3f;
    start_adjust_job(app, effect);
    EXPECT_EQ(app.job->label, "Applying effect at full resolution");
    r = wait(app);
    ASSERT_EQ(r.state, JobPoll::Finished);
    applied = std::get_if<EffectApplied>(&*r.result);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->image, apply_filter_mixed(*source, 3, 0.6f, 0.3f));
    // The job only read the shared source.
    EXPECT_EQ(*source, picture());
}

// The removal job reports its progress through the awaited job, which the busy overlay reads;
// the other jobs report none.
TEST_F(Jobs, TheRemovalReportsItsProgress) {
    HeadlessHarness h({});
    App& app = h.app();
    GrayMask mask(37, 23);
    for (std::uint32_t y = 8; y < 14; ++y)
        for (std::uint32_t x = 15; x < 22; ++x) mask.data[std::size_t(y) * 37 + x] = 255;
    RemoveJobInput input;
    input.image = share_bitmap(picture());
    input.hole = hole_of(mask);
    input.layer_id = 4;
    const SharedBitmap shared = input.image;
    start_remove_object_job(app, input);
    ASSERT_TRUE(app.job);
    ASSERT_TRUE(app.job->progress);
    const std::shared_ptr<const std::atomic<float>> progress = app.job->progress;
    const JobPollResult r = wait(app);
    ASSERT_EQ(r.state, JobPoll::Finished);
    // The job hands back the box it changed, and lets go of the pixels it read before.
    const ObjectRemoved& removed = std::get<ObjectRemoved>(*r.result);
    EXPECT_EQ(removed.layer_id, 4u);
    RgbaBitmap pasted = picture();
    paste_patch(pasted, PicturePatch{removed.x, removed.y, removed.pixels});
    EXPECT_EQ(pasted, remove_object(picture(), mask, false));
    EXPECT_LT(removed.pixels.pixel_count(), pasted.pixel_count() / 4);
    EXPECT_EQ(*shared, picture());
    EXPECT_EQ(progress->load(), 1.0f);
    start_job(app, "Working", [](JobSender) {});
    EXPECT_FALSE(app.job->progress);
    wait(app);
}

TEST_F(Jobs, EveryKindOfFailureClosesTheChannelWithoutAResult) {
    HeadlessHarness h({});
    App& app = h.app();
    const JobBody failing[] = {
        [](JobSender) { throw std::bad_alloc(); }, [](JobSender) { throw std::runtime_error("engine broke"); },
        [](JobSender) { throw 42; }, [](JobSender) {},  // ends without sending
    };
    for (const JobBody& body : failing) {
        start_job(app, "Working", body);
        JobPollResult r = wait(app);
        EXPECT_EQ(r.state, JobPoll::Failed);
        EXPECT_EQ(r.label, "Working");
        EXPECT_FALSE(app.job);
    }
    // The frame turns a failed job into the status line.
    start_job(app, "Working", failing[0]);
    for (int i = 0; i < 200 && app.job; ++i) {
        std::this_thread::sleep_for(5ms);
        h.run_frames(1);
    }
    EXPECT_FALSE(app.job);
    EXPECT_EQ(app.status_text, "Background task failed");
}

TEST_F(Jobs, ANewerJobReplacesTheAwaitedOne) {
    HeadlessHarness h({});
    App& app = h.app();
    std::atomic<bool> release{false};
    std::atomic<int> first_send{-1};
    start_job(app, "first", [&](JobSender s) {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        first_send = s.send(JobResult(EffectApplied{1, RgbaBitmap(1, 1)})) ? 1 : 0;
    });
    start_job(app, "second", [](JobSender s) { s.send(JobResult(EffectApplied{2, RgbaBitmap(2, 2)})); });
    JobPollResult r = wait(app);
    ASSERT_EQ(r.state, JobPoll::Finished);
    EXPECT_EQ(r.label, "second");
    EXPECT_EQ(std::get<EffectApplied>(*r.result).layer_id, 2u);
    release = true;
    for (int i = 0; i < 2000 && first_send.load() < 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(first_send.load(), 0);  // nobody awaited the first result
    EXPECT_FALSE(app.job);
}

// A job of a kind the shell has never heard of hands over its own end step: it runs on the
// interface thread with the seconds the job took, as long as the tool still holds the ticket.
TEST_F(Jobs, AHandOverLandsThroughItsOwnEndStep) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        app.tool = Tool::Text;  // a tool whose row takes no results of its own
        start_job(app, "Trying", [](JobSender s) {
            s.send(JobResult(HandOver{[](EditorContext& a, float seconds) {
                a.set_status("landed");
                EXPECT_GE(seconds, 0.0f);
            }}));
        });
        if (closed) close_tool_state(app);
        for (int i = 0; i < 400 && app.job; ++i) {
            std::this_thread::sleep_for(5ms);
            h.run_frames(1);
        }
        EXPECT_FALSE(app.job);
        EXPECT_EQ(app.status_text == "landed", !closed);
    }
}

TEST_F(Jobs, AResultArrivingAfterItsToolClosedChangesNothing) {
    for (bool closed : {true, false}) {
        HeadlessHarness h(LaunchOptions{});
        App& app = h.app();
        const std::uint64_t id = app.document.layers[0].id;
        const SharedBitmap before = app.document.layers[0].bitmap;
        app.tool = Tool::Remove;
        std::atomic<bool> release{false};
        start_job(app, kRemoveFastJobLabel, [&, id](JobSender s) {
            while (!release.load()) std::this_thread::sleep_for(1ms);
            s.send(JobResult(ObjectRemoved{id, 1, 2, RgbaBitmap::filled(3, 3, Rgba{9, 9, 9, 255})}));
        });
        EXPECT_EQ(app.tools.job_ticket, app.job->ticket);
        if (closed) close_tool_state(app);
        app.status_text.clear();
        release = true;
        for (int i = 0; i < 500 && app.job; ++i) {
            std::this_thread::sleep_for(2ms);
            h.run_frames(1);
        }
        ASSERT_FALSE(app.job);
        if (closed) {
            EXPECT_EQ(app.document.layers[0].bitmap, before);
            EXPECT_TRUE(app.tools.tool_undo.empty());
            EXPECT_EQ(app.status_text, "");
        } else {
            EXPECT_EQ(app.document.layers[0].bitmap->pixel(3, 4), (Rgba{9, 9, 9, 255}));
            EXPECT_EQ(app.document.layers[0].bitmap->pixel(4, 4), before->pixel(4, 4));
            EXPECT_EQ(app.status_text.rfind("Object removed (", 0), 0u) << app.status_text;
        }
    }
}

// Apply while the upscale runs closes Upscale with its own step; the enlarged document that
// arrives afterwards still replaces the document and records a second "Upscale" step whose
// before-state is the document as it then was.
TEST_F(Jobs, AnUpscaleArrivingAfterItsToolClosedStillLands) {
    HeadlessHarness h(LaunchOptions{});
    App& app = h.app();
    const std::uint32_t w = app.document.width, hgt = app.document.height;
    open_tool(app, Tool::Upscale);
    ASSERT_EQ(app.tool, Tool::Upscale);
    std::atomic<bool> release{false};
    start_job(
        app, upscale_job_label(2),
        [&, w, hgt](JobSender s) {
            while (!release.load()) std::this_thread::sleep_for(1ms);
            s.send(JobResult(Upscaled{Document::new_filled(w * 2, hgt * 2, Rgba{1, 2, 3, 255})}));
        },
        JobScope::Document);
    // Applying while the upscale runs does nothing; cancelling closes the tool, not the job.
    apply_tool(app);
    const Tool after_apply = app.tool;
    const std::size_t steps_after_apply = app.history.undo_count();
    cancel_tool(app);
    release = true;
    EXPECT_EQ(after_apply, Tool::Upscale);
    EXPECT_EQ(steps_after_apply, 0u);
    EXPECT_EQ(app.tool, Tool::None);
    for (int i = 0; i < 500 && app.job; ++i) {
        std::this_thread::sleep_for(2ms);
        h.run_frames(1);
    }
    ASSERT_FALSE(app.job);
    EXPECT_EQ(app.document.width, w * 2);
    EXPECT_EQ(app.document.height, hgt * 2);
    ASSERT_EQ(app.history.undo_count(), 1u);
    EXPECT_EQ(app.history.undo_entries().back().label, "Upscale");
    EXPECT_EQ(app.history.undo_entries().back().width, w);
    EXPECT_TRUE(app.unsaved);
    EXPECT_EQ(app.status_text.rfind("Upscaled to ", 0), 0u) << app.status_text;
}

TEST_F(Jobs, PollWithoutAJobIsIdle) {
    HeadlessHarness h({});
    EXPECT_EQ(poll_job(h.app()).state, JobPoll::Idle);
}

TEST(JobText, LabelsAndElapsedSeconds) {
    EXPECT_EQ(upscale_job_label(2), "Upscaling 2\u00d7 (Lanczos3 + sharpening)");
    EXPECT_EQ(upscale_job_label(4), "Upscaling 4\u00d7 (Lanczos3 + sharpening)");
    const MonoTime t0{};
    EXPECT_EQ(seconds_between(t0, t0 + 1500ms), 1.5f);
    EXPECT_EQ(seconds_between(t0 + 3s, t0), 0.0f);
    EXPECT_EQ(seconds_between(t0, t0 + 12s + 250ms), 12.25f);
}

}  // namespace
}  // namespace vx

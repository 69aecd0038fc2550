// The job runner: its threads are joined, a stop reaches the body and silences its sender, a
// thread that ended is reaped, and tickets name one job each.
#include "app/framework/job_runner.hpp"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace std::chrono_literals;

TEST(JobRunner, DestructionStopsAndJoinsEveryRunningJob) {
    std::atomic<int> saw_stop{0};
    {
        JobRunner runner;
        for (int i = 0; i < 3; ++i)
            runner.start([&](JobSender s) {
                while (!s.stop_requested()) std::this_thread::sleep_for(1ms);
                EXPECT_FALSE(s.send(JobResult(EffectApplied{1, RgbaBitmap(1, 1)})));
                ++saw_stop;
            });
        EXPECT_EQ(runner.threads(), 3u);
    }
    EXPECT_EQ(saw_stop.load(), 3);  // every body had finished when the runner was gone
}

TEST(JobRunner, AStoppedJobSendsNothingAndAnEndedOneIsReaped) {
    JobRunner runner;
    std::atomic<bool> release{false};
    std::atomic<int> sent{-1};
    JobRunner::Started a = runner.start([&](JobSender s) {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        sent = s.send(JobResult(EffectApplied{1, RgbaBitmap(1, 1)})) ? 1 : 0;
    });
    JobRunner::Started b = runner.start([](JobSender s) { s.send(JobResult(EffectApplied{2, RgbaBitmap(1, 1)})); });
    EXPECT_NE(a.ticket, b.ticket);
    EXPECT_NE(a.ticket, JobTicket::None);
    runner.stop(a.ticket);
    release = true;
    for (int i = 0; i < 2000 && runner.threads() > 0; ++i) {
        std::this_thread::sleep_for(1ms);
        runner.reap();
    }
    EXPECT_EQ(runner.threads(), 0u);
    EXPECT_EQ(sent.load(), 0);
    JobResult r;
    EXPECT_EQ(a.receiver.try_receive(r), Channel<JobResult>::Poll::Disconnected);
    ASSERT_EQ(b.receiver.try_receive(r), Channel<JobResult>::Poll::Value);  // the other job was not stopped
    EXPECT_EQ(std::get<EffectApplied>(r).layer_id, 2u);
}

}  // namespace
}  // namespace vx

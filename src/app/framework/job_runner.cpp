// Job threads: start-up with its failure paths, stop requests, joins.
#include "app/framework/job_runner.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <tbb/info.h>

#include "engine/core/parallel.hpp"

namespace vx {

int job_thread_count() { return std::max(1, tbb::info::default_concurrency() - 1); }

JobRunner::~JobRunner() { stop_all(); }

void JobRunner::stop_all() {
    for (Worker& w : workers_) w.thread.request_stop();
    workers_.clear();  // each jthread joins as it goes
}

JobRunner::Started JobRunner::start(JobBody body) {
    reap();
    auto [sender, receiver] = Channel<JobResult>::make();
    const JobTicket ticket{++last_ticket_};
    try {
        // The body and the sender live on the heap so that a thread that never starts still
        // releases them here, which closes the channel.
        auto task =
            std::make_unique<std::pair<JobBody, Channel<JobResult>::Sender>>(std::move(body), std::move(sender));
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread([t = std::move(task), ended](std::stop_token stop) mutable {
            try {
                // One core fewer than the machine has: the interface thread keeps one to draw
                // its frames on while the job's rows spread over the rest.
                with_thread_limit(job_thread_count(),
                                  [&] { t->first(JobSender(std::move(t->second), std::move(stop))); });
            } catch (...) {
                // Dropping the sender without a value tells the App the job failed.
            }
            t.reset();  // the inputs go before the thread is counted as ended
            ended->store(true, std::memory_order_release);
        });
        workers_.push_back(Worker{ticket, std::move(ended), std::move(thread)});
    } catch (...) {
        // std::system_error (no thread) or std::bad_alloc: the channel is already closed.
    }
    return Started{ticket, std::move(receiver)};
}

void JobRunner::stop(JobTicket ticket) {
    for (Worker& w : workers_)
        if (w.ticket == ticket) w.thread.request_stop();
}

void JobRunner::reap() {
    std::erase_if(workers_, [](const Worker& w) { return w.ended->load(std::memory_order_acquire); });
}

}  // namespace vx

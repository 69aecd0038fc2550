// Background work as the interface sees it: the results a job hands back, the ticket that names
// a job, the sending end a job body holds, and the runner that owns every job thread.
//
// The runner is a member of the App. It starts each job on a thread of its own (its pixel work in
// an arena of job_thread_count() threads), hands the body a
// stop token inside its sender, joins the threads of ended jobs as new ones start, and on
// destruction asks every job still running to stop and joins it, so no job outlives the App (nor
// the window runner whose repaint requests it calls). Whatever goes wrong inside a job (an
// exception, an allocation failure, a thread that cannot start) closes its channel without a
// result.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/shell/channel.hpp"
#include "app/shell/clock.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

enum class Tool : std::uint8_t;

class EditorContext;

// ---- what a job hands back: one of a few shapes, which the row of the tool that started the job
// takes (the shell never looks inside), or a hand-over the job body made, run on the interface
// thread when no row takes it.
struct LayerPixels {  // new pixels for a layer
    std::uint64_t layer_id = 0;
    RgbaBitmap image;
};
struct LayerMask {  // a mask over a layer (255 = in)
    std::uint64_t layer_id = 0;
    GrayMask mask;
    SharedBitmap shown;  // when the job made it: the layer as the mask shows it
};
struct WholeDocument {  // a new document, or why not
    Result<Document> outcome;
};
struct HandOver {  // the job's own end step: the editor context and the seconds the job took
    std::function<void(EditorContext&, float)> land;
};
struct LayerPatch {  // new pixels for a box of a layer, its top-left corner at (x, y)
    std::uint64_t layer_id = 0;
    std::uint32_t x = 0, y = 0;
    RgbaBitmap pixels;
};
using JobResult = std::variant<LayerPixels, LayerMask, WholeDocument, HandOver, LayerPatch>;
// The results of the jobs the editor starts, by the shapes they take.
using CutoutReady = LayerMask;      // the subject mask, 255 subject
using ObjectRemoved = LayerPatch;   // the box of the layer the removal changed
using EffectApplied = LayerPixels;  // the layer adjusted or filtered at full resolution
using Upscaled = WholeDocument;     // the enlarged document

// Names one started job; no two jobs of a run share one. None names no job.
enum class JobTicket : std::uint64_t { None = 0 };

// The sending end a job body holds: at most one result, and whether the job was let go.
class JobSender {
public:
    JobSender(Channel<JobResult>::Sender sender, std::stop_token stop)
        : sender_(std::move(sender)), stop_(std::move(stop)) {}
    // False when the job was let go or nobody awaits it any more; the result is dropped then.
    bool send(JobResult result) {
        if (stop_.stop_requested()) return false;
        return sender_.send(std::move(result));
    }
    // Long bodies look at this between their passes and end early when it is true.
    bool stop_requested() const { return stop_.stop_requested(); }
    const std::stop_token& stop_token() const { return stop_; }

private:
    Channel<JobResult>::Sender sender_;
    std::stop_token stop_;
};

using JobBody = std::function<void(JobSender)>;

// The threads a job's pixel work spreads over: one fewer than the machine has (at least one), so
// that the interface thread always finds a core to draw on while a job runs.
int job_thread_count();

class JobRunner {
public:
    JobRunner() = default;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;
    // Asks every job still running to stop and waits for its thread (stop_all).
    ~JobRunner();
    // The same before the runner goes: the owner stops its threads while the rest of it is whole.
    void stop_all();

    struct Started {
        JobTicket ticket = JobTicket::None;
        Channel<JobResult>::Receiver receiver;
    };
    // Runs body on a thread of its own. Never throws: a thread that cannot start gives a
    // receiver whose channel is already closed.
    Started start(JobBody body);
    // Asks the job to stop; its sends fail from now on. Unknown or ended tickets do nothing.
    void stop(JobTicket ticket);
    // Joins the threads of jobs that have ended.
    void reap();
    // Threads not yet joined (running, or ended since the last reap).
    std::size_t threads() const { return workers_.size(); }

private:
    struct Worker {
        JobTicket ticket;
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };
    std::vector<Worker> workers_;
    std::uint64_t last_ticket_ = 0;
};

// The job the App awaits: its result channel, the busy indicator's label, when it started, its
// ticket and the tool that started it (whose hooks row takes the result). A job of the open tool is the one whose ticket the tool holds (ToolState's
// job_ticket); the tool lets it go when it closes. A job of the document (the upscale) outlives
// the tool that started it.
enum class JobScope : std::uint8_t { OpenTool, Document };
struct PendingJob {
    Channel<JobResult>::Receiver receiver;
    std::string label;
    MonoTime started;
    JobTicket ticket = JobTicket::None;
    JobScope scope = JobScope::Document;
    Tool tool = Tool{};
    // The share of its work done (0 to 1), stored by a job that reports it (the cut-out search,
    // the removal and the upscale: the busy indicator draws it as a bar); none for the others.
    std::shared_ptr<const std::atomic<float>> progress = nullptr;
    // The busy indicator offers a ✕ that lets the job go (its result is dropped, nothing is
    // recorded).
    bool cancellable = false;
    // The document's revision when the job started (EditorContext::document_revision): the
    // result lands only while the document is still at it, so a result made from pixels that an
    // undo, a redo or another step has since replaced is dropped instead of written over them.
    std::uint64_t document_revision = 0;
    // A job whose result only adds to the document (pictures dropped on it, decoded): it lands
    // whatever revision the document has reached, and undo and redo leave it running, so no
    // dropped picture is lost to a step taken while it was read.
    bool adds_only = false;
};

}  // namespace vx

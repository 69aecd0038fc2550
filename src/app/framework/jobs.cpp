// Background jobs: thread start-up with its failure paths, the four worker bodies and the
// frame's non-blocking poll.
#include "app/framework/jobs.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/kept_canvas.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/shell/repaint.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/smart/object_removal.hpp"

namespace vx {

// Runs the editor's slow work off the interface thread and brings each result back through the one
// awaited job in the context. A starter moves its inputs into shared storage and calls start_job,
// which first lets go of whatever job was awaited; the worker computes, drops its hold on the
// shared pixels and sends. Once a frame polls, poll_job receives without waiting and hands on the
// result only if the document revision still matches or the job only adds. The ticket ties a job
// to the open tool: the tool is waiting only while its stored ticket equals the awaited job's.
std::string upscale_job_label(std::uint32_t factor) {
    return "Upscaling " + std::to_string(factor) + "\u00d7 (Lanczos3 + sharpening)";
}

// ---- workers

void adjust_worker(AdjustJobInput input, JobSender sender) {
    EffectApplied done;
    done.layer_id = input.layer_id;
    // Stands in for a null source, so the filters still get a valid reference; being static, it
    // outlives this call.
    static const RgbaBitmap kEmpty;
    const RgbaBitmap& src = input.source ? *input.source : kEmpty;
    done.image = input.is_effect ? apply_filter_mixed(src, FilterKind(input.effect), input.strength, input.setting)
                                 : apply_adjustments(src, input.params);
    // src may refer to the bitmap released here, so nothing below may read it.
    input.source.reset();  // one reference less before the hand-over
    sender.send(JobResult(std::move(done)));
    request_repaint_from_any_thread();
}

void cutout_worker(CutoutJobInput input, JobSender sender, std::atomic<float>* progress) {
    static const RgbaBitmap kEmpty;
    const RgbaBitmap& image = input.image ? *input.image : kEmpty;
    std::optional<GrayMask> mask = grabcut(image, input.box, input.hints, input.params, sender.stop_token(), progress);
    // One byte per pixel, no longer needed once the mask is made, so it goes before the view takes
    // memory of its own.
    input.hints.reset();
    // The second test catches a stop that came after the search had already produced a mask, and
    // saves building the view.
    if (!mask || sender.stop_requested()) return;  // let go: nobody awaits the mask
    // The cut-out view too: on a large photo it takes longer than a frame.
    SharedBitmap shown = share_bitmap(cutout_view(image, *mask, input.invert));
    // Released only after cutout_view, which still reads the pixels through image.
    input.image.reset();
    sender.send(JobResult(CutoutReady{input.layer_id, std::move(*mask), std::move(shown)}));
    request_repaint_from_any_thread();
}

RgbaBitmap cutout_view(const RgbaBitmap& source, const GrayMask& mask, bool invert) {
    if (!invert) return multiply_alpha_by_mask(source, mask);
    // Inverts a copy, because the cut-out worker still sends the mask itself uninverted: a value
    // of 200 becomes 55 here, and 255 becomes 0.
    GrayMask m = mask;
    for (std::uint8_t& v : m.data) v = std::uint8_t(255 - v);
    return multiply_alpha_by_mask(source, m);
}

void remove_object_worker(RemoveJobInput input, JobSender sender, std::atomic<float>* progress) {
    static const RgbaBitmap kEmpty;
    std::optional<PicturePatch> filled =
        remove_object_patch(input.image ? *input.image : kEmpty, input.hole, input.fast, sender.stop_token(), progress);
    // The layer's pixels are the document's alone again before the hand-over, so the tool
    // writes the patch into them where they are.
    input.image.reset();
    input.hole = HoleMask();
    if (!filled) return;  // let go
    sender.send(JobResult(ObjectRemoved{input.layer_id, filled->x, filled->y, std::move(filled->pixels)}));
    request_repaint_from_any_thread();
}

void upscale_worker(UpscaleJobInput input, JobSender sender, std::atomic<float>* progress) {
    const Status status = upscale_document(input.document, input.params, sender.stop_token(), progress);
    if (sender.stop_requested()) return;  // let go: the half-enlarged copy is dropped
    // A failed upscale still sends a result, one that carries the error, so the poll reports it as
    // Finished with a reason rather than as a closed channel.
    Upscaled done{status ? Result<Document>(std::move(input.document)) : Result<Document>(status.error_value())};
    // After a failure the document is still held here; emptying it gives up its shared bitmaps
    // before the result can be seen.
    input.document = Document();
    // No repaint: the poll takes this result within 100 ms.
    sender.send(JobResult(std::move(done)));
}

// ---- threads

void let_go_job(EditorContext& context) {
    // This only asks: the thread may run on until its body next looks at the token. The ticket has
    // to be read before the reset below destroys the job and its receiver.
    if (context.job) context.jobs.stop(context.job->ticket);
    context.job.reset();
}

void start_job(EditorContext& app, std::string label, JobBody body, JobScope scope) {
    let_go_job(app);
    JobRunner::Started started = app.jobs.start(std::move(body));
    // A thread that could not start still becomes the awaited job; its channel is already closed,
    // so the next poll reports it as Failed.
    app.job = PendingJob{std::move(started.receiver), std::move(label), app.now(), started.ticket, scope, app.tool};
    app.job->document_revision = app.document_revision;
    // A Document job leaves the tool's ticket alone. Tickets are not repeated within a run, so an
    // older one left there cannot match the new job.
    if (scope == JobScope::OpenTool) app.tools.job_ticket = started.ticket;
}

void let_go_job_for_step(EditorContext& app) {
    ToolState& ts = app.tools;
    // A job that only adds runs on, and its ticket and a waiting Apply stay as they are.
    if (app.job && !app.job->adds_only) {
        // Compared before let_go_job, which empties app.job.
        if (ts.job_ticket == app.job->ticket) ts.job_ticket.reset();
        ts.apply_when_job_lands = false;
        let_go_job(app);
    }
    // A stroke still waiting for its picture has painted nothing yet; one catching up ends
    // where it has got to (the undo then takes its step back whole).
    ts.pending_stroke.reset();
    drop_kept_frames(app);
}

void start_adjust_job(EditorContext& app, AdjustJobInput input) {
    std::string label = input.is_effect ? kEffectJobLabel : kAdjustJobLabel;
    // std::function needs a copyable callable, and a plain lambda sees its captures as const.
    // Through the shared pointer the body can move the input out without copying it, which also
    // means the body can run only once.
    auto shared = std::make_shared<AdjustJobInput>(std::move(input));
    start_job(app, std::move(label), [shared](JobSender s) { adjust_worker(std::move(*shared), std::move(s)); });
}

void start_cutout_job(EditorContext& app, CutoutJobInput input) {
    auto shared = std::make_shared<CutoutJobInput>(std::move(input));
    auto progress = std::make_shared<std::atomic<float>>(0.0f);
    start_job(app, kCutoutJobLabel,
              [shared, progress](JobSender s) { cutout_worker(std::move(*shared), std::move(s), progress.get()); });
    // The closure and the awaited job share the counter, so it lives as long as either needs it,
    // even when the job is let go while its thread still writes. The atomic allows the worker to
    // store while the interface reads.
    if (app.job) app.job->progress = progress;
}

void start_remove_object_job(EditorContext& app, RemoveJobInput input) {
    std::string label = input.fast ? kRemoveFastJobLabel : kRemovePatchJobLabel;
    auto shared = std::make_shared<RemoveJobInput>(std::move(input));
    auto progress = std::make_shared<std::atomic<float>>(0.0f);
    start_job(app, std::move(label), [shared, progress](JobSender s) {
        remove_object_worker(std::move(*shared), std::move(s), progress.get());
    });
    if (app.job) {
        app.job->progress = progress;
        app.job->cancellable = true;
    }
}

void start_upscale_job(EditorContext& app, UpscaleJobInput input) {
    std::string label = upscale_job_label(input.params.factor);
    auto shared = std::make_shared<UpscaleJobInput>(std::move(input));
    auto progress = std::make_shared<std::atomic<float>>(0.0f);
    start_job(
        app, std::move(label),
        [shared, progress](JobSender s) { upscale_worker(std::move(*shared), std::move(s), progress.get()); },
        JobScope::Document);
    // Document scope keeps this job out of the tool's ticket, so closing the tool does not end it;
    // the cancel button set below is how the user can.
    if (app.job) {
        app.job->progress = progress;
        app.job->cancellable = true;
    }
}

void start_preview_job(EditorContext& app, std::string label, std::function<PreviewLanding()> make) {
    start_job(app, std::move(label), [make = std::move(make)](JobSender sender) {
        // Only make runs on the job thread. The step it returns travels inside a HandOver and
        // touches the context later, on the interface thread.
        PreviewLanding land = make();
        if (sender.stop_requested()) return;
        sender.send(JobResult(HandOver{[land = std::move(land)](EditorContext& app, float) {
            ToolState& ts = app.tools;
            // Cleared before land runs: a landing that starts another job stores a new ticket
            // here, which a later reset would wipe out.
            ts.job_ticket.reset();
            land(app);
            app.needs_render = true;
            // The flag is taken down before apply_tool, so an Apply that finds itself waiting for
            // yet another job can raise it again.
            if (std::exchange(ts.apply_when_job_lands, false)) apply_tool(app);
        }}));
        request_repaint_from_any_thread();
    });
}

bool show_now_or_on_job(EditorContext& app, std::uint64_t pixels, std::function<RgbaBitmap()> make,
                        std::function<void(EditorContext&, RgbaBitmap)> show) {
    // The limit itself still counts as small: a picture of exactly that many pixels is made at
    // once, on the calling thread.
    if (pixels <= kCreativeAtOncePixels) {
        show(app, make());
        return true;
    }
    start_preview_job(app, kPreviewJobLabel, [make = std::move(make), show = std::move(show)]() -> PreviewLanding {
        // Held by a shared pointer so that the landing stays copyable without copying pixels; show
        // receives the picture by move, so the landing serves once.
        auto picture = std::make_shared<RgbaBitmap>(make());
        return [picture, show](EditorContext& app) { show(app, std::move(*picture)); };
    });
    return false;
}

// An empty tool ticket equals no job's ticket, so a Document job alone gives false.
bool open_tool_job_running(const EditorContext& app) { return app.job && app.tools.job_ticket == app.job->ticket; }

bool apply_after_open_tool_job(EditorContext& app) {
    if (!open_tool_job_running(app)) return false;
    app.tools.apply_when_job_lands = true;
    return true;
}

CommitAnswer commit_after_preview_job(EditorContext& app) {
    // Asked first, since committing now would take a preview that has not landed yet.
    if (apply_after_open_tool_job(app)) return CommitAnswer::StayOpen;
    return commit_tool_step(app) ? CommitAnswer::Done : CommitAnswer::Refused;
}

bool cancel_job(EditorContext& app) {
    if (!app.job || !app.job->cancellable) return false;
    // A Document job leaves the tool's ticket untouched; the test needs app.job, so it comes
    // before the job is let go.
    if (app.tools.job_ticket == app.job->ticket) app.tools.job_ticket.reset();
    let_go_job(app);
    return true;
}

// ---- the poll

JobPollResult poll_job(EditorContext& app) {
    JobPollResult out;
    if (!app.job) return out;
    JobResult result;
    switch (app.job->receiver.try_receive(result)) {
        case Channel<JobResult>::Poll::Empty:
            out.state = JobPoll::Waiting;
            // Keeps frames coming while nothing else asks for one, so that a job that sends
            // without requesting a repaint is still noticed.
            request_repaint_after(0.1);
            return out;
        // The channel closed without a result: the body returned early, threw, or its thread never
        // started.
        case Channel<JobResult>::Poll::Disconnected:
            out.state = JobPoll::Failed;
            out.label = std::move(app.job->label);
            out.ticket = app.job->ticket;
            out.scope = app.job->scope;
            out.tool = app.job->tool;
            app.job.reset();
            return out;
        case Channel<JobResult>::Poll::Value:
            // A job started at revision 7 is dropped if an undo or edit has made it 8, unless it
            // only adds.
            if (app.job->document_revision != app.document_revision && !app.job->adds_only) {
                // Made from a document that is not there any more: writing it now would bring
                // back what an undo took away, or undo what a step since then did.
                out.state = JobPoll::Dropped;
                out.label = std::move(app.job->label);
                out.ticket = app.job->ticket;
                // Nothing will land for the tool now, so its ticket and the waiting Apply go too;
                // a Document job's drop leaves both alone.
                if (app.tools.job_ticket == app.job->ticket) {
                    app.tools.job_ticket.reset();
                    app.tools.apply_when_job_lands = false;
                }
                app.job.reset();
                app.set_status(kJobDroppedStatus);
                return out;
            }
            out.state = JobPoll::Finished;
            out.seconds = seconds_between(app.job->started, app.now());
            out.label = std::move(app.job->label);
            out.ticket = app.job->ticket;
            out.scope = app.job->scope;
            out.tool = app.job->tool;
            out.result = std::move(result);
            // Emptied before the caller handles the result, so a landing may start the next job.
            // The tool's ticket stays, for the taker to compare with out.ticket.
            app.job.reset();
            return out;
    }
    return out;
}

}  // namespace vx

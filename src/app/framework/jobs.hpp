// Background jobs: the four slow operations (full-resolution adjustment or effect, subject
// cut-out, object removal, upscaling) each run on a thread of the App's JobRunner with
// everything they need handed over at the start, and send exactly one JobResult back.
//
// The App awaits at most one job (App::job). A job thread never touches the App; it holds its
// inputs and its JobSender and asks for a repaint when it is done. A job that ends without a
// result is turned by the frame's poll into "Background task failed". Every job started here
// lands only on the document revision it started from, and undo and redo let the awaited job go
// before they step, so no job writes what it made over a document that has moved on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/job_runner.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_hooks.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/smart/grabcut.hpp"
#include "engine/smart/object_removal.hpp"
#include "engine/smart/upscale.hpp"

namespace vx {

class EditorContext;

// ---- what each worker is handed

struct AdjustJobInput {
    AdjustParams params;  // as they were when Apply was pressed
    SharedBitmap source;  // the target layer as the tool opened it: shared, only read
    std::uint64_t layer_id = 0;
    float strength = 1.0f;
    float setting = 0.5f;
    bool is_effect = false;   // Effects (else Curves or Adjust)
    std::uint8_t effect = 0;  // index in the filter catalogue
};

struct CutoutJobInput {
    SharedBitmap image;                              // the layer as the tool found it: shared, only read
    std::optional<std::vector<std::uint8_t>> hints;  // 0 unmarked, 1 Keep, 2 Erase, one per pixel
    std::optional<CutBox> box;
    GrabCutParams params;
    std::uint64_t layer_id = 0;
    bool invert = false;  // the view the job makes shows the mask inverted
};

struct RemoveJobInput {
    SharedBitmap image;  // the layer as the tool found it: shared, only read
    HoleMask hole;       // the box of the mask holding the hole: 255 in the hole, else 0
    std::uint64_t layer_id = 0;
    bool fast = false;
};

struct UpscaleJobInput {
    Document document;  // layers cloned, bitmaps shared
    UpscaleParams params;
};

// The status when a result is dropped because the document changed while its job ran.
inline constexpr const char* kJobDroppedStatus = "The picture changed while the task ran: its result was dropped";

// ---- the job labels shown by the busy indicator
inline constexpr const char* kAdjustJobLabel = "Applying at full resolution";
inline constexpr const char* kEffectJobLabel = "Applying effect at full resolution";
inline constexpr const char* kCutoutJobLabel = "Finding the subject (GrabCut)";
inline constexpr const char* kRemoveFastJobLabel = "Removing object (fast)";
inline constexpr const char* kRemovePatchJobLabel = "Removing object (PatchMatch)";
std::string upscale_job_label(std::uint32_t factor);

// ---- the worker bodies: compute, send, ask for a repaint (all but the upscale job)
void adjust_worker(AdjustJobInput input, JobSender sender);
void cutout_worker(CutoutJobInput input, JobSender sender, std::atomic<float>* progress = nullptr);
void remove_object_worker(RemoveJobInput input, JobSender sender, std::atomic<float>* progress = nullptr);
void upscale_worker(UpscaleJobInput input, JobSender sender, std::atomic<float>* progress = nullptr);

// ---- previews of the open tool made on a job
// A preview whose pictures take longer than a frame on a large photo: `make` runs on a job thread
// (holding what it needs by value) and returns the step that puts its result in, run on the
// interface thread when the job lands while the tool still holds the job's ticket; an Apply
// pressed while the job worked goes on then.
using PreviewLanding = std::function<void(EditorContext&)>;
void start_preview_job(EditorContext& app, std::string label, std::function<PreviewLanding()> make);
// True while a job the open tool started is on its way.
bool open_tool_job_running(const EditorContext& app);
// While a job of the open tool works, Apply waits for it: true, and Apply goes on when it lands.
bool apply_after_open_tool_job(EditorContext& app);
// Apply's own part of a tool whose preview may be on a job: it waits for the job (StayOpen), or
// makes the shared step commit.
CommitAnswer commit_after_preview_job(EditorContext& app);
inline constexpr const char* kPreviewJobLabel = "Making the preview";
// A creative tool's result from a picture of the given size: `make` makes it and `show` puts it
// in; at once when the canvas previews at once (true), else `make` on a job (false: nothing to
// show yet). `make` holds what it needs by value.
bool show_now_or_on_job(EditorContext& app, std::uint64_t pixels, std::function<RgbaBitmap()> make,
                        std::function<void(EditorContext&, RgbaBitmap)> show);

// The cut-out view: the source's pixels with alpha x the mask (inverted on request) / 255.
RgbaBitmap cutout_view(const RgbaBitmap& source, const GrayMask& mask, bool invert);

// The starters' common steps: runs body on the context's runner and makes it the awaited job
// under the label, letting go of any job still awaited (its result will be lost). The open tool
// started it and takes its result; a job of the open tool hands its ticket to the tool, which
// lets the job go when it closes. Every job records the document's revision it starts from, and
// its result lands only on that revision (poll_job drops it otherwise): a job started through
// here never writes over a document that an undo, a redo or another step has changed.
void start_job(EditorContext& app, std::string label, JobBody body, JobScope scope = JobScope::OpenTool);
// Lets the awaited job go: it is asked to stop and its result, should one still come, is lost.
void let_go_job(EditorContext& context);
// Undo and redo first end whatever waits for a job, as the busy indicator's ✕ does, whether or
// not the job offers one: the awaited job is let go (the open tool's ticket and an Apply waiting
// for it with it), and a stroke waiting for it and the canvas frames kept behind it are dropped.
// Nothing when no job is awaited and nothing waits.
void let_go_job_for_step(EditorContext& app);

// The four jobs, started from the inputs their starters gathered.
void start_adjust_job(EditorContext& app, AdjustJobInput input);
void start_cutout_job(EditorContext& app, CutoutJobInput input);
void start_remove_object_job(EditorContext& app, RemoveJobInput input);
void start_upscale_job(EditorContext& app, UpscaleJobInput input);

// The busy indicator's ✕: lets the awaited job go when it is one that may be cancelled; true
// when it did.
bool cancel_job(EditorContext& app);

// What the frame's poll found.
// Dropped: the job finished on a document that has changed since it started; its result is
// thrown away.
enum class JobPoll : std::uint8_t { Idle, Waiting, Failed, Finished, Dropped };
struct JobPollResult {
    JobPoll state = JobPoll::Idle;
    std::optional<JobResult> result;     // Finished: the result
    float seconds = 0.0f;                // Finished: seconds since the job started
    std::string label;                   // the finished or failed job's label
    JobTicket ticket = JobTicket::None;  // Finished and Failed: the job's ticket
    JobScope scope = JobScope::Document;
    Tool tool = Tool::None;  // the tool that started the job
};

// One receive that does not wait. Finished, Failed and Dropped empty the context's job; Waiting
// asks for a repaint 100 ms later. A result whose document revision is not the context's any
// more is Dropped: the open tool lets go of its ticket and the status says so.
JobPollResult poll_job(EditorContext& app);

}  // namespace vx

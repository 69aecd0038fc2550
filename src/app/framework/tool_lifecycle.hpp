// The life of an open tool: opening it over a snapshot of the layers, the live previews of
// Curves, Adjust and Effects (at the canvas's reduced resolution on large layers), applying it
// (at full resolution on a job thread when the preview was reduced) as one undo step with an
// edit record, and cancelling it. Everything here runs on the interface thread on the editor
// context.
//
// The option sheets change the tool's parameters in the App and then call
// schedule_preview_refresh; the strip and the Tools sheet call apply_tool and open_tool.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/framework/canvas.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/job_runner.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"
#include "engine/draw/brush.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

class EditorContext;
enum class Tool : std::uint8_t;

// The tools' own records, one of each type, found by their type and made on first use: no list
// of every tool's records, so a tool's header is compiled only by the code that reads them. A
// record keeps its address for the run; `reset_all` makes each afresh in place.
class ToolRecordSlots {
public:
    template <class T>
    T& get() const {
        for (const Slot& s : slots_)
            if (s.key == &kKey<T>) return *static_cast<T*>(s.record.get());
        slots_.push_back({&kKey<T>, Owned(new T{}, [](void* p) { delete static_cast<T*>(p); }),
                          [](void* p) { *static_cast<T*>(p) = T{}; }});
        return *static_cast<T*>(slots_.back().record.get());
    }
    void reset_all() {
        for (Slot& s : slots_) s.reset(s.record.get());
    }

private:
    template <class T>
    static constexpr char kKey = 0;  // its address names the type
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    struct Slot {
        const void* key;
        Owned record;
        void (*reset)(void*);
    };
    mutable std::vector<Slot> slots_;
};

// A stroke whose start waits for the job that makes what it paints from: the canvas keeps the
// pointer's positions meanwhile (canvas pixels, in order) and whether the button went up, and
// once the job has landed the stroke paints them, a frame's share at a time and before any new
// pointer, so a stroke begun while the job runs is painted whole.
struct PendingStroke {
    std::vector<std::array<float, 2>> points;
    std::size_t painted = 0;  // points already painted
    bool released = false;
    std::uint64_t session = 0;  // the opening of the tool whose stroke waits
    // Set when the job has landed: how the stroke paints a point, and how it ends.
    std::function<void(EditorContext&, std::array<float, 2>)> paint;
    std::function<void(EditorContext&)> end;
};

// The open tool's state: the live preview and the job it awaits, which the lifecycle runs the
// same way for every tool, and the tools' own records.
struct ToolState {
    // ---- the document as the open tool found it, and the tool's own undo and redo stacks
    // (document_steps.hpp records on them)
    std::optional<Document> tool_opening_snapshot;
    std::vector<ToolStep> tool_undo;  // a brush step keeps its changed tiles, not the layer
    std::vector<ToolStep> tool_redo;
    // The one brush stroke in progress; it ends with its tool.
    std::optional<BrushStroke> active_stroke;
    std::optional<PendingStroke> pending_stroke;

    // ---- previews
    std::optional<ReducedPreview> reduced_preview;
    std::optional<ReducedPreview> reduced_source_cache;  // the opening pixels reduced by its factor
    std::optional<std::chrono::steady_clock::time_point> refresh_pending_since;
    float last_preview_ms = 0.0f;

    // ---- sessions and jobs
    // Every open and close starts a new session (what the effect thumbnails were made for).
    std::uint64_t session = 0;
    // The ticket of the job the open tool awaits. Closing or replacing the tool lets that job go,
    // and a result whose ticket the tool no longer holds is dropped.
    std::optional<JobTicket> job_ticket;
    // Apply was pressed while the open tool's preview job worked: it goes on when the job lands.
    bool apply_when_job_lands = false;

    // ---- the tools' own records, each defined in its tool's header
    // What a tool keeps between uses (never reset: a tool opening again finds its choices as it
    // left them), as `app.tools.kept<CropChoices>()`.
    template <class T>
    T& kept() {
        return kept_.get<T>();
    }
    template <class T>
    const T& kept() const {
        return kept_.get<T>();
    }
    // What the open tool works on, as `app.tools.working<CropWorking>()`; every working record is
    // reset as a whole when a tool closes.
    template <class T>
    T& working() {
        return working_.get<T>();
    }
    template <class T>
    const T& working() const {
        return working_.get<T>();
    }
    void reset_working() { working_.reset_all(); }

private:
    ToolRecordSlots kept_;
    ToolRecordSlots working_;
};

// ---- the lifecycle
// Opens a tool (None closes nothing and only re-renders); does nothing while a job is awaited.
void open_tool(EditorContext& app, Tool tool);
// Commits the open tool as one History step labelled with the tool's label; with a reduced
// preview it first starts the full-resolution job and returns (the tool stays open).
void apply_tool(EditorContext& app);
// Puts the opening snapshot back; records nothing.
void cancel_tool(EditorContext& app);
// What apply, cancel, Discard and the Upscale hand-over all end with: no snapshot, empty
// in-tool stacks, no tool, no awaited job of this tool.
void close_tool_state(EditorContext& app);
// The open tool's records go as a whole: its working record and what the option record holds
// beyond the user's choices (masks, sources, overlay textures, drag records, step flags).
void cancel_tool_previews(EditorContext& app);
// Applies the open tool and goes to the share screen.
void open_export_screen(EditorContext& app);
// The same with the apply step given (the shortcuts hand theirs in).
void open_export_screen(EditorContext& app, const std::function<void(EditorContext&)>& apply);
// True while the full-resolution result of an apply is still being computed.
bool full_resolution_pending(const EditorContext& app);
// Hands the result of the full-resolution job over: puts the pixels in place and commits.
// Dropped when the open tool awaits no job or has no full-resolution job.
void take_effect_result(EditorContext& app, std::uint64_t layer_id, RgbaBitmap image);
// The job hand-over of tools with a full-resolution job: take_effect_result of its pixels.
void take_full_resolution_result(EditorContext& app, JobResult& result, float seconds);

// ---- previews
// Runs the open tool's preview over its target layer as the tool found it: at the canvas's
// reduced resolution on large layers (kept aside as the reduced preview), else into the layer.
// A reduced preview hands the operation (and `part`, its rectangle form where it has one) to the
// canvas viewport, which runs it at full resolution in the background where the zoom shows the
// document's own pixels: both hold what they read by value.
void refresh_layer_preview(EditorContext& app, const std::function<RgbaBitmap(const RgbaBitmap&)>& op,
                           const std::function<RgbaBitmap(const RgbaBitmap&, PixelRect)>& part = {});
// After a parameter change: refreshes now, or marks the refresh when the last one was slow.
void schedule_preview_refresh(EditorContext& app);
// The deferred refresh of the program's update: runs a marked refresh when no pointer button is
// held or more than 0.25 s have passed. Returns true while it keeps waiting.
bool run_deferred_preview(EditorContext& app, bool pointer_held);
// The canvas factor changed: a reduced preview made at another factor is made again.
void preview_factor_changed(EditorContext& app, std::uint32_t new_factor);

// ---- rules shared with the views and the tools
// True when the layer's pixels differ from the snapshot layer's.
bool layer_pixels_differ(const SharedBitmap& now, const SharedBitmap& before);
// The layer of the opening snapshot with that id, if any.
const Layer* opening_layer(const EditorContext& app, std::uint64_t id);
// True when the tool left the document as it found it: the same canvas and the same layers with
// the same pixels and settings, apart from working layers the tool added and never drew on
// (fully transparent, no text or shape).
bool tool_left_document_unchanged(const Document& now, const Document& before);
// The label shown in the top bar and given to the tool's History step.
std::string_view tool_history_label(Tool tool);
// Whether the tool's bar offers Undo and Redo of its own steps.
bool tool_has_own_undo(Tool tool);
// Whether opening the tool bakes the layers' transforms into their pixels.
bool tool_bakes_layers(Tool tool);

inline constexpr std::uint64_t kReducePreviewAbove = 4'000'000;  // pixels
inline constexpr float kSlowPreviewMs = 70.0f;
inline constexpr float kDeferredRefreshSeconds = 0.25f;
inline constexpr const char* kFinishRenderingFirst = "Finish rendering the current edit, then save or export again.";

}  // namespace vx

// The life of an open tool: opening it over a snapshot of the layers, the live previews of
// Curves, Adjust and Effects (at the canvas's reduced resolution on large layers), applying it
// (at full resolution on a job thread when the preview was reduced) as one undo step with an
// edit record, and cancelling it. Everything here runs on the interface thread on the App.
//
// The option sheets change the tool's parameters in the App and then call
// schedule_preview_refresh; the strip and the Tools sheet call apply_tool and open_tool.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/editor/canvas.hpp"
#include "app/shell/job_runner.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

class App;
enum class Tool : std::uint8_t;

// Remove's working record: the brushed hole mask over the target layer.
struct RemoveState {
    FloatMask removal_mask;
    std::uint64_t removal_target = 0;
    float removal_brush_size = 10.0f;
    bool removal_fast = false;
    bool removal_mask_changed = true;
};

// Remove BG's and Cutout's working record.
struct CutoutState {
    std::vector<std::uint8_t> hints;  // one a pixel: 0 none, 1 keep, 2 remove
    std::vector<std::vector<std::array<float, 2>>> strokes;
    std::optional<GrayMask> mask;  // 255 = subject
    SharedBitmap source;           // the target layer's pixels on open
    std::uint64_t layer_id = 0;
    std::uint32_t has_box = 0;
    CropRect box;
    float brush_size = 8.0f;
    float feather = 1.5f;
    bool edge_aware = true;
    bool invert = false;
    bool as_sticker = false;
    bool run_requested = false;
    std::uint8_t mode = 0;
};

// Grid's working record.
struct CollageState {
    std::vector<RgbaBitmap> photos;
    std::uint8_t layout = 0;
    std::uint8_t canvas_preset = 0;
    float spacing = 0.015f;
    float corners = 0.0f;
    Rgba background{233, 228, 218, 255};
};

// The open tool's working state that is not part of its option record.
struct ToolState {
    // ---- previews (Curves, Adjust, Effects)
    std::optional<ReducedPreview> reduced_preview;
    std::optional<ReducedPreview> reduced_source_cache;  // the opening pixels reduced by its factor
    std::optional<std::chrono::steady_clock::time_point> refresh_pending_since;
    float last_preview_ms = 0.0f;

    // ---- Effects
    std::uint8_t effect_index = 0;
    float effect_strength = 1.0f;
    float effect_setting = 0.5f;  // kept between uses
    // The target layer reduced and cover-fitted to 84 x 84: what the effect thumbnails show.
    std::optional<RgbaBitmap> effect_thumb_picture;

    // ---- geometry tools
    CropRect crop_rect;
    std::uint8_t crop_preset = 0;
    std::array<std::uint32_t, 2> resize_target{0, 0};
    float straighten_angle = 0.0f;
    float layer_scale = 1.0f;
    float layer_angle = 0.0f;
    struct TransformSource {
        SharedBitmap bitmap;
        std::uint64_t layer_id = 0;
        std::int32_t centre_x = 0, centre_y = 0;
    };
    std::optional<TransformSource> transform_source;

    std::optional<RemoveState> remove;
    std::optional<CutoutState> cutout;
    std::optional<CollageState> collage;

    // ---- decoration tools
    std::uint8_t frame_style = 0;  // Border uses 0 and 1, Frame 2 and up
    float frame_thickness = 0.03f;
    std::uint8_t layer_edit_mode = 0;  // 5 = crop

    // ---- text and markup
    std::optional<std::uint64_t> text_edit_layer;
    std::optional<std::uint64_t> markup_layer;
    std::uint8_t markup_tab = 0;  // 0 Pen, 1 Shapes, 2 Text, 3 Emoji

    // ---- sessions and jobs
    // Every open and close starts a new session (what the effect thumbnails were made for).
    std::uint64_t session = 0;
    // The ticket of the job the open tool awaits. Closing or replacing the tool lets that job go,
    // and a result whose ticket the tool no longer holds is dropped.
    std::optional<JobTicket> job_ticket;
    // What the full-resolution job was started with: the edit record is built from these.
    std::optional<AdjustParams> job_adjust;
    std::optional<std::array<float, 3>> job_effect;  // index, strength, setting
};

// ---- the lifecycle
// Opens a tool (None closes nothing and only re-renders); does nothing while a job is awaited.
void open_tool(App& app, Tool tool);
// Commits the open tool as one History step labelled with the tool's label; with a reduced
// preview it first starts the full-resolution job and returns (the tool stays open).
void apply_tool(App& app);
// Puts the opening snapshot back; records nothing.
void cancel_tool(App& app);
// Drops the per-tool working state (masks, source copies, cached previews).
void cancel_tool_previews(App& app);
// What apply, cancel, Discard and the Upscale hand-over all end with: no snapshot, empty
// in-tool stacks, no tool, no awaited job of this tool.
void close_tool_state(App& app);
// Applies the open tool and goes to the share screen.
void open_export_screen(App& app);
// The same with the apply step given (the shortcuts hand theirs in).
void open_export_screen(App& app, const std::function<void(App&)>& apply);
// True while the full-resolution result of an apply is still being computed.
bool full_resolution_pending(const App& app);
// Hands the result of the full-resolution job over: puts the pixels in place and commits.
// Dropped when the open tool awaits no job or has no full-resolution job.
void take_effect_result(App& app, std::uint64_t layer_id, RgbaBitmap image);
// The job hand-over of tools with a full-resolution job: take_effect_result of its pixels.
void take_full_resolution_result(App& app, JobResult& result, float seconds);

// ---- previews
// Runs the open tool's preview over its target layer as the tool found it: at the canvas's
// reduced resolution on large layers (kept aside as the reduced preview), else into the layer.
void refresh_layer_preview(App& app, const std::function<RgbaBitmap(const RgbaBitmap&)>& op);
// After a parameter change: refreshes now, or marks the refresh when the last one was slow.
void schedule_preview_refresh(App& app);
// The deferred refresh of App::update: runs a marked refresh when no pointer button is held
// or more than 0.25 s have passed. Returns true while it keeps waiting.
bool run_deferred_preview(App& app, bool pointer_held);
// The canvas factor changed: a reduced preview made at another factor is made again.
void preview_factor_changed(App& app, std::uint32_t new_factor);

// ---- rules shared with the views and the tools
// True when the layer's pixels differ from the snapshot layer's.
bool layer_pixels_differ(const SharedBitmap& now, const SharedBitmap& before);
// The layer of the opening snapshot with that id, if any.
const Layer* opening_layer(const App& app, std::uint64_t id);
// The label shown in the top bar and given to the tool's History step.
std::string_view tool_history_label(Tool tool);
// Whether the tool's bar offers Undo and Redo of its own steps.
bool tool_has_own_undo(Tool tool);
// Whether opening the tool bakes the layers' transforms into their pixels.
bool tool_bakes_layers(Tool tool);

inline constexpr std::uint64_t kReducePreviewAbove = 4'000'000;  // pixels
inline constexpr float kSlowPreviewMs = 70.0f;
inline constexpr float kDeferredRefreshSeconds = 0.25f;
inline constexpr const char* kFinishRenderingFirst =
    "Finish rendering the current edit, then save or export again.";

}  // namespace vx

// What Remove BG (the subject found inside a box round most of the canvas as the tool opens) and
// Cutout (the subject found from a box and Keep / Erase marks) share: the subject search, its
// refinement with Restore and Erase strokes, and the found mask becoming the layer's alpha or a
// new sticker; only their start differs. The canvas marking rules are plain functions of the
// records, tested without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/crop_box.hpp"
#include "app/framework/job_runner.hpp"
#include "app/framework/mask_overlay.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// The marking modes of Remove BG and Cutout.
enum class CutoutMode : std::uint8_t { Outline, Keep, Remove, Restore, Erase };

// One Keep, Remove, Restore or Erase stroke as it was drawn (canvas pixels).
struct CutoutStroke {
    float size = 0.0f;
    std::uint8_t mode = 0;
    std::vector<ScreenPoint> points;
};

// The Keep and Remove marks over a layer, one a pixel: 0 none, 1 keep, 2 remove. The plane is
// made by the first mark (a 24 MP layer's is 24 MB, too much to clear in the frame the tool
// opens), and the rows the marks reach are kept, so a search looks for marks there alone.
class CutHints {
public:
    CutHints() = default;
    CutHints(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}

    // Every pixel (m, l) within r of a layer point gets `value`, bounds clamped to the layer.
    void paint_disc(ScreenPoint centre, float r, std::uint8_t value);
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const;
    bool holds(std::uint8_t value) const;
    void clear();
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // The plane the search reads: width x height, all 0 when nothing is marked.
    std::vector<std::uint8_t> plane() const;

private:
    void mark_rows(std::uint32_t first, std::uint32_t last);
    std::uint32_t width_ = 0, height_ = 0;
    std::vector<std::uint8_t> data_;     // empty until the first mark
    std::uint32_t row0_ = 0, row1_ = 0;  // rows [row0_, row1_) may hold marks
};

// Remove BG's and Cutout's working record.
struct CutoutState {
    CutHints hints;
    std::vector<CutoutStroke> strokes;
    std::optional<GrayMask> mask;  // 255 = subject
    SharedBitmap source;           // the target layer's pixels on open
    SharedBitmap shown;            // the view of the mask last put into the layer
    std::uint64_t layer_id = 0;
    bool has_box = false;
    CropRect box;
    float brush_size = 8.0f;
    float feather = 1.5f;
    bool edge_aware = true;
    bool invert = false;
    bool job_invert = false;  // the invert the last search's view was made with
    bool as_sticker = false;
    bool run_requested = false;
    std::uint8_t mode = 0;
};
using CutoutWorking = std::optional<CutoutState>;  // none until the tool has its subject

class EditorContext;

// One Restore or Erase dab on the subject mask at a layer point: full strength inside 0.6 r,
// smooth to nothing at r; it raises the mask, or lowers it when `lowers`.
void refine_mask_dab(GrayMask& mask, ScreenPoint centre, float r, bool lowers);

// The cut-out view: the source's pixels with alpha x the mask (inverted on request) / 255.
void refresh_cutout_view(EditorContext& app);

// Starts the subject search of Remove BG or Cutout over its layer, inside its box (clipped to
// the layer) and with its Keep / Erase marks; without a box or a Keep mark it asks for them in
// the status and starts nothing.
void cutout_job(EditorContext& app);
// Hands a subject mask over to the open Remove BG or Cutout session; false when it no longer
// has a use (the tool awaits no job, another layer, a mask of another size).
bool take_cutout_mask(EditorContext& app, std::uint64_t layer_id, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> mask);

// ---- the hooks the two rows share
// Opens on the selected layer: an empty set of marks, its pixels as the source.
void start_cutout_subject(EditorContext& app);
// The mask (inverted on request) becomes the layer's alpha, or a new "Cutout" sticker above the
// untouched layer.
CommitAnswer commit_cutout(EditorContext& app);
void take_cutout_result(EditorContext& app, JobResult& result, float seconds);
// --run: the subject searched inside --rect, else a box round most of the canvas.
void cutout_run(EditorContext& app);
PointerAnswer cutout_pointer(EditorContext& app, const CanvasFrame& f);
void cutout_stop(EditorContext& app);
void cutout_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view);
std::optional<float> cutout_cursor(const EditorContext& app);
void cutout_sheet(EditorContext& app);

// The row of Remove BG and Cutout from their start.
constexpr ToolHooks cutout_tool_hooks(decltype(ToolHooks::start) start) {
    return ToolHooks{.flags = {.bakes_layers = true, .own_undo = true},
                     .start = start,
                     .commit = commit_cutout,
                     .sheet = {.draw = cutout_sheet},
                     .canvas = {.dispatch = CanvasDispatch::First,
                                .pointer = cutout_pointer,
                                .stop = cutout_stop,
                                .overlay = cutout_overlay,
                                .cursor_size = cutout_cursor},
                     .job = {.take_result = take_cutout_result},
                     .scripted = {.run = cutout_run}};
}

}  // namespace vx

// The smart tools: Remove (brush over an object, a job fills the hole), Remove BG (the subject
// found inside a box round most of the canvas as the tool opens) and Cutout (the subject found
// from a box and Keep / Erase marks, then refined with Restore and Erase strokes); the found mask
// becomes the layer's alpha or a new sticker. The canvas marking rules are plain functions of
// the records, tested without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/editor/mask_overlay.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// Remove's working record: the brushed hole mask over the target layer.
struct RemoveState {
    FloatMask removal_mask;
    std::uint64_t removal_target = 0;
    float removal_brush_size = 10.0f;
    bool removal_fast = false;
    bool removal_mask_changed = true;
    MaskOverlayCache overlay;  // the red picture of the mask ("mask-overlay")
};
// Remove's working record: none until the tool opens on a layer it can paint over.
using RemoveWorking = std::optional<RemoveState>;

// The marking modes of Remove BG and Cutout.
enum class CutoutMode : std::uint8_t { Outline, Keep, Remove, Restore, Erase };

// One Keep, Remove, Restore or Erase stroke as it was drawn (canvas pixels).
struct CutoutStroke {
    float size = 0.0f;
    std::uint8_t mode = 0;
    std::vector<ScreenPoint> points;
};

// Remove BG's and Cutout's working record.
struct CutoutState {
    std::vector<std::uint8_t> hints;  // one a pixel: 0 none, 1 keep, 2 remove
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

class App;

// The hint disc of a Keep or Remove mark at a layer point: every pixel (m, l) within r of it
// gets the hint, bounds clamped to the layer.
void paint_hint_disc(std::vector<std::uint8_t>& hints, std::uint32_t w, std::uint32_t h, ScreenPoint centre, float r,
                     std::uint8_t value);
// One Restore or Erase dab on the subject mask at a layer point: full strength inside 0.6 r,
// smooth to nothing at r; it raises the mask, or lowers it when `lowers`.
void refine_mask_dab(GrayMask& mask, ScreenPoint centre, float r, bool lowers);

// The cut-out view: the source's pixels with alpha x the mask (inverted on request) / 255.
void refresh_cutout_view(App& app);

// Starts the subject search of Remove BG or Cutout over its layer, inside its box (clipped to
// the layer) and with its Keep / Erase marks; without a box or a Keep mark it asks for them in
// the status and starts nothing.
void cutout_job(App& app);
// Starts the object removal over Remove's brushed mask (coverage above 0.3 is the hole) on a
// private copy of its layer; with nothing brushed it sets the status and starts nothing.
void remove_object_job(App& app);
// Hands a subject mask over to the open Remove BG or Cutout session; false when it no longer
// has a use (the tool awaits no job, another layer, a mask of another size).
bool take_cutout_mask(App& app, std::uint64_t layer_id, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> mask);

}  // namespace vx

// The option record of the creative and brushed tools (`ToolSettings`): the user's choices that
// outlive one use of a tool (`CreativeChoices`, carried whole into the record a tool is prepared
// with), and what their sheets edit within one use, what their canvas gestures build up and a
// few caches of their previews (reset when the tool is prepared again). Plain data: the only
// operations are the defaults and that renewal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/creative/callout.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "engine/creative/motion_trail.hpp"
#include "engine/creative/stretch.hpp"
#include "engine/creative/tilt_shift.hpp"
#include "engine/document/document.hpp"
#include "engine/smart/retouch.hpp"

namespace vx {

using PointPair = std::pair<float, float>;

// Clone's modes, in the order of its sheet's chips: the next tap sets the source, then strokes
// copy from it, heal with it, or paint back the layer as the tool found it.
enum class CloneMode : std::uint8_t { PickSource, Clone, Heal, Restore };
// Free Crop's modes: the brush keeps what it covers, erases from the kept area, or a lasso closes
// the area to keep.
enum class FreeCropMode : std::uint8_t { Keep, Erase, Lasso };
// What a press on the shape frame holds: the frame to move, its bottom-right corner to resize,
// or nothing (between drags).
enum class ShapeFrameDrag : std::uint8_t { Move, Resize, None };

// The pointer of the last canvas frame the brush and point tools saw: whether the button was
// held and the image point (the start of the segment painted next).
struct PrevPointer {
    bool held = false;
    std::array<float, 2> point{0.0f, 0.0f};
};

// The choices of the creative tools that outlive one use: copied whole into the record a
// tool is prepared with.
struct CreativeChoices {
    std::uint8_t sel_mode = 0;
    Rgba fill_color{255, 255, 255, 255};
    bool freecrop_as_sticker = true;  // FreeCrop keeps the cut as a new layer ("As sticker")
    std::uint8_t shape = 3;
    float shape_border = 0.0f;
    Rgba shape_border_color{255, 255, 255, 255};
    std::uint64_t shape_mask_fill = 0;
    Rgba shape_mask_color{255, 255, 255, 255};
    float shape_mask_opacity = 1.0f;
    DispersionParams dispersion{7, 0.5f, 0.35f, 0.0f, 0.4f};  // seed, stretch, size, direction, fade
    float motion_distance = 0.25f;
    float motion_direction = 0.0f;
    float motion_fade = 0.4f;
    StretchMode stretch_mode = StretchMode::Warp;
    float stretch_power = 0.7f;
    RetouchMode retouch_mode = RetouchMode::Smooth;
    float retouch_amount = 0.6f;
    Rgba retouch_color{139, 58, 43, 255};
    std::uint8_t brush_kind = 0;
    Rgba brush_color{255, 214, 120, 255};
    std::uint64_t seed = 1;
    std::uint8_t overlay_kind = 0;
    float overlay_opacity = 0.8f;
    std::uint8_t flare_kind = 0;
    float flare_size = 0.08f;
    float flare_hue = 30.0f;
    // The speech bubble of the Callout tool: "Hello!" in font 1 at 72 px, tail on the left.
    CalloutSpec callout{"Hello!", 1, 72.0f, {255, 255, 255, 255}, 0xFF2E1E2Au, 0xFF2E1E2Au, true, CalloutStyle::Speech};
};

// The option record: the carried choices and what one use of a tool works on.
struct ToolSettings : CreativeChoices {
    std::optional<std::uint64_t> tool_target_layer;  // the layer the open tool works on
    SharedBitmap source_copy;                        // the target layer's pixels as the tool opened
    SharedBitmap flattened_source;                   // the flattened document as the tool opened
    // The tool mask: FreeCrop's keep mask, Dispersion's and Motion's subject, the selection.
    std::optional<FloatMask> selection_mask;
    // Dispersion's and Motion's subject once their first Apply showed the effect: it no longer
    // changes, so the tool mask moves here (no 96 MB copy on a 24-megapixel photo) and their jobs
    // share it.
    std::shared_ptr<const FloatMask> frozen_subject;
    bool mask_changed = false;  // the mask overlay is stale
    Texture shape_overlay;      // the shape frame's preview as the canvas overlays show it
    bool shape_dirty = true;
    std::vector<PointPair> lasso;
    std::optional<PointPair> last_point;
    std::optional<std::pair<PointPair, PointPair>> sel_drag;
    std::uint8_t sel_add = 0;
    float brush_size = 40.0f;
    bool brush_erases = false;
    FreeCropMode freecrop_mode = FreeCropMode::Keep;
    std::uint8_t tool_step = 0;                    // the first Apply of a two-step tool showed its result
    std::array<float, 4> shape_frame{0, 0, 1, 1};  // x, y, width, height in canvas pixels
    std::array<float, 4> shape_drag_rect{0, 0, 0, 0};
    ShapeFrameDrag shape_drag_mode = ShapeFrameDrag::None;
    PointPair shape_drag_point{0, 0};
    bool shape_mask_invert = false;
    BlendMode shape_mask_blend = BlendMode::Normal;
    CloneMode clone_mode = CloneMode::PickSource;
    std::optional<std::array<float, 2>> clone_source;
    std::optional<std::array<float, 2>> clone_offset;
    float clone_hardness = 0.6f;
    std::optional<RetouchMode> retouch_cache_mode;  // the mode the cache was made for
    Rgba retouch_cache_color{0, 0, 0, 0};
    std::uint32_t retouch_cache_amount = 0;
    SharedBitmap retouch_cache;
    std::optional<DecoBrushState> deco_stroke;  // none between strokes
    BlendMode overlay_blend = BlendMode::Screen;
    PointPair flare_pos{0.72f, 0.3f};
    float flare_opacity = 1.0f;
    TiltShiftParams tilt_shift{0.5f, 0.55f, 0.25f, 0.5f, 0.0f, false};  // centre x, y, band, blur, angle, radial
    float perspective_h = 0.0f;
    float perspective_v = 0.0f;
    float enhance_strength = 0.8f;
    std::uint64_t callout_tab = 0;
    bool creative_preview_pending = false;  // a creative preview waits for the pointer's release
    PrevPointer prev_pointer;
};

enum class Tool : std::uint8_t;

// Dispersion's and Motion's subject where it lives now: the tool mask while it is brushed, the
// frozen subject after the first Apply; null when there is none.
const FloatMask* subject_mask(const ToolSettings& s);

// The record a freshly prepared tool starts from: the defaults, with the carried choices of
// `previous` (the seed one higher), the shape frame centred on the canvas (side 0.7 x the
// shorter side) and the brush size the tool starts with on a canvas of that size.
ToolSettings renewed_tool_settings(const ToolSettings& previous, Tool tool, std::uint32_t canvas_w,
                                   std::uint32_t canvas_h);

}  // namespace vx

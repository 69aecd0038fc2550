// Edit Layer's actions on plain layers: crop, border and shadow, flips and turns, presets and
// the strip's sub-mode toggles.
#include "app/framework/layer_edit_actions.hpp"

#include <algorithm>
#include <cmath>

#include "app/widgets/geometry_rows.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

// Computes what Edit Layer does to a layer: cropping, decorating with border and shadow, flipping
// and turning, and switching sub-modes. A layer scales and rotates about its centre, so the
// operations that change the bitmap's size work out where the new centre must lie and derive the
// integer position from it. Border and shadow are drawn from the picture kept in the edit state
// when their sub-mode is picked, not from the layer's current pixels. The strip function only
// changes that state and reports follow-up work, which its caller has to carry out.
static_assert(kLayerCropPresetCount <= kCropPresets.size());

namespace {

constexpr float kRadians = 0.017453292f;

// Rotates the offset (a, b) by the layer's rotation.
std::array<float, 2> turned(float a, float b, float degrees) {
    const float t = degrees * kRadians;
    const float c = std::cos(t), s = std::sin(t);
    return {a * c - b * s, a * s + b * c};
}

// Converting a float outside the target range is undefined, so both ends are caught first; the
// negated test also sends NaN to 0.
std::uint32_t saturate_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return 4294967295u;
    return std::uint32_t(v);
}

}  // namespace

// The border and shadow settings are left alone here; dropping the kept picture makes the next
// pick of Border or Shadow zero the size and opacity.
void begin_layer_edit(LayerEditState& state, const Layer* selected) {
    state.mode = LayerEditMode::None;
    state.kept.reset();
    state.crop_drag = {};
    if (selected) state.crop = {0.0f, 0.0f, float(selected->width()), float(selected->height())};
}

// Rounds outward so that partly covered pixels are included: x from 10.4 to 20.2 on a 100 wide
// bitmap gives 10 to 21. The low side stops one pixel short of the far edge, which leaves room for
// the one pixel minimum.
PixelBox layer_crop_box(std::uint32_t bw, std::uint32_t bh, LayerCropRect r) {
    const float fw = float(bw), fh = float(bh);
    const float lo_x = std::min(r.x, r.x + r.w), hi_x = std::max(r.x, r.x + r.w);
    const float lo_y = std::min(r.y, r.y + r.h), hi_y = std::max(r.y, r.y + r.h);
    // std::clamp with a NaN keeps the NaN; the box then starts at 0.
    const float x0 = std::floor(std::clamp(lo_x, 0.0f, std::max(fw - 1.0f, 0.0f)));
    const float y0 = std::floor(std::clamp(lo_y, 0.0f, std::max(fh - 1.0f, 0.0f)));
    const float x1 = std::ceil(std::min(fw, std::max(x0 + 1.0f, hi_x)));
    const float y1 = std::ceil(std::min(fh, std::max(y0 + 1.0f, hi_y)));
    PixelBox b{saturate_u32(x0), saturate_u32(y0), saturate_u32(x1), saturate_u32(y1)};
    // Repeated in integers because large sizes are not exact as floats; on an empty bitmap both
    // bounds become 0.
    b.x1 = std::clamp(b.x1, std::min(b.x0 + 1, bw), bw);
    b.y1 = std::clamp(b.y1, std::min(b.y0 + 1, bh), bh);
    return b;
}

std::optional<PixelBox> pending_layer_crop(const Layer& layer, LayerCropRect rect) {
    const std::uint32_t bw = layer.width(), bh = layer.height();
    if (bw == 0 || bh == 0) return std::nullopt;
    const PixelBox b = layer_crop_box(bw, bh, rect);
    if (b.x0 == 0 && b.y0 == 0 && b.x1 >= bw && b.y1 >= bh) return std::nullopt;
    return b;
}

void crop_layer_to(Layer& layer, PixelBox box) {
    if (!layer.bitmap) return;
    const float bw = float(layer.width()), bh = float(layer.height());
    // Offset of the box's centre from the bitmap's centre, scaled and then rotated onto the
    // canvas. For a 100 wide layer at x 0 with scale 2 and no rotation, the box from 50 to 100
    // gives 25 * 2 = 50, so the centre moves from 50 to 100 and the new 50 wide bitmap gets x 75.
    const float S = ((float(box.x0) + float(box.x1)) / 2.0f - bw / 2.0f) * layer.sx;
    const float Q = ((float(box.y0) + float(box.y1)) / 2.0f - bh / 2.0f) * layer.sy;
    const auto off = turned(S, Q, layer.rotation);
    const float cx = float(layer.x) + bw / 2.0f + off[0], cy = float(layer.y) + bh / 2.0f + off[1];
    const std::uint32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
    layer.bitmap = share_bitmap(sub_bitmap(*layer.bitmap, box.x0, box.y0, w, h));
    layer.text.reset();
    layer.shape.reset();
    layer.x = round_i32(cx - float(w) / 2.0f);
    layer.y = round_i32(cy - float(h) / 2.0f);
}

DecoratedPicture decorate_layer(const Layer& layer, const KeptPicture& kept, const LayerEditState& state,
                                std::uint32_t canvas_w, std::uint32_t canvas_h) {
    // Converts slider units to bitmap pixels so the decoration looks equally thick at any layer
    // scale: on a 2000 pixel canvas with sx 0.5, f is 4, and a border of 10 is 40 bitmap pixels or
    // 20 on the canvas. The 0.05 floor bounds the result for tiny scales.
    const float f = float(std::max(canvas_w, canvas_h)) / 1000.0f / std::max(std::fabs(layer.sx), 0.05f);
    const RgbaBitmap& source = *kept.bitmap;
    RgbaBitmap base;
    float left = 0.0f, top = 0.0f;
    if (state.border_size < 0.5f) {
        base = source;
    } else {
        const float width = std::max(state.border_size * f, 1.0f);
        base = outline_image(source, width, state.border_colour);
        // left and top track where the source picture's corner sits inside the growing bitmap.
        left = top = float(outline_padding(width) + 2);
    }
    if (state.shadow_opacity > 0.01f) {
        // Drawn from the outlined picture, so the border casts a shadow too; its offsets add to
        // those of the border.
        ShadowImage s = drop_shadow_image(base, state.shadow_blur * 40.0f * f, state.shadow_distance * 60.0f * f,
                                          state.shadow_distance * 60.0f * f, state.shadow_opacity);
        left += float(s.offset_x);
        top += float(s.offset_y);
        base = std::move(s.bitmap);
    }
    const float w0 = float(source.width), h0 = float(source.height);
    const float w1 = float(base.width), h1 = float(base.height);
    // How far the source's centre lies from the enlarged bitmap's centre. Subtracting it from the
    // kept centre holds the picture still while the margins grow unevenly, and repeated calls
    // cannot drift.
    const float N = (left + w0 / 2.0f - w1 / 2.0f) * layer.sx;
    const float O = (top + h0 / 2.0f - h1 / 2.0f) * layer.sy;
    const auto off = turned(N, O, layer.rotation);
    const float cx = kept.centre[0] - off[0], cy = kept.centre[1] - off[1];
    DecoratedPicture out;
    out.x = round_i32(cx - w1 / 2.0f);
    out.y = round_i32(cy - h1 / 2.0f);
    out.bitmap = std::move(base);
    return out;
}

bool flip_rotate_layer(Layer& layer, std::string_view action) {
    if (action == "flip_h") {
        layer.sx = -layer.sx;
    } else if (action == "flip_v") {
        layer.sy = -layer.sy;
    } else if (action == "rotate_left") {
        // Turns land on quarter angles even from a free one: 30 degrees gives -60 / 90, which
        // rounds to -1 and so -90, while a right turn from 30 gives 90.
        layer.rotation = float(round_i64((layer.rotation - 90.0f) / 90.0f)) * 90.0f;
    } else if (action == "rotate_right") {
        layer.rotation = float(round_i64((layer.rotation + 90.0f) / 90.0f)) * 90.0f;
    } else if (action == "reset") {
        // Drops any mirroring and stretch by using the larger magnitude: -0.5 and 2 both become 2.
        const float s = std::max(std::fabs(layer.sx), std::fabs(layer.sy));
        layer.sx = layer.sy = s;
        layer.rotation = 0.0f;
    } else {
        return false;
    }
    // Folds the angle into -180 up to but not including 180, so 180 becomes -180. fmod keeps the
    // sign of its input, hence the correction for negatives.
    float r = std::fmod(layer.rotation + 180.0f, 360.0f);
    if (r < 0.0f) r += 360.0f;
    layer.rotation = r - 180.0f;
    return true;
}

LayerCropRect layer_crop_preset_rect(std::uint32_t w, std::uint32_t h, std::size_t preset) {
    const CropRect r = crop_preset_rect(preset < kLayerCropPresetCount ? preset : 0, float(w), float(h));
    return {r.x, r.y, r.width, r.height};
}

StripOutcome pick_layer_edit_strip(LayerEditState& state, std::string_view id, const Layer& selected) {
    const LayerEditMode m = state.mode;
    StripOutcome out;
    out.apply_pending_crop_first = m == LayerEditMode::Crop && id != "crop";
    if (id == "crop") {
        if (m == LayerEditMode::Crop) {
            // state.crop is left untouched, so the caller can still cut with it after the mode is
            // gone.
            out.follow_up = StripFollowUp::ApplyCrop;
            state.mode = LayerEditMode::None;
        } else {
            state.mode = LayerEditMode::Crop;
            state.crop = {0.0f, 0.0f, float(selected.width()), float(selected.height())};
        }
        return out;
    }
    for (const LayerEditStripEntry& e : kLayerEditStrip) {
        if (id != e.id || e.mode == LayerEditMode::None) continue;
        state.mode = m == e.mode ? LayerEditMode::None : e.mode;
        // Going between Border and Shadow on one layer reuses the kept picture, so both
        // decorations build on the same pixels. A newly kept picture starts with both switched
        // off.
        if ((e.mode == LayerEditMode::Border || e.mode == LayerEditMode::Shadow) &&
            (!state.kept || state.kept->layer_id != selected.id)) {
            state.kept = KeptPicture{selected.bitmap,
                                     selected.id,
                                     {float(selected.x) + float(selected.width()) / 2.0f,
                                      float(selected.y) + float(selected.height()) / 2.0f}};
            state.border_size = 0.0f;
            state.shadow_opacity = 0.0f;
        }
        return out;
    }
    if (id == "duplicate") out.follow_up = StripFollowUp::Duplicate;
    else if (id == "adjust") out.follow_up = StripFollowUp::HandToAdjust;
    else if (id == "effects") out.follow_up = StripFollowUp::HandToEffects;
    else out.follow_up = StripFollowUp::HandToEraser;
    return out;
}

}  // namespace vx

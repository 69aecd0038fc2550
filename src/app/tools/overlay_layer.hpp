// What Masks and Lens Flare share: a canvas-sized layer of their own over the layers as the tool
// found them, made at the canvas's reduction on a large canvas and at full size on a job when
// applied.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// What an overlay texture or a flare is painted from, held by value for a job.
struct OverlaySettings {
    std::uint32_t width = 0, height = 0;  // the canvas as the tool found it
    std::uint8_t texture = 0;
    std::uint64_t seed = 1;
    float flare_x = 0.72f, flare_y = 0.3f, flare_size = 0.08f, flare_hue = 30.0f;
    std::uint8_t flare_style = 0;
};
OverlaySettings overlay_settings(const EditorContext& app);

// The overlay layer on top, made at the canvas's reduction on a large canvas.
template <RgbaBitmap (*kPicture)(const OverlaySettings&, std::uint32_t)>
std::uint64_t overlay_layer(EditorContext& app, std::string_view name, float opacity, BlendMode blend) {
    const OverlaySettings o = overlay_settings(app);
    const std::uint32_t k = creative_overlay_factor(app);
    if (k > 1)
        return creative_reduced_overlay_layer(app, name, kPicture(o, k), k, opacity, blend,
                                              [o] { return kPicture(o, 1); });
    return creative_overlay_layer(app, name, kPicture(o, 1), opacity, blend);
}

template <RgbaBitmap (*kPicture)(const OverlaySettings&, std::uint32_t)>
bool full_size_overlay(EditorContext& app) {
    if (!app.tools.tool_opening_snapshot) return false;
    return start_creative_overlay_job(app, [o = overlay_settings(app)] { return kPicture(o, 1); });
}

}  // namespace vx

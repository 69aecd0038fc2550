// The creative tools' results on the canvas. apply_creative_tool recomputes the open tool's
// result (its row's creative hook) from the pictures captured when it opened, so previews never
// pile up; apply_creative_tool_or_defer runs it at once on canvases of at most 2,500,000 pixels
// (and always for a row that asks for it, Callout), else marks it pending for the first frame
// in which no pointer button is held. The pieces a row's hook is made of are here too: the
// result into the target layer and the overlay layer above the opening layers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/framework/job_runner.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

class EditorContext;

inline constexpr std::uint64_t kCreativeAtOncePixels = 2'500'000;
inline constexpr double kCreativeWaitRepaintSeconds = 0.08;

// Whether a canvas of this size is previewed at once (width x height in 64 bits).
bool creative_preview_at_once(std::uint32_t width, std::uint32_t height);
// Recomputes the open tool's preview: clears the pending mark; does nothing more without an
// opening snapshot; re-renders unless the row's hook had nothing to show.
void apply_creative_tool(EditorContext& app);
// The creative rule of the option sheets and the canvas gestures.
void apply_creative_tool_or_defer(EditorContext& app);
// The frame update's part: a pending preview runs when no pointer button is held. True while it
// keeps waiting (the caller asks for a repaint after 80 ms).
bool run_deferred_creative_preview(EditorContext& app, bool pointer_held);

// ---- pieces of the rows' hooks
// A colour as the creative engines take it packed (R in the low byte), and back.
constexpr std::uint32_t packed_colour(Rgba c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}
constexpr Rgba unpacked_colour(std::uint32_t v) {
    return Rgba{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
// The result replaces the target layer's pixels (and its text spec goes); dropped when no layer
// has the target's id. False then.
bool creative_result_into_target(EditorContext& app, RgbaBitmap result);
// The opening snapshot's layers come back and a Photo layer of the picture goes on top at 0, 0;
// returns its id.
std::uint64_t creative_overlay_layer(EditorContext& app, std::string_view name, RgbaBitmap picture, float opacity,
                                     BlendMode blend);

// ---- overlays of large canvases, previewed reduced
// The factor an overlay's preview is made at: the one tool previews are made at
// (tool_preview_factor) when the canvas has more than 4,000,000 pixels and that factor is 2 or
// more, else 1 (full size).
std::uint32_t creative_overlay_factor(const EditorContext& app);
// The canvas size reduced by k (rounded up, as the canvas reduces it).
std::uint32_t reduced_side(std::uint32_t side, std::uint32_t k);
// As creative_overlay_layer with a picture made at factor k: the layer holds a transparent
// canvas-sized picture and the canvas shows the reduced one in its place until Apply. `full`,
// when given, makes the full-size picture (holding what it needs by value): the canvas viewport
// runs it in the background where the zoom shows the document's own pixels.
std::uint64_t creative_reduced_overlay_layer(EditorContext& app, std::string_view name, RgbaBitmap reduced,
                                             std::uint32_t k, float opacity, BlendMode blend,
                                             std::function<RgbaBitmap()> full = {});
// Apply's part for an overlay seen reduced: `make` (run on a job thread, so it holds what it
// needs by value) paints the full-size picture; the tool stays open until it lands. False when
// the overlay is not reduced.
bool start_creative_overlay_job(EditorContext& app, std::function<RgbaBitmap()> make);
// The full-size overlay is put in place and Apply goes on.
void take_creative_overlay_result(EditorContext& app, JobResult& result, float seconds);

}  // namespace vx

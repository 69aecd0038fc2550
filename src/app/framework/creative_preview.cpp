// The creative preview dispatcher and the pieces of the rows' hooks.
#include "app/framework/creative_preview.hpp"

#include <algorithm>

#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/repaint.hpp"

namespace vx {

// The product is taken in 64 bits because 65,536 x 65,536 would wrap to 0 in 32 and pass as small.
// The limit itself counts as small: 2,000 x 1,250 is exactly 2,500,000 and runs at once.
bool creative_preview_at_once(std::uint32_t width, std::uint32_t height) {
    return std::uint64_t(width) * std::uint64_t(height) <= kCreativeAtOncePixels;
}

// The pending mark goes first, so a missing snapshot or a hook that returns false does not leave
// the frame update trying again. A row without a creative hook still asks for a render.
void apply_creative_tool(EditorContext& app) {
    app.tool_settings.creative_preview_pending = false;
    if (!app.tools.tool_opening_snapshot) return;
    if (const auto creative = tool_hooks(app.tool).preview.creative; creative && !creative(app)) return;
    app.needs_render = true;
}

void apply_creative_tool_or_defer(EditorContext& app) {
    if (tool_hooks(app.tool).preview.creative_at_once ||
        creative_preview_at_once(app.document.width, app.document.height)) {
        apply_creative_tool(app);
        return;
    }
    app.tool_settings.creative_preview_pending = true;
}

bool run_deferred_creative_preview(EditorContext& app, bool pointer_held) {
    if (!app.tool_settings.creative_preview_pending) return false;
    if (pointer_held) return true;
    apply_creative_tool(app);
    return false;
}

bool creative_result_into_target(EditorContext& app, RgbaBitmap result) {
    Layer* layer = tool_target(app);
    if (!layer) return false;
    layer->bitmap = share_bitmap(std::move(result));
    layer->text.reset();
    return true;
}

std::uint64_t creative_overlay_layer(EditorContext& app, std::string_view name, RgbaBitmap picture, float opacity,
                                     BlendMode blend) {
    const Document& snapshot = *app.tools.tool_opening_snapshot;
    // The reduced preview names the previous overlay's layer, which the next line takes away with
    // every other change to the layers.
    app.tools.reduced_preview.reset();
    app.document.layers = snapshot.layers;
    app.document.width = snapshot.width;
    app.document.height = snapshot.height;
    Layer layer = new_layer_from_image(name, LayerKind::Photo, std::move(picture), 0, 0);
    layer.opacity = opacity;
    layer.blend = blend;
    // Read before the push, which moves the layer away.
    const std::uint64_t id = layer.id;
    app.document.layers.push_back(std::move(layer));
    return id;
}

std::uint32_t creative_overlay_factor(const EditorContext& app) {
    const std::uint32_t k = tool_preview_factor(app);
    const bool large = std::uint64_t(app.document.width) * app.document.height > kReducePreviewAbove;
    return large && k >= 2 ? k : 1;
}

std::uint32_t reduced_side(std::uint32_t side, std::uint32_t k) {
    // A factor of 0 counts as 1, which keeps the division valid. A side of 4,001 at factor 4 gives
    // (4,001 + 3) / 4 = 1,001, so the last partial block keeps its pixel.
    const std::uint64_t k1 = std::max<std::uint32_t>(k, 1);
    return std::uint32_t((std::uint64_t(side) + k1 - 1) / k1);
}

std::uint64_t creative_reduced_overlay_layer(EditorContext& app, std::string_view name, RgbaBitmap reduced,
                                             std::uint32_t k, float opacity, BlendMode blend,
                                             std::function<RgbaBitmap()> full) {
    const Document& snapshot = *app.tools.tool_opening_snapshot;
    // One transparent stand-in a canvas size, shared by every reduced preview.
    static SharedBitmap blank;
    if (!blank || blank->width != snapshot.width || blank->height != snapshot.height)
        blank = share_bitmap(transparent_bitmap(snapshot.width, snapshot.height));
    // The 1 x 1 picture only serves to build the layer; the shared blank replaces it on the next
    // line.
    const std::uint64_t id = creative_overlay_layer(app, name, RgbaBitmap(1, 1), opacity, blend);
    app.document.layer_by_id(id)->bitmap = blank;
    // Set after creative_overlay_layer, which clears the reduced preview.
    app.tools.reduced_preview = ReducedPreview{share_bitmap(std::move(reduced)), id, k};
    // The viewport is given the very bitmap stored above, as it recognises a preview by its
    // reduced bitmap. The operation ignores the layer's pixels, which are blank, and has no part
    // function, so the whole picture is made.
    if (full)
        viewport_preview_changed(app.canvas.viewport, id, blank, app.tools.reduced_preview->bitmap,
                                 PreviewOperation{[full = std::move(full)](const RgbaBitmap&) { return full(); }, {}});
    return id;
}

bool start_creative_overlay_job(EditorContext& app, std::function<RgbaBitmap()> make) {
    // A change still waiting is previewed first, so the layer id taken below belongs to the
    // current overlay.
    if (app.tool_settings.creative_preview_pending) apply_creative_tool(app);
    const auto& preview = app.tools.reduced_preview;
    if (!preview) return false;
    // The id is copied into the job because the preview it comes from can be replaced while the
    // job runs.
    start_job(app, kAdjustJobLabel, [make = std::move(make), id = preview->layer_id](JobSender sender) {
        LayerPixels done{id, make()};
        sender.send(JobResult(std::move(done)));
        // Asked for after the send, so the frame it wakes can find the result.
        request_repaint_from_any_thread();
    });
    return true;
}

void take_creative_overlay_result(EditorContext& app, JobResult& result, float) {
    auto* done = std::get_if<LayerPixels>(&result);
    app.tools.job_ticket.reset();
    if (!done) return;
    if (Layer* layer = app.document.layer_by_id(done->layer_id)) layer->bitmap = share_bitmap(std::move(done->image));
    // Cleared before apply_tool: with a reduced preview still set, start_creative_overlay_job
    // would start another job instead of returning false.
    app.tools.reduced_preview.reset();
    app.needs_render = true;
    apply_tool(app);
}

}  // namespace vx

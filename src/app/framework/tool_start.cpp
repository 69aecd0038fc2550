// The creative and brush tools' start and step commit; what differs per tool is its hooks row's
// start and step columns.
#include "app/framework/tool_start.hpp"

#include "app/framework/creative_preview.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_target.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/flatten.hpp"

namespace vx {
namespace {

void take_target(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    s.tool_target_layer = ensure_selected_layer(app);
    const Layer* target = tool_target(app);
    s.source_copy = target ? target->bitmap : SharedBitmap{};
}

// The flattened canvas: the top layer's own pixels, shared, when they are that picture byte for
// byte (a photo alone, as usual), so the opening frame makes no full-size copy.
SharedBitmap flattened_shared(const Document& doc) {
    if (SharedBitmap shown = flattened_as_layer(doc)) return shown;
    return share_bitmap(flatten_document(doc));
}

}  // namespace

void prepare_open_tool(EditorContext& app) { prepare_tool_layer(app, app.tool); }

void prepare_tool_layer(EditorContext& app, Tool tool) {
    const std::uint32_t W = app.document.width, H = app.document.height;
    // The defaults with the user's choices carried over, the shape frame and the brush size.
    app.tool_settings = renewed_tool_settings(app.tool_settings, tool, W, H);
    ToolSettings& s = app.tool_settings;
    const StartHooks& prepare = tool_hooks(tool).prepare;
    switch (prepare.picture) {
        case StartPicture::None: break;
        case StartPicture::Target:
            take_target(app);
            if (s.source_copy && prepare.blank_mask) {
                s.selection_mask = FloatMask(s.source_copy->width, s.source_copy->height);
                s.mask_changed = true;
            }
            break;
        case StartPicture::Flattened:
            s.flattened_source = flattened_shared(app.document);
            s.shape_dirty = true;
            break;
    }
    if (prepare.working_layer) prepare.working_layer(app);
    if (prepare.first_preview) apply_creative_tool(app);
    app.needs_render = true;
}

bool commit_tool_step(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    if (s.creative_preview_pending) apply_creative_tool(app);
    const StepHooks& step = tool_hooks(app.tool).step;
    if (!step.two_step || s.tool_step) return true;
    if (step.needs_mask && !(s.selection_mask && !s.selection_mask->is_empty())) {
        app.set_status(step.needs_mask);
        return false;
    }
    s.tool_step = 1;
    apply_creative_tool(app);
    return false;
}

bool tool_step_applied(const EditorContext& app) { return app.tool_settings.tool_step != 0; }

}  // namespace vx

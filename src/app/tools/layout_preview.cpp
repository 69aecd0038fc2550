// The preview the layout tools (Fit, Border, Frame) share, which changes the canvas around the
// picture: every preview starts again from the opening snapshot, so changes never stack (on a
// large canvas on a job); apply keeps the last preview and fits the view.
#include "app/tools/layout_preview.hpp"

#include <memory>

#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_lifecycle.hpp"

namespace vx {
namespace {

// The document as the tool found it (layers shared), or false without a snapshot.
bool restore_opening_snapshot(EditorContext& app) {
    if (!app.tools.tool_opening_snapshot) return false;
    const Document& snap = *app.tools.tool_opening_snapshot;
    app.document.layers = snap.layers;
    app.document.width = snap.width;
    app.document.height = snap.height;
    return true;
}

}  // namespace

CommitAnswer commit_layout(EditorContext& app) {
    if (apply_after_open_tool_job(app)) return CommitAnswer::StayOpen;
    app.fit_view = true;
    return CommitAnswer::Done;
}

// The preview made by `make` from the opening snapshot: at once on a small canvas; on a large one
// (the blurred background of a 24-megapixel photo takes longer than a frame) on a job, from a
// copy of the snapshot whose bitmaps are shared, the canvas showing the document as the tool
// found it until the job's document lands (the last preview goes at once: its background is as
// large as the photo, or larger).
void layout_preview(EditorContext& app, const char* label, std::function<void(Document&)> make) {
    if (!restore_opening_snapshot(app)) return;
    app.fit_view = true;
    app.needs_render = true;
    if (std::uint64_t(app.document.width) * app.document.height <= kReducePreviewAbove) {
        make(app.document);
        return;
    }
    auto made = std::make_shared<Document>(*app.tools.tool_opening_snapshot);
    start_preview_job(app, label, [made, make = std::move(make)]() -> PreviewLanding {
        make(*made);
        return [made](EditorContext& app) {
            app.document.layers = std::move(made->layers);
            app.document.width = made->width;
            app.document.height = made->height;
            app.fit_view = true;
        };
    });
}

}  // namespace vx

// The canvas frames kept while the canvas waits, and their replay.
#include "app/framework/kept_canvas.hpp"

#include <algorithm>

#include "app/framework/editor_context.hpp"

namespace vx {

// Queues canvas frames in the context and plays them back oldest first, each under the zoom and
// pan it was made with. Frames carry the tool session they came in, and those of another session
// are thrown out before the oldest is looked up.
bool frame_uses_primary(const CanvasInput& in) {
    return in.primary_down || in.primary_released || in.drag_started || in.dragged || in.drag_stopped || in.clicked ||
           in.synthesised_click;
}

void keep_canvas_frame(EditorContext& app, const CanvasArea& area, const CanvasInput& input) {
    app.kept_canvas.push_back(KeptCanvasFrame{area, input, app.zoom, app.pan, app.tools.session});
}

const KeptCanvasFrame* oldest_kept_frame(EditorContext& app) {
    std::erase_if(app.kept_canvas, [&](const KeptCanvasFrame& f) { return f.session != app.tools.session; });
    return app.kept_canvas.empty() ? nullptr : &app.kept_canvas.front();
}

void drop_oldest_kept_frame(EditorContext& app) {
    if (!app.kept_canvas.empty()) app.kept_canvas.erase(app.kept_canvas.begin());
}

void drop_kept_frames(EditorContext& app) { app.kept_canvas.clear(); }

void with_kept_view(EditorContext& app, const KeptCanvasFrame& frame, const std::function<void()>& fn) {
    const float zoom = app.zoom;
    const std::array<float, 2> pan = app.pan;
    app.zoom = frame.zoom;
    app.pan = frame.pan;
    fn();
    // If zoom is 2 now and the frame had 1, it returns to 2 when fn leaves it alone, but stays at
    // 1.5 when fn sets that.
    if (app.zoom == frame.zoom && app.pan == frame.pan) {
        app.zoom = zoom;
        app.pan = pan;
    }
}

void replay_oldest_kept_frame(EditorContext& app) {
    const KeptCanvasFrame* oldest = oldest_kept_frame(app);
    if (!oldest) return;
    // Copied because dropping the frame invalidates the pointer.
    const KeptCanvasFrame frame = *oldest;
    drop_oldest_kept_frame(app);
    with_kept_view(app, frame, [&] { canvas_interact(app, frame.area, frame.input); });
}

}  // namespace vx

// What the tools and the framework work on: the document and its history, the selection, the
// open tool with its records and option record, the view, the canvas, the status line and the
// jobs. The application record (room/app.hpp) derives from it and adds what only the screens
// and the per-frame update read, so a tool or a framework function that takes an
// `EditorContext&` is handed the App itself and reads the same members by the same names.
//
// Only the interface thread touches it. Background work hands results back over channels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/job_runner.hpp"
#include "app/framework/kept_canvas.hpp"
#include "app/framework/layer_handles.hpp"
#include "app/framework/places.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_settings.hpp"
#include "app/shell/cli.hpp"
#include "app/shell/clock.hpp"
#include "app/widgets/icons.hpp"
#include "engine/document/document.hpp"
#include "engine/document/history.hpp"

namespace vx {

class EditorContext {
public:
    EditorContext() = default;
    EditorContext(const EditorContext&) = delete;
    EditorContext& operator=(const EditorContext&) = delete;

    // The monotonic clock every timing rule reads; tests move it forwards.
    MonoTime now() const { return MonoClock::now() + clock_shift; }
    // A new status, with the list its "Details" shows (none for most statuses).
    void set_status(std::string text, std::vector<std::string> details = {});

    // ---- document
    Document document;
    History history{kHistoryLimit};
    std::optional<std::uint64_t> selected_layer;
    bool unsaved = false;
    std::string coalesce_label;
    MonoTime coalesce_time;
    bool needs_render = true;

    // ---- where the program stands (a tool may end on the share screen)
    Screen screen = Screen::Home;
    Sheet sheet = Sheet::None;
    std::optional<std::string> last_saved_picture;  // the share screen's last saved file

    // ---- the open tool
    Tool tool = Tool::None;
    bool edit_layer_pending = false;  // reopen Edit Layer once the tool it handed the layer to closes
    ToolSettings tool_settings;       // option record of the creative and brushed tools
    ToolState tools;                  // the open tool's working state (tool_lifecycle.hpp)

    // ---- view and canvas
    float zoom = 1.0f;
    std::array<float, 2> pan{0.0f, 0.0f};
    bool panning = false;  // the last frame panned the view with a held button
    bool fit_view = true;
    CanvasState canvas;            // the canvas texture and its reduction factor
    CanvasPointer canvas_pointer;  // the drag under way over the canvas and who took it
    LayerGestureState gestures;    // the canvas gestures of whole layers
    IconCache icons;

    // ---- status
    std::string status_text;
    MonoTime status_time;
    std::vector<std::string> status_details;  // e.g. an import's warnings
    bool status_details_open = false;         // the list is shown over the screen

    // ---- the command line's choices (scripted runs read their rectangles and steps)
    LaunchOptions launch;

    // ---- test support
    MonoClock::duration clock_shift{};

    // ---- background work: the awaited job and the runner that owns the job threads
    std::optional<PendingJob> job;
    JobRunner jobs;
    // Moves on with every step recorded, undone or redone and with every new document; a job
    // records it at its start and its result lands only while it is unchanged.
    std::uint64_t document_revision = 0;
    // The canvas frames that came while the canvas waited, oldest first (kept_canvas.hpp).
    std::vector<KeptCanvasFrame> kept_canvas;
};

}  // namespace vx

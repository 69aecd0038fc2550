// The editor's keyboard shortcuts in their binding order.
#include "app/editor/shortcuts.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/layer_actions.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"

namespace vx {
namespace {

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{true, false, false};
constexpr Modifiers kCtrlShift{true, true, false};

void set_zoom(App& app, float z) { app.zoom = std::clamp(z, kMinZoom, kMaxZoom); }

// Undo and redo by key while the pointer holds a widget (a slider, the curve graph): the widget
// lets go first, so the rest of its drag records no step after the undo.
void let_go_of_widgets() {
    if (ImGui::GetCurrentContext()) ImGui::ClearActiveID();
}

void undo_by_key(App& app) {
    let_go_of_widgets();
    undo(app);
}

void redo_by_key(App& app) {
    let_go_of_widgets();
    redo(app);
}

}  // namespace

void editor_shortcuts(App& app, Frame& frame, bool focused, const ToolActions& tools) {
    if (app.sheet == Sheet::Discard) {
        if (frame.consume_shortcut(kNone, Key::Escape)) {
            app.sheet = Sheet::None;
            app.close_pending = false;
        }
        return;
    }

    // A focused text field keeps Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y: they undo and redo its typing.
    // Ctrl+Shift+Z first, so the plain Ctrl+Z check below never sees it.
    if (!focused) {
        const bool shift_z = frame.consume_shortcut(kCtrlShift, Key::Z);
        if (shift_z) redo_by_key(app);
        if (frame.consume_shortcut(kCtrl, Key::Y) && !shift_z) redo_by_key(app);
        if (frame.consume_shortcut(kCtrl, Key::Z)) undo_by_key(app);
    }
    if (frame.consume_shortcut(kCtrlShift, Key::S)) save_project_dialog(app, true);
    if (frame.consume_shortcut(kCtrl, Key::S)) save_project_dialog(app, false);
    if (frame.consume_shortcut(kCtrl, Key::E)) open_export_screen(app, [&](auto&) { tools.apply_tool(app); });
    if (focused) return;

    if (frame.consume_shortcut(kNone, Key::Escape)) {
        if (app.sheet != Sheet::None) app.sheet = Sheet::None;
        else if (app.tool != Tool::None && tools.cancel_tool) tools.cancel_tool(app);
    }
    // The press is taken even when nothing may be applied, so it reaches no widget either.
    if (frame.consume_shortcut(kNone, Key::Enter) && app.tool != Tool::None && !app.job && tools.apply_tool)
        tools.apply_tool(app);
    if (frame.consume_shortcut(kNone, Key::Delete) && app.tool == Tool::None && app.selected_layer)
        delete_layer(app, *app.selected_layer);
    if (frame.consume_shortcut(kNone, Key::F)) app.fit_view = true;
    if (frame.consume_shortcut(kNone, Key::Num0)) {
        app.zoom = 1.0f;
        app.pan = {0.0f, 0.0f};
    }
    const bool plus = frame.consume_shortcut(kNone, Key::Plus);
    if (plus) set_zoom(app, app.zoom * kKeyZoomStep);
    if (frame.consume_shortcut(kNone, Key::Equals) && !plus) set_zoom(app, app.zoom * kKeyZoomStep);
    if (frame.consume_shortcut(kNone, Key::Minus)) set_zoom(app, app.zoom / kKeyZoomStep);
}

}  // namespace vx

/*
 * Builds the window commands a frame sends back and matches shortcuts against the frame's key
 * presses. Each factory fills in the kind and the payload that kind uses, leaving other fields at
 * their defaults, so check the kind before reading a payload. Consuming a press changes both the
 * frame's list and ImGui's key state, so whichever caller asks first gets it.
 */
#include "app/shell/frame.hpp"

#include <algorithm>

#include <imgui.h>

namespace vx {

WindowCommand WindowCommand::title(std::string t) {
    WindowCommand c;
    c.kind = Kind::Title;
    c.text = std::move(t);
    return c;
}
WindowCommand WindowCommand::window_icon(RgbaBitmap straight_rgba) {
    WindowCommand c;
    c.kind = Kind::Icon;
    c.icon = std::move(straight_rgba);
    return c;
}
WindowCommand WindowCommand::maximized(bool on) {
    WindowCommand c;
    c.kind = Kind::Maximized;
    c.flag = on;
    return c;
}
WindowCommand WindowCommand::fullscreen(bool on) {
    WindowCommand c;
    c.kind = Kind::Fullscreen;
    c.flag = on;
    return c;
}
WindowCommand WindowCommand::inner_size(float w, float h) {
    WindowCommand c;
    c.kind = Kind::InnerSize;
    c.x = w;
    c.y = h;
    return c;
}
WindowCommand WindowCommand::outer_position(float x, float y) {
    WindowCommand c;
    c.kind = Kind::OuterPosition;
    c.x = x;
    c.y = y;
    return c;
}
WindowCommand WindowCommand::cancel_close() {
    WindowCommand c;
    c.kind = Kind::CancelClose;
    return c;
}
WindowCommand WindowCommand::close(int exit_code) {
    WindowCommand c;
    c.kind = Kind::Close;
    c.exit_code = exit_code;
    return c;
}
WindowCommand WindowCommand::screenshot(ScreenshotHandler handler) {
    WindowCommand c;
    c.kind = Kind::Screenshot;
    c.on_capture = std::move(handler);
    return c;
}

bool Frame::consume_shortcut(Modifiers mods, Key key) {
    auto matches = [&](const KeyPress& p) {
        if (p.key != key) return false;
        // An extra Shift or Alt still matches: asking for Ctrl+S also takes Ctrl+Shift+S, so ask
        // for the longer shortcut first.
        if (mods.shift && !p.mods.shift) return false;
        if (mods.alt && !p.mods.alt) return false;
        return mods.ctrl == p.mods.ctrl;
    };
    bool any = false;
    ImGuiIO* io = ImGui::GetCurrentContext() ? &ImGui::GetIO() : nullptr;
    for (const KeyPress& k : keys) {
        if (!matches(k)) continue;
        any = true;
        // Without an ImGui context or a usable native code, the press still counts as consumed.
        if (!io || k.native < 0 || k.native >= int(IM_ARRAYSIZE(io->KeysDown))) continue;
        // Not down as far as widgets can tell, until it is pressed again.
        io->KeysDown[k.native] = false;
        // Widgets read a duration of 0 as a fresh press, so clearing the down flag alone would not
        // hide it this frame.
        io->KeysDownDuration[k.native] = -1.0f;
    }
    // Erased only now, because the loop above needs the native codes.
    auto it = std::remove_if(keys.begin(), keys.end(), matches);
    keys.erase(it, keys.end());
    return any;
}

// Auto-repeats count too, but presses already consumed do not.
bool Frame::key_pressed(Key key) const {
    return std::any_of(keys.begin(), keys.end(), [&](const KeyPress& p) { return p.key == key; });
}

}  // namespace vx

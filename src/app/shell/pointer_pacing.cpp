// Pointer button and key pacing. See pointer_pacing.hpp.
#include "app/shell/pointer_pacing.hpp"

#include <algorithm>

#include <imgui.h>

namespace vx {

void PointerPacer::push(const PointerButtonEvent& e) {
    if (e.button < 0 || e.button >= kButtons) return;
    pending_.push_back(e);
}

void PointerPacer::deliver(ImGuiIO& io) {
    std::array<bool, kButtons> taken{};
    bool any = false;
    ImVec2 where;
    changed_ = false;
    while (!pending_.empty()) {
        const PointerButtonEvent e = pending_.front();
        if (taken[e.button]) break;  // its next change waits for the next frame
        taken[e.button] = true;
        changed_ |= down_[e.button] != e.down;
        down_[e.button] = e.down;
        where = ImVec2(e.x, e.y);
        any = true;
        pending_.pop_front();
    }
    for (int b = 0; b < kButtons; ++b) {
        if (taken[b]) {
            io.MouseDown[b] = down_[b];
        } else {
            changed_ |= down_[b] != io.MouseDown[b];
            down_[b] = io.MouseDown[b];
        }
    }
    if (any) io.MousePos = where;
}

std::optional<PointerPull> released_pull(const ImGuiIO& io, int button) {
    if (button < 0 || button >= PointerPacer::kButtons || !io.MouseReleased[button]) return std::nullopt;
    const ImVec2 from = io.MouseClickedPos[button], to = io.MousePos;
    if (!ImGui::IsMousePosValid(&to)) return std::nullopt;
    // The toolkit keeps the farthest reach only while the button is held: the release's own
    // point is measured here.
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float reach = std::max(io.MouseDragMaxDistanceSqr[button], dx * dx + dy * dy);
    if (reach < io.MouseDragThreshold * io.MouseDragThreshold) return std::nullopt;
    return PointerPull{from.x, from.y, to.x, to.y};
}

void KeyPacer::push(const KeyEvent& e) {
    if (e.key < 0 || e.key >= kKeys) return;
    pending_.push_back(e);
}

std::vector<KeyPress> KeyPacer::deliver(ImGuiIO& io) {
    static_assert(kKeys == IM_ARRAYSIZE(ImGuiIO{}.KeysDown));
    std::vector<KeyPress> presses;
    auto modifier = [&](int key) {
        for (const auto* codes : {&modifiers_.ctrl, &modifiers_.shift, &modifiers_.alt, &modifiers_.super})
            if (std::find(codes->begin(), codes->end(), key) != codes->end()) return true;
        return false;
    };
    std::array<bool, kKeys> taken{};
    bool key_pressed = false;  // a key other than a modifier went down in this frame
    changed_ = false;
    while (!pending_.empty()) {
        const KeyEvent& e = pending_.front();
        const bool changes = down_[e.key] != e.down;
        // A key's next change waits for the next frame, and so does a modifier's change after
        // another key's: a chord whose modifier goes up before its key (as xdotool sends them)
        // keeps the modifier held in the frame the key goes down.
        if (changes && (taken[e.key] || (key_pressed && modifier(e.key)))) break;
        if (changes) {
            key_pressed |= e.down && !modifier(e.key);
            taken[e.key] = true;
            down_[e.key] = e.down;
            changed_ = true;
        }
        if (e.press) presses.push_back(*e.press);
        pending_.pop_front();
    }
    std::array<bool, kKeys> waiting{};
    for (const KeyEvent& e : pending_) waiting[e.key] = true;
    for (int k = 0; k < kKeys; ++k) {
        if (taken[k]) {
            io.KeysDown[k] = down_[k];
        } else if (waiting[k]) {
            // The platform has already applied the events still waiting: a press among them is
            // hidden until its frame, and so is a modifier's release. A key's own release shown
            // early is harmless (its press was seen), and a shortcut that took the key away from
            // the widgets stays taken.
            if (!down_[k] || modifier(k)) io.KeysDown[k] = down_[k];
        } else {
            changed_ |= down_[k] != io.KeysDown[k];
            down_[k] = io.KeysDown[k];
        }
    }
    auto held = [&](const std::array<int, 2>& codes) {
        return std::any_of(codes.begin(), codes.end(), [&](int c) { return c >= 0 && c < kKeys && io.KeysDown[c]; });
    };
    io.KeyCtrl = held(modifiers_.ctrl);
    io.KeyShift = held(modifiers_.shift);
    io.KeyAlt = held(modifiers_.alt);
    io.KeySuper = held(modifiers_.super);
    return presses;
}

}  // namespace vx

// Pointer button pacing. See pointer_pacing.hpp.
#include "app/shell/pointer_pacing.hpp"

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

}  // namespace vx

// State kept per ImGui context. A context's value is dropped when that context shuts down, so a
// new context made at an old one's address (tests make many) starts from a fresh value instead of
// what the old one left. Interface thread only, like the contexts themselves.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <unordered_map>

namespace vx {

// The current context's T, default-made on first use.
template <class T>
T& context_state() {
    static std::unordered_map<ImGuiContext*, T> all;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    IM_ASSERT(ctx != nullptr && "per-context state needs an ImGui context");
    auto [it, inserted] = all.try_emplace(ctx);
    if (inserted) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = [](ImGuiContext* gone, ImGuiContextHook*) { all.erase(gone); };
        ImGui::AddContextHook(ctx, &hook);
    }
    return it->second;
}

}  // namespace vx

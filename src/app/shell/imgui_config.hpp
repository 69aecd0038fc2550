// Build options of Dear ImGui, seen by the toolkit's own files and by every file that includes
// it (CMake names this header in IMGUI_USER_CONFIG).
//
// The toolkit's current context is a per-thread pointer. The font atlas is baked on a worker
// thread (shell/fonts.cpp), and every toolkit allocation adds to a counter in the current
// context: with one pointer shared by all threads the worker's allocations would count, without
// any ordering, in the context the interface thread is using. Per thread, the worker has no
// context and touches none. A thread that is handed a context makes it current itself (the
// start-up font preload, while the interface thread leaves the toolkit alone).
#pragma once

struct ImGuiContext;
inline thread_local ImGuiContext* vx_imgui_current_context = nullptr;
#define GImGui vx_imgui_current_context

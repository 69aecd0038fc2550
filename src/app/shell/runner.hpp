// The window runner: one GLFW window with an OpenGL 3.3 core context driving Dear ImGui. Only
// runner.cpp talks to GLFW and OpenGL; it fills the Frame record (frame.hpp), serves repaint
// requests (repaint.hpp) and owns the OpenGL texture backend (texture.hpp). The headless harness
// drives the same Frame record with a texture backend of its own, so App::update runs in tests
// without a window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/frame.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"

namespace vx {

// ---- the window
struct WindowOptions {
    std::string title = "Velunatrix";
    std::string app_id = "velunatrix";
    std::optional<RgbaBitmap> icon;  // straight RGBA
    // Sizes in interface points: on a dense screen the window grows with the interface, so the
    // smallest window still shows the same layout (window_size_for_points).
    float min_width = 800, min_height = 600;
    bool apply_min_size = true;
    float inner_width = 920, inner_height = 620;
    bool maximized = false;
    std::optional<bool> fullscreen;
    bool decorations = true;
    // A screenshot's window, whose picture must have exactly the inner size: the sizes are the
    // platform's own pixels, unscaled, and when its framebuffer is larger than the OpenGL context
    // can draw, run_window says so on standard error and returns status 2 before the first frame.
    bool exact_size = false;
};

// A size in interface points as the platform's window size: times the content scale where the
// platform measures windows in pixels (X11), unchanged where it measures them in points
// (Wayland). A scale that is not a positive number counts as 1; each side is at least 1.
struct WindowSize {
    int width = 1, height = 1;
    bool operator==(const WindowSize&) const = default;
};
WindowSize window_size_for_points(float width, float height, float content_scale, bool measured_in_pixels);

using AppCreator = std::function<std::unique_ptr<FrameHandler>(const CreationContext&)>;

// Called before every frame with the window's pixel density; returns true when it rebaked the
// font atlas, and the runner then uploads the atlas texture again.
void set_fonts_prepare_hook(std::function<bool(float pixels_per_point)> hook);

// Runs on a worker thread while the window and its OpenGL context are being created, with the
// ImGui context already current and the primary monitor's pixel density: start-up work that
// needs neither the window nor OpenGL (baking the font atlas) overlaps the slow window set-up.
void set_preload_hook(std::function<void(float pixels_per_point)> hook);

// Opens the window, calls create once, then drives frames until the window closes. Returns
// the exit status a Close command asked for (0 by default), or why the window could not start.
Result<int> run_window(std::string_view app_name, const WindowOptions& options, const AppCreator& create);

}  // namespace vx

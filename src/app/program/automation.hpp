// The command line's automation hooks, run at the end of every frame: the scripted brush
// stroke of VELUNATRIX_AUTOSTROKE, the scripted tool run (--run) and step (--step), the
// screenshot of --screenshot saved once the interface is idle, and the timing line of
// VELUNATRIX_PERF. A scripted run always ends: a screenshot that cannot be taken or written
// closes the program with a message on standard error and a non-zero status.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"

namespace vx {

class App;
struct Frame;

// Straight-alpha bytes of a premultiplied capture: channels of pixels with 0 < alpha < 255
// become min(255, c * (255 / a) + 0.5) (f32, truncated); alpha and other pixels are copied.
std::vector<std::uint8_t> unpremultiply_concat(const RgbaBitmap& premultiplied);

// Writes straight RGBA bytes as the picture format the path's extension names (PNG, JPEG or
// WebP), through an atomic temporary file.
Status save_screenshot(const std::string& path, std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& rgba);

// The scripted stroke's length: an unsigned 64-bit decimal ("+" allowed), else nothing.
std::optional<std::uint64_t> parse_autostroke(const char* value);

// How long a scripted screenshot waits: for an idle frame before it captures anyway, and for
// the capture once asked for.
inline constexpr double kScreenshotIdleLimitSeconds = 20.0;
inline constexpr double kScreenshotCaptureLimitSeconds = 10.0;

// The last two things every frame does, after the screens have drawn: the scripted runs
// (stroke, demonstration, step, screenshot), then the VELUNATRIX_PERF timing line.
void run_automation_hooks(App& app, Frame& frame);
void frame_timing_line(App& app, std::chrono::steady_clock::time_point frame_start);

}  // namespace vx

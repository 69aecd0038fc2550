// Automation hooks and the timing line. See automation.hpp.
#include "app/program/automation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <imgui.h>

#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/room/app.hpp"
#include "app/screens/picker.hpp"
#include "app/shell/motion.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/codec.hpp"

namespace vx {
namespace {

// Steers scripted runs by the frame counter: the tool run belongs to frame 3, the tool step to
// frame 5, and the stroke starts at frame 40 and paints one point per frame. The screenshot hook
// comes last in a frame and spans several: it waits for quiet, asks the window for a picture, then
// polls a channel until the picture arrives or time runs out. Progress between frames lives in
// App, such as the receiver, the request time and the running flag that the timing line reads
// afterwards.
std::string lower_extension(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot counts only after the last slash, so "shots.v2/out" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

Layer* selected(App& app) { return app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr; }

void autostroke_hook(App& app) {
    auto n = parse_autostroke(std::getenv("VELUNATRIX_AUTOSTROKE"));
    if (!n) return;
    if (app.screen != Screen::Editor || app.frame_count < 40) return;
    const std::uint64_t i = app.frame_count - 40;
    // Steps run from 0 to n inclusive, so a length of 60 paints 61 points on frames 40 to 100.
    // Later frames leave here and ask for no more repaints.
    if (i > *n) return;
    const auto begin_stroke = tool_hooks(app.tool).scripted.begin_stroke;
    // A stroke of no steps would put its only point at 0 / 0: it paints nothing.
    if (begin_stroke && *n > 0) {
        if (i == 0) {
            app.tools.active_stroke.reset();
            begin_stroke(app);
        }
        Layer* layer = selected(app);
        // The stroke state was sized when the stroke began. If the selected layer is gone or has
        // another size, this step paints nothing, but the count still runs on to the end.
        if (app.tools.active_stroke && layer && layer->bitmap && layer->width() == app.tools.active_stroke->width &&
            layer->height() == app.tools.active_stroke->height) {
            const float t = float(double(i) / double(*n));
            const float W = float(app.document.width), H = float(app.document.height);
            // The path is a wave across the canvas: x goes from 0.15 to 0.85 of the width, and y
            // swings 0.15 of the height around the middle. At t = 0 it starts at 0.15 W, 0.5 H.
            const float x = (0.7f * t + 0.15f) * W, y = (0.15f * std::sin(18.0f * t) + 0.5f) * H;
            RgbaBitmap& pixels = bitmap_make_mut(layer->bitmap);
            const PixelRect dirty =
                draw_brush_stroke(*app.tools.active_stroke, x - float(layer->x), y - float(layer->y), pixels);
            mark_dirty_rect(app, layer->id, dirty);  // the dab belongs to the stroke's step
        }
    }
    if (i == *n) {
        end_brush_stroke(app);  // the last rectangle is shown, then the live session dropped
        std::fputs("autostroke done\n", stderr);
    }
    request_repaint();
    // Turns false on the last step already, so a timing line written later in that frame no longer
    // counts it as part of the stroke.
    app.autostroke_running = i < *n;
}

void fail_screenshot(Frame& frame, const std::string& message) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    frame.send(WindowCommand::close(1));
}

void screenshot_hook(App& app, Frame& frame) {
    const std::string& path = *app.launch.screenshot;
    const MonoTime now = app.now();
    if (!app.screenshot_receiver) {
        // Read on its own line so that it is called on every waiting frame; inside the condition
        // below, a false term before it would skip the call.
        const bool moved = take_animation_flag();
        const bool idle = !moved && app.frame_count >= 17 && !app.job &&
                          (!app.sample_loader || sample_loader_idle(*app.sample_loader));
        // Something that never stops moving must not hold a scripted run forever.
        const bool overdue =
            seconds_between(app.started_at, now) > kScreenshotIdleLimitSeconds && app.frame_count >= 17;
        // The flag stays set after the receiver is reset, so a run sends one request and does not
        // start a second capture while the window is closing.
        if ((idle || overdue) && !app.screenshot_requested) {
            app.screenshot_requested = true;
            app.screenshot_requested_at = now;
            auto [tx, rx] = Channel<RgbaBitmap>::make();
            app.screenshot_receiver = std::move(rx);
            // Shared ownership lets copies of the handler use one sender. If the last copy is
            // dropped without being called, the sender goes with it and the poll below can end the
            // run as disconnected.
            auto sender = std::make_shared<Channel<RgbaBitmap>::Sender>(std::move(tx));
            frame.send(WindowCommand::screenshot([sender](RgbaBitmap shot) { sender->send(std::move(shot)); }));
        }
    } else {
        RgbaBitmap shot;
        auto poll = app.screenshot_receiver->try_receive(shot);
        if (poll == Channel<RgbaBitmap>::Poll::Value) {
            app.screenshot_receiver.reset();
            Status saved = save_screenshot(path, shot.width, shot.height, unpremultiply_concat(shot));
            if (saved.ok()) {
                std::printf("screenshot saved: %s\n", path.c_str());
                std::fflush(stdout);
                frame.send(WindowCommand::close(0));
            } else {
                fail_screenshot(frame, "could not save the screenshot " + path + ": " + saved.error());
            }
        } else if (poll == Channel<RgbaBitmap>::Poll::Disconnected ||
                   (app.screenshot_requested_at &&
                    seconds_between(*app.screenshot_requested_at, now) > kScreenshotCaptureLimitSeconds)) {
            app.screenshot_receiver.reset();
            fail_screenshot(frame, "the window picture for " + path + " never arrived");
        }
    }
    // Asked for on every frame, since both the polling and the time limits advance only when this
    // hook runs again.
    request_repaint();
}

}  // namespace

std::vector<std::uint8_t> unpremultiply_concat(const RgbaBitmap& src) {
    std::vector<std::uint8_t> out(src.pixels.begin(), src.pixels.end());
    for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
        const std::uint8_t a = out[i + 3];
        // Alpha 0 would divide by zero, and alpha 255 would scale by 1, so both keep their bytes.
        if (a == 0 || a == 255) continue;
        const float k = 255.0f / float(a);
        for (int c = 0; c < 3; ++c) {
            float v = float(out[i + c]) * k + 0.5f;
            // Adding 0.5 before truncation rounds to nearest: colour 64 at alpha 128 gives 127.5 +
            // 0.5, stored as 128. The limit matters when a channel exceeds its alpha: 200 at alpha
            // 100 would give 510, which does not fit a byte.
            out[i + c] = std::uint8_t(std::min(255.0f, v));
        }
    }
    return out;
}

Status save_screenshot(const std::string& path, std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& rgba) {
    // The product is widened before multiplying so large sizes do not wrap at 32 bits. Zero sides
    // need their own test, because an empty buffer would match a product of 0.
    if (std::size_t(width) * height * 4 != rgba.size() || width == 0 || height == 0)
        return make_error("the capture is empty");
    const std::string ext = lower_extension(path);
    // Checked before the write begins, so an unsupported name creates no file. It also leaves JPEG
    // as the one remaining case in the encoder choice below.
    if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "webp")
        return make_error("\"." + ext + "\" names no picture format (use .png, .jpg or .webp)");
    RgbaBitmap bitmap = RgbaBitmap::from_bytes(width, height, rgba.data());
    return write_file_atomic_with(path, [&](codec::ByteSink& sink) -> Status {
        if (ext == "png") return codec::encode_png(bitmap, sink);
        if (ext == "webp") return codec::encode_webp_lossless(bitmap, sink);
        return codec::encode_jpeg(bitmap, 92, sink);
    });
}

std::optional<std::uint64_t> parse_autostroke(const char* value) {
    if (!value) return std::nullopt;
    std::string_view s(value);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t d = std::uint64_t(c - '0');
        // Tests for overflow before multiplying. With v = 1844674407370955161, a next digit of 5
        // reaches exactly UINT64_MAX and passes, while 6 is refused.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Run and step match their frame number exactly, so each has one chance: if the editor is not
// showing on that frame, the action is skipped, not postponed.
void run_automation_hooks(App& app, Frame& frame) {
    autostroke_hook(app);
    const ScriptedHooks& scripted = tool_hooks(app.tool).scripted;
    // A tool without a scripted action of its own is only shown again.
    if (app.frame_count == 3 && app.launch.run && app.screen == Screen::Editor) {
        if (scripted.run) scripted.run(app);
        else app.needs_render = true;
    }
    // The first Apply of a two-step tool, once.
    if (app.frame_count == 5 && app.launch.step != 0 && app.screen == Screen::Editor && scripted.step_applied &&
        !scripted.step_applied(app))
        commit_tool_step(app);
    if (app.launch.screenshot) screenshot_hook(app, frame);
}

void frame_timing_line(App& app, std::chrono::steady_clock::time_point frame_start) {
    const MonoTime now = MonoClock::now();
    if (std::getenv("VELUNATRIX_PERF") && app.screen == Screen::Editor) {
        const bool pointer = ImGui::GetCurrentContext() && ImGui::GetIO().MouseDown[0];
        if (app.autostroke_running || pointer) {
            float dt = app.frame_stamp
                           ? float(std::chrono::duration<double, std::milli>(now - *app.frame_stamp).count())
                           : 0.0f;
            float ui = float(std::chrono::duration<double, std::milli>(MonoClock::now() - frame_start).count());
            std::fprintf(stderr, "frame ui %.2f ms dt %.2f ms\n", double(ui), double(dt));
        }
    }
    // Stamped on every frame, including those that print nothing, so dt measures from the previous
    // frame and not from the last printed line.
    app.frame_stamp = now;
}

}  // namespace vx

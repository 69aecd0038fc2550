// The headless harness. See headless.hpp.
#include "app/program/headless.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <imgui.h>

#include "app/shell/fonts.hpp"

namespace vx {

// Runs the program's update with no window: ImGui gets a fixed display size, and textures are
// reduced to ids and sizes. Input queued between calls is gathered in the next frame record and
// the pointer pacer, and run_frames hands it over, advances the app's clock, runs the update and
// then answers the commands it sent. The ImGui context and texture backend must exist before the
// program is built and outlive it.
class HeadlessHarness::Textures final : public TextureBackend {
public:
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t*, bool) override {
        std::uintptr_t id = next_++;
        sizes_[id] = {w, h};
        return reinterpret_cast<TextureId>(id);
    }
    void replace(TextureId id, std::uint32_t w, std::uint32_t h, const std::uint8_t*) override {
        sizes_[key(id)] = {w, h};
    }
    void replace_region(TextureId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        const std::uint8_t*) override {}
    void destroy(TextureId id) override { sizes_.erase(key(id)); }
    std::size_t live() const { return sizes_.size(); }

private:
    static std::uintptr_t key(TextureId id) { return reinterpret_cast<std::uintptr_t>(id); }
    // Counting from 1 keeps 0 from ever being handed out as a texture's id.
    std::uintptr_t next_ = 1;
    std::map<std::uintptr_t, std::pair<std::uint32_t, std::uint32_t>> sizes_;
};

HeadlessHarness::HeadlessHarness(LaunchOptions options, float width, float height)
    : textures_(std::make_unique<Textures>()) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor saves window settings, so one run cannot
    // influence the next.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    set_texture_backend(textures_.get());
    window_.inner = PointRect{0, 0, width, height};
    window_.outer = PointRect{0, 0, width, height};
    window_.minimized = false;
    window_.maximized = false;
    app_ = std::make_unique<Program>(std::move(options), CreationContext{1.0f});
}

HeadlessHarness::~HeadlessHarness() {
    // Another harness may have made its own context current since, and the program has to be torn
    // down with this one.
    ImGui::SetCurrentContext(context_);
    app_.reset();
    set_texture_backend(nullptr);
    ImGui::DestroyContext(context_);
}

void HeadlessHarness::click_at(float x, float y) {
    press_at(x, y);
    release_at(x, y);
}

void HeadlessHarness::flick(float x0, float y0, float x1, float y1) {
    press_at(x0, y0);
    release_at(x1, y1);
}

void HeadlessHarness::run_frames(int n, float dt) {
    ImGui::SetCurrentContext(context_);
    for (int i = 0; i < n; ++i) {
        fonts_prepare_frame(1.0f);
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = dt;
        if (pointer_to_) io.MousePos = ImVec2(pointer_to_->first, pointer_to_->second);
        pointer_to_.reset();
        pointer_.deliver(io);
        // Time is added, not waited for: 120 frames at 1/60 s move the clock about two seconds
        // ahead however fast they run.
        app_->clock_shift += std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<float>(dt));

        ImGui::NewFrame();
        // The queued input is moved out and the record renewed before the update, so a key or
        // dropped file reaches one frame only.
        Frame frame = std::move(next_);
        next_ = Frame{};
        frame.window = window_;
        frame.pixels_per_point = 1.0f;
        app_->update(frame);
        ImGui::Render();

        for (WindowCommand& c : frame.commands) {
            if (c.kind == WindowCommand::Kind::Screenshot && answer_screenshots_ && c.on_capture) {
                RgbaBitmap shot = capture_.empty()
                                      ? RgbaBitmap::filled(std::uint32_t(io.DisplaySize.x),
                                                           std::uint32_t(io.DisplaySize.y), Rgba{14, 12, 16, 255})
                                      : capture_;
                c.on_capture(std::move(shot));
            }
            // Closing is only recorded. The remaining frames still run, and a later Close replaces
            // the exit code.
            if (c.kind == WindowCommand::Kind::Close) {
                closed_ = true;
                exit_code_ = c.exit_code;
            }
            commands_.push_back(std::move(c));
        }
    }
}

bool HeadlessHarness::finish_save() {
    for (int i = 0; i < 30000 && app_->saving; ++i) {
        // The save's end is noticed by a frame, so frames must keep running. The sleep gives the
        // save real time, up to 30000 passes of at least 1 ms.
        run_frames(1);
        if (app_->saving) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !app_->saving;
}

std::vector<WindowCommand::Kind> HeadlessHarness::command_kinds() const {
    std::vector<WindowCommand::Kind> out;
    for (const auto& c : commands_) out.push_back(c.kind);
    return out;
}

std::size_t HeadlessHarness::count(WindowCommand::Kind kind) const {
    return std::size_t(
        std::count_if(commands_.begin(), commands_.end(), [&](const auto& c) { return c.kind == kind; }));
}

// The pointer refers into the stored list, so running more frames or clearing the commands can
// invalidate it.
const WindowCommand* HeadlessHarness::last(WindowCommand::Kind kind) const {
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it)
        if (it->kind == kind) return &*it;
    return nullptr;
}

std::size_t HeadlessHarness::live_textures() const { return textures_->live(); }

}  // namespace vx

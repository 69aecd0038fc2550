// The runner's services that need no window: the shortcut matching of the frame's key list,
// repaint requests from any thread, the premultiplied-to-straight texture boundary, and the
// mapping of the desktop's colour-scheme value, and the window's sizes on dense screens.
#include "app/shell/runner.hpp"
#include "app/shell/frame.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/texture.hpp"

#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/shell/system_theme.hpp"

namespace vx {
namespace {

Frame frame_with(std::vector<KeyPress> keys) {
    Frame f;
    f.keys = std::move(keys);
    return f;
}

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{true, false, false};
constexpr Modifiers kShift{false, true, false};
constexpr Modifiers kCtrlShift{true, true, false};

TEST(RunnerKeys, ShortcutMatchingRules) {
    struct Case {
        Modifiers held;
        Modifiers asked;
        bool matches;
    };
    const Case cases[] = {
        {kCtrl, kCtrl, true},
        {kCtrlShift, kCtrl, true},   // Shift not named: ignored
        {kCtrl, kCtrlShift, false},  // Shift named: required
        {kNone, kCtrl, false},
        {kCtrl, kNone, false},  // Ctrl held but not named: no match
        {kShift, kNone, true},  // Shift+Esc counts as Esc
        {Modifiers{false, false, true}, kNone, true},
    };
    for (const Case& c : cases) {
        Frame f = frame_with({KeyPress{Key::S, c.held, false}});
        EXPECT_EQ(f.consume_shortcut(c.asked, Key::S), c.matches);
        EXPECT_EQ(f.keys.empty(), c.matches);
    }
}

TEST(RunnerKeys, ConsumedPressesAreGoneForLaterChecks) {
    Frame f = frame_with(
        {KeyPress{Key::Z, kCtrlShift, false}, KeyPress{Key::Z, kCtrlShift, true}, KeyPress{Key::F11, kNone, false}});
    EXPECT_TRUE(f.consume_shortcut(kCtrlShift, Key::Z));  // both the press and its repeat
    EXPECT_FALSE(f.consume_shortcut(kCtrl, Key::Z));      // an undo never sees the redo's press
    EXPECT_TRUE(f.key_pressed(Key::F11));
    EXPECT_TRUE(f.key_pressed(Key::F11));  // looking does not remove it
    EXPECT_FALSE(f.key_pressed(Key::Escape));
}

TEST(RunnerKeys, ConsumedPressesDoNotReachWidgets) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(100, 100);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    constexpr int kEnterCode = 257, kEscCode = 256;
    io.KeysDown[kEnterCode] = true;
    io.KeysDown[kEscCode] = true;
    ImGui::NewFrame();
    ASSERT_TRUE(ImGui::IsKeyPressed(kEnterCode));
    Frame f =
        frame_with({KeyPress{Key::Enter, kNone, false, kEnterCode}, KeyPress{Key::Escape, kNone, false, kEscCode}});
    EXPECT_TRUE(f.consume_shortcut(kNone, Key::Enter));
    EXPECT_FALSE(ImGui::IsKeyPressed(kEnterCode));
    EXPECT_FALSE(ImGui::IsKeyDown(kEnterCode));
    EXPECT_TRUE(ImGui::IsKeyPressed(kEscCode));  // presses that were not consumed stay
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
}

TEST(RunnerRepaint, DelayedAndCrossThreadRequests) {
    (void)take_runner_repaint();
    EXPECT_FALSE(take_runner_repaint().now);
    EXPECT_LT(take_runner_repaint().wait_seconds, 0.0);

    request_repaint_after(10.0);
    request_repaint_after(0.05);  // the earliest wins
    RepaintRequest r = take_runner_repaint();
    EXPECT_FALSE(r.now);
    EXPECT_GT(r.wait_seconds, 0.0);
    EXPECT_LE(r.wait_seconds, 0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(take_runner_repaint().now);
    EXPECT_FALSE(take_runner_repaint().now);  // a due request is taken once

    int woken = 0;
    set_repaint_waker([&] { ++woken; });
    std::thread([] { request_repaint_from_any_thread(); }).join();
    set_repaint_waker(nullptr);
    EXPECT_EQ(woken, 1);
    EXPECT_TRUE(take_runner_repaint().now);
}

class RecordingTextures final : public TextureBackend {
public:
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba, bool) override {
        last.assign(rgba, rgba + std::size_t(w) * h * 4);
        return reinterpret_cast<TextureId>(std::uintptr_t(++created));
    }
    void replace(TextureId, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) override {
        last.assign(rgba, rgba + std::size_t(w) * h * 4);
    }
    void replace_region(TextureId, std::uint32_t, std::uint32_t, std::uint32_t w, std::uint32_t h,
                        const std::uint8_t* rgba) override {
        last.assign(rgba, rgba + std::size_t(w) * h * 4);
    }
    void destroy(TextureId) override { ++destroyed; }
    std::vector<std::uint8_t> last;
    int created = 0, destroyed = 0;
};

TEST(RunnerTextures, PremultipliedPixelsAreStraightenedOnTheWayIn) {
    RecordingTextures backend;
    set_texture_backend(&backend);
    RgbaBitmap px(3, 1);
    px.set_pixel(0, 0, Rgba{64, 32, 0, 128});
    px.set_pixel(1, 0, Rgba{7, 7, 7, 0});
    px.set_pixel(2, 0, Rgba{10, 20, 30, 255});
    Texture texture = create_texture("t", px, AlphaMode::Premultiplied);
    EXPECT_NE(texture.id(), nullptr);
    EXPECT_EQ(backend.last, (std::vector<std::uint8_t>{128, 64, 0, 128, 7, 7, 7, 0, 10, 20, 30, 255}));
    update_texture(texture, px, AlphaMode::Straight);
    EXPECT_EQ(backend.last, std::vector<std::uint8_t>(px.pixels.begin(), px.pixels.end()));
    update_texture_region(texture, 0, 0, px, AlphaMode::Premultiplied);
    EXPECT_EQ(backend.last[0], 128);
    texture.reset();
    EXPECT_EQ(backend.destroyed, 1);
    set_texture_backend(nullptr);
    EXPECT_FALSE(create_texture("t", px, AlphaMode::Straight));  // no window, no texture
}

TEST(RunnerTextures, AHandleFreesItsTextureOnceAndOnlyThroughTheBackendThatMadeIt) {
    RecordingTextures backend;
    set_texture_backend(&backend);
    const RgbaBitmap px(2, 2);
    {
        Texture a = create_texture("a", px, AlphaMode::Straight);
        const TextureId id = a.id();
        Texture b = std::move(a);  // the new owner, the old handle empty
        EXPECT_FALSE(a);
        EXPECT_EQ(b.id(), id);
        Texture c = create_texture("c", px, AlphaMode::Straight);
        c = std::move(b);  // c's own texture goes, b's stays
        EXPECT_EQ(backend.destroyed, 1);
        EXPECT_EQ(c.id(), id);
        std::vector<Texture> many;
        for (int i = 0; i < 20; ++i) many.push_back(create_texture("m", px, AlphaMode::Straight));  // moved as it grows
        EXPECT_EQ(backend.destroyed, 1);
    }
    EXPECT_EQ(backend.created, 22);
    EXPECT_EQ(backend.destroyed, 22);

    // A texture left after its backend went (the window closed) is not handed to the next one.
    Texture stale = create_texture("s", px, AlphaMode::Straight);
    RecordingTextures other;
    set_texture_backend(&other);
    stale.reset();
    EXPECT_EQ(other.destroyed, 0);
    EXPECT_EQ(backend.destroyed, 22);
    set_texture_backend(nullptr);
}

// The first and the smallest window are sizes in points: at Xft.dpi 192 the smallest window is
// 1600 x 1200 pixels, so Home still shows its feed and not only the hero and the tab bar.
TEST(RunnerWindowSize, PointsBecomePixelsByTheContentScale) {
    struct Case {
        float w, h, scale;
        bool pixels;
        WindowSize size;
    } cases[] = {
        {800, 600, 1.0f, true, {800, 600}},
        {800, 600, 2.0f, true, {1600, 1200}},
        {920, 620, 1.25f, true, {1150, 775}},
        {920, 620, 1.5f, true, {1380, 930}},
        {800, 600, 0.75f, true, {600, 450}},
        {800, 600, 2.0f, false, {800, 600}},  // the platform counts in points already
        {800, 600, 0.0f, true, {800, 600}},
        {800, 600, -2.0f, true, {800, 600}},
        {800, 600, std::numeric_limits<float>::quiet_NaN(), true, {800, 600}},
        {0.2f, 0, 1.0f, true, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_size_for_points(c.w, c.h, c.scale, c.pixels), c.size)
            << c.w << "x" << c.h << " at " << c.scale;
}

TEST(SystemTheme, ColorSchemeValues) {
    EXPECT_EQ(light_from_color_scheme(0), std::nullopt);
    EXPECT_EQ(light_from_color_scheme(1), false);
    EXPECT_EQ(light_from_color_scheme(2), true);
    EXPECT_EQ(light_from_color_scheme(3), std::nullopt);
    set_system_light_preference(true);
    EXPECT_EQ(system_light_preference(), true);
    set_system_light_preference(std::nullopt);
    EXPECT_EQ(system_light_preference(), std::nullopt);
}

}  // namespace
}  // namespace vx

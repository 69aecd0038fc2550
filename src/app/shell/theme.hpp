// The dark and light appearance of the interface: the appearance choice, the process-wide
// blend that slides between the two, the palette of (dark, light) colour pairs mixed by that
// blend, and the translation of the palette into Dear ImGui's style.
//
// Colours here are premultiplied RGBA bytes. Dear ImGui blends straight alpha, so every colour
// handed to it passes through im_color / im_color_vec4, the one place where premultiplied
// colour becomes straight.
#pragma once

#include <cstdint>

#include <imgui.h>

namespace vx {

enum class ThemeMode : std::uint8_t { Dark = 0, Light = 1, System = 2 };

// Premultiplied 8-bit RGBA; packed into a word, red is the lowest byte.
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Color&) const = default;
    constexpr std::uint32_t packed() const {
        return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
    }
};

constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color{r, g, b, 255}; }

// The fixed accent, the same in both appearances.
inline constexpr Color kAccentFixed = rgb(45, 91, 227);
inline constexpr Color kWhite = rgb(255, 255, 255);

// ---- process-wide theme state (interface thread only)
ThemeMode theme_mode();
// Stores min(value, 2), so anything above 2 is System.
void set_theme_mode(std::uint8_t value);
float theme_blend();
std::uint32_t theme_progress();
// For tests and the headless harness: put the blend somewhere without animating.
void set_theme_blend_for_tests(float blend, std::uint32_t progress);

// theme_blend() > 0.5, strictly. For picking one of two things (icon tone, window icon).
bool is_light_theme();
// The target tone of the current mode; System follows the desktop's reported preference,
// dark when the desktop reports none.
bool system_prefers_light();

// Jumps to the target of the current mode and applies the style. Used at start-up.
void set_theme_now();
// Advances the transition by one frame of dt seconds (the frame's time step). Returns true
// when the blend was not at its target on entry. Applies the style, asks for a repaint and
// marks the frame as animating whenever it moved.
bool animate_theme(float dt);
bool animate_theme();  // with ImGui's DeltaTime

// Mixes a pair by the current blend, each channel rounded half away from zero.
Color lerp_color(Color dark, Color light);
// The same pair mixed at an explicit blend.
Color lerp_color_at(Color dark, Color light, float t);

// ---- the palette, mixed at the current blend
Color background_color();
Color canvas_backdrop_color();
Color sheet_color();
Color input_color();
Color surface_color();
Color surface_hover_color();
Color border_color();
Color text_color();
Color muted_text_color();
Color faint_color();
Color accent_color();
Color accent_glow_color();
Color accent_tint_color();
Color danger_color();

// ---- the premultiplied-to-straight boundary into Dear ImGui
ImU32 im_color(Color c);
ImVec4 im_color_vec4(Color c);
// Straight-alpha bytes of a premultiplied pixel; the inverse rounding of premultiply.
Color unpremultiply(Color c);

// Derives ImGui's colours and corner radii from the palette at the current blend. Sizes,
// fonts and spacing of the style are left alone (they belong to the text styles).
void apply_theme_style();

}  // namespace vx

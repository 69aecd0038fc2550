// Theme state, palette and the ImGui style derived from it. See theme.hpp.
#include "app/shell/theme.hpp"

#include <algorithm>
#include <cmath>

#include "app/shell/motion.hpp"
#include "app/shell/system_theme.hpp"

namespace vx {
namespace {

// Plain words: only the interface thread reads and writes them (the command line writes the
// mode before any window exists).
ThemeMode g_mode = ThemeMode::Dark;
// Position between the tones, 0 for dark and 1 for light, already eased. The starting pair of
// zeros agrees with the Dark mode above, so nothing slides until the mode changes.
float g_blend = 0.0f;
// Linear position of the slide in thousandths, 0 to 1000. It is kept beside the blend because
// animate_theme steps this value and derives the blend from it, so code that sets one must set the
// other to match.
std::uint32_t g_progress = 0;

constexpr float kThemeSeconds = 0.26f;

// Exactly 0 or 1, never between, which lets the callers compare it with 0.5 to choose the matching
// progress.
float target_blend() { return system_prefers_light() ? 1.0f : 0.0f; }

std::uint8_t mix_channel(std::uint8_t d, std::uint8_t l, float t) {
    float v = float(d) + (float(l) - float(d)) * t;
    v = std::round(v);  // halves away from zero
    // The clamp keeps the cast in range. With d = 22, l = 255 and t = 0.5 the sum is 138.5, which
    // rounds to 139.
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
}

struct Pair {
    Color dark, light;
};

// The palette: one table, read by the named accessors below.
constexpr Pair kBackground{rgb(14, 12, 16), rgb(236, 231, 222)};
constexpr Pair kCanvasBackdrop{rgb(14, 12, 16), rgb(221, 215, 204)};
constexpr Pair kSheet{rgb(31, 25, 36), rgb(250, 248, 244)};
constexpr Pair kInput{rgb(22, 18, 26), rgb(255, 254, 251)};
constexpr Pair kSurface{rgb(46, 41, 52), rgb(236, 230, 220)};
constexpr Pair kSurfaceHover{rgb(57, 51, 63), rgb(224, 217, 205)};
constexpr Pair kBorder{rgb(68, 62, 74), rgb(207, 198, 184)};
constexpr Pair kText{rgb(244, 242, 245), rgb(30, 22, 34)};
constexpr Pair kMutedText{rgb(164, 159, 168), rgb(92, 83, 97)};
constexpr Pair kFaint{rgb(107, 101, 113), rgb(142, 134, 147)};
constexpr Pair kAccent{rgb(108, 151, 253), rgb(45, 91, 227)};
// The only translucent pair, so its channels are already scaled by alpha: 17, 35, 86 at alpha 97
// comes out of unpremultiply as 45, 92, 226, close to kAccentFixed.
constexpr Pair kAccentGlow{Color{17, 35, 86, 97}, Color{11, 22, 55, 62}};
constexpr Pair kAccentTint{rgb(36, 50, 109), rgb(206, 216, 246)};
constexpr Pair kDanger{rgb(254, 129, 140), rgb(184, 42, 54)};

Color mixed(const Pair& p) { return lerp_color(p.dark, p.light); }

}  // namespace

ThemeMode theme_mode() { return g_mode; }
// Changes the mode alone. The colours follow at the next animate_theme, or at once through
// set_theme_now.
void set_theme_mode(std::uint8_t value) { g_mode = ThemeMode(std::min<std::uint8_t>(value, 2)); }
float theme_blend() { return g_blend; }
std::uint32_t theme_progress() { return g_progress; }
// Pass values that belong together: colours read the blend, but a later animate_theme resumes from
// the progress. The ImGui style is not refreshed here.
void set_theme_blend_for_tests(float blend, std::uint32_t progress) {
    g_blend = blend;
    g_progress = progress;
}

bool is_light_theme() { return g_blend > 0.5f; }

bool system_prefers_light() {
    switch (g_mode) {
        case ThemeMode::Light: return true;
        case ThemeMode::Dark: return false;
        case ThemeMode::System: return system_light_preference().value_or(false);
    }
    // Reached only by a value outside the enumerators, which the cap in set_theme_mode keeps out.
    return false;
}

void set_theme_now() {
    float target = target_blend();
    // Blend and progress land on the same end together, so a following animate_theme finds nothing
    // to do until the target changes.
    g_blend = target;
    g_progress = target > 0.5f ? 1000u : 0u;
    apply_theme_style();
}

bool animate_theme(float dt) {
    float target = target_blend();
    // The finished state costs nothing: no style work and no repaint request.
    if (std::fabs(g_blend - target) < 0.0001f) return false;
    // The cap keeps a long frame from skipping the slide: even after a stall one call advances by
    // at most 0.05 / 0.26, about 0.19 of the way. A 16 ms frame advances by about 0.06.
    float step = std::min(dt, 0.05f) / kThemeSeconds;
    // Overrides the timed step, so one call reaches the end from wherever the slide stands.
    if (reduced_motion_enabled()) step = 1.0f;
    float p = float(g_progress) / 1000.0f;
    // If the target flips midway, the progress walks back from where it is along the same curve,
    // so the colours turn round without a jump.
    if (target > g_blend) p = std::min(p + step, 1.0f);
    else p = std::max(p - step, 0.0f);
    float scaled = p * 1000.0f;
    // Stored as a whole number, rounded down: 0.0615 is kept as 61, and the next frame starts from
    // 0.061.
    g_progress = scaled > 0.0f ? std::uint32_t(scaled) : 0u;
    g_blend = std::clamp(ease_in_out_quart(p), 0.0f, 1.0f);
    // Close enough counts as arrived. Writing the exact target makes the entry check stop the
    // animation next time, and the progress is moved to the same end so that a later reversal
    // starts there.
    if (std::fabs(g_blend - target) < 0.001f) {
        g_blend = target;
        g_progress = target > 0.5f ? 1000u : 0u;
    }
    // Must follow the blend update, since the palette accessors it calls read g_blend.
    apply_theme_style();
    request_repaint();
    mark_animating();
    return true;
}

bool animate_theme() {
    // Without an ImGui context no time passes, and the progress stays put unless reduced motion is
    // on.
    float dt = ImGui::GetCurrentContext() ? ImGui::GetIO().DeltaTime : 0.0f;
    return animate_theme(dt);
}

Color lerp_color_at(Color dark, Color light, float t) {
    // The ends return the table's bytes untouched and also absorb any t outside 0 to 1.
    if (t <= 0.0f) return dark;
    if (t >= 1.0f) return light;
    return Color{mix_channel(dark.r, light.r, t), mix_channel(dark.g, light.g, t), mix_channel(dark.b, light.b, t),
                 mix_channel(dark.a, light.a, t)};
}

Color lerp_color(Color dark, Color light) { return lerp_color_at(dark, light, g_blend); }

Color background_color() { return mixed(kBackground); }
Color canvas_backdrop_color() { return mixed(kCanvasBackdrop); }
Color sheet_color() { return mixed(kSheet); }
Color input_color() { return mixed(kInput); }
Color surface_color() { return mixed(kSurface); }
Color surface_hover_color() { return mixed(kSurfaceHover); }
Color border_color() { return mixed(kBorder); }
Color text_color() { return mixed(kText); }
Color muted_text_color() { return mixed(kMutedText); }
Color faint_color() { return mixed(kFaint); }
Color accent_color() { return mixed(kAccent); }
Color accent_glow_color() { return mixed(kAccentGlow); }
Color accent_tint_color() { return mixed(kAccentTint); }
Color danger_color() { return mixed(kDanger); }

Color unpremultiply(Color c) {
    // Full transparency holds no recoverable colour, and dividing by its alpha would fail.
    if (c.a == 0) return Color{0, 0, 0, 0};
    if (c.a == 255) return c;
    auto un = [&](std::uint8_t v) {
        // Adding half the alpha turns the integer division into rounding to nearest.
        int s = (int(v) * 255 + c.a / 2) / c.a;
        // A channel larger than its alpha would overshoot: 100 at alpha 50 gives 510, held at 255.
        return std::uint8_t(std::min(s, 255));
    };
    return Color{un(c.r), un(c.g), un(c.b), c.a};
}

ImU32 im_color(Color c) { return unpremultiply(c).packed(); }

ImVec4 im_color_vec4(Color c) {
    // Goes through the same rounded bytes as im_color, so both forms of a colour agree.
    Color s = unpremultiply(c);
    return ImVec4(s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, s.a / 255.0f);
}

void apply_theme_style() {
    // Lets the theme be set before ImGui exists; the style then needs another call once there is a
    // context.
    if (!ImGui::GetCurrentContext()) return;
    ImGuiStyle& style = ImGui::GetStyle();
    const bool light = is_light_theme();
    // Start from ImGui's own colours for the tone; only colours are reset, sizes stay.
    if (light) ImGui::StyleColorsLight(&style);
    else ImGui::StyleColorsDark(&style);

    ImVec4* c = style.Colors;
    const ImVec4 text = im_color_vec4(text_color());
    const ImVec4 surface = im_color_vec4(surface_color());
    const ImVec4 hover = im_color_vec4(surface_hover_color());
    const ImVec4 border = im_color_vec4(border_color());
    const ImVec4 accent = im_color_vec4(accent_color());
    // Not mixed by the blend, so pressed and selected items keep one colour throughout the slide.
    const ImVec4 fixed = im_color_vec4(kAccentFixed);

    c[ImGuiCol_Text] = text;
    c[ImGuiCol_TextDisabled] = im_color_vec4(muted_text_color());
    c[ImGuiCol_WindowBg] = im_color_vec4(sheet_color());
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = im_color_vec4(sheet_color());
    c[ImGuiCol_Border] = border;
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = im_color_vec4(input_color());
    c[ImGuiCol_FrameBgHovered] = hover;
    c[ImGuiCol_FrameBgActive] = hover;
    c[ImGuiCol_TitleBg] = im_color_vec4(sheet_color());
    c[ImGuiCol_TitleBgActive] = im_color_vec4(sheet_color());
    c[ImGuiCol_MenuBarBg] = im_color_vec4(sheet_color());
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = border;
    c[ImGuiCol_ScrollbarGrabHovered] = im_color_vec4(faint_color());
    c[ImGuiCol_ScrollbarGrabActive] = im_color_vec4(muted_text_color());
    c[ImGuiCol_CheckMark] = accent;
    c[ImGuiCol_SliderGrab] = accent;
    c[ImGuiCol_SliderGrabActive] = fixed;
    c[ImGuiCol_Button] = surface;
    c[ImGuiCol_ButtonHovered] = hover;
    c[ImGuiCol_ButtonActive] = fixed;
    c[ImGuiCol_Header] = surface;
    c[ImGuiCol_HeaderHovered] = hover;
    c[ImGuiCol_HeaderActive] = fixed;
    c[ImGuiCol_Separator] = border;
    c[ImGuiCol_SeparatorHovered] = hover;
    c[ImGuiCol_SeparatorActive] = fixed;
    c[ImGuiCol_TableRowBgAlt] = surface;
    c[ImGuiCol_TextSelectedBg] = fixed;
    c[ImGuiCol_NavHighlight] = accent;
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 150.0f / 255.0f);

    // These do not depend on the blend, yet are written on each call, so a different value set
    // elsewhere lasts only until the next theme change.
    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 0.0f;
    style.WindowRounding = 22.0f;
    style.ChildRounding = 22.0f;
    style.PopupRounding = 14.0f;
    style.FrameRounding = 10.0f;
    style.GrabRounding = 10.0f;
    style.TabRounding = 10.0f;
}

}  // namespace vx

// The themed widgets every screen draws with: pill buttons, option chips, tab buttons, icon
// buttons and option tiles with their press and hover feedback; the sliding selection pill; the
// theme toggle; the scrim behind dialogs; the status toast; soft shadows under cards; and the
// two colour rules the widgets mix with.
//
// The widgets follow the Dear ImGui recipe: each call takes the current window, computes its
// identifier and rectangle, runs the behaviour, paints, and returns what happened this frame.
// Everything that must outlive the frame (press and hover progress, the pill's rectangle) is
// per-identifier animation state of motion.hpp. Colours are premultiplied (theme.hpp) and pass
// through im_color on their way into ImGui. Sizes are in points.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/icons.hpp"

namespace vx {

// What a widget did this frame.
struct Response {
    ImGuiID id = 0;
    ImRect rect;  // the space allocated
    bool hovered = false;
    bool held = false;     // the pointer button is down on it
    bool clicked = false;  // a primary click or keyboard activation this frame
    bool focused = false;  // it has keyboard focus (shown after keyboard navigation)
    bool enabled = true;
};

// ---- colour rules

// round(a + (b - a) t) per channel, halves away from zero; t clamped to 0..1.
Color mix_colors(Color a, Color b, float t);
// c x f + 0.5 truncated per channel, alpha included: the premultiplied colour at opacity f.
Color fade_color(Color c, float f);
// A corner radius as the painter takes it: clamped to 0..255 and truncated.
float corner_radius(float r);

// ---- pill buttons

struct PillColors {
    Color rest, hover, pressed;
};

Response pill_button(std::string_view label, float width, float height, const PillColors& colors, Color label_color,
                     FontId font);
// The primary action: accent capsule, white label in the display face.
Response display_button(std::string_view label, float width, float height);
// A secondary action on the surface colour.
Response text_button(std::string_view label, float width, float height);
// A card's button of (width) x (height), corner radius 14, its label centred in `font`; it
// shrinks with its press and shows `tooltip` (when given) on rest. True when tapped.
bool card_button(std::string_view id, std::string_view label, float width, float height, const PillColors& colours,
                 Color label_colour, FontId font, std::string_view tooltip = {});

// ---- chips, tabs, icon buttons and tiles

// A chip of one choice; the selected chip marks itself for the selection pill.
Response option_chip(std::string_view label, bool selected);
// An icon over a label, (width) x (32 + icon_size).
Response tab_button(TextureId texture, std::string_view label, bool selected, float width, float icon_size);
// A square button of max(18 + icon_size, 40); a disabled one senses nothing and is dimmed. Its
// identifier comes from the texture: push an id around buttons that share an icon.
Response icon_button(TextureId texture, float icon_size, bool enabled);
// A 68 x 56 tile of an icon over a label.
Response option_tile(TextureId texture, std::string_view label, bool selected);

// Switches between the dark and the light appearance (never to System) and saves the choice.
void theme_toggle_button(IconCache& icons);

// The tool panels' row of preset colour swatches around `colour`; true when it changed.
bool option_row_changed(Rgba& colour);

// The top of a bottom sheet: its grab handle, centred.
void sheet_area();

// Shows `text` as a tooltip once the pointer has rested on the widget.
void hover_tooltip(const Response& response, std::string_view text);

// ---- the selection pill

// Opens a group of choices whose selected item gets the pill; the pill is painted under the
// items and slides (0.22 s) when the selection moves. Groups nest.
void selection_indicator_begin(std::string_view pill_id);
// The selected item's rectangle. Inside a group the last mark of the frame wins; outside any
// group the pill is painted into `painter` at once.
void selection_indicator_mark(ImDrawList* painter, const ImRect& rect, float radius);
// Closes the innermost group and puts its pill under the items. Without an open group, nothing.
void selection_indicator_end();
// The pill itself: accent glow fill and a thin accent outline inside the rectangle.
void pill_shape(ImDrawList* painter, const ImRect& rect, float radius);
// How many groups are open (for callers' assertions and tests).
std::size_t selection_depth();

// ---- overlays

// Dims `rect` with black at `alpha` in a floating area of its own under later windows; true
// when the dimmed area was clicked with the primary button this frame.
bool scrim(std::string_view name, const ImRect& rect, std::uint8_t alpha);

// A card of `width` centred on the screen over a full-screen scrim of `scrim_alpha`, both in front
// of everything drawn so far, padded 20 and rounded 22 in the sheet colour; with `take_focus` it
// takes the keyboard focus from the screen below. Always close it with end_modal_card. True
// when the scrim was clicked.
bool begin_modal_card(std::string_view name, float width, std::uint8_t scrim_alpha, bool take_focus = false);
void end_modal_card();

inline constexpr Color kToastFill = rgb(52, 46, 58);

// Where and how the toast is drawn at an age; nothing when it is not drawn at all.
struct ToastLayout {
    float opacity = 0;
    float slide = 0;  // points below the resting place
    ImRect capsule;   // in screen points
    ImVec2 text_pos;
    float wrap_width = 0;
    float font_size = 13.5f;
};
std::optional<ToastLayout> toast_layout(std::string_view text, float age, float duration, float offset,
                                        ImVec2 screen_size);
// The status toast near the bottom of the screen: fades and slides in over 0.3 s, fades out
// over the last 0.25 s of `duration`. Draws nothing without text or past the duration.
void show_toast(std::optional<std::string_view> text, float age, float duration, float offset);

// ---- painting helpers

// Four soft rings under a card, strength k scaling their darkness.
void paint_glow_rings(ImDrawList* painter, const ImRect& rect, float radius, float strength);
// The whole texture over the rectangle, multiplied by the (premultiplied) tint.
void paint_image(ImDrawList* painter, TextureId texture, const ImRect& rect, Color tint);

// A tap: the toolkit's click, or a primary click completing over the control this frame.
bool tapped(const Response& r);
bool tapped_last_item(bool clicked);
// Allocates 36 x 4 at the cursor and paints the sheet's grab bar there.
void sheet_grabber();

}  // namespace vx

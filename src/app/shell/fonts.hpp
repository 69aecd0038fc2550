// Interface fonts and text styles: the embedded font files the interface draws with, the named
// font families (each an ordered fallback list of those files), the baked font atlas, and the
// non-colour parts of the toolkit style (text styles, spacing, tooltip timing).
//
// Dear ImGui bakes every font at one pixel size, so each (family, size) the interface draws with
// is its own ImFont in the context's atlas. Sizes are in points; the atlas is baked at points x
// pixel density and each font is scaled back by 1 / density, so text stays sharp on dense screens.
// A size asked for that is not baked yet is drawn with the nearest baked size of its family
// until a rebake holds it: at the next `fonts_prepare_frame`, or, with background baking on (the
// real window), as soon as a worker thread has baked the new atlas.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct ImFont;
struct ImGuiStyle;

namespace vx {

// One embedded interface font file, added to the atlas under its key.
struct InterfaceFont {
    std::string_view key;    // "inter", "inter-medium", "outfit", "outfit-strong", "dejavu", "bengali", ...
    std::string_view asset;  // path under assets/
};

// DejaVu Sans also serves Hebrew and Arabic; the Noto faces the Bengali, Devanagari, Thai and
// Tamil a user types (the canvas's own faces for those scripts).
inline constexpr std::array<InterfaceFont, 9> kInterfaceFonts{{
    {"inter", "fonts/Inter-Regular.ttf"},
    {"inter-medium", "fonts/Inter-Medium.ttf"},
    {"outfit", "fonts/Outfit-SemiBold.ttf"},
    {"outfit-strong", "fonts/Outfit-Bold.ttf"},
    {"dejavu", "fonts/DejaVuSans.ttf"},
    {"bengali", "fonts/NotoSansBengali-Regular.ttf"},
    {"devanagari", "fonts/NotoSansDevanagari-Regular.ttf"},
    {"thai", "fonts/NotoSansThai-Regular.ttf"},
    {"tamil", "fonts/NotoSansTamil-Regular.ttf"},
}};

// The system's colour emoji face (the one the canvas falls back to), merged last into the
// proportional fonts from the body text's size up, which the text fields draw with, its colour
// bitmaps scaled to each size; with it the atlas is RGBA. It is baked in by the first rebake
// after an emoji is typed into a field, is in the field being edited or in the text a field
// is about to draw (`fonts_note_field_text`); until then, and in the other fonts, emoji are
// DejaVu Sans's monochrome ones. Nothing when the system has none.
inline constexpr std::string_view kEmojiFontKey = "emoji";

// The toolkit's own fonts as they appear in family lists: its built-in ProggyClean, and the
// symbol fallback that stands in for the symbol fonts other toolkits ship (supplemental arrows
// such as the resize handle's "⤡", which Inter and DejaVu Sans lack), served by the glyphs of
// the embedded DejaVu Serif in that block only.
inline constexpr std::string_view kToolkitFontKey = "toolkit";
inline constexpr std::string_view kToolkitSymbolsKey = "toolkit-symbols";
inline constexpr std::string_view kToolkitSymbolsAsset = "fonts/DejaVuSerif.ttf";

enum class FontFamily : std::uint8_t {
    Proportional,  // the toolkit's default family: body text
    Monospace,
    Display,        // "display": headings, titles
    DisplayStrong,  // "display-strong"
    Medium,         // "medium": emphasised labels, buttons
    Bold,           // "bold"
};
inline constexpr std::size_t kFontFamilyCount = 6;

// The family's name as drawing code and settings spell it ("proportional", "display", ...).
std::string_view font_family_name(FontFamily family);

// A font as the interface asks for it: a size in points and a family.
struct FontId {
    float size = 14.0f;
    FontFamily family = FontFamily::Proportional;
    bool operator==(const FontId&) const = default;
};

inline FontId display_font(float size) { return {size, FontFamily::Display}; }
inline FontId medium_font(float size) { return {size, FontFamily::Medium}; }

// The fallback list of a named family whose first font is `primary`: primary, "inter",
// "dejavu", then the toolkit's own proportional fonts ("toolkit", "toolkit-symbols"), then
// "bengali", "devanagari", "thai" and "tamil".
std::vector<std::string_view> font_family_list(std::string_view primary);

// The font keys of a family in the order they are tried for every character.
std::vector<std::string_view> family_font_keys(FontFamily family);

// The toolkit's text styles.
enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };

// The sizes, spacing and timing the interface installs into the toolkit style. The toolkit has
// no place for some of them (tooltip timing, slider width, widget height), so the themed widgets
// read them from `interface_metrics()`.
struct InterfaceMetrics {
    std::array<FontId, 5> text_styles;  // indexed by TextStyle
    float item_spacing_x, item_spacing_y;
    float button_padding_x, button_padding_y;
    float interact_height;  // minimum height of buttons, text fields and similar
    float slider_width;
    float slider_rail_height;
    float tooltip_delay;  // seconds the pointer rests before a tooltip opens
    float tooltip_grace;  // within this time after one closes, a neighbour's opens at once
    bool tooltip_only_when_still;
    float animation_time;  // the toolkit's own fades and expansions
};

const InterfaceMetrics& interface_metrics();
FontId text_style_font(TextStyle style);

// Writes the sizes and spacing of `interface_metrics()` into a toolkit style; colours are left
// alone, so the same call serves the dark and the light style and switching keeps every size.
void theme_text_styles(ImGuiStyle& style);

// Installs the interface fonts into the current context's atlas at the given pixel density
// (framebuffer pixels per point), bakes it, and writes the text styles into the current style.
// Called once at start-up, after the context exists and before the first frame.
void install_fonts(float pixels_per_point = 1.0f);

// Start-up bakes the first screens' fonts with the characters the interface shows; rebakes add
// every script of `interface_glyph_ranges`. With background baking on, rebakes (including the
// first, right after the first frame) run on a worker thread that asks for a repaint when done,
// and the next `fonts_prepare_frame` swaps the new atlas in. Off (the default, for tests and the
// headless harness), `fonts_prepare_frame` rebakes on the spot and only when something changed.
void fonts_bake_in_background(bool on);

// Call before ImGui::NewFrame. Rebakes the atlas when the density changed or new (family, size)
// pairs were asked for (or takes a finished background bake); returns true when the atlas
// changed, and the renderer must then upload the font texture again.
bool fonts_prepare_frame(float pixels_per_point);

// A text field's text, handed over before the field draws it (with the field's font pushed).
// Colour emoji are baked only once a field shows one, so a field whose text holds emoji its
// font takes in colour, while the atlas has none yet, asks for them and holds the frame being
// built back: `fonts_frame_held` is then true until the next `fonts_prepare_frame`, and the
// window keeps showing the frame before it. The frames after it are held as well until the
// colour atlas is in (at once without background baking; with it, as soon as the worker is
// done), so no field ever shows such an emoji as a box or in monochrome.
// `field_font`: the font the field draws with (null: the one pushed now). After the field is
// drawn, `fonts_note_edited_field` does the same for what it holds when it is the one being
// edited (characters typed or pasted in this frame).
void fonts_note_field_text(std::string_view utf8, const ImFont* field_font = nullptr);
void fonts_note_edited_field(const ImFont* field_font = nullptr);
bool fonts_frame_held();

// Blocks until a background bake that is running has finished (tests).
void fonts_wait_for_bake();

// (family, size) pairs asked for that no baked font serves exactly yet.
std::vector<FontId> fonts_pending();

// True once the atlas holds every script of `interface_glyph_ranges`, not only the start set.
bool fonts_complete();

// The baked font for a family and size (points). Never null once fonts are installed.
ImFont* font(FontFamily family, float size);
inline ImFont* font(FontId id) { return font(id.family, id.size); }

// The pixel density the atlas is currently baked at.
float fonts_pixel_density();

// The Unicode ranges every font holds once a rebake has run (pairs of first, last;
// zero-terminated).
std::span<const std::uint32_t> interface_glyph_ranges();

// The ranges the emoji face adds to those fonts (same form), whether the system has the face,
// and whether the atlas holds its glyphs now.
std::span<const std::uint32_t> interface_emoji_ranges();
bool fonts_have_color_emoji();
bool fonts_color_emoji_baked();

}  // namespace vx

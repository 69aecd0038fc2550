// The option rows of the tool sheets.
#include "app/widgets/option_rows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// The font is read once and kept, so the destructor reports the same font even if another is
// current by then. The pushed id then becomes part of the id of the field drawn inside the scope.
TextFieldScope::TextFieldScope(TextFieldKey key, std::string_view text) : font_(ImGui::GetFont()) {
    fonts_note_field_text(text, font_);
    char id[48];
    const int n = std::snprintf(id, sizeof id, "text-field-%llu-%llu", static_cast<unsigned long long>(key.layer),
                                static_cast<unsigned long long>(key.session));
    ImGui::PushID(id, id + n);
}

// Takes back the constructor's PushID. Dear ImGui keeps an id stack for each window, so the scope
// has to end in the window it began in, after its field was drawn.
TextFieldScope::~TextFieldScope() {
    fonts_note_edited_field(font_);
    ImGui::PopID();
}

// The tolerance lets a stored value that is slightly off still light its chip: 0.355 matches
// "Arch" (0.35), while 0.5 matches no chip and the row shows nothing selected.
bool curve_chip_selected(float curve, float chip) { return std::fabs(curve - chip) < kCurveChipTolerance; }

// With a 4000 x 3000 canvas, a width of 1000 gives 1000 x 3000 / 4000 = 750. The product is taken
// in double, where it cannot wrap as a 32-bit one could.
std::uint32_t ratio_partner(std::uint32_t value, float this_side, float other_side) {
    // A zero, negative or NaN side has no ratio to follow, so the partner takes the edited value
    // itself, held to the range. This also keeps the division below away from zero.
    if (!(this_side > 0)) return std::clamp<std::uint32_t>(value, 1, kResizeFieldMax);
    const double v = std::round(double(value) * double(other_side) / double(this_side));
    // Catches NaN as well as results that round to 0: a width of 1 on a 3000 x 1000 canvas gives
    // 0.33, and the height becomes 1. Both bounds are tested before the cast, since converting a
    // double outside the integer's range is undefined.
    if (!(v >= 1)) return 1;
    // The partner stays inside the fields' own range: 16000 on a 16000 x 1 canvas must not ask
    // for a 256-million-pixel side.
    if (v >= double(kResizeFieldMax)) return kResizeFieldMax;
    return std::uint32_t(v);
}

// The numbers are rounded to whole pixels for display. The escapes are the UTF-8 bytes of the
// multiplication sign and the middle dot; the space after each ends the hex escape, which would
// otherwise take in following hex digits.
std::string layer_crop_hint(float width, float height) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0f \xC3\x97 %.0f px \xC2\xB7 drag the corners", double(width), double(height));
    return buf;
}

namespace {
// Indexed by the numeric value of BlendMode, and blend_mode_choices casts the index back, so the
// order has to match the enum. The entries are literals and end in a zero, which lets their data()
// go to Dear ImGui as C strings.
constexpr std::array<std::string_view, 17> kBlendLabels{
    "Normal",      "Multiply",   "Screen",     "Overlay",    "Darken",     "Lighten",
    "Color Dodge", "Color Burn", "Hard Light", "Soft Light", "Difference", "Exclusion",
    "Add",         "Hue",        "Saturation", "Color",      "Luminosity",
};

// The frame padding puts the text on the same baseline as the chips beside it. The text is passed
// as a range and unformatted, so it needs no terminating zero and a percent sign in a layer name
// shows as it is.
void hint(std::string_view text) {
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// One chip of a segmented row: drawn from the value as the earlier chips left it.
bool chip(std::string_view label, bool selected, bool first) {
    if (!first) ImGui::SameLine();
    return option_chip(label, selected).clicked;
}

// Tiles sit 4 points apart, closer than the chips above, which use the style's own spacing.
bool tile(IconCache& icons, std::string_view icon_name, std::string_view label, bool selected, bool first) {
    if (!first) ImGui::SameLine(0, 4);
    return option_tile(icon_plain(icons, icon_name, 22, 22), label, selected).clicked;
}

// Lays out what follows at the right edge of the row.
void to_right_edge(float width) {
    // Puts an item of `width` flush right unless the row already reaches further. With the right
    // edge at 300 and a width of 104 the item starts at 196, but a cursor already at 220 stays
    // there, so nothing is overlapped.
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float x = std::max(ImGui::GetCursorPosX(), right - width);
    ImGui::SetCursorPosX(x);
}

// The choices are drawn, and EndCombo called, just while the drop-down is open, as Dear ImGui
// requires. `changed` is raised by blend_mode_choices.
void blend_combo(const char* id, float width, BlendMode& mode, bool& changed) {
    ImGui::SetNextItemWidth(width);
    const std::string_view face = blend_mode_label(mode);
    if (ImGui::BeginCombo(id, face.data())) {
        blend_mode_choices(mode, changed);
        ImGui::EndCombo();
    }
}
}  // namespace

// A value past the table, as a cast number could be, reads as "Normal" instead of indexing out of
// bounds.
std::string_view blend_mode_label(BlendMode mode) {
    const auto i = std::size_t(mode);
    return i < kBlendLabels.size() ? kBlendLabels[i] : kBlendLabels[0];
}

// Tapping the mode already in use raises `changed` too. The flag is not cleared here, so several
// rows can share one.
void blend_mode_choices(BlendMode& mode, bool& changed) {
    for (std::size_t i = 0; i < kBlendLabels.size(); ++i) {
        if (ImGui::Selectable(kBlendLabels[i].data(), std::size_t(mode) == i)) {
            mode = BlendMode(i);
            changed = true;
        }
    }
}

// The comma joins both assignments under the `if`. With the shadow on, a tap on "Off" clears it
// before the second chip is drawn, so neither chip shows selected until the next frame.
void text_shadow_row(TextSpec& spec, bool& changed) {
    if (chip("Off", !spec.shadow, true)) spec.shadow = false, changed = true;
    if (chip("Soft shadow", spec.shadow, false)) spec.shadow = true, changed = true;
}

void text_highlight_row(TextSpec& spec, bool& changed) {
    if (chip("None", !spec.background, true)) spec.background.reset(), changed = true;
    // The chip stands left of the && so that it is drawn whether or not a background exists. A tap
    // with a background present keeps its colour and leaves `changed` alone.
    if (chip("Highlight", spec.background.has_value(), false) && !spec.background) {
        spec.background = kDefaultHighlight;
        changed = true;
    }
}

// A curve set elsewhere to a value between the chips is kept until a chip is tapped.
void text_curve_row(TextSpec& spec, bool& changed) {
    bool first = true;
    for (const CurveChip& c : kTextCurveChips) {
        if (chip(c.label, curve_chip_selected(spec.curve, c.value), first)) spec.curve = c.value, changed = true;
        first = false;
    }
}

void text_align_row(TextSpec& spec, bool& changed) {
    constexpr std::pair<std::string_view, TextAlign> items[] = {
        {"Left", TextAlign::Left}, {"Center", TextAlign::Center}, {"Right", TextAlign::Right}};
    bool first = true;
    for (const auto& [label, a] : items) {
        if (chip(label, spec.align == a, first)) spec.align = a, changed = true;
        first = false;
    }
}

// A factor other than 2 or 4 shows neither chip selected and is left as it is.
void upscale_factor_row(std::uint32_t& factor) {
    if (chip("2\xC3\x97", factor == 2, true)) factor = 2;
    if (chip("4\xC3\x97", factor == 4, false)) factor = 4;
}

void remove_mode_row(bool& fast, bool& clear_request, bool& run_request) {
    if (chip("Best quality", !fast, true)) fast = false;
    if (chip("Fast", fast, false)) fast = true;
    if (chip("Clear", false, false)) clear_request = true;
    // The room kept equals the button's own width, so its right side meets the edge.
    to_right_edge(104);
    if (display_button("Remove", 104, 36).clicked) run_request = true;
}

void subject_brush_row(bool& erases, IconCache& icons) {
    if (tile(icons, "brush", "Select", !erases, true)) erases = false;
    if (tile(icons, "eraser", "Erase", erases, false)) erases = true;
    ImGui::SameLine();
    hint("Brush over the subject, then \xE2\x9C\x93");
}

// `mode` is the tile's index: 0 Source, 1 Clone, 2 Heal, 3 Erase.
void clone_mode_row(std::uint8_t& mode, std::optional<std::array<float, 2>>& source, IconCache& icons) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> items{
        {{"target", "Source"}, {"clone", "Clone"}, {"heal", "Heal"}, {"eraser", "Erase"}}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (tile(icons, items[i].first, items[i].second, mode == i, i == 0)) {
            mode = std::uint8_t(i);
            // This also happens when Source is already the mode, so a second tap on it drops the
            // chosen point again.
            if (i == 0) source.reset();
        }
    }
}

// `mode` follows the order of the items: 0 Brush, 1 Erase, 2 Lasso.
void freecrop_mode_row(std::uint8_t& mode, bool& as_sticker, IconCache& icons) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> items{
        {{"brush", "Brush"}, {"eraser", "Erase"}, {"lasso", "Lasso"}}};
    for (std::size_t i = 0; i < items.size(); ++i)
        if (tile(icons, items[i].first, items[i].second, mode == i, i == 0)) mode = std::uint8_t(i);
    // The chip is not given this width; 110 is the room set aside for it at the right edge.
    to_right_edge(110);
    if (option_chip("As sticker", as_sticker).clicked) as_sticker = !as_sticker;
}

// `fill` is the index of the tapped name: 0 Color, 1 Blur, 2 Dots. The four controls share one
// `changed` flag, so the caller learns that something moved but not which.
void shape_mask_fill_row(std::uint64_t& fill, bool& invert, BlendMode& blend, bool& changed) {
    constexpr std::string_view fills[] = {"Color", "Blur", "Dots"};
    for (std::size_t i = 0; i < 3; ++i)
        if (chip(fills[i], fill == i, i == 0)) fill = i, changed = true;
    if (chip("Invert", invert, false)) invert = !invert, changed = true;
    ImGui::SameLine();
    blend_combo("##smblend", 110, blend, changed);
}

void masks_blend_row(BlendMode& blend, std::uint64_t& seed, bool& changed) {
    ImFont* f = font(FontFamily::Proportional, 12.5f);
    ImGui::PushFont(f);
    // A child of fixed size gives the hint a constant width, so the drop-down after it starts at
    // the same place whatever the font measures. EndChild is called whatever BeginChild returned,
    // as Dear ImGui requires.
    ImGui::BeginChild("##blend-hint", ImVec2(84, 26), false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    hint("Blend");
    ImGui::EndChild();
    ImGui::PopFont();
    ImGui::SameLine();
    blend_combo("##ovblend", 140, blend, changed);
    // The seed is unsigned, so stepping past its largest value wraps to 0.
    if (chip("Shuffle", false, false)) ++seed, changed = true;
}

void callout_tail_row(bool& tail_left, bool& changed) {
    if (chip("Tail left", tail_left, true)) tail_left = true, changed = true;
    if (chip("Tail right", !tail_left, false)) tail_left = false, changed = true;
}

void tiltshift_kind_row(bool& radial, bool& changed) {
    if (chip("Linear", !radial, true)) radial = false, changed = true;
    if (chip("Radial", radial, false)) radial = true, changed = true;
}

// With the ratio kept, the partner comes from the canvas sides and not from the other field, so
// rounding does not build up over a long drag. Switching "Keep ratio" on changes neither field;
// the next edit brings them into proportion.
void resize_fields(std::uint32_t& width, std::uint32_t& height, bool& keep_ratio, std::uint32_t canvas_w,
                   std::uint32_t canvas_h) {
    const std::uint32_t lo = 1, hi = kResizeFieldMax;
    hint("W");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    // AlwaysClamp holds typed numbers to 1..16000 as well as dragged ones, so ratio_partner gets a
    // value in range.
    if (ImGui::DragScalar("##w", ImGuiDataType_U32, &width, 1.0f, &lo, &hi, "%u px", ImGuiSliderFlags_AlwaysClamp) &&
        keep_ratio)
        height = ratio_partner(width, float(canvas_w), float(canvas_h));
    ImGui::SameLine();
    hint("H");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    // The sides are swapped here: a height of 600 on a 4000 x 3000 canvas gives a width of 800.
    if (ImGui::DragScalar("##h", ImGuiDataType_U32, &height, 1.0f, &lo, &hi, "%u px", ImGuiSliderFlags_AlwaysClamp) &&
        keep_ratio)
        width = ratio_partner(height, float(canvas_h), float(canvas_w));
    if (chip("Keep ratio", keep_ratio, false)) keep_ratio = !keep_ratio;
}

// The three tools live in two values: eraser set, a shape present, or neither for the brush. A tap
// writes both, which keeps the eraser and a shape from being on together.
void draw_mode_row(bool& eraser, std::optional<ShapeKind>& shape, ShapeKind last_shape, bool show_shapes,
                   std::string_view layer_name, IconCache& icons) {
    if (tile(icons, "brush", "Brush", !eraser && !shape, true)) eraser = false, shape.reset();
    // `show_shapes` is tested first, so a false value leaves the tile undrawn. A tap brings back
    // `last_shape`.
    if (show_shapes && tile(icons, "shape_star", "Shapes", shape.has_value(), false))
        eraser = false, shape = last_shape;
    if (tile(icons, "eraser", "Eraser", eraser, false)) eraser = true, shape.reset();
    ImGui::SameLine();
    char buf[160];
    // The name is a view that may lack a terminating zero, so its length is passed. The cap of 140
    // bytes plus "on: " and the zero makes 145, which fits the buffer.
    std::snprintf(buf, sizeof buf, "on: %.*s", int(std::min<std::size_t>(layer_name.size(), 140)), layer_name.data());
    hint(buf);
}

// Choosing "Blur" leaves `colour` untouched, so the earlier colour is still stored while the blur
// is on.
void fit_background_row(bool& blur, Rgba& colour, bool& changed) {
    if (chip("Blur", blur, true)) blur = true, changed = true;
    ImGui::SameLine();
    // While the background is blurred the white swatch shows as current.
    Rgba shown = blur ? Rgba{255, 255, 255, 255} : colour;
    // The swatches work on a copy, which keeps the white shown during blur out of `colour` unless
    // a swatch is really picked.
    if (colour_swatches_body(shown)) {
        blur = false;
        colour = shown;
        changed = true;
    }
}

void sticker_file_row(bool& open_request) {
    if (chip("From file (PNG)\xE2\x80\xA6", false, true)) open_request = true;
    ImGui::SameLine();
    hint("Tap to add \xC2\xB7 drag on the photo to move");
}

void layer_crop_row(float crop_w, float crop_h, bool& apply_request) {
    hint(layer_crop_hint(crop_w, crop_h));
    to_right_edge(110);
    if (option_chip("Apply crop", false).clicked) apply_request = true;
}

// If two tiles report a tap in one frame, the later one wins. The result refers to the tile's own
// icon text and must not outlive it.
std::string_view layer_transform_tiles(std::span<const TileIcon> tiles) {
    std::string_view picked;
    bool first = true;
    for (const TileIcon& t : tiles) {
        if (!first) ImGui::SameLine(0, 4);
        first = false;
        if (option_tile(t.texture, t.label, false).clicked) picked = t.icon;
    }
    return picked;
}

}  // namespace vx

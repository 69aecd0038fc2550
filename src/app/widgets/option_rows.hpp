// The small one-line rows option sheets are built from: chip and tile rows that show one
// setting's current value, write a tapped value and set the sheet's change flag, a few with a
// hint or an action at their right end, the Resize fields and the blend-mode drop-downs. Rows
// keep nothing between frames. Selection rules and the small computations (the ratio-locked
// partner, the crop hint) are plain functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/widgets/icons.hpp"
#include "app/widgets/swatches.hpp"
#include "engine/document/document.hpp"

struct ImFont;

namespace vx {

class App;

// ---- text fields
// Which text a text field edits: its text layer and the tool opening it is edited in.
struct TextFieldKey {
    std::uint64_t layer = 0;
    std::uint64_t session = 0;
};
// Dear ImGui keeps a text field's caret, selection and the undo of its typing under the field's
// id and takes them up again whenever a field of that id is focused. A field drawn inside this
// scope gets an id of its own for each text and opening, so no caret, selection or undo step
// passes from one text to another, or from one opening to the next. The scope is opened with
// the field's font pushed and the text handed to the field: emoji in it (or typed or pasted
// into the field inside the scope) are drawn in colour from the first frame that shows them.
class TextFieldScope {
public:
    TextFieldScope(TextFieldKey key, std::string_view text);
    ~TextFieldScope();
    TextFieldScope(const TextFieldScope&) = delete;
    TextFieldScope& operator=(const TextFieldScope&) = delete;

private:
    const ImFont* font_;
};

// ---- rules
inline constexpr float kCurveChipTolerance = 0.01f;
// The text curve chips: "Straight" 0, "Arch" 0.35, "Smile" -0.35, "Half circle" 1.
struct CurveChip {
    std::string_view label;
    float value;
};
inline constexpr CurveChip kTextCurveChips[] = {
    {"Straight", 0.0f}, {"Arch", 0.35f}, {"Smile", -0.35f}, {"Half circle", 1.0f}};
bool curve_chip_selected(float curve, float chip);
// The highlight a tap on "Highlight" gives: the existing background, else the accent at 230.
inline constexpr Rgba kDefaultHighlight{45, 91, 227, 230};
// The Resize fields' range is 1..16000 pixels.
inline constexpr std::uint32_t kResizeFieldMax = 16000;
// The partner of an edited Resize field with Keep ratio on: round(value x other / this), halves
// away from zero, held to the fields' range 1..16000.
std::uint32_t ratio_partner(std::uint32_t value, float this_side, float other_side);
// "{w} × {h} px · drag the corners".
std::string layer_crop_hint(float width, float height);
// The user-interface names of the 17 blend modes, in code order.
std::string_view blend_mode_label(BlendMode mode);

// ---- rows (each inside the sheet's layout)
void text_shadow_row(TextSpec& spec, bool& changed);
void text_highlight_row(TextSpec& spec, bool& changed);
void text_curve_row(TextSpec& spec, bool& changed);
void text_align_row(TextSpec& spec, bool& changed);
void upscale_factor_row(std::uint32_t& factor);
// Best quality / Fast / Clear, and the Remove button at the right end.
void remove_mode_row(bool& fast, bool& clear_request, bool& run_request);
// Select / Erase for a subject mask brush.
void subject_brush_row(bool& erases, IconCache& icons);
// Source / Clone / Heal / Erase; choosing Source forgets the clone source.
void clone_mode_row(std::uint8_t& mode, std::optional<std::array<float, 2>>& source, IconCache& icons);
void freecrop_mode_row(std::uint8_t& mode, bool& as_sticker, IconCache& icons);
void shape_mask_fill_row(std::uint64_t& fill, bool& invert, BlendMode& blend, bool& changed);
// The overlay's blend and "Shuffle", which moves the texture's seed on.
void masks_blend_row(BlendMode& blend, std::uint64_t& seed, bool& changed);
void callout_tail_row(bool& tail_left, bool& changed);
void tiltshift_kind_row(bool& radial, bool& changed);
void resize_fields(std::uint32_t& width, std::uint32_t& height, bool& keep_ratio, std::uint32_t canvas_w,
                   std::uint32_t canvas_h);
// Brush, Shapes (Draw only) and Eraser tiles, then "on: {layer name}".
void draw_mode_row(bool& eraser, std::optional<ShapeKind>& shape, ShapeKind last_shape, bool show_shapes,
                   std::string_view layer_name, IconCache& icons);
// "Blur", then the swatch row, which makes the background a colour.
void fit_background_row(bool& blur, Rgba& colour, bool& changed);
void sticker_file_row(bool& open_request);
void layer_crop_row(float crop_w, float crop_h, bool& apply_request);
// The tapped tile's icon name, or empty.
std::string_view layer_transform_tiles(std::span<const TileIcon> tiles);
// Fills an open drop-down with the 17 blend modes.
void blend_mode_choices(BlendMode& mode, bool& changed);

}  // namespace vx

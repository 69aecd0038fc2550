// Markup: quick annotations on a picture. Pens (four widths and a Blur pen that paints the
// blurred picture back) draw on a transparent "Markup" layer of its own; the Shapes tab adds
// shape layers that stay editable, the Text tab text layers, the Stickers tab emoji; outside the
// Pen tab a press picks and moves other layers. The colour comes from the sheet's palette or the
// colour strip on the canvas and also recolours a selected text or shape.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/framework/layer_handles.hpp"
#include "app/tools/pen.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

class EditorContext;

enum class MarkupTab : std::uint8_t { Pen, Shapes, Text, Emoji };

// Kept between uses.
struct MarkupChoices {
    MarkupTab tab = MarkupTab::Pen;
    std::uint8_t pen = 1;  // 0..3 the pen widths, 4 the Blur pen
    Rgba color{229, 58, 53, 255};
    ShapeKind shape_kind = ShapeKind::Ellipse;
    bool fill = false;
    float text_size = 0.06f;  // a new text's size as a share of the shorter canvas side
};

// What one opening works on.
struct MarkupWorking {
    std::optional<std::uint64_t> layer;  // the "Markup" layer the pens paint on
    ShapeDrag shape_drag;
    std::array<float, 4> strip_rect{-1e9f, -1e9f, -1e9f, -1e9f};  // the colour strip on screen
    std::optional<float> strip_pick;                              // 0..1 along the strip while a pick goes on
    SharedBitmap blur_source;                                     // the blurred picture the Blur pen paints back
    bool focus_request = false;                                   // the text field takes the keyboard focus next frame
    HandleDrag move;                                              // a picked layer being moved
    SnapGuides guides;
};

// Shape layer names by kind: "Rectangle", "Circle", "Line", "Arrow", "Star", "Heart".
std::string_view markup_shape_name(ShapeKind kind);

// ---- the actions
// The Markup layer of this opening, made (transparent, canvas-sized, on top) when it is missing.
std::uint64_t ensure_markup_layer(EditorContext& app);
// A new "Type here" text layer in the Markup colour and text size, centred and selected; the
// text field takes the focus.
void add_text_layer(EditorContext& app);
// The Markup colour; outside the Pen tab it also recolours the selected text or shape layer
// (one merged step for a whole drag over the colours).
void set_tool_color(EditorContext& app, Rgba colour);
// Renders a text or shape layer again from its record, keeping its centre.
void rerender_spec_layer(EditorContext& app, std::uint64_t id);
// What an opening of Markup starts from: no layer, drag, pick or blurred copy; the Text tab
// gives way to the Pen.
void reset_markup_state(EditorContext& app);

// Continues the pen stroke in progress to q (canvas pixels) on the Markup layer.
void paint_markup_to(EditorContext& app, std::array<float, 2> q);

// The status while the Blur pen's first stroke on a large canvas waits for its blurred copy
// (gone when the copy lands and the stroke is painted).
inline constexpr const char* kBlurPreparingStatus =
    "Preparing the blurred copy for the Blur pen: the stroke is painted when it is ready";

// The rounded centre-keeping position (halves away from zero, saturating, NaN giving 0).
std::array<std::int32_t, 2> keep_centre_rounded(std::int32_t x, std::int32_t y, std::uint32_t old_w,
                                                std::uint32_t old_h, std::uint32_t new_w, std::uint32_t new_h);

}  // namespace vx

// Selection: a rectangle, ellipse or lasso dragged on the target layer, or a brush and eraser,
// paint the selection mask; the actions copy or cut the selected pixels to a new layer, delete
// or fill them, invert or clear the selection. Each change of pixels is a step of the tool's own
// undo; the tool's History step comes with Apply. The overlay dims what is outside the selection
// and runs the marching ants round the shape being dragged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/framework/canvas_gesture.hpp"

namespace vx {

class EditorContext;
struct ToolSettings;

// The selection modes.
enum class SelectionMode : std::uint8_t { Rectangle, Ellipse, Lasso, Brush, Erase };

// Carries out "Clear", "Invert", "Delete", "Fill", "Copy" or "Cut" (compared exactly) on the
// target layer and its selection; other words do nothing. The outcome shows in the document,
// the selection and the status. Each works inside the selection's bounds; on a layer of more
// than kCreativeAtOncePixels the pixels are made on a job and go in when it lands (an action
// asked for meanwhile follows it, and Apply waits for it).
void selection_action(EditorContext& app, std::string_view word);
inline constexpr const char* kSelectionJobLabel = "Working on the selection";
// The colour over a pixel with coverage t (straight alpha "over", colours packed R first).
std::uint32_t blend_over_color(std::uint32_t pixel, std::uint32_t colour, float t);

// The outline the overlay shows in layer pixels: the dragged rectangle or ellipse closed (its
// first point again at the end), else the lasso being drawn (open); empty below two points.
std::vector<ScreenPoint> selection_outline(const ToolSettings& s);

// The sheet's height: 160 for the shapes, 196 for Brush and Erase, plus the fill colour row.
float selection_sheet_height(const EditorContext& app);

}  // namespace vx

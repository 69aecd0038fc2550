// What the tools' scripted runs (--run) share: the canvas's measures, the rectangle the command
// line gives or a default one, the ellipse painted into a coverage grid from a rectangle, and
// the path of points a scripted stroke goes through. Each tool's run lives in the tool's file
// and is named by the `scripted.run` column of its hooks row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/core/bitmap.hpp"

namespace vx {

class EditorContext;

// The canvas as the runs measure it: width, height, shorter side, longer side.
struct ScriptCanvas {
    float W = 0, H = 0, m = 0, M = 0;
};
ScriptCanvas script_canvas(const EditorContext& app);

// A rectangle x, y, width, height in canvas pixels.
using ScriptRect = std::array<float, 4>;
// The command line's rectangle, else the share (x, y, width, height) of the canvas.
ScriptRect script_rect(const EditorContext& app, const std::optional<std::array<float, 4>>& given, ScriptRect shares);

// Every value (c, r) of the grid with ((c - cx) / (w / 2))^2 + ((r - cy) / (h / 2))^2 <= 1, at the
// integer coordinates, becomes 1; the others stay.
void fill_ellipse(FloatMask& grid, const ScriptRect& rect);
// The tool mask of the open tool gets the ellipse of --mask-rect, else of the shares given, and
// its overlay is marked stale. Nothing is painted without a tool mask.
void script_tool_mask(EditorContext& app, ScriptRect shares);

// Whether the object removal of a scripted Remove run may start in a screenshot run: the launch
// tool is Remove and VX_REMOVE_RUN is set to valid text.
bool scripted_removal_allowed(const EditorContext& app);

}  // namespace vx

// The layers rail over the left edge of the editor's canvas: its widget, which paints from the
// App and returns what the user did, and its host, which places it, slides it and applies the
// result (layers_rail_logic.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "app/editor/layers_rail_logic.hpp"

namespace vx {

class App;

// The rail at left edge x between top and bottom, the layer ids top first, p the eased slide.
RailResult layers_rail(App& app, float x, float top, float bottom, const std::vector<std::uint64_t>& ids, float p);

// Once a frame on the editor screen (after the canvas, so it floats above it): shown with no
// tool open or with Sticker, Text, Edit Layer or Markup; sheet_height is the open tool's sheet.
void layers_rail_host(App& app, float content_left, float content_top, float content_bottom, float sheet_height);

}  // namespace vx

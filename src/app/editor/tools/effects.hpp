// Effects: the filter catalogue as a grid of thumbnails of the target layer, one effect at a
// time with its strength and, for some, a setting; previewed and applied as Adjust is.
#pragma once

#include <cstdint>
#include <optional>

namespace vx {

class App;

// The preview of the chosen effect over the target layer.
void refresh_effect_preview(App& app);
// The chosen thumbnail again toggles the sliders; another one becomes the choice with setting
// 0.5, hides the sliders and refreshes at once. Nothing tapped does nothing.
void effect_picked(App& app, std::optional<std::uint8_t> effect);
// Makes the thumbnails for the open Effects session when they are missing.
void ensure_effect_thumbs(App& app);

}  // namespace vx

// Effects: the filter catalogue as a grid of thumbnails of the target layer, one effect at a
// time with its strength and, for some, a setting; previewed and applied as Adjust is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/widgets/swatches.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

// What Effects keeps between uses.
struct EffectsChoices {
    float setting = 0.5f;
    std::uint8_t category = 0;  // EffectCategory code
    bool sliders_open = false;
};

// What the open Effects works on.
struct EffectsWorking {
    std::uint8_t index = 0;  // the chosen effect; 0 is none
    float strength = 1.0f;
    // The target layer reduced and cover-fitted to 84 x 84: what the thumbnails show.
    std::optional<RgbaBitmap> thumb_picture;
    // The thumbnails and the tool session they were made for.
    std::vector<EffectThumb> thumbs;
    std::optional<std::uint64_t> thumbs_session;
    // What the full-resolution job was started with: index, strength, setting.
    std::optional<std::array<float, 3>> job;
};

class EditorContext;

// The preview of the chosen effect over the target layer.
void refresh_effect_preview(EditorContext& app);
// The chosen thumbnail again toggles the sliders; another one becomes the choice with setting
// 0.5, hides the sliders and refreshes at once. Nothing tapped does nothing.
void effect_picked(EditorContext& app, std::optional<std::uint8_t> effect);
// Makes the thumbnails for the open Effects session when they are missing.
void ensure_effect_thumbs(EditorContext& app);

}  // namespace vx

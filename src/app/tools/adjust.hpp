// Adjust's record, kept between uses, and what its sheet does with a picked chip (the colour
// adjustment it shares with Curves is in colour_hooks.hpp).
#pragma once

#include <cstdint>

#include "app/widgets/choosers.hpp"

namespace vx {

// What Adjust keeps between uses.
struct AdjustChoices {
    std::uint32_t row = 0;  // which adjustment the slider edits
};

class EditorContext;

// Adjust's sheet: a picked row becomes the slider shown; Reset restores the identity and
// refreshes.
void adjust_follow_up(EditorContext& app, const AdjustChoice& choice, bool slider_changed);

}  // namespace vx

// Adjust and what it shares with Curves: both open with the identity adjustment over the
// target layer, preview it live (reduced on large layers), apply it at full resolution on a
// job when the preview was reduced, and record an edit of the layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/widgets/choosers.hpp"
#include "engine/pixel/adjust.hpp"

namespace vx {

// What Adjust keeps between uses.
struct AdjustChoices {
    std::uint32_t row = 0;  // which adjustment the slider edits
};

// What Curves and Adjust work on: the adjustment their sheet edits (the identity when they
// open) and the adjustment their full-resolution job was started with, from which the edit
// record is built.
struct ColourWorking {
    AdjustParams params;
    std::optional<AdjustParams> job_params;
};

class App;
struct Layer;
enum class EditTool : std::uint8_t;

// The identity adjustment (with identity curves) over the target layer.
void start_colour_adjustment(App& app);
// The preview of the sheet's adjustment over the target layer.
void refresh_adjust_preview(App& app);
// The full-resolution job of the sheet's adjustment over the layer as the tool found it.
void start_adjust_full_resolution_job(App& app, const Layer& source);
// The edit record of the applied adjustment: the one the full-resolution job computed, else the
// sheet's.
std::string colour_edit_record(const App& app, EditTool tool);

// Adjust's sheet: a picked row becomes the slider shown; Reset restores the identity and
// refreshes.
void adjust_follow_up(App& app, const AdjustChoice& choice, bool slider_changed);

}  // namespace vx

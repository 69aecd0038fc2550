// Remove: brush over an object, and a job fills the hole. Its working record and its job.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/framework/mask_overlay.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

class EditorContext;

// Remove's working record: the brushed hole mask over the target layer.
struct RemoveState {
    FloatMask removal_mask;
    std::uint64_t removal_target = 0;
    float removal_brush_size = 10.0f;
    bool removal_fast = false;
    bool removal_mask_changed = true;
    MaskOverlayCache overlay;  // the red picture of the mask ("mask-overlay")
};
// Remove's working record: none until the tool opens on a layer it can paint over.
using RemoveWorking = std::optional<RemoveState>;

// Starts the object removal over Remove's brushed mask (coverage above 0.3 is the hole): the job
// reads the layer's shared pixels around the hole and hands back the box it changed, which lands
// in the layer's pixels; with nothing brushed it sets the status and starts nothing.
void remove_object_job(EditorContext& app);

// The hint line under Remove's mode chips: what the chosen mode is for.
std::string_view remove_sheet_hint(bool fast);

}  // namespace vx

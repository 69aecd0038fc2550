// The layers rail's geometry and the meaning of its result.
#include "app/editor/layers_rail_logic.hpp"

#include <algorithm>
#include <cmath>

#include "app/framework/document_steps.hpp"
#include "app/framework/layer_actions.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/room/app.hpp"

namespace vx {

// Converts between the document's layer order, bottom first, and the rail's rows, top first, and
// turns a finished rail result into document changes. The geometry functions are pure and build on
// rail_slot_top, so painting, dropping and the drop line agree as long as they get the same top.
// Document edits made directly here run inside commit_step, and targets are looked up again by id
// when applied.
std::vector<std::uint64_t> rail_row_ids(const Document& document) {
    std::vector<std::uint64_t> ids;
    ids.reserve(document.layers.size());
    for (auto it = document.layers.rbegin(); it != document.layers.rend(); ++it) ids.push_back(it->id);
    return ids;
}

// For content from 0 to 800 without a tool this gives 56 to 716. A tall sheet can put the bottom
// above the top, which callers must check.
RailBounds rail_bounds(float content_top, float content_bottom, bool tool_open, float sheet_height) {
    return {content_top + 56.0f, content_bottom - (tool_open ? sheet_height : 84.0f)};
}

float rail_left(float content_left, float p) { return content_left - kRailWidth * (1.0f - p); }

// Counts full 84-point slots, gap included: a rail from 56 to 716 has its footer at 566 and shows
// 5.
std::size_t rail_tiles_shown(float top, float bottom) {
    std::size_t k = 0;
    while (rail_slot_top(top, k) + kRailSlot <= bottom - kRailFooterHeight) ++k;
    return k;
}

float rail_scroll_limit(float top, float bottom, std::size_t n) {
    const float region = (bottom - kRailFooterHeight) - (top + kRailTilesTop);
    // The last tile's 6-point gap is not counted. Ten rows need 834 points, so a 500-point region
    // scrolls 334.
    return std::max(0.0f, kRailSlot * float(n) - kRailSlot + kRailTileHeight - region);
}

float rail_wheel_scroll(float scroll, float wheel_points, float limit) {
    const float s = scroll - wheel_points;
    // A NaN wheel value leaves the scroll alone, and the inner max keeps the clamp's bounds in
    // order.
    return std::isnan(s) ? scroll : std::clamp(s, 0.0f, std::max(limit, 0.0f));
}

float rail_edge_scroll_speed(float top, float bottom, float pointer_y) {
    const float lo = top + kRailTilesTop, hi = bottom - kRailFooterHeight;
    if (!(hi > lo)) return 0.0f;
    // In a short region the zones shrink to half each so they never overlap.
    const float zone = std::min(kRailEdgeZone, (hi - lo) / 2.0f);
    // With the region's top at 66, a pointer at 84 is halfway into the zone and gives -360; beyond
    // the end the speed stays at 720.
    if (pointer_y < lo + zone) return -kRailEdgeSpeed * std::min(1.0f, (lo + zone - pointer_y) / zone);
    if (pointer_y > hi - zone) return kRailEdgeSpeed * std::min(1.0f, (pointer_y - (hi - zone)) / zone);
    return 0.0f;
}

float rail_slot_top(float top, std::size_t slot) { return top + kRailTilesTop + kRailSlot * float(slot); }

std::size_t rail_drop_index(float top, float pointer_y) {
    const float r = std::round((pointer_y - (top + kRailTilesTop)) / kRailSlot);
    // Written as a negation so NaN also gives row 0; the cap below keeps the conversion to an
    // integer in range.
    if (!(r > 0.0f)) return 0;
    if (r >= 1e9f) return std::size_t(1e9);
    return std::size_t(r);
}

std::size_t rail_target_row(std::size_t drop_index, std::size_t n) { return std::min(drop_index, n == 0 ? 0 : n - 1); }

// The line sits mid-gap. For target row 2 and top 56 it is at 231 moving up and 315 moving down.
float rail_drop_line_y(float top, std::size_t target_row, std::size_t dragged_row) {
    return rail_slot_top(top, target_row) - 3.0f + (dragged_row < target_row ? kRailSlot : 0.0f);
}

// With 5 layers row 0 is index 4 and row 4 is index 0. Testing n first keeps n - 1 from wrapping.
std::size_t rail_row_to_index(std::size_t row, std::size_t n) { return n == 0 || row > n - 1 ? 0 : (n - 1) - row; }

float rail_footer_centre_y(float bottom, std::size_t i) {
    return bottom - kRailFooterHeight + 18.0f + kRailFooterGap * float(i);
}

void apply_rail_result(App& app, const RailResult& r) {
    if (r.tab_clicked) app.layers_rail_open = !app.layers_rail_open;
    if (r.add_photo) {
        open_picker(app, PickerMode::AddPhoto);
        // Opening the picker ends the handling; a reorder or action in the same result is dropped.
        return;
    }
    if (r.reorder) {
        // The drag is over even if the tile lands where it was; then no undo step is made.
        app.rail_drag.reset();
        const std::size_t n = app.document.layers.size();
        const std::size_t to = rail_row_to_index(r.reorder->row, n);
        const auto at = app.document.layer_index(r.reorder->layer);
        if (at && *at != to)
            commit_step(app, "Reorder layers", [&] { app.document.move_layer_to(r.reorder->layer, to); });
    }
    if (!r.action) return;
    const std::uint64_t id = r.action->layer;
    const std::string& what = r.action->id;
    if (what == "eye") {
        // Checked before the step, so a vanished layer leaves no empty undo entry.
        if (!app.document.layer_by_id(id)) return;
        commit_step(app, "Toggle visibility", [&] {
            Layer* l = app.document.layer_by_id(id);
            l->visible = !l->visible;
        });
    } else if (what == "lock") {
        if (!app.document.layer_by_id(id)) return;
        bool locked = false;
        commit_step(app, "Lock layer", [&] {
            Layer* l = app.document.layer_by_id(id);
            l->locked = !l->locked;
            locked = l->locked;
        });
        app.set_status(locked ? "Layer locked" : "Layer unlocked");
    } else if (what == "merge") {
        std::optional<std::uint64_t> merged;
        commit_step(app, "Merge down", [&] { merged = app.document.merge_down(id); });
        // Without a merged layer the selection stays as it was.
        if (merged) app.selected_layer = merged;
    } else if (what == "trash") {
        // The editor's one Delete: never the last layer, never a locked one.
        delete_layer(app, id);
    } else if (what == "select") {
        if (!app.document.layer_by_id(id)) return;
        app.selected_layer = id;
        // Selecting makes no undo step, and it opens Edit Layer only when no other tool is open.
        if (app.tool == Tool::None && tool_can_edit_layer(app)) open_tool(app, Tool::LayerEdit);
    } else if (what == "duplicate") {
        if (!app.document.layer_by_id(id)) return;
        std::optional<std::uint64_t> copy;
        commit_step(app, "Duplicate", [&] { copy = app.document.duplicate_layer(id); });
        if (copy) app.selected_layer = copy;
    }
    app.needs_render = true;
}

}  // namespace vx

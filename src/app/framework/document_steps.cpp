// Recording undo steps on the History or an open tool's own stack.
#include "app/framework/document_steps.hpp"

#include "app/framework/editor_context.hpp"
#include "engine/core/bitmap_tiles.hpp"

#include <algorithm>

namespace vx {

// Records edits as undo steps, cuts a tool's steps down to the tiles that changed, and repairs a
// selection whose layer is gone. record_step picks the stack, merges or pushes, and ends in
// document_changed. A tool step is reduced at once by keep_changed_tiles, or in two stages around
// a brush stroke: begin_tiled_step once the step is recorded, finish_tiled_step when the stroke
// has saved its tiles. cross_step later swaps such a patch with the document's pixels.
void validate_selected_layer(EditorContext& app) {
    if (app.selected_layer && app.document.layer_by_id(*app.selected_layer)) return;
    if (app.document.layers.empty()) app.selected_layer.reset();
    else app.selected_layer = app.document.layers.back().id;
}

std::optional<std::uint64_t> ensure_selected_layer(EditorContext& app) {
    if (app.selected_layer && app.document.layer_by_id(*app.selected_layer)) return app.selected_layer;
    const std::vector<Layer>& layers = app.document.layers;
    if (layers.empty()) {
        app.selected_layer.reset();
        return std::nullopt;
    }
    // The top layer is the fallback. With Photo layers 1 and 2 under a layer 3 of another kind,
    // the search from the back settles on 2.
    std::uint64_t id = layers.back().id;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (it->kind == LayerKind::Photo) {
            id = it->id;
            break;
        }
    app.selected_layer = id;
    return id;
}

Document& current_document(EditorContext& app) { return app.document; }

void document_changed(EditorContext& app) {
    ++app.document_revision;
    app.needs_render = true;
    // The test keeps an empty selection empty; validate_selected_layer alone would put it on the
    // top layer.
    if (app.selected_layer && !app.document.layer_by_id(*app.selected_layer)) validate_selected_layer(app);
}

void end_step_merge(EditorContext& app) { app.coalesce_label.clear(); }

void record_step(EditorContext& app, std::string_view label, Document before, StepRule rule) {
    const MonoTime now = app.now();
    const bool merge = rule == StepRule::MergeSameLabel;
    // OnOpenTool takes the tool's stack without looking for a snapshot; Plain and MergeSameLabel
    // take it only when there is one.
    const bool in_tool =
        rule == StepRule::OnOpenTool || (rule != StepRule::OnHistory && app.tools.tool_opening_snapshot);
    // A merged step only ever takes in the step on top of its stack, and only while nothing
    // waits to be redone; every other step, undo, redo and the tool's life end the window.
    const bool top_is_ours = in_tool ? !app.tools.tool_undo.empty() && app.tools.tool_redo.empty()
                                     : app.history.undo_count() > 0 && app.history.redo_count() == 0;
    if (merge && top_is_ours && label == app.coalesce_label &&
        seconds_between(app.coalesce_time, now) < kMergeSeconds) {
        // The window restarts with each merged edit, so edits at 0, 1 and 2 seconds make one step.
        // `before` is dropped, since the step on the stack already holds the older state.
        app.coalesce_time = now;  // the step already recorded takes this edit in
        if (!in_tool) app.history.follow(app.document);
    } else if (in_tool) {
        ToolStep step(std::move(before));
        // A merged step's document moves on after it is kept, so only a step of its own is
        // kept in tiles against the document it left.
        if (!merge) keep_changed_tiles(step, app.document);
        app.tools.tool_undo.push_back(std::move(step));
        if (app.tools.tool_undo.size() > kToolUndoLimit) app.tools.tool_undo.erase(app.tools.tool_undo.begin());
        app.tools.tool_redo.clear();
    } else {
        app.history.push(label, before, app.document);
    }
    if (merge) app.coalesce_label = std::string(label);
    else end_step_merge(app);
    app.coalesce_time = now;
    // Steps inside a tool become the document's with the tool's own step.
    if (!in_tool) app.unsaved = true;
    document_changed(app);
}

void keep_changed_tiles(ToolStep& step, const Document& after) {
    static_assert(kDeltaTile == kStrokeTile, "a patch's tiles are the brush stroke's tiles");
    if (step.patch) return;
    Layer* changed = nullptr;
    const Layer* now = nullptr;
    for (Layer& l : step.layers) {
        const Layer* a = after.layer_by_id(l.id);
        // Equal bitmap pointers mean shared pixels, so nothing needs comparing; a layer that
        // `after` lacks is passed over and stays whole.
        if (!l.bitmap || !a || a->bitmap == l.bitmap) continue;
        if (changed || !a->bitmap || a->bitmap->width != l.bitmap->width || a->bitmap->height != l.bitmap->height)
            return;  // more than one layer changed, or one changed size: kept whole
        changed = &l;
        now = a;
    }
    if (!changed) return;
    const RgbaBitmap& then = *changed->bitmap;
    // The limit is three quarters of the layer: of 100 tiles, 74 become a patch, while 75 leave
    // the bitmap whole.
    std::vector<std::uint32_t> differ = differing_tiles(then, *now->bitmap);
    // A step that changed nearly all of the layer keeps it whole, shared as it is.
    if (differ.size() * 4 >= tile_count(then.width, then.height) * 3) return;
    const TileDelta kept = gather_tiles(then, std::move(differ));
    step.patch = TilePatch{changed->id, then.width, then.height, kept.tiles,
                           std::vector<std::uint8_t>(kept.pixels.begin(), kept.pixels.end()), true};
    // Must come after gather_tiles, because `then` refers to this bitmap.
    changed->bitmap.reset();
}

void swap_tiles(RgbaBitmap& bitmap, TilePatch& patch) {
    if (bitmap.width != patch.width || bitmap.height != patch.height) return;
    const std::uint32_t tiles_x = (patch.width + kStrokeTile - 1) / kStrokeTile;
    constexpr std::size_t kTileBytes = std::size_t(kStrokeTile) * kStrokeTile * 4;
    for (std::size_t i = 0; i < patch.tiles.size(); ++i) {
        // A bitmap 100 wide has 2 tiles a row, so tile 3 is column 1, row 1; it starts at x 64 and
        // has 36 pixels of width inside.
        const std::uint32_t tx = patch.tiles[i] % tiles_x, ty = patch.tiles[i] / tiles_x;
        const std::uint32_t x0 = tx * kStrokeTile, y0 = ty * kStrokeTile;
        const std::uint32_t w = std::min(kStrokeTile, patch.width - x0), h = std::min(kStrokeTile, patch.height - y0);
        std::uint8_t* tile = patch.pixels.data() + i * kTileBytes;
        // Rows in the patch keep the full tile stride even at the bitmap's edge, and the bytes
        // past w stay as they are.
        for (std::uint32_t y = 0; y < h; ++y)
            std::swap_ranges(tile + std::size_t(y) * kStrokeTile * 4,
                             tile + std::size_t(y) * kStrokeTile * 4 + std::size_t(w) * 4,
                             bitmap.row(y0 + y) + std::size_t(x0) * 4);
    }
}

void begin_tiled_step(EditorContext& app, std::uint64_t layer_id) {
    if (app.tools.tool_undo.empty()) return;
    ToolStep& top = app.tools.tool_undo.back();
    Layer* then = top.layer_by_id(layer_id);
    const Layer* now = app.document.layer_by_id(layer_id);
    // Only a bitmap still shared with the document is let go. Once the two differ, the step's
    // bitmap holds the older pixels the undo needs, so this has to run before the stroke replaces
    // the document's.
    if (top.patch || !then || !now || !then->bitmap || then->bitmap != now->bitmap) return;
    top.patch = TilePatch{layer_id, then->bitmap->width, then->bitmap->height, {}, {}, false};
    then->bitmap.reset();
}

void finish_tiled_step(EditorContext& app, const BrushStroke& stroke) {
    for (auto it = app.tools.tool_undo.rbegin(); it != app.tools.tool_undo.rend(); ++it) {
        // The newest patch still waiting takes the tiles; complete ones are passed over.
        if (!it->patch || it->patch->complete) continue;
        TilePatch& p = *it->patch;
        if (p.width == stroke.width && p.height == stroke.height)
            for (std::size_t t = 0; t < stroke.saved.size(); ++t)
                if (const SavedTile* saved = stroke.saved[t]) {
                    p.tiles.push_back(std::uint32_t(t));
                    p.pixels.insert(p.pixels.end(), saved->begin(), saved->end());
                }
        p.complete = true;
        return;
    }
}

ToolStep cross_step(Document current, ToolStep& step) {
    ToolStep other(std::move(current));
    if (!step.patch) return other;
    Layer* now = other.layer_by_id(step.patch->layer_id);
    Layer* then = step.layer_by_id(step.patch->layer_id);
    if (now && then && now->bitmap && now->bitmap->width == step.patch->width &&
        now->bitmap->height == step.patch->height) {
        // After the swap the bitmap holds the step's side and the patch the document's side, so
        // the bitmap goes to the step and the patch to the returned one. Crossing back is the same
        // swap again.
        swap_tiles(bitmap_make_mut(now->bitmap), *step.patch);
        then->bitmap = std::move(now->bitmap);
        now->bitmap.reset();
        other.patch = std::move(step.patch);
    }
    // A moved-from optional still counts as filled, so without this the step would look patched
    // although it now has its bitmap.
    step.patch.reset();
    return other;
}

}  // namespace vx

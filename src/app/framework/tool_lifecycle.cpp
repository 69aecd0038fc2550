// The tool lifecycle: open (snapshot, baking, the tool's start), the live previews, apply
// (full-resolution job, edit record, one History step) and cancel. What differs per tool comes
// from the open tool's hooks row (tool_hooks.hpp); nothing here looks at a tool's code.
#include "app/framework/tool_lifecycle.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {
namespace {

void keep_or_pick_selection(EditorContext& app) {
    // Runs before the repaint is asked for, because after an apply or a cancel the selected id may
    // name a layer that is no longer in the document.
    validate_selected_layer(app);
    app.needs_render = true;
}

// A tool without a refresh hook does nothing here, so the callers below need no check of their
// own.
void run_refresh_of_open_tool(EditorContext& app) {
    if (const auto refresh = tool_hooks(app.tool).preview.refresh) refresh(app);
}

}  // namespace

std::string_view tool_history_label(Tool tool) { return tool_label(tool); }
bool tool_has_own_undo(Tool tool) { return tool_hooks(tool).flags.own_undo; }
bool tool_bakes_layers(Tool tool) { return tool_hooks(tool).flags.bakes_layers; }

// The pointer reaches into the snapshot itself, so it is good only until the snapshot is moved out
// or reset. Callers finish with it before that, or first copy the shared bitmap they need.
const Layer* opening_layer(const EditorContext& app, std::uint64_t id) {
    if (!app.tools.tool_opening_snapshot) return nullptr;
    for (const Layer& l : app.tools.tool_opening_snapshot->layers)
        if (l.id == id) return &l;
    return nullptr;
}

// Goes from the cheapest test to the dearest: the same shared bitmap, or two null ones, is equal
// without reading a pixel, and a single null one differs.
bool layer_pixels_differ(const SharedBitmap& now, const SharedBitmap& before) {
    if (now == before) return false;
    if (!now || !before) return true;
    if (now->width != before->width || now->height != before->height || now->byte_size() != before->byte_size())
        return true;
    // The size checks above keep this comparison inside both buffers; without them a smaller
    // earlier bitmap would be read past its end.
    return std::memcmp(now->pixels.data(), before->pixels.data(), now->byte_size()) != 0;
}

namespace {

bool same_layer(const Layer& a, const Layer& b) {
    // The pixel comparisons stand last, so a difference in a plain field ends the test before
    // large buffers are read.
    return a.id == b.id && a.name == b.name && a.kind == b.kind && a.x == b.x && a.y == b.y && a.sx == b.sx &&
           a.sy == b.sy && a.rotation == b.rotation && a.opacity == b.opacity && a.visible == b.visible &&
           a.locked == b.locked && a.blend == b.blend && a.text == b.text && a.shape == b.shape && a.edits == b.edits &&
           a.raw == b.raw && !layer_pixels_differ(a.bitmap, b.bitmap) && !layer_pixels_differ(a.original, b.original);
}

// A layer the tool added for its work and left as it made it.
bool untouched_working_layer(const Layer& layer) {
    if (layer.text || layer.shape) return false;
    if (!layer.bitmap) return true;
    const std::uint8_t* p = layer.bitmap->pixels.data();
    const std::size_t n = layer.bitmap->byte_size();
    // Looks at the alpha byte of each four-byte pixel, at offsets 3, 7, 11 and so on. One non-zero
    // alpha counts as drawn on; colour left under zero alpha does not.
    for (std::size_t i = 3; i < n; i += 4)
        if (p[i]) return false;
    return true;
}

}  // namespace

bool tool_left_document_unchanged(const Document& now, const Document& before) {
    if (now.width != before.width || now.height != before.height) return false;
    // Walks both stacks in step, with j at the next old layer to be matched. Old [A, B] against
    // new [A, W, B] with W blank matches A, skips W, matches B and ends at j = 2: unchanged.
    // Against [A] alone it ends at j = 1, so a removed layer counts as a change.
    std::size_t j = 0;
    for (const Layer& layer : now.layers) {
        if (j < before.layers.size() && layer.id == before.layers[j].id) {
            if (!same_layer(layer, before.layers[j])) return false;
            ++j;
        } else if (!untouched_working_layer(layer) || std::any_of(before.layers.begin(), before.layers.end(),
                                                                  [&](const Layer& l) { return l.id == layer.id; })) {
            return false;  // drawn on, or a layer of the document moved in the stack
        }
    }
    return j == before.layers.size();
}

bool full_resolution_pending(const EditorContext& app) {
    // An empty ticket never equals a running job's ticket, so a job the tool does not await does
    // not count as pending.
    return app.job && app.tools.job_ticket == app.job->ticket && app.tools.reduced_preview.has_value();
}
// ---------------------------------------------------------------- open

void cancel_tool_previews(EditorContext& app) {
    app.tools.reset_working();
    // The option record keeps the user's choices; what the tool worked on goes (its textures
    // are freed with it).
    ToolSettings fresh;
    // Copies only the CreativeChoices base part; the rest of the record stays freshly made.
    static_cast<CreativeChoices&>(fresh) = app.tool_settings;
    app.tool_settings = std::move(fresh);
}

void open_tool(EditorContext& app, Tool tool) {
    // Returns before anything is touched, so the open tool, its snapshot and its ticket survive
    // the refused call.
    if (app.job) return;
    ToolState& ts = app.tools;
    end_step_merge(app);
    // Has to come while app.tool still names the old tool and its records still hold the drag, as
    // both are replaced further down.
    stop_canvas_pointer(app);
    app.sheet = Sheet::None;
    app.tools.tool_undo.clear();
    app.tools.tool_redo.clear();
    // A tool replacing another starts a new session: the old one's results no longer apply.
    ++ts.session;
    ts.job_ticket.reset();
    ts.apply_when_job_lands = false;
    // A tool replacing another starts from fresh records (a closed tool's were reset on close).
    if (app.tool != Tool::None) cancel_tool_previews(app);
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    ts.refresh_pending_since.reset();
    if (tool == Tool::None) {
        app.tool = Tool::None;
        app.tools.tool_opening_snapshot.reset();
        app.needs_render = true;
        return;
    }
    const ToolHooks& hooks = tool_hooks(tool);
    // Taken before the baking, so that cancelling gives the layers back with their transforms
    // still separate from their pixels.
    app.tools.tool_opening_snapshot = app.document;
    if (hooks.flags.bakes_layers) {
        bool any = false;
        // One transformed layer is enough to have the whole stack baked; with none, the layers are
        // left alone.
        for (const Layer& l : app.document.layers) any = any || l.is_transformed();
        if (any)
            for (Layer& l : app.document.layers) l.bake_transform();
    }
    // Set before the start hook runs, since a helper that looks up the open tool's row would
    // otherwise find the old one.
    app.tool = tool;
    if (hooks.start) hooks.start(app);
    app.needs_render = true;
}

// ---------------------------------------------------------------- apply, cancel, close

void close_tool_state(EditorContext& app) {
    ToolState& ts = app.tools;
    end_step_merge(app);
    stop_canvas_pointer(app);
    app.tools.tool_opening_snapshot.reset();
    app.tools.tool_undo.clear();
    app.tools.tool_redo.clear();
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    ts.refresh_pending_since.reset();
    cancel_tool_previews(app);
    // A result still on its way belongs to the closed tool: let its job go.
    if (app.job && ts.job_ticket == app.job->ticket) let_go_job(app);
    ts.job_ticket.reset();
    ts.apply_when_job_lands = false;
    ++ts.session;
    // Comes last because the steps above may still need to know which tool is closing.
    app.tool = Tool::None;
}

// May run twice for one press. With a reduced preview the first pass starts the full-resolution
// job and returns; take_effect_result then clears the preview and calls this again, and the second
// pass goes on to commit and record.
void apply_tool(EditorContext& app) {
    ToolState& ts = app.tools;
    if (app.tool == Tool::None) {
        close_tool_state(app);
        app.needs_render = true;
        return;
    }
    const ToolHooks& hooks = tool_hooks(app.tool);
    // A slow preview may still be waiting for its refresh. It runs now, or Apply would commit a
    // result made with the previous parameters.
    if (ts.refresh_pending_since) {
        ts.refresh_pending_since.reset();
        run_refresh_of_open_tool(app);
    }
    // The full-size result is still being made, so pressing Apply again must not start a second
    // job.
    if (app.job && ts.reduced_preview) return;
    if (ts.reduced_preview && hooks.preview.start_full_resolution_job) {
        if (const Layer* source = opening_layer(app, ts.reduced_preview->layer_id)) {
            hooks.preview.start_full_resolution_job(app, *source);
            return;
        }
    }
    if (hooks.job.start_on_apply && !app.job && hooks.job.start_on_apply(app)) return;
    const Tool tool = app.tool;
    const CommitAnswer answer =
        hooks.commit ? hooks.commit(app) : (commit_tool_step(app) ? CommitAnswer::Done : CommitAnswer::Refused);
    // StayOpen and Refused both leave the snapshot and the tool in place, so a later Apply still
    // compares with the document as the tool found it.
    if (answer != CommitAnswer::Done) return;
    if (hooks.preview.edit_record && app.tools.tool_opening_snapshot && app.selected_layer) {
        if (const Layer* before = opening_layer(app, *app.selected_layer)) {
            // Keeps the oldest pixels through repeated edits. The first edit finds no original and
            // saves bitmap A; a second edit, starting from B, finds A as the original and keeps A,
            // not B.
            const SharedBitmap earliest = before->original ? before->original : before->bitmap;
            std::string record = hooks.preview.edit_record(app);
            if (Layer* layer = app.document.layer_by_id(*app.selected_layer);
                layer && layer_pixels_differ(layer->bitmap, before->bitmap)) {
                layer->edits.push_back(std::move(record));
                layer->original = earliest;
            }
        }
    }
    if (app.tools.tool_opening_snapshot) {
        Document before = std::move(*app.tools.tool_opening_snapshot);
        // Moving the document out leaves the optional engaged with a moved-from value, so it is
        // reset by hand.
        app.tools.tool_opening_snapshot.reset();
        // A tool that changed nothing records nothing and leaves no empty working layer behind.
        if (tool_left_document_unchanged(app.document, before)) {
            // Putting the old document back is what removes a blank working layer, which the
            // comparison above lets pass as unchanged.
            app.document = std::move(before);
            document_changed(app);
        } else {
            record_step(app, tool_history_label(tool), std::move(before));
        }
    }
    close_tool_state(app);
    keep_or_pick_selection(app);
}

void cancel_tool(EditorContext& app) {
    // Read first, because close_tool_state sets the tool to None and the flag could no longer be
    // looked up.
    const bool fit = tool_hooks(app.tool).flags.fit_on_cancel;
    ToolState& ts = app.tools;
    ts.refresh_pending_since.reset();
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    if (app.tools.tool_opening_snapshot) {
        app.document = std::move(*app.tools.tool_opening_snapshot);
        app.tools.tool_opening_snapshot.reset();
    }
    if (fit) app.fit_view = true;
    // Cancelling gives up whatever the tool was waiting for (close_tool_state lets its job go).
    close_tool_state(app);
    keep_or_pick_selection(app);
}

void take_effect_result(EditorContext& app, std::uint64_t layer_id, RgbaBitmap image) {
    ToolState& ts = app.tools;
    // Worked out before the ticket is cleared on the next line, as the ticket is half of the test.
    const bool ours = ts.job_ticket && tool_hooks(app.tool).preview.start_full_resolution_job;
    ts.job_ticket.reset();
    if (!ours) return;
    if (Layer* layer = app.document.layer_by_id(layer_id)) {
        layer->bitmap = share_bitmap(std::move(image));
        // The new pixels no longer come from the text, so the layer goes on as plain pixels.
        layer->text.reset();
    }
    // Must be cleared before apply_tool, which would otherwise take the preview as still reduced
    // and start the full-resolution job again instead of committing.
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    app.needs_render = true;
    apply_tool(app);
}

void take_full_resolution_result(EditorContext& app, JobResult& result, float) {
    // A result of another kind is ignored and leaves the ticket and the preview as they were.
    if (auto* r = std::get_if<EffectApplied>(&result)) take_effect_result(app, r->layer_id, std::move(r->image));
}

void open_export_screen(EditorContext& app) { open_export_screen(app, apply_tool); }

void open_export_screen(EditorContext& app, const std::function<void(EditorContext&)>& apply) {
    // With an empty apply function the open tool stays open, and the next check then keeps the
    // editor on screen unless a full-resolution job is pending.
    if (app.tool != Tool::None && apply) apply(app);
    // A tool that stays open after Apply (its job's result has not come yet) keeps the editor.
    if (app.tool != Tool::None && !full_resolution_pending(app)) return;
    app.sheet = Sheet::None;
    app.last_saved_picture.reset();
    app.screen = Screen::Share;
}

// ---------------------------------------------------------------- previews

void refresh_layer_preview(EditorContext& app, const std::function<RgbaBitmap(const RgbaBitmap&)>& op,
                           const std::function<RgbaBitmap(const RgbaBitmap&, PixelRect)>& part) {
    ToolState& ts = app.tools;
    if (!app.selected_layer) return;
    const std::uint64_t id = *app.selected_layer;
    const Layer* before = opening_layer(app, id);
    if (!before || !before->bitmap) return;
    // Starts from the opening pixels, not the layer's present ones, so moving a slider repeatedly
    // replaces the effect instead of stacking it.
    const SharedBitmap source = before->bitmap;
    const MonoTime start = app.now();
    const std::uint32_t k = tool_preview_factor(app);
    // Widened to 64 bits before multiplying, so a huge layer cannot wrap round. At factor 2, 4000
    // x 3000 is 12 million pixels and is reduced to 3 million; 2000 x 2000 is exactly the limit
    // and runs in full.
    const bool reduced = std::uint64_t(source->width) * source->height > kReducePreviewAbove && k >= 2;
    if (reduced) {
        SharedBitmap small;
        // Layer and factor are enough as a key, because the opening pixels stay the same while the
        // tool is open, and opening or closing a tool empties the cache.
        if (ts.reduced_source_cache && ts.reduced_source_cache->layer_id == id &&
            ts.reduced_source_cache->factor == k) {
            small = ts.reduced_source_cache->bitmap;
        } else {
            small = share_bitmap(downsample_box(*source, k));
            ts.reduced_source_cache = ReducedPreview{small, id, k};
        }
        SharedBitmap result = share_bitmap(op(*small));
        // The layer itself holds the unedited pixels while the reduced result is kept aside; this
        // also takes out an earlier full-size preview.
        if (Layer* layer = app.document.layer_by_id(id)) layer->bitmap = source;
        viewport_preview_changed(app.canvas.viewport, id, source, result, PreviewOperation{op, part});
        ts.reduced_preview = ReducedPreview{std::move(result), id, k};
    } else {
        RgbaBitmap result = op(*source);
        // With no reduced preview left, Apply skips the full-resolution job, since the layer
        // already holds the final pixels.
        ts.reduced_preview.reset();
        if (Layer* layer = app.document.layer_by_id(id)) {
            layer->bitmap = share_bitmap(std::move(result));
            layer->text.reset();
        }
    }
    ts.last_preview_ms = seconds_between(start, app.now()) * 1000.0f;
    app.needs_render = true;
}

void schedule_preview_refresh(EditorContext& app) {
    ToolState& ts = app.tools;
    if (ts.last_preview_ms > kSlowPreviewMs) {
        // Keeps the time of the first waiting change. If each new change restarted the clock, a
        // steady drag would put the refresh off until the button is released.
        if (!ts.refresh_pending_since) ts.refresh_pending_since = app.now();
        return;
    }
    ts.refresh_pending_since.reset();
    run_refresh_of_open_tool(app);
}

bool run_deferred_preview(EditorContext& app, bool pointer_held) {
    ToolState& ts = app.tools;
    if (!ts.refresh_pending_since) return false;
    // A change marked at 0 s still waits at 0.10 s while the button is held and runs at the first
    // update after 0.25 s; releasing at 0.10 s runs it at the next update.
    if (pointer_held &&
        seconds_between(*ts.refresh_pending_since, app.now()) * 1000.0f <= kDeferredRefreshSeconds * 1000.0f)
        return true;
    ts.refresh_pending_since.reset();
    run_refresh_of_open_tool(app);
    return false;
}

void preview_factor_changed(EditorContext& app, std::uint32_t new_factor) {
    ToolState& ts = app.tools;
    if (!ts.reduced_preview || ts.reduced_preview->factor == new_factor) return;
    // The cached source was reduced by the old factor. A waiting refresh is dropped as well,
    // because the one run here already uses the latest parameters.
    ts.reduced_source_cache.reset();
    ts.refresh_pending_since.reset();
    run_refresh_of_open_tool(app);
}

}  // namespace vx

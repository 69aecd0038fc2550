// The tool lifecycle: open (snapshot, baking, the per-tool start), the colour previews, apply
// (full-resolution job, edit record, one History step) and cancel. The per-tool rules live in
// one table indexed by the Tool code; the steps that differ per tool switch on the code.
#include "app/editor/tool_lifecycle.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/shell/app.hpp"
#include "app/editor/document_actions.hpp"
#include "app/shell/document_steps.hpp"
#include "app/shell/jobs.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/document/composite.hpp"
#include "engine/io/edit_records.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/creative/collage.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {
namespace {

// How each tool opens and closes (its label is the catalogue's): whether opening it bakes the
// layers' transforms, and whether its bar has its own Undo and Redo.
struct ToolLife {
    bool bakes;
    bool own_undo;
};

// Indexed by the numeric Tool code, so a row's position matters: a tool inserted in the middle of
// the enum needs its row at the same place here. Code 2, for example, reads {true, true}, meaning
// it bakes and has its own undo. Too many rows fail to compile, but a missing last row silently
// becomes {false, false}.
constexpr ToolLife kToolLife[kToolCount] = {
    {false, false}, {true, false},  {true, true},   {true, false},  {true, false},  {true, true},
    {true, true},   {true, true},   {true, false},  {true, true},   {false, false}, {false, false},
    {false, false}, {true, false},  {true, false},  {true, false},  {true, false},  {true, false},
    {false, false}, {true, true},   {true, true},   {false, true},  {true, true},   {false, false},
    {true, false},  {true, true},   {true, false},  {true, false},  {true, true},   {true, false},
    {true, false},  {true, false},  {false, false}, {true, true},   {true, false},  {false, true},
    {false, true},
};

// A code beyond the table falls back to row 0, {false, false}, instead of reading past the end.
const ToolLife& life_of(Tool tool) {
    const auto i = std::size_t(tool);
    return kToolLife[i < kToolCount ? i : 0];
}

// Finds a layer as it was when the tool opened. Gives null when there is no snapshot or when the
// layer was added after it was taken, so callers must check. The pointer points into the snapshot
// and dies as soon as that is reset or moved from.
const Layer* snapshot_layer(const App& app, std::uint64_t id) {
    if (!app.tool_opening_snapshot) return nullptr;
    for (const Layer& l : app.tool_opening_snapshot->layers)
        if (l.id == id) return &l;
    return nullptr;
}

// The tools whose apply adds an edit record and whose full-resolution result take_effect_result
// accepts. run_refresh_of_open_tool has to cover the same set.
bool is_colour_tool(Tool t) { return t == Tool::Curves || t == Tool::Adjust || t == Tool::Effects; }

// The target rule: the selected layer, else the topmost Photo layer, else the top layer.
std::optional<std::uint64_t> pick_target(App& app) { return ensure_selected_layer(app); }

// The picture the effect thumbnails are made from: the target reduced by area averaging to
// about 84 on its shorter side, then cover-fitted to 84 x 84.
RgbaBitmap effect_thumbnail_picture(const RgbaBitmap& src) {
    const std::uint32_t w = src.width, h = src.height;
    // The shorter side sets the scale, so both sides still cover 84 before the final fit: 672 x
    // 336 gives 0.25 and a reduced picture of 168 x 84. The inner 1 keeps an empty source from
    // dividing by zero, and the floors below stay at 1 or more.
    const float s = 84.0f / float(std::max(std::min(w, h), 1u));
    const auto rw = std::max<std::uint32_t>(std::uint32_t(std::floor(float(w) * s)), 1);
    const auto rh = std::max<std::uint32_t>(std::uint32_t(std::floor(float(h) * s)), 1);
    return fit_cover(resize_area(src, rw, rh), 84, 84);
}

// ---- per-tool hooks of tools whose working layers and steps are built with their own tools.
void prepare_tool_layer_stub(App&, Tool) {}
bool commit_tool_step_stub(App&) { return true; }
void refresh_layout_preview_stub(App&, Tool) {}
void begin_layer_edit_stub(App& app) { app.tools.layer_edit_mode = 0; }
// Text edits the selected text layer, or starts a new "Your text" layer centred on the canvas.
void start_text_edit(App& app) {
    // With a text layer selected, its stored spec is copied to app.text_spec as the working copy
    // and no layer is added.
    if (app.selected_layer)
        if (const Layer* l = app.document.layer_by_id(*app.selected_layer); l && l->text) {
            app.tools.text_edit_layer = l->id;
            app.text_spec = *l->text;
            return;
        }
    TextSpec spec = default_text_spec();
    spec.text = "Your text";
    // A tenth of the canvas's shorter side, at least 16: a 1000 x 800 canvas gives 80, while 120 x
    // 100 would give 10 and is raised to 16.
    spec.size = std::max(0.1f * float(std::min(app.document.width, app.document.height)), 16.0f);
    // open_tool has already taken its snapshot by now, so cancelling also removes this new layer.
    // The spec is attached to the layer afterwards, which is what lets a later opening recognise
    // it as editable text.
    const std::uint64_t id = app.document.add_image_layer("Text", LayerKind::Text, render_text_layer(spec), 10.0f);
    if (Layer* l = app.document.layer_by_id(id)) l->text = spec;
    app.tools.text_edit_layer = id;
    app.selected_layer = id;
    app.text_spec = std::move(spec);
}

// Fills the opening tool's working state. open_tool calls this before it sets app.tool, so code
// here must go by the `tool` argument, as app.tool still names the previous tool.
void start_for(App& app, Tool tool) {
    ToolState& ts = app.tools;
    switch (tool) {
        case Tool::Crop:
            // Starts as the full canvas, so applying without moving the frame crops to the size
            // the canvas already has.
            ts.crop_rect = CropRect{0.0f, 0.0f, float(app.document.width), float(app.document.height)};
            ts.crop_preset = 0;
            break;
        case Tool::Curves:
        case Tool::Adjust:
            // Curves and Adjust share app.adjust, so opening either one starts from defaults and
            // drops the values left by the other.
            app.adjust = AdjustParams::default_params();
            app.adjust.curves = default_curves();
            pick_target(app);
            break;
        case Tool::Effects:
            // The index and strength start over, but effect_setting is deliberately absent here
            // and keeps its value from the last use.
            ts.effect_index = 0;
            ts.effect_strength = 1.0f;
            ts.effect_thumb_picture.reset();
            if (auto id = ensure_selected_layer(app))
                if (const Layer* l = app.document.layer_by_id(*id); l && l->bitmap)
                    ts.effect_thumb_picture = effect_thumbnail_picture(*l->bitmap);
            break;
        case Tool::Resize: ts.resize_target = {app.document.width, app.document.height}; break;
        case Tool::Transform:
            ts.straighten_angle = 0.0f;
            ts.layer_scale = 1.0f;
            ts.layer_angle = 0.0f;
            // Cleared first so that without a selected layer no source from an earlier use
            // remains. The centre is kept in whole canvas pixels with the half size rounded down:
            // x 10 and width 5 give 12.
            ts.transform_source.reset();
            if (app.selected_layer)
                if (const Layer* l = app.document.layer_by_id(*app.selected_layer))
                    ts.transform_source = ToolState::TransformSource{
                        l->bitmap, l->id, l->x + std::int32_t(l->width() / 2), l->y + std::int32_t(l->height() / 2)};
            break;
        case Tool::Remove:
            ts.remove.reset();
            if (auto id = ensure_selected_layer(app))
                if (const Layer* l = app.document.layer_by_id(*id)) {
                    const std::uint32_t w = l->width(), h = l->height();
                    RemoveState r;
                    // The mask has the layer's own size, not the canvas's, so its values line up
                    // with the layer's pixels one to one.
                    r.removal_mask = FloatMask(w, h);
                    r.removal_target = l->id;
                    // 3.5 % of the layer's longer side, at least 10: a side of 2000 gives 70, a
                    // side of 200 would give 7 and becomes 10.
                    r.removal_brush_size = std::max(0.035f * float(std::max(w, h)), 10.0f);
                    ts.remove = std::move(r);
                }
            break;
        case Tool::RemoveBg:
        case Tool::Cutout:
            ts.cutout.reset();
            if (auto id = pick_target(app))
                if (const Layer* l = app.document.layer_by_id(*id)) {
                    const std::uint32_t w = l->width(), h = l->height();
                    CutoutState c;
                    // One mark per layer pixel, starting at 0 for unmarked. The product is taken
                    // in size_t so a large layer can't overflow 32 bits.
                    c.hints.assign(std::size_t(w) * h, 0);
                    // Shares the pixels from before any cut. commit_cutout cuts from this source,
                    // so inverting or trying another mask does not build on an earlier cut.
                    c.source = l->bitmap;
                    c.layer_id = l->id;
                    c.brush_size = std::max(0.03f * float(std::max(w, h)), 8.0f);
                    ts.cutout = std::move(c);
                }
            break;
        case Tool::Eraser: pick_target(app); break;
        case Tool::Text: start_text_edit(app); break;
        case Tool::Border:
            // Border and Frame share frame_style. A value of 2 or more was left by Frame, so
            // Border returns to its first style and default thickness; a Border style of 0 or 1 is
            // kept along with its thickness.
            if (ts.frame_style >= 2) {
                ts.frame_style = 0;
                ts.frame_thickness = 0.03f;
            }
            break;
        case Tool::Frame:
            if (ts.frame_style < 2) ts.frame_style = 2;
            break;
        case Tool::Draw: {
            const Layer* sel = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
            // A selected Drawing layer is continued. Anything else gets a transparent layer of the
            // canvas's size on top, which cancelling removes again because the snapshot is older.
            if (!sel || sel->kind != LayerKind::Drawing) {
                Layer layer = new_layer_from_image("Drawing", LayerKind::Drawing,
                                                   RgbaBitmap(app.document.width, app.document.height), 0, 0);
                // The id is read before the layer is moved into the list on the next line.
                app.selected_layer = layer.id;
                app.document.layers.push_back(std::move(layer));
            }
            break;
        }
        case Tool::Collage:
            // An existing working record keeps its photos; a fresh one begins with the flattened
            // document as its first photo.
            if (!ts.collage) {
                CollageState c;
                c.photos.push_back(flatten_document(app.document));
                ts.collage = std::move(c);
            }
            // open_tool leaves Collage out when it takes the snapshot, so it has to be taken here.
            // refresh_collage_preview runs only after this.
            app.tool_opening_snapshot = app.document;
            break;
        case Tool::LayerEdit: begin_layer_edit_stub(app); break;
        case Tool::Markup: ts.markup_layer.reset(); break;
        default: break;
    }
}


// The cut-out commit: the mask (inverted on request) becomes the layer's alpha, or a new
// "Cutout" sticker above the untouched layer.
void commit_cutout(App& app) {
    if (!app.tools.cutout) return;
    // The record is moved out and cleared first, so each early return below also ends the cut-out
    // state.
    CutoutState c = std::move(*app.tools.cutout);
    app.tools.cutout.reset();
    Layer* layer = app.document.layer_by_id(c.layer_id);
    // Without a mask there is nothing to cut, and the layer simply gets its opening pixels back.
    if (!c.mask) {
        if (layer) layer->bitmap = c.source;
        return;
    }
    GrayMask m = std::move(*c.mask);
    // Inverting swaps subject and background while keeping soft edges: 255 becomes 0 and 200
    // becomes 55.
    if (c.invert)
        for (std::uint8_t& v : m.data) v = std::uint8_t(255 - v);
    if (!c.source) return;
    RgbaBitmap result = multiply_alpha_by_mask(*c.source, m);
    if (c.as_sticker) {
        // Defaults for when the source layer is gone: the sticker then goes on top of the stack at
        // the canvas origin. Otherwise it takes the layer's position and the place directly above
        // it.
        std::int32_t x = 0, y = 0;
        std::size_t at = app.document.layers.size();
        if (layer) {
            layer->bitmap = c.source;
            x = layer->x;
            y = layer->y;
            at = *app.document.layer_index(c.layer_id) + 1;
        }
        Layer cut = new_layer_from_image("Cutout", LayerKind::Sticker, std::move(result), x, y);
        // The id must be read before `cut` is moved into the layer list.
        app.selected_layer = cut.id;
        app.document.layers.insert(app.document.layers.begin() + std::ptrdiff_t(at), std::move(cut));
    } else if (layer) {
        layer->bitmap = share_bitmap(std::move(result));
    }
}

bool prepares_layer(Tool t) {
    switch (t) {
        case Tool::FreeCrop: case Tool::ShapeCrop: case Tool::Dispersion: case Tool::Clone: case Tool::Stretch:
        case Tool::Motion: case Tool::Selection: case Tool::Enhance: case Tool::TiltShift: case Tool::Perspective:
        case Tool::Retouch: case Tool::Brushes: case Tool::Masks: case Tool::LensFlare: case Tool::ShapeMask:
        case Tool::Callout: return true;
        default: return false;
    }
}

void keep_or_pick_selection(App& app) {
    validate_selected_layer(app);
    app.needs_render = true;
}

// The table's apply column. False when apply must stop here (the tool stays open or returns
// without a History step).
bool commit_for(App& app, Tool tool) {
    switch (tool) {
        case Tool::None: app.tool = Tool::None; return false;
        case Tool::Crop:
            app.document.crop(app.tools.crop_rect);
            app.fit_view = true;
            return true;
        case Tool::Resize:
            // Each side is held at 1 or more, so a target of 0 can't produce an empty canvas.
            app.document.resize(std::max(app.tools.resize_target[0], 1u), std::max(app.tools.resize_target[1], 1u),
                                ResizeFilter::Lanczos3);
            app.fit_view = true;
            return true;
        case Tool::Upscale:
            if (!app.job) {
                // The job works on its own Document built from the current layers and size.
                // Returning false then stops apply_tool before it records a step.
                UpscaleJobInput input{Document{app.document.layers, app.document.width, app.document.height},
                                      UpscaleParams{}};
                start_upscale_job(app, std::move(input));
                return false;
            }
            return commit_tool_step_stub(app);
        case Tool::RemoveBg:
        case Tool::Cutout: commit_cutout(app); return true;
        case Tool::Fit:
        case Tool::Border:
        case Tool::Frame:
        case Tool::Collage: app.fit_view = true; return true;
        case Tool::LayerEdit: app.tools.layer_edit_mode = 0; return true;
        case Tool::Markup:
            if (app.tools.markup_layer) {
                if (const Layer* l = app.document.layer_by_id(*app.tools.markup_layer); l && l->bitmap) {
                    const RgbaBitmap& b = *l->bitmap;
                    // Looks at the alpha byte of each pixel, offsets 3, 7, 11 and so on, and stops
                    // at the first one that isn't 0. A markup layer with nothing visible on it is
                    // removed so that no blank layer stays in the document.
                    bool empty = true;
                    for (std::size_t i = 3; i < b.byte_size() && empty; i += 4) empty = b.pixels[i] == 0;
                    if (empty) app.document.remove_layer(l->id);
                }
            }
            app.tools.markup_layer.reset();
            return true;
        default: return commit_tool_step_stub(app);
    }
}

// Renders from the opening pixels, not from the preview. The parameters are stored in job_adjust
// or job_effect at the same moment, and the other one is cleared, so the edit record later
// describes what the job really rendered even if a control moved in the meantime.
void start_full_resolution_job(App& app, const Layer& source_layer) {
    ToolState& ts = app.tools;
    AdjustJobInput input;
    input.source = source_layer.bitmap;
    input.layer_id = source_layer.id;
    if (app.tool == Tool::Effects) {
        input.is_effect = true;
        input.effect = ts.effect_index;
        input.strength = ts.effect_strength;
        input.setting = ts.effect_setting;
        // The index travels as a float beside the two settings and is cast back in
        // edit_record_for; an 8-bit index survives that round trip exactly.
        ts.job_effect = std::array<float, 3>{float(ts.effect_index), ts.effect_strength, ts.effect_setting};
        ts.job_adjust.reset();
    } else {
        input.params = app.adjust;
        ts.job_adjust = app.adjust;
        ts.job_effect.reset();
    }
    start_adjust_job(app, std::move(input));
}

// Prefers the parameters the job was started with. Without a job the preview was already made at
// full resolution, and the live parameters are the ones behind it.
std::string edit_record_for(const App& app) {
    const ToolState& ts = app.tools;
    if (app.tool == Tool::Effects) {
        if (ts.job_effect)
            return effect_edit_record(std::uint8_t((*ts.job_effect)[0]), (*ts.job_effect)[1], (*ts.job_effect)[2]);
        return effect_edit_record(ts.effect_index, ts.effect_strength, ts.effect_setting);
    }
    return adjust_edit_record(app.tool == Tool::Curves ? EditTool::Curves : EditTool::Adjust,
                              ts.job_adjust ? *ts.job_adjust : app.adjust);
}

void run_refresh_of_open_tool(App& app) {
    if (app.tool == Tool::Curves || app.tool == Tool::Adjust) refresh_adjust_preview(app);
    else if (app.tool == Tool::Effects) refresh_effect_preview(app);
}

template <class Op>
void refresh_preview(App& app, Op op) {
    ToolState& ts = app.tools;
    if (!app.selected_layer) return;
    const std::uint64_t id = *app.selected_layer;
    const Layer* before = snapshot_layer(app, id);
    if (!before || !before->bitmap) return;
    const SharedBitmap source = before->bitmap;
    const MonoTime start = app.now();
    const std::uint32_t k = app.canvas.preview_factor;
    // Needs both more than 4,000,000 pixels and a canvas factor of 2 or more. A 2000 x 2000 layer
    // is exactly at the limit and stays at full size; 3000 x 2000 with factor 2 is reduced. The
    // product is taken in 64 bits to avoid overflow.
    const bool reduced = std::uint64_t(source->width) * source->height > kReducePreviewAbove && k >= 2;
    if (reduced) {
        SharedBitmap small;
        // The reduced copy depends only on the layer and the factor, so it is reused while a
        // slider moves and made again when either changes.
        if (ts.reduced_source_cache && ts.reduced_source_cache->layer_id == id && ts.reduced_source_cache->factor == k) {
            small = ts.reduced_source_cache->bitmap;
        } else {
            small = share_bitmap(downsample_box(*source, k));
            ts.reduced_source_cache = ReducedPreview{small, id, k};
        }
        SharedBitmap result = share_bitmap(op(*small));
        // An earlier full-size refresh may have written its result into the layer. The opening
        // pixels go back so that the layer and the reduced preview don't both carry the change.
        if (Layer* layer = app.document.layer_by_id(id)) layer->bitmap = source;
        ts.reduced_preview = ReducedPreview{std::move(result), id, k};
    } else {
        RgbaBitmap result = op(*source);
        ts.reduced_preview.reset();
        if (Layer* layer = app.document.layer_by_id(id)) {
            // The pixels no longer match what the text spec would draw, so the layer stops being
            // editable text. Cancelling brings the spec back from the snapshot.
            layer->bitmap = share_bitmap(std::move(result));
            layer->text.reset();
        }
    }
    // schedule_preview_refresh reads this time to decide whether the next change may refresh at
    // once.
    ts.last_preview_ms = seconds_between(start, app.now()) * 1000.0f;
    app.needs_render = true;
}

}  // namespace

std::string_view tool_history_label(Tool tool) { return tool_label(tool); }
bool tool_has_own_undo(Tool tool) { return life_of(tool).own_undo; }
bool tool_bakes_layers(Tool tool) { return life_of(tool).bakes; }

// Cheap tests come first: the same shared bitmap means no change, and one missing bitmap or
// another size means a change. Only equal sizes reach the byte comparison, which also finds that
// separately made but identical pixels do not differ.
bool layer_pixels_differ(const SharedBitmap& now, const SharedBitmap& before) {
    if (now == before) return false;
    if (!now || !before) return true;
    if (now->width != before->width || now->height != before->height || now->byte_size() != before->byte_size())
        return true;
    return std::memcmp(now->pixels.data(), before->pixels.data(), now->byte_size()) != 0;
}

// Needs a running job, the tool's ticket for that very job, and a reduced preview. An empty ticket
// does not match, so a job the tool isn't waiting for doesn't count.
bool full_resolution_pending(const App& app) {
    return app.job && app.tools.job_ticket == app.job->ticket &&
           app.tools.reduced_preview.has_value();
}

// ---------------------------------------------------------------- open

void open_tool(App& app, Tool tool) {
    // While any job runs the call changes nothing, not even the sheet or the undo stacks.
    if (app.job) return;
    ToolState& ts = app.tools;
    app.sheet = Sheet::None;
    app.tool_undo.clear();
    app.tool_redo.clear();
    // A tool replacing another starts a new session: the old one's results no longer apply.
    ++ts.session;
    ts.job_ticket.reset();
    ts.job_adjust.reset();
    ts.job_effect.reset();
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    ts.refresh_pending_since.reset();
    // None drops the snapshot without restoring it: the document stays as the previous tool left
    // it and no step is recorded. Use cancel_tool to go back.
    if (tool == Tool::None) {
        app.tool = Tool::None;
        app.tool_opening_snapshot.reset();
        app.needs_render = true;
        return;
    }
    // Taken before baking and before start_for, so cancelling undoes both the baked transforms and
    // any layer the start adds.
    if (tool != Tool::Collage) app.tool_opening_snapshot = app.document;
    if (tool_bakes_layers(tool)) {
        bool any = false;
        for (const Layer& l : app.document.layers) any = any || l.is_transformed();
        // One transformed layer is enough to bake the whole stack; with none, the layers are left
        // untouched.
        if (any)
            for (Layer& l : app.document.layers) l.bake_transform();
    }
    start_for(app, tool);
    app.tool = tool;
    if (prepares_layer(tool)) prepare_tool_layer_stub(app, tool);
    if (tool == Tool::Collage) refresh_collage_preview(app);
    if (tool == Tool::Border || tool == Tool::Frame || tool == Tool::Fit) refresh_layout_preview_stub(app, tool);
    if (tool == Tool::RemoveBg && ts.cutout) {
        const float w = float(app.document.width), h = float(app.document.height);
        // Begins with a box inset by 4 % on each side, in canvas pixels: a 1000 x 500 canvas gives
        // x 40, y 20, width 920, height 460. The search starts at once, which needs the record
        // start_for has just filled.
        ts.cutout->has_box = 1;
        ts.cutout->box = CropRect{0.04f * w, 0.04f * h, 0.92f * w, 0.92f * h};
        ts.cutout->as_sticker = false;
        cutout_job(app);
    }
    app.needs_render = true;
}

// ---------------------------------------------------------------- apply, cancel, close

void cancel_tool_previews(App& app) {
    // The masks, source copies and cached creative previews arrive with the tools that make
    // them; of the working state only the effect thumbnail picture lives here so far.
    app.tools.effect_thumb_picture.reset();
}

// Ends the session without touching the document, so callers must restore or record the snapshot
// before this. Settings such as effect_setting and frame_style are not reset and carry over to the
// next use.
void close_tool_state(App& app) {
    ToolState& ts = app.tools;
    app.tool_opening_snapshot.reset();
    app.tool_undo.clear();
    app.tool_redo.clear();
    cancel_tool_previews(app);
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    ts.refresh_pending_since.reset();
    ts.transform_source.reset();
    ts.text_edit_layer.reset();
    ts.remove.reset();
    ts.cutout.reset();
    ts.collage.reset();
    ts.job_adjust.reset();
    ts.job_effect.reset();
    // A result still on its way belongs to the closed tool: let its job go.
    if (app.job && ts.job_ticket == app.job->ticket) let_go_job(app);
    // Cleared after the comparison above, which needs it to tell this tool's job from another one
    // that should go on running.
    ts.job_ticket.reset();
    ++ts.session;
    app.tool = Tool::None;
}

// May run twice for one edit. With a reduced preview the first call only starts the
// full-resolution job and leaves the tool open; take_effect_result then places the pixels, clears
// the preview and calls again, and this second call commits.
void apply_tool(App& app) {
    ToolState& ts = app.tools;
    if (app.tool == Tool::None) {
        close_tool_state(app);
        app.needs_render = true;
        return;
    }
    // A change still waiting for its refresh has to be rendered first, or the step would miss the
    // last parameter values. The refresh can also create the reduced preview tested below.
    if (ts.refresh_pending_since) {
        ts.refresh_pending_since.reset();
        run_refresh_of_open_tool(app);
    }
    // The full-resolution job is already running, so pressing apply again must not start a second
    // one.
    if (app.job && ts.reduced_preview) return;
    if (ts.reduced_preview) {
        if (const Layer* source = snapshot_layer(app, ts.reduced_preview->layer_id)) {
            start_full_resolution_job(app, *source);
            return;
        }
    }
    const Tool tool = app.tool;
    // The Upscale job is not bound to the session: its result records its own step even after
    // the tool closed.
    if (!commit_for(app, tool)) return;
    if (is_colour_tool(tool) && app.tool_opening_snapshot && app.selected_layer) {
        if (const Layer* before = snapshot_layer(app, *app.selected_layer)) {
            // `original` holds the pixels from before the first recorded edit. If the layer
            // already had one it is passed on; otherwise the pixels at this opening become it.
            const SharedBitmap earliest = before->original ? before->original : before->bitmap;
            // Must be built before close_tool_state clears the job's parameters. It is attached
            // only if the pixels changed, so applying untouched defaults leaves no edit record.
            std::string record = edit_record_for(app);
            if (Layer* layer = app.document.layer_by_id(*app.selected_layer); layer && layer_pixels_differ(layer->bitmap, before->bitmap)) {
                layer->edits.push_back(std::move(record));
                layer->original = earliest;
            }
        }
    }
    if (app.tool_opening_snapshot) {
        // From here on pointers from snapshot_layer are invalid. The snapshot becomes the state
        // that undo returns to, and it has to be handed over before close_tool_state resets it.
        Document before = std::move(*app.tool_opening_snapshot);
        app.tool_opening_snapshot.reset();
        record_step(app, tool_history_label(tool), std::move(before));
    }
    close_tool_state(app);
    keep_or_pick_selection(app);
}

// Replaces the whole document with the snapshot, which also takes back canvas size, baked
// transforms and added layers. The view is fitted again for the tools listed below, before
// close_tool_state sets the tool to None.
void cancel_tool(App& app) {
    const Tool tool = app.tool;
    ToolState& ts = app.tools;
    ts.refresh_pending_since.reset();
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    if (app.tool_opening_snapshot) {
        app.document = std::move(*app.tool_opening_snapshot);
        app.tool_opening_snapshot.reset();
    }
    switch (tool) {
        case Tool::Crop: case Tool::ShapeCrop: case Tool::Resize: case Tool::Transform: case Tool::Fit:
        case Tool::Border: case Tool::Frame: case Tool::Collage: app.fit_view = true; break;
        default: break;
    }
    // Cancelling gives up whatever the tool was waiting for (close_tool_state lets its job go).
    close_tool_state(app);
    keep_or_pick_selection(app);
}

void take_effect_result(App& app, std::uint64_t layer_id, RgbaBitmap image) {
    ToolState& ts = app.tools;
    // Read before the ticket is cleared. A result arriving after the tool gave up its ticket, or
    // while another kind of tool is open, is dropped without touching the layer.
    const bool ours = ts.job_ticket && is_colour_tool(app.tool);
    ts.job_ticket.reset();
    if (!ours) return;
    if (Layer* layer = app.document.layer_by_id(layer_id)) {
        layer->bitmap = share_bitmap(std::move(image));
        layer->text.reset();
    }
    // Must be cleared before apply_tool runs again; otherwise apply would see a reduced preview
    // and start the job once more instead of committing.
    ts.reduced_preview.reset();
    ts.reduced_source_cache.reset();
    app.needs_render = true;
    apply_tool(app);
}

// Stores the mask in the working record and leaves the layer's pixels alone; commit_cutout does
// the cutting on apply. Returns false, with the ticket already given up, if the layer, the size or
// the number of mask bytes doesn't match the source.
bool take_cutout_mask(App& app, std::uint64_t layer_id, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> mask) {
    ToolState& ts = app.tools;
    const bool ours = ts.job_ticket.has_value();
    ts.job_ticket.reset();
    if (!ours || !ts.cutout || ts.cutout->layer_id != layer_id || !ts.cutout->source) return false;
    if (ts.cutout->source->width != width || ts.cutout->source->height != height ||
        mask.size() != std::size_t(width) * height)
        return false;
    GrayMask m;
    m.width = width;
    m.height = height;
    m.data = std::move(mask);
    ts.cutout->mask = std::move(m);
    app.needs_render = true;
    return true;
}

void open_export_screen(App& app) { open_export_screen(app, apply_tool); }

// Apply may only have started a full-resolution job, so the share screen can open while
// full_resolution_pending is still true. The last saved picture is forgotten because it may
// predate this edit.
void open_export_screen(App& app, const std::function<void(App&)>& apply) {
    if (app.tool != Tool::None && apply) apply(app);
    app.sheet = Sheet::None;
    app.last_saved_picture.reset();
    app.screen = Screen::Share;
}

// ---------------------------------------------------------------- previews

void refresh_adjust_preview(App& app) {
    const AdjustParams params = app.adjust;
    refresh_preview(app, [&](const RgbaBitmap& b) { return apply_adjustments(b, params); });
}

void refresh_effect_preview(App& app) {
    const ToolState& ts = app.tools;
    const FilterKind kind = ts.effect_index;
    const float strength = ts.effect_strength, setting = ts.effect_setting;
    refresh_preview(app, [&](const RgbaBitmap& b) { return apply_filter_mixed(b, kind, strength, setting); });
}

void schedule_preview_refresh(App& app) {
    ToolState& ts = app.tools;
    if (ts.last_preview_ms > kSlowPreviewMs) {
        // Later changes keep the first time stamp, so the wait counts from the first change not
        // yet shown and a long drag can't postpone the refresh forever.
        if (!ts.refresh_pending_since) ts.refresh_pending_since = app.now();
        return;
    }
    ts.refresh_pending_since.reset();
    run_refresh_of_open_tool(app);
}

// With the pointer held, a change marked at 0 s is rendered at the first call after 0.25 s; once
// the pointer is up, the next call renders it. False means either that nothing was waiting or that
// the refresh has just run.
bool run_deferred_preview(App& app, bool pointer_held) {
    ToolState& ts = app.tools;
    if (!ts.refresh_pending_since) return false;
    if (pointer_held && seconds_between(*ts.refresh_pending_since, app.now()) * 1000.0f <= kDeferredRefreshSeconds * 1000.0f)
        return true;
    ts.refresh_pending_since.reset();
    run_refresh_of_open_tool(app);
    return false;
}

void preview_factor_changed(App& app, std::uint32_t new_factor) {
    ToolState& ts = app.tools;
    // Full-size previews sit in the layer and don't depend on the factor, so they need no work
    // here. The refresh reads app.canvas.preview_factor, not `new_factor`, so the canvas must
    // already hold the new value.
    if (!ts.reduced_preview || ts.reduced_preview->factor == new_factor) return;
    ts.reduced_source_cache.reset();
    ts.refresh_pending_since.reset();
    run_refresh_of_open_tool(app);
}

// ---------------------------------------------------------------- cut-out

// The subject search of Remove BG and Cutout over the state's source, inside its box (canvas
// pixels, clipped to the layer) and with its Keep / Erase marks.
void cutout_job(App& app) {
    if (!app.tools.cutout) return;
    CutoutState& c = *app.tools.cutout;
    // Cleared before the checks, so a request that can't run isn't tried again by itself.
    c.run_requested = false;
    const Layer* layer = app.document.layer_by_id(c.layer_id);
    if (!layer || !c.source) return;
    CutoutJobInput input;
    if (c.has_box) {
        // The box is in canvas pixels and the search works in layer pixels, so the layer's
        // position is subtracted and the edges are clipped. A layer at x 100 and 400 wide with a
        // box from 40 to 960 gives edges of -60 and 860, clipped to 0 and 400.
        const float lx = float(layer->x), ly = float(layer->y);
        const float W = float(c.source->width), H = float(c.source->height);
        auto clip = [](float v, float hi) { return std::min(std::max(v, 0.0f), hi); };
        const float x0 = clip(c.box.x - lx, W), y0 = clip(c.box.y - ly, H);
        const float x1 = clip(c.box.x + c.box.width - lx, W), y1 = clip(c.box.y + c.box.height - ly, H);
        auto whole = [](float v) { return std::uint32_t(std::floor(v)); };
        // The start and the size are rounded down separately: edges 10.6 and 20.4 give x 10 and
        // width 9. A very thin box still gets a size of 1.
        input.box = CutBox{whole(x0), whole(y0), std::max(whole(x1 - x0), 1u), std::max(whole(y1 - y0), 1u)};
    }
    const bool has_keep = std::find(c.hints.begin(), c.hints.end(), kCutHintKeep) != c.hints.end();
    const bool has_hints = has_keep || std::find(c.hints.begin(), c.hints.end(), kCutHintErase) != c.hints.end();
    // Erase marks alone don't tell where the subject is, so the search needs a box or at least one
    // Keep mark.
    if (!input.box && !has_keep) {
        app.set_status("Drag a box around the subject (or press Auto), then mark Keep / Erase to refine");
        return;
    }
    input.image = *c.source;
    if (has_hints) input.hints = c.hints;
    input.layer_id = c.layer_id;
    input.params = GrabCutParams{5, 360, c.feather, std::uint8_t(c.edge_aware ? 1 : 0)};
    start_cutout_job(app, std::move(input));
}

// ---------------------------------------------------------------- object removal

void remove_object_job(App& app) {
    if (!app.tools.remove) return;
    const RemoveState& r = *app.tools.remove;
    const FloatMask& brushed = r.removal_mask;
    if (std::none_of(brushed.data.begin(), brushed.data.end(), [](float v) { return v > 0.0f; })) {
        app.set_status("Brush over the object you want to remove first");
        return;
    }
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    // The job starts from the layer's current pixels, not from the opening snapshot, so it sees
    // changes already made to the layer.
    if (!layer || !layer->bitmap) return;
    RemoveJobInput input;
    input.image = *layer->bitmap;
    // The soft brush mask becomes a hard one: values above 0.3 turn into 255, the rest into 0, so
    // 0.5 is removed and a faint 0.1 at the edge is kept. The loop stops at the shorter of the two
    // buffers.
    input.mask = GrayMask(brushed.width, brushed.height);
    for (std::size_t i = 0; i < brushed.data.size() && i < input.mask.data.size(); ++i)
        input.mask.data[i] = brushed.data[i] > 0.3f ? 255 : 0;
    input.layer_id = layer->id;
    input.fast = r.removal_fast;
    start_remove_object_job(app, std::move(input));
}

}  // namespace vx

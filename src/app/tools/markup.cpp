// Markup's actions, canvas gestures, sheet and overlays.
#include "app/tools/markup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/layer_actions.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/repaint.hpp"
#include "app/tools/brush_stroke.hpp"
#include "app/tools/colour_strip.hpp"
#include "app/tools/layer_gestures.hpp"
#include "app/tools/shape_preview.hpp"
#include "app/tools/sticker.hpp"
#include "app/widgets/markup_bars.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/stickers.hpp"
#include "engine/document/composite.hpp"
#include "engine/draw/shape.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {

// Lets the user draw, write and place shapes and stickers over the picture. Pen strokes all go
// into one transparent layer of the canvas's size, made on demand, while each shape, text or
// sticker becomes a layer of its own. Shapes and texts keep their spec beside the picture, so a
// change of colour, fill or wording edits the spec and then draws the layer again around the same
// centre. A pen stroke runs from begin_pen_stroke through paint_markup_to to end_brush_stroke, and
// the Blur pen may first wait for a job. The tab, pen and colour live in the kept choices; the
// layer id, drags and blurred copy live in the working record, part of which reset_markup_state
// clears at the start.
std::string_view markup_shape_name(ShapeKind kind) {
    constexpr std::string_view kNames[] = {"Rectangle", "Circle", "Line", "Arrow", "Star", "Heart"};
    const auto i = std::size_t(kind);
    // The enum's value is the index, so the table has to follow the order of ShapeKind; a value
    // past its end gets "Rectangle".
    return i < std::size(kNames) ? kNames[i] : kNames[0];
}

namespace {

MarkupChoices& choices(EditorContext& app) { return app.tools.kept<MarkupChoices>(); }
MarkupWorking& working(EditorContext& app) { return app.tools.working<MarkupWorking>(); }

// Converting a NaN or an out-of-range float to an integer is undefined, so NaN becomes 0 and the
// rest is clamped first. The clamp works in double because a float cannot hold INT32_MAX exactly.
// Examples: 2.5 gives 3, -2.5 gives -3 and 1e10 gives 2147483647.
std::int32_t rounded_i32(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(double(v));  // halves away from zero
    return std::int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// Moves the corner by half the change in size. With x = 100 and a width going from 50 to 80, the
// result is 100 + 25 - 40 = 85, and the centre stays at 125. When the width changes by an odd
// number the centre shifts by half a pixel: x = 10 with 5 to 8 gives 8.5, rounded to 9.
std::array<std::int32_t, 2> keep_centre_rounded(std::int32_t x, std::int32_t y, std::uint32_t ow, std::uint32_t oh,
                                                std::uint32_t nw, std::uint32_t nh) {
    return {rounded_i32(float(x) + float(ow) / 2.0f - float(nw) / 2.0f),
            rounded_i32(float(y) + float(oh) / 2.0f - float(nh) / 2.0f)};
}

std::uint64_t ensure_markup_layer(EditorContext& app) {
    MarkupWorking& w = working(app);
    // The id can outlive its layer, for instance after the layer was removed, so the document is
    // asked as well; a stale id leads to a new layer.
    if (w.layer && app.document.layer_by_id(*w.layer)) return *w.layer;
    // The layer starts at 0, 0 with the canvas's size, so image points are also its pixel
    // positions; paint_markup_to passes them on without an offset.
    Layer layer = new_layer_from_image("Markup", LayerKind::Drawing,
                                       transparent_bitmap(app.document.width, app.document.height), 0, 0);
    // The id is read before the layer is moved into the document.
    w.layer = layer.id;
    app.document.layers.push_back(std::move(layer));
    return *w.layer;
}

namespace {

// A new Markup text: centred, font 1, no outline, shadow or highlight, in the given size and
// colour.
TextSpec markup_text_spec(std::string text, float size, Rgba colour) {
    // The fields set here replace whatever default_text_spec returns, so the look of a new label
    // does not follow later changes to those defaults.
    TextSpec spec = default_text_spec();
    spec.text = std::move(text);
    spec.font = 1;
    spec.size = size;
    spec.color = colour;
    spec.align = TextAlign::Center;
    spec.outline = 0.0f;
    spec.outline_color = {42, 30, 46, 255};
    spec.letter_spacing = 0.0f;
    spec.line_height = 1.2f;
    spec.curve = 0.0f;
    spec.line_extra = 0.0f;
    spec.shadow = false;
    spec.background.reset();
    spec.font_name.reset();
    spec.runs.clear();
    spec.max_width.reset();
    spec.font_padding = false;
    return spec;
}

}  // namespace

void add_text_layer(EditorContext& app) {
    const MarkupChoices& k = choices(app);
    // The size is a fraction of the shorter side, with a floor of 14: on a 1000 by 800 canvas 0.1
    // gives 80, on a 100 by 100 canvas it would give 10 and becomes 14.
    const TextSpec spec = markup_text_spec(
        "Type here", std::max(k.text_size * float(std::min(app.document.width, app.document.height)), 14.0f), k.color);
    commit_step(
        app, tool_label(app.tool),
        [&] {
            const std::uint64_t id =
                app.document.add_image_layer("Text", LayerKind::Text, render_text_layer(spec), 10.0f);
            // Without the spec the layer would be a plain picture: selected_text_layer would not
            // find it and rerender_spec_layer would leave it alone.
            if (Layer* l = app.document.layer_by_id(id)) l->text = spec;
            app.selected_layer = id;
        },
        StepRule::OnOpenTool);
    app.needs_render = true;
    // Read by markup_text_tab, which hands it to the text editor when the sheet is next drawn.
    working(app).focus_request = true;
}

// Draws the layer from its spec, the shape's if it has one, otherwise the text's; a missing layer
// or one with neither spec is left as it is. Callers change the spec first and then call this
// within the same step, so that spec and pixels change together.
void rerender_spec_layer(EditorContext& app, std::uint64_t id) {
    Layer* layer = app.document.layer_by_id(id);
    if (!layer) return;
    RgbaBitmap picture;
    if (layer->shape) picture = render_shape_layer(*layer->shape);
    else if (layer->text) picture = render_text_layer(*layer->text);
    else return;
    // The old size has to be read before the new bitmap replaces it. A layer without a bitmap
    // counts as 0 by 0, so its new picture is centred on the layer's x and y.
    const std::uint32_t ow = layer->bitmap ? layer->bitmap->width : 0, oh = layer->bitmap ? layer->bitmap->height : 0;
    const auto [x, y] = keep_centre_rounded(layer->x, layer->y, ow, oh, picture.width, picture.height);
    layer->x = x;
    layer->y = y;
    layer->bitmap = share_bitmap(std::move(picture));
    app.needs_render = true;
}

// The colour is stored for what is drawn next in any case. Outside the Pen tab it also goes to the
// selected layer, if that is a shape or a text; on the Pen tab a selected layer keeps its colour.
void set_tool_color(EditorContext& app, Rgba c) {
    choices(app).color = c;
    if (choices(app).tab == MarkupTab::Pen || !app.selected_layer) return;
    const std::uint64_t id = *app.selected_layer;
    const Layer* sel = app.document.layer_by_id(id);
    if (!sel || (!sel->shape && !sel->text)) return;
    // The id is part of the label, as in "recolor12", so with MergeSameLabel the recolouring of
    // two different layers does not share a label.
    commit_step(
        app, "recolor" + std::to_string(id),
        [&] {
            Layer* l = app.document.layer_by_id(id);
            if (l->shape) l->shape->color = c;
            else if (l->text->background) {
                // On a highlighted text the colour goes to the highlight, which keeps its alpha,
                // and the letters turn white or dark for contrast. Red 229, 57, 53 has a luminance
                // of about 93 and gets white letters; yellow 253, 216, 53 has about 212 and gets
                // dark ones.
                const Rgba bg = *l->text->background;
                l->text->background = Rgba{c[0], c[1], c[2], bg[3]};
                const float lum = 0.2126f * float(c[0]) + 0.7152f * float(c[1]) + 0.0722f * float(c[2]);
                l->text->color = lum <= 150.0f ? Rgba{255, 255, 255, 255} : Rgba{20, 16, 24, 255};
            } else {
                l->text->color = c;
            }
            rerender_spec_layer(app, id);
        },
        StepRule::MergeSameLabel);
}

// Forgets the Markup layer's id, so the next stroke makes a new layer, and drops the blurred copy,
// which was made from an earlier state of the document. A kept Text tab falls back to Pen, while
// the other tabs stay as they were.
void reset_markup_state(EditorContext& app) {
    MarkupWorking& w = working(app);
    w.layer.reset();
    w.shape_drag = {};
    w.strip_pick.reset();
    w.blur_source = {};
    if (choices(app).tab == MarkupTab::Text) choices(app).tab = MarkupTab::Pen;
}

namespace {

float longer_side(const EditorContext& app) { return float(std::max(app.document.width, app.document.height)); }

// A layer a press or a tap may pick: not the canvas-filling background, not the Markup layer.
bool pickable(const EditorContext& app, std::uint64_t id) {
    const std::optional<std::size_t> index = app.document.layer_index(id);
    if (!index) return false;
    // The bottom layer is held back only while it covers the canvas; a smaller one can be picked
    // like the others.
    if (*index == 0 && layer_covers_canvas(app, 0)) return false;
    return id != app.tools.working<MarkupWorking>().layer.value_or(0);
}

// The Shapes tab's release: a new shape layer between the two points (a tap: a default box).
void finish_markup_shape(EditorContext& app, ShapeDrag drag) {
    const MarkupChoices& k = choices(app);
    const float dx = drag.end[0] - drag.start[0], dy = drag.end[1] - drag.start[1];
    // The distance is measured in screen pixels, so what counts as a tap does not depend on the
    // zoom: 10 image pixels at zoom 0.5 are 5 on the screen, below 8, and make a tap.
    if (std::hypot(dx, dy) * app.zoom < 8.0f) {
        const float m = float(std::min(app.document.width, app.document.height));
        const std::array<float, 2> c = drag.start;
        // The default box is centred on the tap, 0.28 of the shorter side wide and 0.196 high: 280
        // by 196 when that side is 1000.
        drag.start = {c[0] - 0.14f * m, c[1] - 0.098f * m};
        drag.end = {c[0] + 0.14f * m, c[1] + 0.098f * m};
    }
    const float w = markup_pen_width(app.document.width, app.document.height, k.pen);
    // Leaves room for the stroke, which reaches beyond the two points; a pen width of 10 gives a
    // margin of 34.
    const float margin = std::ceil(3.0f * w + 4.0f);
    const std::array<float, 2> o{std::min(drag.start[0], drag.end[0]) - margin,
                                 std::min(drag.start[1], drag.end[1]) - margin};
    ShapeSpec spec;
    spec.kind = k.shape_kind;
    spec.color = k.color;
    spec.width = w;
    spec.fill = k.fill && shape_allows_fill(k.shape_kind);
    // The spec's points count from the layer's own corner. With a margin of 34, a drag from 100,
    // 200 to 300, 260 puts the corner at 66, 166, a at 34, 34 and b at 234, 94. The drag's
    // direction is kept, which an arrow needs.
    spec.a = {drag.start[0] - o[0], drag.start[1] - o[1]};
    spec.b = {drag.end[0] - o[0], drag.end[1] - o[1]};
    commit_step(
        app, tool_label(app.tool),
        [&] {
            // floor rounds towards the upper left on negative positions too, where a plain cast
            // would turn -0.5 into 0 instead of -1.
            Layer layer = new_layer_from_image(markup_shape_name(spec.kind), LayerKind::Shape, render_shape_layer(spec),
                                               std::int32_t(std::floor(o[0])), std::int32_t(std::floor(o[1])));
            // The spec stays with the layer, so a later change of colour or fill can draw the
            // shape again.
            layer.shape = spec;
            app.selected_layer = layer.id;
            app.document.layers.push_back(std::move(layer));
        },
        StepRule::OnOpenTool);
    app.needs_render = true;
}

// The picture under the Markup layer (the document without it), which the Blur pen blurs.
Document under_markup(const EditorContext& app) {
    // The layer is taken out of a copy, so the open document keeps it. Left in, earlier strokes
    // would show up smeared in what the Blur pen paints.
    Document copy = app.document;
    if (const auto& layer = app.tools.working<MarkupWorking>().layer) copy.remove_layer(*layer);
    return copy;
}

// The blur grows with the picture: a longer side of 4000 gives 48, and below about 334 pixels the
// floor of 4 applies.
float blur_pen_sigma(const EditorContext& app) { return std::max(0.012f * longer_side(app), 4.0f); }

// The blurred picture under the Markup layer, made on the first Blur stroke of an opening.
const SharedBitmap& blur_source(EditorContext& app) {
    MarkupWorking& w = working(app);
    // Made once and then reused by later strokes until reset_markup_state or commit_markup drops
    // it.
    if (!w.blur_source) w.blur_source = share_bitmap(blur(flatten_document(under_markup(app)), blur_pen_sigma(app)));
    return w.blur_source;
}

// Flattening and blurring take about a tenth of a second a megapixel, so on a canvas larger than
// this the first Blur stroke's picture is made on a job while the canvas keeps the pointer.
constexpr std::uint64_t kBlurOnJobAbove = 500'000;  // canvas pixels
constexpr const char* kBlurJobLabel = "Preparing the blurred copy";

// The blurred picture is made on a job; when it lands the stroke begins and is painted through
// every point the pointer went meanwhile (and ends, when the button went up), unless the tool's
// undo moved on or the Markup layer went in the meantime.
void start_blur_job(EditorContext& app, std::uint64_t layer_id, const BrushParams& brush, ScreenPoint first) {
    // The undo depth at the press; a different depth at landing means the stroke no longer belongs
    // to the document as it stands.
    const std::size_t step = app.tools.tool_undo.size();
    wait_for_stroke_source(app, first);
    app.set_status(kBlurPreparingStatus);
    start_job(
        app, kBlurJobLabel,
        [picture = under_markup(app), sigma = blur_pen_sigma(app), brush, layer_id, step](JobSender sender) {
            SharedBitmap blurred = share_bitmap(blur(flatten_document(picture), sigma));
            sender.send(JobResult(HandOver{[blurred, brush, layer_id, step](EditorContext& app, float) {
                app.tools.job_ticket.reset();
                // Only this job's own message is cleared; one set in the meantime stays.
                if (app.status_text == kBlurPreparingStatus) app.status_text.clear();
                // Kept before the check below, so even when this stroke is dropped the next one
                // finds its picture ready and needs no job.
                working(app).blur_source = blurred;
                const Layer* layer = app.document.layer_by_id(layer_id);
                // The stroke may only begin on the layer it was pressed on. Otherwise the points
                // collected while waiting are thrown away, or they would be painted in the wrong
                // place.
                if (!layer || !layer->bitmap || working(app).layer != layer_id || app.tools.tool_undo.size() != step) {
                    app.tools.pending_stroke.reset();
                    return;
                }
                app.tools.active_stroke.emplace(*layer->bitmap, brush, blurred);
                begin_tiled_step(app, layer_id);
                // Comes after active_stroke is set, because paint_markup_to paints only when there
                // is an open stroke.
                replay_waiting_stroke(
                    app, [](EditorContext& a, ScreenPoint q) { paint_markup_to(a, q); },
                    [](EditorContext& a) { end_brush_stroke(a); });
            }}));
            request_repaint_from_any_thread();
        });
}

// The stroke of the chosen pen from `first`; the Blur pen's first stroke on a large canvas waits
// for its picture on a job, unless the stroke is scripted.
void begin_pen_stroke(EditorContext& app, ScreenPoint first, bool may_wait = true) {
    // A stroke still open is finished first, since active_stroke holds a single one.
    if (app.tools.active_stroke) end_brush_stroke(app);
    const std::uint64_t id = ensure_markup_layer(app);
    // The step's own change is empty; the pixels follow through paint_markup_to.
    commit_step(
        app, tool_label(app.tool), [] {}, StepRule::OnOpenTool);
    const Layer* layer = app.document.layer_by_id(id);
    if (!layer || !layer->bitmap) return;
    const MarkupChoices& k = choices(app);
    BrushParams brush;
    SharedBitmap source;
    // Pens below 4 paint with the chosen colour. From 4 on the brush is in Restore mode with the
    // blurred picture as its source, so the colour plays no part.
    if (k.pen >= 4) {
        brush = {.size = 0.05f * longer_side(app), .hardness = 0.5f, .flow = 1.0f, .mode = BrushMode::Restore};
        // A canvas of 1000 by 500 has exactly 500,000 pixels and is still blurred at once; 1000 by
        // 501 goes to the job. Once the blurred copy exists, later strokes start directly.
        if (may_wait && !working(app).blur_source &&
            std::uint64_t(app.document.width) * app.document.height > kBlurOnJobAbove)
            return start_blur_job(app, id, brush, first);
        source = blur_source(app);
    } else {
        brush = {.size = markup_pen_width(app.document.width, app.document.height, k.pen),
                 .hardness = 0.92f,
                 .flow = 1.0f,
                 .color = k.color,
                 .mode = BrushMode::Paint};
    }
    layer = app.document.layer_by_id(id);
    app.tools.active_stroke.emplace(*layer->bitmap, brush, source);
    begin_tiled_step(app, id);
    // Paints the first point right away, so that a press without movement goes through the brush
    // too.
    paint_markup_to(app, first);
}

}  // namespace

void paint_markup_to(EditorContext& app, ScreenPoint q) {
    const std::optional<std::uint64_t> id = working(app).layer;
    // While the blurred copy is being made there is no open stroke, and the point is kept for the
    // replay instead.
    if (!app.tools.active_stroke && keep_point_for_waiting_stroke(app, q)) return;
    if (!app.tools.active_stroke || !id) return;
    Layer* layer = app.document.layer_by_id(*id);
    // The stroke was set up for a bitmap of a certain size; if the layer is gone or its size
    // differs, the point is skipped rather than drawn into a picture that does not fit.
    if (!layer || !layer->bitmap || layer->width() != app.tools.active_stroke->width ||
        layer->height() != app.tools.active_stroke->height)
        return;
    const PixelRect dirty = draw_brush_stroke(*app.tools.active_stroke, q[0], q[1], bitmap_make_mut(layer->bitmap));
    mark_dirty_rect(app, layer->id, dirty);
}

namespace {

PointerAnswer markup_pointer(EditorContext& app, const CanvasFrame& f) {
    const PointerSample& s = f.sample;
    MarkupWorking& w = working(app);
    const MarkupChoices& k = choices(app);
    // A press that began on the colour strip, or a tap on it, belongs to the strip.
    if (colour_strip_holds(w.strip_rect, s, f.input)) return PointerAnswer::Taken;
    if (k.tab == MarkupTab::Pen) {
        // The stroke begins where the button went down, which may differ from the current point;
        // the next line then paints up to the pointer and closes the gap.
        if (s.press) begin_pen_stroke(app, s.press_origin ? screen_to_image(app, f.area, *s.press_origin) : s.q);
        if (s.press || s.drag) paint_markup_to(app, s.q);
        if (s.release) end_brush_stroke(app);
        // A frame in which the pen has nothing to do is passed on, so hovering does not hold the
        // pointer.
        return (s.press || s.drag || s.release) ? PointerAnswer::Taken : PointerAnswer::PassThrough;
    }
    // The selected layer's handles go first.
    if (layer_gestures(app, editor_view(app, f.area), s)) return PointerAnswer::Taken;
    bool taken = false;
    if (s.press) {
        taken = true;
        const ScreenPoint c = s.press_origin ? screen_to_image(app, f.area, *s.press_origin) : s.q;
        const std::optional<std::uint64_t> hit = app.document.layer_at(c[0], c[1]);
        const Layer* layer = hit ? app.document.layer_by_id(*hit) : nullptr;
        // A locked layer, the background and the Markup layer are not dragged. On the Shapes tab a
        // press on them, or on nothing, starts a shape instead.
        if (layer && pickable(app, *hit) && !layer->locked) {
            app.selected_layer = *hit;
            // The step is recorded at the press with no change of its own; the drag below then
            // moves the layer directly, without a step for each frame.
            commit_step(app, "Move", [] {});
            w.move = start_handle_drag(*app.document.layer_by_id(*hit), c, CanvasHandle{HandleKind::Move, 0});
        } else if (k.tab == MarkupTab::Shapes) {
            w.shape_drag = {true, c, s.q};
        }
    }
    if (s.drag && w.shape_drag.active) w.shape_drag.end = s.q, taken = true;
    // The picked layer follows the drag. (Only the handles of a layer selected before the press
    // are the layer gestures'; they took the frame above when they had it.)
    if (s.drag && !w.move.dragged_handle.is_none()) {
        if (drag_layer_handle(app.document, w.move, s.q, false, app.zoom, w.guides)) app.needs_render = true;
        taken = true;
    }
    if (s.release) {
        // The exchange clears the flag and tells whether a shape was being drawn, so one drag
        // makes at most one shape.
        if (std::exchange(w.shape_drag.active, false)) finish_markup_shape(app, w.shape_drag);
        w.move = {};
        w.guides = {};
        taken = true;
    }
    // The release above has already cleared the move, so a click that arrives in the same frame
    // gets past this test. Unlike the press, a click also selects a locked layer.
    if (s.click && w.move.dragged_handle.is_none()) {
        taken = true;
        const std::optional<std::uint64_t> hit = app.document.layer_at(s.q[0], s.q[1]);
        if (hit && pickable(app, *hit)) {
            app.selected_layer = *hit;
        } else {
            // A click on nothing pickable clears the selection; on the Text tab it also adds a
            // text there.
            app.selected_layer.reset();
            if (k.tab == MarkupTab::Text) {
                add_text_layer(app);
                if (Layer* l = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr) {
                    // add_text_layer does not know the point, so the new layer is centred on it
                    // here: 200 pixels wide and clicked at 500, it starts at 400.
                    l->x = rounded_i32(s.q[0] - float(l->width()) / 2.0f);
                    l->y = rounded_i32(s.q[1] - float(l->height()) / 2.0f);
                }
            }
        }
        app.needs_render = true;
    }
    return taken ? PointerAnswer::Taken : PointerAnswer::PassThrough;
}

// Drops the drags without finishing them: a shape still being drawn makes no layer, because
// finish_markup_shape is reached only through a release.
void markup_stop(EditorContext& app) {
    stop_layer_gestures(app);
    working(app).shape_drag = {};
    working(app).move = {};
    working(app).guides = {};
}

void start_markup(EditorContext& app) { reset_markup_state(app); }

// A Markup layer left fully transparent is dropped; the blurred copy goes.
CommitAnswer commit_markup(EditorContext& app) {
    MarkupWorking& w = working(app);
    if (w.layer)
        if (const Layer* l = app.document.layer_by_id(*w.layer); l && l->bitmap) {
            const RgbaBitmap& b = *l->bitmap;
            bool empty = true;
            // Looks at the alpha byte of each pixel, the fourth of its four, and ends at the first
            // one that is not 0; colour under zero alpha does not count.
            for (std::size_t i = 3; i < b.byte_size() && empty; i += 4) empty = b.pixels[i] == 0;
            if (empty) app.document.remove_layer(l->id);
        }
    w.layer.reset();
    w.blur_source = {};
    return CommitAnswer::Done;
}

const Layer* selected_text_layer(EditorContext& app) {
    const Layer* l = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    return l && l->text ? l : nullptr;
}

void markup_text_tab(EditorContext& app) {
    MarkupChoices& k = choices(app);
    const Layer* layer = selected_text_layer(app);
    if (!layer) {
        if (option_chip("+ Add text", false).clicked) add_text_layer(app);
        return;
    }
    const std::uint64_t id = layer->id;
    // The editor and the slider work on a copy, and comparing it with the layer's spec shows
    // whether anything changed; an idle frame therefore records no step.
    TextSpec copy = *layer->text;
    markup_text_editor(copy, TextFieldKey{id, app.tools.session}, k.color, working(app).focus_request, app.icons);
    // Here the floor is 10, not the 14 of a new text: 0.03 of a 300 pixel side would be 9 and
    // becomes 10.
    if (param_slider("Size", k.text_size, 0.03f, 0.3f, SliderDisplay::Hundredths))
        copy.size = std::max(float(std::min(app.document.width, app.document.height)) * k.text_size, 10.0f);
    if (!(copy == *layer->text)) {
        commit_step(
            app, "mktext" + std::to_string(id),
            [&] {
                app.document.layer_by_id(id)->text = std::move(copy);
                rerender_spec_layer(app, id);
            },
            StepRule::MergeSameLabel);
    }
}

void markup_shapes_tab(EditorContext& app) {
    MarkupChoices& k = choices(app);
    const bool fill = markup_shape_bars(k.shape_kind, k.fill, app.icons);
    // A new shape kind affects only the next shape; a switch of the fill goes on to the selected
    // one.
    if (fill == k.fill) return;
    k.fill = fill;
    const Layer* l = app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
    // The choice is already stored, so a selected layer that cannot be filled stays unchanged
    // while the next shape still follows it.
    if (!l || !l->shape || !shape_allows_fill(l->shape->kind)) return;
    const std::uint64_t id = l->id;
    commit_step(app, "Shape fill", [&] {
        app.document.layer_by_id(id)->shape->fill = fill;
        rerender_spec_layer(app, id);
    });
}

void markup_stickers_tab(EditorContext& app) {
    const float h = std::max(ImGui::GetContentRegionAvail().y - 4.0f, 64.0f);
    std::optional<std::string> picked;
    if (ImGui::BeginChild("mk-emoji", ImVec2(0, h), false))
        picked = emoji_grid(app.tools.kept<StickerChoices>().thumbs);
    // ImGui needs EndChild whatever BeginChild returned, so it stands outside the condition.
    ImGui::EndChild();
    if (!picked) return;
    const std::uint32_t side = sticker_side(app.document.width, app.document.height, 0.28f);
    RgbaBitmap picture = sticker_layer_image(*picked, side);
    commit_step(
        app, tool_label(app.tool),
        [&] {
            app.selected_layer = app.document.add_image_layer(*picked, LayerKind::Sticker, std::move(picture), 1.0f);
        },
        StepRule::OnOpenTool);
    app.needs_render = true;
}

void markup_sheet(EditorContext& app) {
    MarkupChoices& k = choices(app);
    if (const std::optional<std::uint8_t> tab = markup_mode_bar(std::uint8_t(k.tab), app.icons)) {
        // A stroke or shape begun on the old tab is closed or dropped before the tab changes, so
        // it cannot go on under the new tab's rules.
        end_brush_stroke(app);
        working(app).shape_drag = {};
        k.tab = MarkupTab(*tab);
        if (k.tab == MarkupTab::Emoji) ensure_sticker_thumbs(app);
        // Entering the Text tab without a selected text adds one at once, so there is something to
        // type into.
        if (k.tab == MarkupTab::Text && !selected_text_layer(app)) add_text_layer(app);
    }
    ImGui::Dummy(ImVec2(1, 4));
    switch (k.tab) {
        case MarkupTab::Pen: markup_pen_bar(k.pen, k.color, app.icons); break;
        case MarkupTab::Shapes: markup_shapes_tab(app); break;
        case MarkupTab::Text: markup_text_tab(app); break;
        // Returns early, since stickers have no use for the palette below.
        case MarkupTab::Emoji: markup_stickers_tab(app); return;
    }
    // With no text selected the tab shows just its add button, and the palette is left out.
    if (k.tab == MarkupTab::Text && !selected_text_layer(app)) return;
    if (const std::optional<Rgba> c = markup_palette_row(k.color)) set_tool_color(app, *c);
}

float markup_sheet_height(const EditorContext& app) {
    // Asked for the current tab, so the sheet's height follows a change of tab.
    switch (app.tools.kept<MarkupChoices>().tab) {
        case MarkupTab::Text: return 214;
        case MarkupTab::Emoji: return 236;
        case MarkupTab::Pen:
        case MarkupTab::Shapes: break;
    }
    return 178;
}

void markup_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    const MarkupChoices& k = choices(app);
    if (k.tab != MarkupTab::Emoji) colour_strip_overlay(app, painter);
    const MarkupWorking& w = working(app);
    // The shape exists only as this preview until the release turns it into a layer.
    if (w.shape_drag.active)
        paint_markup_shape_preview(painter, view, k.shape_kind, w.shape_drag,
                                   markup_pen_width(app.document.width, app.document.height, k.pen), k.color);
}

// The Pen tab draws; the other tabs leave the wheel to the selected layer.
bool markup_moves_layers(const EditorContext& app) { return app.tools.kept<MarkupChoices>().tab != MarkupTab::Pen; }

// The scripted stroke: the chosen pen from the middle of the canvas's left edge.
void begin_markup_stroke(EditorContext& app) {
    // The false keeps the Blur pen off the job, so the stroke is open as soon as this returns. On
    // a 1000 by 800 canvas it starts at 150, 400.
    begin_pen_stroke(app, {0.15f * float(app.document.width), 0.5f * float(app.document.height)}, false);
    if (working(app).layer) app.selected_layer = working(app).layer;
}

// --run: a yellow pen wave, an arrow, a box and a circle, a "Look here!" label and a tilted
// heart; the tab of --step shows.
void markup_run(EditorContext& app) {
    MarkupChoices& k = choices(app);
    const ScriptCanvas c = script_canvas(app);
    // Made first, so the pen layer lies below the shapes, the label and the heart added after it.
    const std::uint64_t markup = ensure_markup_layer(app);
    k.pen = 2;
    k.color = Rgba{253, 216, 53, 255};
    if (Layer* layer = app.document.layer_by_id(markup); layer && layer->bitmap) {
        RgbaBitmap& pixels = bitmap_make_mut(layer->bitmap);
        BrushStroke stroke(pixels, BrushParams{.size = std::max(0.018f * c.M, 2.0f),
                                               .hardness = 0.92f,
                                               .flow = 1.0f,
                                               .color = k.color,
                                               .mode = BrushMode::Paint});
        // 61 points make the wave: x runs from 0.12 to 0.42 of the width, while y swings by 0.06
        // of the height around 0.82, for about 1.4 periods. Subtracting the layer's corner turns
        // canvas points into layer pixels.
        for (int i = 0; i <= 60; ++i) {
            const float t = float(i) / 60.0f;
            draw_brush_stroke(stroke, (0.12f + 0.3f * t) * c.W - float(layer->x),
                              (0.82f + 0.06f * std::sin(-9.0f * t)) * c.H - float(layer->y), pixels);
        }
    }
    const Rgba red{229, 57, 53, 255};
    add_shape_layer(app.document, ShapeKind::Arrow, {0.18f * c.W, 0.2f * c.H}, {0.4f * c.W, 0.38f * c.H}, red);
    add_shape_layer(app.document, ShapeKind::Rect, {0.62f * c.W, 0.62f * c.H}, {0.88f * c.W, 0.78f * c.H},
                    Rgba{30, 136, 229, 255});
    const std::uint64_t circle =
        add_shape_layer(app.document, ShapeKind::Ellipse, {0.42f * c.W, 0.3f * c.H}, {0.7f * c.W, 0.55f * c.H}, red);
    TextSpec spec = markup_text_spec("Look here!", 0.07f * c.m, Rgba{255, 255, 255, 255});
    spec.background = red;
    const std::uint64_t text = app.document.add_image_layer("Text", LayerKind::Text, render_text_layer(spec), 10.0f);
    if (Layer* l = app.document.layer_by_id(text)) {
        l->text = spec;
        l->x = round_i32(0.5f * c.W - float(l->width()) / 2.0f);
        l->y = round_i32(0.12f * c.H - float(l->height()) / 2.0f);
    }
    RgbaBitmap heart = trim_transparent(render_sticker("Heart", saturating_u32(0.16f * c.m)), 2);
    const std::uint64_t sticker = app.document.add_image_layer("Heart", LayerKind::Sticker, std::move(heart), 1.0f);
    if (Layer* l = app.document.layer_by_id(sticker)) {
        l->x = round_i32(0.82f * c.W - float(l->width()) / 2.0f);
        l->y = round_i32(0.3f * c.H - float(l->height()) / 2.0f);
        l->rotation = 14.0f;
    }
    switch (app.launch.step) {
        case 3:
            k.tab = MarkupTab::Emoji;
            ensure_sticker_thumbs(app);
            break;
        case 2: k.tab = MarkupTab::Text; break;
        case 1: k.tab = MarkupTab::Pen; break;
        default: k.tab = MarkupTab::Shapes; break;
    }
    // The Text tab shows its editor only for a selected text, so the label is selected there and
    // the circle on the other tabs.
    app.selected_layer = k.tab == MarkupTab::Text ? text : circle;
    // Set last, because the pen wave above needed yellow.
    k.color = red;
    app.needs_render = true;
}

}  // namespace

constinit const ToolHooks kMarkupHooks{.flags = {.own_undo = true},
                                       .start = start_markup,
                                       .commit = commit_markup,
                                       .sheet = {.draw = markup_sheet, .height_now = markup_sheet_height},
                                       .canvas = {.dispatch = CanvasDispatch::First,
                                                  .pointer = markup_pointer,
                                                  .stop = markup_stop,
                                                  .moves_layers = markup_moves_layers,
                                                  .overlay = markup_overlay},
                                       .scripted = {.run = markup_run, .begin_stroke = begin_markup_stroke}};

}  // namespace vx

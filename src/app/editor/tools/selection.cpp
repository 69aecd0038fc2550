// Selection: its gestures, actions, sheet and overlay.
#include "app/editor/tools/selection.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/mask_overlay.hpp"
#include "app/framework/overlays.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/repaint.hpp"
#include "app/widgets/mask_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/live.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

// Builds a float mask over the target layer from pointer gestures and applies the sheet's actions
// to the pixels it covers. Rectangle, ellipse and lasso gestures keep an outline in the tool
// settings and rasterise it into the mask on release, while brush and erase stamp the mask
// directly. The actions first find the mask's bounds, then work row by row inside them, and the
// document as it was before is recorded as one step. The overlay draws the same mask and outline,
// so gesture code has to raise mask_changed or mark the stamped area for the picture to follow.
std::uint8_t round_byte(float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Puts the first channel in the lowest byte, the order in which fill_selected packs and unpacks
// its pixels; both must agree or channels would swap.
std::uint32_t packed(Rgba c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

// The rows y0..y1 and columns x0..x1 (half-open) that hold every value above 0 of a w x h
// mask; empty (x0 == x1) when none is. Each row is scanned on the pool and the rows' own
// extents are joined in row order afterwards, so the answer never depends on the split.
PixelRect selected_bounds(const HugeVec<float>& mask, std::uint32_t w, std::uint32_t h) {
    // A row starts as first = w and last = 0, an impossible extent that stands for nothing
    // selected. Each worker writes the entries of its own rows, so no locking is needed.
    std::vector<std::uint32_t> first(h, w), last(h, 0);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const float* row = mask.data() + y * w;
                std::uint32_t x = 0;
                while (x < w && !(row[x] > 0.0f)) ++x;
                // Leaves the row's empty extent in place. It also guards the backward scan below,
                // which has no lower limit of its own and relies on row[x] being above 0 to stop.
                if (x == w) continue;
                std::uint32_t e = w;
                while (!(row[e - 1] > 0.0f)) --e;
                first[y] = x;
                last[y] = e;
            }
        },
        16);
    std::uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        if (first[y] >= last[y]) continue;
        x0 = std::min(x0, first[y]);
        x1 = std::max(x1, last[y]);
        y0 = std::min(y0, y);
        // Rows are visited in rising order, so the last row with a selection leaves the final
        // half-open end.
        y1 = y + 1;
    }
    if (x1 <= x0) return {};
    return PixelRect{x0, y0, x1, y1};
}

// Runs fn(x0, x1, y) for every row of the rectangle, the rows spread over the pool.
template <class F>
void each_rect_row(const PixelRect& r, F&& fn) {
    // Rows are counted from 0 for the pool and shifted back by r.y0 for fn. Calls for different
    // rows may run at the same time, so fn must write to its own row only.
    parallel_rows(
        std::size_t(r.y1 - r.y0),
        [&](std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i) fn(r.x0, r.x1, r.y0 + std::uint32_t(i));
        },
        8);
}

// (1 - m) of every alpha: the selected pixels made transparent. Outside `bounds` m is 0, which
// leaves a pixel as it is.
void erase_selected(RgbaBitmap& pixels, const HugeVec<float>& mask, const PixelRect& bounds) {
    each_rect_row(bounds, [&](std::uint32_t x0, std::uint32_t x1, std::uint32_t y) {
        // The pixel index also indexes the mask, so mask and bitmap must have the same width.
        // selection_action checks this before it calls.
        const std::size_t row = std::size_t(y) * pixels.width;
        for (std::size_t i = row + x0; i < row + x1; ++i) {
            const float m = std::clamp(mask[i], 0.0f, 1.0f);
            // Only alpha changes; the colour bytes stay. The product is truncated: alpha 255 under
            // a mask of 0.5 gives 127.5 and is stored as 127, and a mask of 1 gives 0.
            pixels.pixels[i * 4 + 3] =
                std::uint8_t(std::clamp((1.0f - m) * float(pixels.pixels[i * 4 + 3]), 0.0f, 255.0f));
        }
    });
}

// The colour laid over every selected pixel by its coverage.
void fill_selected(RgbaBitmap& px, const HugeVec<float>& mask, const PixelRect& bounds, std::uint32_t colour) {
    each_rect_row(bounds, [&](std::uint32_t x0, std::uint32_t x1, std::uint32_t y) {
        const std::size_t row = std::size_t(y) * px.width;
        for (std::size_t i = row + x0; i < row + x1; ++i) {
            const float m = std::clamp(mask[i], 0.0f, 1.0f);
            // Skips unselected pixels, and a NaN too since the test is negated, so their bytes
            // stay exactly as they were and don't go through the rounding of the blend.
            if (!(m > 0.0f)) continue;
            std::uint8_t* p = px.pixels.data() + i * 4;
            const std::uint32_t v = blend_over_color(
                std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24,
                colour, m);
            for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(v >> (8 * c));
        }
    });
}

// Copy and Cut: the selected pixels on a new Sticker layer above the target. Only the part of
// the layer under the selection's bounds is copied (every alpha outside them becomes 0), and the
// new layer is that part trimmed to its visible pixels.
void copy_to_layer(EditorContext& app, std::uint64_t target, const HugeVec<float>& mask, const PixelRect& bounds,
                   bool cut) {
    // The pointer is used unchecked: selection_action has already confirmed that the layer and its
    // bitmap exist and match the mask. It must not be used after the insert below, which can move
    // the layers in memory.
    Layer* layer = app.document.layer_by_id(target);
    const std::uint32_t bx = bounds.x0, by = bounds.y0;
    RgbaBitmap copy = sub_bitmap(*layer->bitmap, bx, by, bounds.x1 - bx, bounds.y1 - by);
    const std::uint32_t lw = layer->bitmap->width;
    std::vector<std::uint32_t> first(copy.height, copy.width), last(copy.height, 0);
    parallel_rows(
        copy.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                std::uint8_t* out = copy.row(std::uint32_t(y));
                // The mask covers the whole layer while the copy starts at the bounds, so its row
                // is offset by `by` and `bx` and stepped by the layer's width, not the copy's.
                const float* m_row = mask.data() + (by + y) * lw + bx;
                for (std::uint32_t x = 0; x < copy.width; ++x) {
                    const float m = std::clamp(m_row[x], 0.0f, 1.0f);
                    std::uint8_t& a = out[std::size_t(x) * 4 + 3];
                    a = std::uint8_t(std::clamp(m * float(a), 0.0f, 255.0f));
                    // Tested after truncation, so a pixel whose alpha falls below 1 counts as
                    // invisible. Alpha 255 under a mask of 0.003 gives 0.765, is stored as 0, and
                    // does not widen the trimmed piece.
                    if (a != 0) {
                        first[y] = std::min(first[y], x);
                        last[y] = x + 1;
                    }
                }
            }
        },
        8);
    std::uint32_t x0 = copy.width, y0 = copy.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < copy.height; ++y) {
        if (first[y] >= last[y]) continue;
        x0 = std::min(x0, first[y]);
        x1 = std::max(x1, last[y]);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    // The mask can cover pixels that are already transparent. The return comes before the erase
    // and the insert, so neither the target nor the layer list is touched.
    if (x1 <= x0 || y1 <= y0) {
        app.set_status("Nothing visible in the selection");
        return;
    }
    RgbaBitmap piece = sub_bitmap(copy, x0, y0, x1 - x0, y1 - y0);
    // Canvas position of the trimmed piece: the layer's offset, plus the bounds' start, plus the
    // trim. A layer at x = 10 with bounds from 20 and 3 trimmed columns puts the piece at 33,
    // right over the pixels it came from.
    const std::int32_t px = layer->x + std::int32_t(bx + x0), py = layer->y + std::int32_t(by + y0);
    if (cut) {
        // Cut erases after the piece has been copied out; the other way round the piece would be
        // taken from pixels already made transparent.
        erase_selected(bitmap_make_mut(layer->bitmap), mask, bounds);
        layer->text.reset();
    }
    Layer fresh =
        new_layer_from_image(cut ? "Cut selection" : "Copied selection", LayerKind::Sticker, std::move(piece), px, py);
    // The id is read here because `fresh` is moved into the layer list just below.
    app.selected_layer = fresh.id;
    // The new layer goes in right after the target: index 2 gives place 3. If the target has no
    // index, it goes to the end.
    const std::optional<std::size_t> at = app.document.layer_index(target);
    app.document.layers.insert(app.document.layers.begin() + std::ptrdiff_t(at ? *at + 1 : app.document.layers.size()),
                               std::move(fresh));
    app.set_status(cut ? "Cut to a new layer" : "Copied to a new layer");
    app.needs_render = true;
}

}  // namespace

// Source-over blending with straight alpha, where t scales the colour's own alpha. Opaque red at t
// = 0.5 over opaque blue gives as = 0.5 and ao = 1, so red and blue both come to 127.5 and round
// to 128, with alpha 255.
std::uint32_t blend_over_color(std::uint32_t pixel, std::uint32_t colour, float t) {
    auto ch = [](std::uint32_t v, int i) { return float((v >> (8 * i)) & 0xFF); };
    const float as = ch(colour, 3) / 255.0f * t, ad = ch(pixel, 3) / 255.0f;
    const float ao = as + ad * (1.0f - as);
    // With both alphas at 0 there is no colour to weigh, and the division by ao below would be 0 /
    // 0.
    if (ao <= 0.0f) return 0;
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
        out |= std::uint32_t(round_byte((ch(colour, i) * as + ch(pixel, i) * ad * (1.0f - as)) / ao)) << (8 * i);
    return out | std::uint32_t(round_byte(ao * 255.0f)) << 24;
}

// Clear and Invert change the mask alone and record no step. Delete, Fill, Copy and Cut change the
// document, and any other word is ignored. Without a target or a mask nothing happens.
void selection_action(EditorContext& app, std::string_view word) {
    ToolSettings& s = app.tool_settings;
    if (!s.tool_target_layer || !s.selection_mask) return;
    FloatMask& sel = *s.selection_mask;
    if (word == "Clear") {
        std::fill(sel.data.begin(), sel.data.end(), 0.0f);
        s.mask_changed = true;
        return;
    }
    if (word == "Invert") {
        // Clamping first keeps the result within 0..1 even if a stored value has left that range:
        // 0.3 becomes 0.7, and 1.2 becomes 0.
        for (float& v : sel.data) v = 1.0f - std::clamp(v, 0.0f, 1.0f);
        s.mask_changed = true;
        return;
    }
    if (word != "Delete" && word != "Fill" && word != "Copy" && word != "Cut") return;
    const HugeVec<float>& mask = sel.data;
    const std::uint64_t target = *s.tool_target_layer;
    Layer* layer = app.document.layer_by_id(target);
    // A selection that no longer matches its layer changes nothing (no read outside either).
    if (!layer || !layer->bitmap || layer->width() != sel.width || layer->height() != sel.height ||
        mask.size() != std::size_t(sel.width) * sel.height || mask.empty()) {
        if (sel.is_empty()) app.set_status("Select an area first");
        return;
    }
    // Every action works inside the selection's bounds only: outside them nothing is selected.
    const PixelRect bounds = selected_bounds(mask, sel.width, sel.height);
    if (bounds.empty()) {
        app.set_status("Select an area first");
        return;
    }
    // Has to be taken before a branch below touches the layer, because record_step receives it as
    // the state to go back to.
    Document before = app.document;
    if (word == "Delete") {
        erase_selected(bitmap_make_mut(layer->bitmap), mask, bounds);
        layer->text.reset();
    } else if (word == "Fill") {
        fill_selected(bitmap_make_mut(layer->bitmap), mask, bounds, packed(s.fill_color));
        layer->text.reset();
    } else {
        // This inserts into the layer list, so `layer` may dangle afterwards; nothing below may
        // use it.
        copy_to_layer(app, target, mask, bounds, word == "Cut");
    }
    record_step(app, tool_label(Tool::Selection), std::move(before), StepRule::OnOpenTool);
    app.needs_render = true;
}

// The outline in the layer's pixels, not the screen's. A rectangle or ellipse drag comes before a
// lasso; the result is empty when neither is under way or the lasso has fewer than two points.
std::vector<ScreenPoint> selection_outline(const ToolSettings& s) {
    if (s.sel_drag) {
        const auto& [a, b] = *s.sel_drag;
        std::vector<ScreenPoint> pts = canvas_polygon_points(s.sel_mode == std::uint8_t(SelectionMode::Ellipse),
                                                             a.first, a.second, b.first, b.second);
        // Repeats the first point so that the line drawn through the points closes. The lasso is
        // left open while it is being drawn.
        pts.push_back(pts.front());
        return pts;
    }
    if (s.lasso.size() < 2) return {};
    std::vector<ScreenPoint> pts;
    pts.reserve(s.lasso.size());
    for (const PointPair& p : s.lasso) pts.push_back({p.first, p.second});
    return pts;
}

// 230 for modes 3 and 4, which show the brush slider, and 194 for the rest. It has to follow the
// rows that selection_sheet draws.
float selection_sheet_height(const EditorContext& app) {
    const std::uint8_t m = app.tool_settings.sel_mode;
    // The fill colour row is always there, so a colour can be chosen before Fill.
    return (m == 3 || m == 4 ? 196.0f : 160.0f) + 34.0f;
}

namespace {

// Works in the target layer's pixels throughout. Press, drag and release are tested separately for
// the outline modes, so a press and release that arrive in one sample still complete the shape.
PointerAnswer selection_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const Layer* layer = tool_target(app);
    if (!layer) return PointerAnswer::TakenEndsFrame;
    const PointerSample& p = f.sample;
    const ScreenPoint c = layer_point(*layer, p.q), pv = layer_point(*layer, f.segment_start);
    const PointPair cur{c[0], c[1]}, prev{pv[0], pv[1]};
    PointPair origin = cur;
    // When the sample carries the point where the press began, the outline starts there and not at
    // the current point, which may already have moved on.
    if (p.press_origin) {
        const ScreenPoint o = layer_point(*layer, screen_to_image(app, f.area, *p.press_origin));
        origin = {o[0], o[1]};
    }
    // Without Add the old selection is wiped before the polygon is filled, so a new outline
    // replaces it; with Add the polygon joins what is there.
    auto fill_outline = [&](const std::vector<ScreenPoint>& outline) {
        if (!s.selection_mask) return;
        if (!s.sel_add) std::fill(s.selection_mask->data.begin(), s.selection_mask->data.end(), 0.0f);
        fill_mask_polygon(*s.selection_mask, outline, 1.0f);
    };
    switch (SelectionMode(s.sel_mode)) {
        case SelectionMode::Rectangle:
        case SelectionMode::Ellipse:
            if (p.press) s.sel_drag = std::pair{origin, cur};
            else if (p.drag && s.sel_drag) s.sel_drag->second = cur;
            if (p.release && s.sel_drag) {
                // The corners are copied out by value because the reset on the next line destroys
                // the stored pair.
                const auto [a, b] = *s.sel_drag;
                s.sel_drag.reset();
                fill_outline(canvas_polygon_points(s.sel_mode == std::uint8_t(SelectionMode::Ellipse), a.first,
                                                   a.second, b.first, b.second));
                s.mask_changed = true;
            }
            break;
        case SelectionMode::Lasso:
            // Assigning the list drops any points left from an earlier lasso.
            if (p.press) s.lasso = {origin, cur};
            else if (p.drag) s.lasso.push_back(cur);
            if (p.release) {
                std::vector<ScreenPoint> outline;
                for (const PointPair& q : s.lasso) outline.push_back({q.first, q.second});
                fill_outline(outline);
                s.lasso.clear();
                s.mask_changed = true;
            }
            break;
        case SelectionMode::Brush:
        case SelectionMode::Erase:
            if (p.press_wide() || p.drag) {
                // A press starts from the current point, giving a segment of no length. Using
                // `prev` there would draw a line from wherever the pointer was before the stroke.
                const PointPair from = p.press_wide() ? cur : prev;
                // The stamped area is marked on the overlay's picture instead of raising
                // mask_changed; selection_overlay refreshes on either sign. Brush stamps with 1
                // and Erase with -1.
                if (s.selection_mask)
                    app.tools.working<MaskOverlayCache>().mark(stamp_mask_segment(
                        *s.selection_mask, {from.first, from.second}, {cur.first, cur.second}, s.brush_size / 2.0f,
                        0.85f, s.sel_mode == std::uint8_t(SelectionMode::Brush) ? 1.0f : -1.0f));
            }
            break;
    }
    return PointerAnswer::Taken;
}

// Drops an unfinished outline without filling it; the mask keeps what earlier gestures put there.
void selection_stop(EditorContext& app) {
    app.tool_settings.sel_drag.reset();
    app.tool_settings.lasso.clear();
}

void selection_update(EditorContext& app) {
    // The ants crawl on their own: a repaint every 50 ms while they show.
    if (selection_outline(app.tool_settings).size() >= 2) request_repaint_after(kAntsRepaintSeconds);
}

// Brings the mask's picture up to date, then draws it and, above it, the moving outline.
void selection_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    ToolSettings& s = app.tool_settings;
    MaskOverlayCache& picture = app.tools.working<MaskOverlayCache>();
    if (s.selection_mask && (s.mask_changed || !picture.marked().empty()))
        picture.refresh(*s.selection_mask, MaskPictureRule::Selection, s.mask_changed, "t2-sel");
    // Lowered only after refresh has read it, or a cleared or inverted mask would keep its old
    // picture.
    s.mask_changed = false;
    const Layer* layer = tool_target(app);
    if (!layer) return;
    paint_mask_texture(painter, view, picture, *layer);
    const std::vector<ScreenPoint> outline = selection_outline(s);
    if (outline.size() < 2) return;
    paint_marching_ants(painter, layer_points_to_screen(view, outline, *layer), ImGui::GetTime());
}

// The brush's ring while painting or erasing the selection.
std::optional<float> selection_cursor(const EditorContext& app) {
    const std::uint8_t mode = app.tool_settings.sel_mode;
    if (mode != 3 && mode != 4) return std::nullopt;
    return app.tool_settings.brush_size;
}

// The action is carried out after the colour row, so Fill uses a colour picked in the same frame.
void selection_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    selection_mode_row(s.sel_mode, s.sel_add, app.icons);
    if (s.sel_mode > 2) param_slider("Brush size", s.brush_size, 2.0f, 400.0f, SliderDisplay::Whole);
    const std::optional<std::string_view> action = selection_action_row(app.icons);
    option_row_changed(s.fill_color);
    if (action) selection_action(app, *action);
}

// --run: an ellipse selected on the left; with --step it is copied to a layer of its own.
void selection_run(EditorContext& app) {
    script_tool_mask(app, {0.1f, 0.12f, 0.3f, 0.4f});
    app.tool_settings.sel_mode = 1;  // Ellipse
    if (app.launch.step != 0) selection_action(app, "Copy");
    app.needs_render = true;
}

}  // namespace

// Asks for a blank mask at the start, which the gestures and actions need to have any effect.
// own_undo goes with the steps that selection_action records itself.
constinit const ToolHooks kSelectionHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                          .start = prepare_open_tool,
                                          .prepare = {.picture = StartPicture::Target, .blank_mask = true},
                                          .sheet = {.draw = selection_sheet, .height_now = selection_sheet_height},
                                          .canvas = {.pointer = selection_pointer,
                                                     .stop = selection_stop,
                                                     .update = selection_update,
                                                     .overlay = selection_overlay,
                                                     .cursor_size = selection_cursor},
                                          .scripted = {.run = selection_run}};

}  // namespace vx

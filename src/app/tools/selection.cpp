// Selection: its gestures, actions, sheet and overlay.
#include "app/tools/selection.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/framework/creative_preview.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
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
#include "engine/draw/brush.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

std::uint8_t round_byte(float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }

std::uint32_t packed(Rgba c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

// The rows y0..y1 and columns x0..x1 (half-open) that hold every value above 0 of a w x h
// mask; empty (x0 == x1) when none is. Each row is scanned on the pool and the rows' own
// extents are joined in row order afterwards, so the answer never depends on the split.
PixelRect selected_bounds(const HugeVec<float>& mask, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> first(h, w), last(h, 0);
    parallel_rows(
        h,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const float* row = mask.data() + y * w;
                std::uint32_t x = 0;
                while (x < w && !(row[x] > 0.0f)) ++x;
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
        y1 = y + 1;
    }
    if (x1 <= x0) return {};
    return PixelRect{x0, y0, x1, y1};
}

// The selection's values under its bounds: `at` is the value of the bounds' top-left pixel and
// each next row of the bounds starts `stride` values further on.
struct MaskPart {
    const float* at = nullptr;
    std::size_t stride = 0;
    float operator()(std::uint32_t bx, std::uint32_t by) const { return at[std::size_t(by) * stride + bx]; }
};

// Runs fn(bx0, bx1, by) for every row of the rectangle in its own coordinates, the rows spread
// over the pool.
template <class F>
void each_rect_row(const PixelRect& r, F&& fn) {
    parallel_rows(
        std::size_t(r.y1 - r.y0),
        [&](std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i) fn(r.x1 - r.x0, std::uint32_t(i));
        },
        8);
}

// (1 - m) of every alpha: the selected pixels made transparent. Outside `bounds` m is 0, which
// leaves a pixel as it is.
void erase_selected(RgbaBitmap& pixels, const MaskPart& mask, const PixelRect& bounds) {
    each_rect_row(bounds, [&](std::uint32_t w, std::uint32_t by) {
        std::uint8_t* p = pixels.at(bounds.x0, bounds.y0 + by);
        for (std::uint32_t bx = 0; bx < w; ++bx) {
            const float m = std::clamp(mask(bx, by), 0.0f, 1.0f);
            p[bx * 4 + 3] = std::uint8_t(std::clamp((1.0f - m) * float(p[bx * 4 + 3]), 0.0f, 255.0f));
        }
    });
}

// The colour laid over every selected pixel by its coverage.
void fill_selected(RgbaBitmap& px, const MaskPart& mask, const PixelRect& bounds, std::uint32_t colour) {
    each_rect_row(bounds, [&](std::uint32_t w, std::uint32_t by) {
        std::uint8_t* row = px.at(bounds.x0, bounds.y0 + by);
        for (std::uint32_t bx = 0; bx < w; ++bx) {
            const float m = std::clamp(mask(bx, by), 0.0f, 1.0f);
            if (!(m > 0.0f)) continue;
            std::uint8_t* p = row + std::size_t(bx) * 4;
            const std::uint32_t v = blend_over_color(
                std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24,
                colour, m);
            for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(v >> (8 * c));
        }
    });
}

// The 64 x 64 tiles of the bitmap under the rectangle, as the patch of a tiled step holds them
// (row-major indices, each tile's pixels in turn; the parts past the bitmap's edge unused).
TilePatch tiles_under(const RgbaBitmap& bitmap, const PixelRect& r, std::uint64_t layer_id) {
    TilePatch patch{layer_id, bitmap.width, bitmap.height, {}, {}, true};
    const std::uint32_t tiles_x = (bitmap.width + kStrokeTile - 1) / kStrokeTile;
    const std::uint32_t tx0 = r.x0 / kStrokeTile, tx1 = (r.x1 + kStrokeTile - 1) / kStrokeTile;
    const std::uint32_t ty0 = r.y0 / kStrokeTile, ty1 = (r.y1 + kStrokeTile - 1) / kStrokeTile;
    const std::uint32_t across = tx1 - tx0;
    constexpr std::size_t kTileBytes = std::size_t(kStrokeTile) * kStrokeTile * 4;
    for (std::uint32_t ty = ty0; ty < ty1; ++ty)
        for (std::uint32_t tx = tx0; tx < tx1; ++tx) patch.tiles.push_back(ty * tiles_x + tx);
    patch.pixels.resize(patch.tiles.size() * kTileBytes);
    parallel_rows(ty1 - ty0, [&](std::size_t a, std::size_t b) {
        for (std::size_t row = a; row < b; ++row)
            for (std::uint32_t i = 0; i < across; ++i) {
                const std::uint32_t x0 = (tx0 + i) * kStrokeTile, y0 = (ty0 + std::uint32_t(row)) * kStrokeTile;
                const std::uint32_t w = std::min(kStrokeTile, bitmap.width - x0);
                const std::uint32_t h = std::min(kStrokeTile, bitmap.height - y0);
                std::uint8_t* tile = patch.pixels.data() + (row * across + i) * kTileBytes;
                for (std::uint32_t y = 0; y < h; ++y)
                    std::copy_n(bitmap.at(x0, y0 + y), std::size_t(w) * 4, tile + std::size_t(y) * kStrokeTile * 4);
            }
    });
    return patch;
}

// The selected pixels of Copy and Cut: the part of the layer under the bounds with every alpha
// times its coverage, trimmed to its visible pixels, and where that lies in the layer.
struct CopiedPiece {
    RgbaBitmap picture;
    std::uint32_t x = 0, y = 0;
};
std::optional<CopiedPiece> copied_piece(const RgbaBitmap& layer, const MaskPart& mask, const PixelRect& bounds) {
    RgbaBitmap copy = sub_bitmap(layer, bounds.x0, bounds.y0, bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
    std::vector<std::uint32_t> first(copy.height, copy.width), last(copy.height, 0);
    parallel_rows(
        copy.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                std::uint8_t* out = copy.row(std::uint32_t(y));
                for (std::uint32_t x = 0; x < copy.width; ++x) {
                    const float m = std::clamp(mask(x, std::uint32_t(y)), 0.0f, 1.0f);
                    std::uint8_t& a = out[std::size_t(x) * 4 + 3];
                    a = std::uint8_t(std::clamp(m * float(a), 0.0f, 255.0f));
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
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return CopiedPiece{sub_bitmap(copy, x0, y0, x1 - x0, y1 - y0), bounds.x0 + x0, bounds.y0 + y0};
}

// What an action made from the layer's pixels, ready to go in: the new pixels (Delete, Fill and
// a Cut with something to cut), the tiles they replace, and the piece of Copy and Cut.
struct SelectionOutcome {
    std::string word;
    std::uint64_t layer_id = 0;
    SharedBitmap from;                 // the layer's pixels the action was made from
    std::optional<RgbaBitmap> pixels;  // the layer's new pixels
    std::optional<TilePatch> tiles;    // the pixels they replace, for the step
    std::optional<CopiedPiece> piece;
};

SelectionOutcome make_selection_outcome(std::string word, std::uint64_t layer_id, SharedBitmap from,
                                        const MaskPart& mask, const PixelRect& bounds, std::uint32_t colour) {
    SelectionOutcome out{std::move(word), layer_id, std::move(from), std::nullopt, std::nullopt, std::nullopt};
    const RgbaBitmap& src = *out.from;
    const bool copies = out.word == "Copy" || out.word == "Cut";
    if (copies) out.piece = copied_piece(src, mask, bounds);
    if (out.word == "Copy" || (out.word == "Cut" && !out.piece)) return out;
    out.tiles = tiles_under(src, bounds, layer_id);
    RgbaBitmap px = RgbaBitmap::uninitialized(src.width, src.height);
    par_copy_chunks(std::span<std::uint8_t>(px.pixels.data(), px.pixels.size()),
                    std::span<const std::uint8_t>(src.pixels.data(), src.pixels.size()), kCopyChunk);
    if (out.word == "Fill") fill_selected(px, mask, bounds, colour);
    else erase_selected(px, mask, bounds);
    out.pixels = std::move(px);
    return out;
}

// The outcome goes in as one step of the tool's own undo, which keeps only the tiles the new
// pixels replace. Dropped when the layer's pixels changed since it was made.
void land_selection_outcome(EditorContext& app, SelectionOutcome& out) {
    Layer* layer = app.document.layer_by_id(out.layer_id);
    if (!layer || layer->bitmap != out.from) return;
    record_step(app, tool_label(Tool::Selection), app.document, StepRule::OnOpenTool);
    if (out.pixels) {
        begin_tiled_step(app, out.layer_id);
        if (ToolStep& top = app.tools.tool_undo.back(); top.patch && !top.patch->complete && out.tiles)
            top.patch = std::move(out.tiles);
        layer = app.document.layer_by_id(out.layer_id);
        layer->bitmap = share_bitmap(std::move(*out.pixels));
        layer->text.reset();
    }
    if (out.word == "Copy" || out.word == "Cut") {
        if (!out.piece) {
            app.set_status("Nothing visible in the selection");
        } else {
            const bool cut = out.word == "Cut";
            Layer fresh = new_layer_from_image(cut ? "Cut selection" : "Copied selection", LayerKind::Sticker,
                                               std::move(out.piece->picture), layer->x + std::int32_t(out.piece->x),
                                               layer->y + std::int32_t(out.piece->y));
            app.selected_layer = fresh.id;
            const std::optional<std::size_t> at = app.document.layer_index(out.layer_id);
            app.document.layers.insert(
                app.document.layers.begin() + std::ptrdiff_t(at ? *at + 1 : app.document.layers.size()),
                std::move(fresh));
            app.set_status(cut ? "Cut to a new layer" : "Copied to a new layer");
        }
    }
    app.needs_render = true;
}

// Actions asked for while one works on a job, done in order once it has landed.
struct SelectionWaiting {
    std::deque<std::string> words;
};

}  // namespace

std::uint32_t blend_over_color(std::uint32_t pixel, std::uint32_t colour, float t) {
    auto ch = [](std::uint32_t v, int i) { return float((v >> (8 * i)) & 0xFF); };
    const float as = ch(colour, 3) / 255.0f * t, ad = ch(pixel, 3) / 255.0f;
    const float ao = as + ad * (1.0f - as);
    if (ao <= 0.0f) return 0;
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
        out |= std::uint32_t(round_byte((ch(colour, i) * as + ch(pixel, i) * ad * (1.0f - as)) / ao)) << (8 * i);
    return out | std::uint32_t(round_byte(ao * 255.0f)) << 24;
}

void selection_action(EditorContext& app, std::string_view word) {
    ToolSettings& s = app.tool_settings;
    if (!s.tool_target_layer || !s.selection_mask) return;
    if (word != "Clear" && word != "Invert" && word != "Delete" && word != "Fill" && word != "Copy" && word != "Cut")
        return;
    // One action at a time: those asked for while one works follow it, in order.
    if (open_tool_job_running(app)) {
        app.tools.working<SelectionWaiting>().words.emplace_back(word);
        return;
    }
    FloatMask& sel = *s.selection_mask;
    if (word == "Clear") {
        std::fill(sel.data.begin(), sel.data.end(), 0.0f);
        s.mask_changed = true;
        return;
    }
    if (word == "Invert") {
        for (float& v : sel.data) v = 1.0f - std::clamp(v, 0.0f, 1.0f);
        s.mask_changed = true;
        return;
    }
    const HugeVec<float>& mask = sel.data;
    const std::uint64_t target = *s.tool_target_layer;
    const Layer* layer = app.document.layer_by_id(target);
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
    const std::uint32_t colour = packed(s.fill_color);
    // A small layer takes the action in the frame. A large one is copied and changed on a job
    // (the copy of a 24-megapixel layer alone takes a frame and more): it is handed the layer's
    // pixels (shared) and its own copy of the selection under the bounds.
    if (layer->bitmap->pixel_count() <= kCreativeAtOncePixels) {
        SelectionOutcome out = make_selection_outcome(
            std::string(word), target, layer->bitmap,
            MaskPart{mask.data() + std::size_t(bounds.y0) * sel.width + bounds.x0, sel.width}, bounds, colour);
        land_selection_outcome(app, out);
        return;
    }
    const std::uint32_t bw = bounds.x1 - bounds.x0, bh = bounds.y1 - bounds.y0;
    auto part = std::make_shared<HugeVec<float>>(std::size_t(bw) * bh);
    parallel_rows(
        bh,
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y)
                std::copy_n(mask.data() + (bounds.y0 + y) * sel.width + bounds.x0, bw, part->data() + y * bw);
        },
        16);
    start_preview_job(
        app, kSelectionJobLabel,
        [word = std::string(word), target, from = layer->bitmap, part, bounds, bw, colour]() -> PreviewLanding {
            auto out = std::make_shared<SelectionOutcome>(
                make_selection_outcome(word, target, from, MaskPart{part->data(), bw}, bounds, colour));
            return [out](EditorContext& app) {
                land_selection_outcome(app, *out);
                std::deque<std::string>& waiting = app.tools.working<SelectionWaiting>().words;
                while (!waiting.empty() && !open_tool_job_running(app)) {
                    const std::string next = std::move(waiting.front());
                    waiting.pop_front();
                    selection_action(app, next);
                }
            };
        });
}

std::vector<ScreenPoint> selection_outline(const ToolSettings& s) {
    if (s.sel_drag) {
        const auto& [a, b] = *s.sel_drag;
        std::vector<ScreenPoint> pts = canvas_polygon_points(s.sel_mode == std::uint8_t(SelectionMode::Ellipse),
                                                             a.first, a.second, b.first, b.second);
        pts.push_back(pts.front());
        return pts;
    }
    if (s.lasso.size() < 2) return {};
    std::vector<ScreenPoint> pts;
    pts.reserve(s.lasso.size());
    for (const PointPair& p : s.lasso) pts.push_back({p.first, p.second});
    return pts;
}

float selection_sheet_height(const EditorContext& app) {
    const std::uint8_t m = app.tool_settings.sel_mode;
    // The fill colour row is always there, so a colour can be chosen before Fill.
    return (m == 3 || m == 4 ? 196.0f : 160.0f) + 34.0f;
}

namespace {

PointerAnswer selection_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const Layer* layer = tool_target(app);
    if (!layer) return PointerAnswer::TakenEndsFrame;
    const PointerSample& p = f.sample;
    const ScreenPoint c = layer_point(*layer, p.q), pv = layer_point(*layer, f.segment_start);
    const PointPair cur{c[0], c[1]}, prev{pv[0], pv[1]};
    PointPair origin = cur;
    if (p.press_origin) {
        const ScreenPoint o = layer_point(*layer, screen_to_image(app, f.area, *p.press_origin));
        origin = {o[0], o[1]};
    }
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
                const auto [a, b] = *s.sel_drag;
                s.sel_drag.reset();
                fill_outline(canvas_polygon_points(s.sel_mode == std::uint8_t(SelectionMode::Ellipse), a.first,
                                                   a.second, b.first, b.second));
                s.mask_changed = true;
            }
            break;
        case SelectionMode::Lasso:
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
                const PointPair from = p.press_wide() ? cur : prev;
                if (s.selection_mask)
                    app.tools.working<MaskOverlayCache>().mark(stamp_mask_segment(
                        *s.selection_mask, {from.first, from.second}, {cur.first, cur.second}, s.brush_size / 2.0f,
                        0.85f, s.sel_mode == std::uint8_t(SelectionMode::Brush) ? 1.0f : -1.0f));
            }
            break;
    }
    return PointerAnswer::Taken;
}

void selection_stop(EditorContext& app) {
    app.tool_settings.sel_drag.reset();
    app.tool_settings.lasso.clear();
}

void selection_update(EditorContext& app) {
    // The ants crawl on their own: a repaint every 50 ms while they show.
    if (selection_outline(app.tool_settings).size() >= 2) request_repaint_after(kAntsRepaintSeconds);
}

void selection_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    ToolSettings& s = app.tool_settings;
    MaskOverlayCache& picture = app.tools.working<MaskOverlayCache>();
    if (s.selection_mask && (s.mask_changed || !picture.marked().empty()))
        picture.refresh(*s.selection_mask, MaskPictureRule::Selection, s.mask_changed, "t2-sel");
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

constinit const ToolHooks kSelectionHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                          .start = prepare_open_tool,
                                          .commit = commit_after_preview_job,
                                          .prepare = {.picture = StartPicture::Target, .blank_mask = true},
                                          .sheet = {.draw = selection_sheet, .height_now = selection_sheet_height},
                                          .canvas = {.pointer = selection_pointer,
                                                     .stop = selection_stop,
                                                     .update = selection_update,
                                                     .overlay = selection_overlay,
                                                     .cursor_size = selection_cursor},
                                          .scripted = {.run = selection_run}};

}  // namespace vx

// Remove: brush over an object, and a job fills the hole from the pixels around it.
#include "app/tools/remove.hpp"

#include "app/tools/crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/mask_overlay.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/status_seconds.hpp"
#include "app/widgets/mask_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/core/bitmap_tiles.hpp"
#include "engine/core/parallel.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

// Clears the brushed mask without writing all of it: its whole pages go back to the kernel and
// read as zeros, the rest is zeroed. The mask of a 24-megapixel layer is 96 MB, which a new mask
// made in a used block would fault in whole; this one keeps only what is brushed next.
void clear_mask(FloatMask& mask) {
    const std::size_t bytes = mask.data.size() * sizeof(float);
    const std::size_t released = huge_release(mask.data.data(), bytes, bytes);
    std::fill(mask.data.begin() + std::ptrdiff_t(released / sizeof(float)), mask.data.end(), 0.0f);
}

// A blank mask of the layer's size, none of it written.
FloatMask blank_mask(std::uint32_t w, std::uint32_t h) {
    FloatMask mask;
    mask.width = w;
    mask.height = h;
    mask.data = HugeVec<float>(std::size_t(w) * h);  // left unwritten: cleared below
    clear_mask(mask);
    return mask;
}

// The hole the brushed mask asks for: the box of its coverage above 0.3 as bytes (255 in the
// hole), found over the pool; `brushed` when any coverage is above 0.
struct BrushedHole {
    bool brushed = false;
    HoleMask hole;
};
BrushedHole brushed_hole(const FloatMask& mask) {
    const std::uint32_t w = mask.width, h = mask.height;
    if (mask.data.size() != std::size_t(w) * h) return {};
    std::vector<std::uint32_t> first(h, w), last(h, 0);
    std::vector<std::uint8_t> any(h, 0);
    parallel_rows(
        h,
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y) {
                const float* row = mask.data.data() + y * w;
                for (std::uint32_t x = 0; x < w; ++x) {
                    if (!(row[x] > 0.0f)) continue;
                    any[y] = 1;
                    if (row[x] > 0.3f) first[y] = std::min(first[y], x), last[y] = x + 1;
                }
            }
        },
        16);
    BrushedHole out;
    std::uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        out.brushed = out.brushed || any[y];
        if (first[y] >= last[y]) continue;
        x0 = std::min(x0, first[y]), x1 = std::max(x1, last[y]);
        y0 = std::min(y0, y), y1 = y + 1;
    }
    if (x0 >= x1) return out;
    out.hole = HoleMask{x0, y0, GrayMask(x1 - x0, y1 - y0)};
    std::vector<std::uint8_t>& bytes = out.hole.mask.data;
    parallel_rows(
        y1 - y0,
        [&](std::size_t a, std::size_t b) {
            for (std::size_t y = a; y < b; ++y) {
                const float* row = mask.data.data() + (y0 + y) * w + x0;
                for (std::uint32_t x = 0; x < x1 - x0; ++x) bytes[y * (x1 - x0) + x] = row[x] > 0.3f ? 255 : 0;
            }
        },
        16);
    return out;
}

// The 64 x 64 tiles of the bitmap (ascending) where the patch holds other pixels.
std::vector<std::uint32_t> changed_tiles(const RgbaBitmap& bitmap, const LayerPatch& patch) {
    const RgbaBitmap& p = patch.pixels;
    if (p.empty() || patch.x >= bitmap.width || patch.y >= bitmap.height) return {};
    const std::uint32_t x1 = patch.x + std::min(p.width, bitmap.width - patch.x);
    const std::uint32_t y1 = patch.y + std::min(p.height, bitmap.height - patch.y);
    constexpr std::uint32_t T = kDeltaTile;
    const std::uint32_t tx0 = patch.x / T, tx1 = (x1 - 1) / T + 1, ty0 = patch.y / T, ty1 = (y1 - 1) / T + 1;
    const std::uint32_t columns = tile_columns(bitmap.width);
    std::vector<std::vector<std::uint32_t>> rows(ty1 - ty0);
    parallel_rows(
        ty1 - ty0,
        [&](std::size_t a, std::size_t b) {
            for (std::size_t r = a; r < b; ++r) {
                const std::uint32_t ty = ty0 + std::uint32_t(r);
                const std::uint32_t ya = std::max(ty * T, patch.y), yb = std::min((ty + 1) * T, y1);
                for (std::uint32_t tx = tx0; tx < tx1; ++tx) {
                    const std::uint32_t xa = std::max(tx * T, patch.x), xb = std::min((tx + 1) * T, x1);
                    for (std::uint32_t y = ya; y < yb; ++y)
                        if (std::memcmp(bitmap.at(xa, y), p.at(xa - patch.x, y - patch.y), std::size_t(xb - xa) * 4)) {
                            rows[r].push_back(ty * columns + tx);
                            break;
                        }
                }
            }
        },
        1);
    std::vector<std::uint32_t> out;
    for (const std::vector<std::uint32_t>& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

void start_remove(EditorContext& app) {
    ToolState& ts = app.tools;
    ts.working<RemoveWorking>().reset();
    if (auto id = ensure_selected_layer(app))
        if (const Layer* l = app.document.layer_by_id(*id)) {
            const std::uint32_t w = l->width(), h = l->height();
            RemoveState r;
            r.removal_mask = blank_mask(w, h);
            r.removal_target = l->id;
            r.removal_brush_size = std::max(0.035f * float(std::max(w, h)), 10.0f);
            ts.working<RemoveWorking>() = std::move(r);
        }
}

// The removal's patch lands in the layer's own pixels; its step keeps the tiles the patch
// changed as they were, as a brush stroke's step does.
void take_removal_result(EditorContext& app, JobResult& result, float seconds) {
    auto* r = std::get_if<ObjectRemoved>(&result);
    if (!r) return;
    app.tools.job_ticket.reset();
    const Layer* layer = app.document.layer_by_id(r->layer_id);
    if (!layer || !layer->bitmap) return;
    std::vector<std::uint32_t> changed = changed_tiles(*layer->bitmap, *r);
    if (changed.empty()) {
        // A hole with no known pixel around it comes back as it went: say so instead of
        // recording an edit that changed nothing. The brushing is used up all the same, so it
        // does not grow into the next stroke's hole.
        if (app.tools.working<RemoveWorking>()) {
            RemoveState& rs = *app.tools.working<RemoveWorking>();
            clear_mask(rs.removal_mask);
            rs.removal_mask_changed = true;
        }
        app.set_status("Nothing was removed: no known pixels around the painted area");
        return;
    }
    TileDelta before = gather_tiles(*layer->bitmap, std::move(changed));
    commit_step(
        app, tool_label(Tool::Remove),
        [&] {
            if (Layer* l = app.document.layer_by_id(r->layer_id)) l->text.reset();
        },
        StepRule::OnOpenTool);
    begin_tiled_step(app, r->layer_id);
    if (!app.tools.tool_undo.empty())
        if (std::optional<TilePatch>& kept = app.tools.tool_undo.back().patch; kept && !kept->complete) {
            kept->tiles = std::move(before.tiles);
            kept->pixels.assign(before.pixels.begin(), before.pixels.end());
            kept->complete = true;
        }
    if (Layer* l = app.document.layer_by_id(r->layer_id))
        paste_patch(bitmap_make_mut(l->bitmap), PicturePatch{r->x, r->y, std::move(r->pixels)});
    if (app.tools.working<RemoveWorking>()) {
        RemoveState& rs = *app.tools.working<RemoveWorking>();
        clear_mask(rs.removal_mask);
        rs.removal_mask_changed = true;
    }
    app.set_status(format_seconds("Object removed (%.1fs)", seconds));
}

// --run: an ellipse brushed over the hole, then the removal, which a screenshot run waits for
// only when asked to (it can take a while).
void remove_run(EditorContext& app) {
    if (app.tools.working<RemoveWorking>()) {
        RemoveState& r = *app.tools.working<RemoveWorking>();
        fill_ellipse(r.removal_mask, script_rect(app, app.launch.mask_rect, {0.17f, 0.2f, 0.1f, 0.25f}));
        r.removal_mask_changed = true;
    }
    if (app.launch.screenshot && !scripted_removal_allowed(app)) return;
    remove_object_job(app);
}

}  // namespace

void remove_object_job(EditorContext& app) {
    if (!app.tools.working<RemoveWorking>()) return;
    const RemoveState& r = *app.tools.working<RemoveWorking>();
    BrushedHole brushed = brushed_hole(r.removal_mask);
    if (!brushed.brushed) {
        app.set_status("Brush over the object you want to remove first");
        return;
    }
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    if (!layer || !layer->bitmap) return;
    RemoveJobInput input;
    input.image = layer->bitmap;  // read where it is: the job reads only around the hole
    input.hole = std::move(brushed.hole);
    input.layer_id = layer->id;
    input.fast = r.removal_fast;
    start_remove_object_job(app, std::move(input));
}

namespace {

// ---------------------------------------------------------------- Remove's brush and sheet

PointerAnswer remove_pointer(EditorContext& app, const CanvasFrame& f) {
    if (!app.tools.working<RemoveWorking>()) return PointerAnswer::PassThrough;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    const Layer* layer = app.document.layer_by_id(r.removal_target);
    const PointerSample& s = f.sample;
    if (!layer || !(s.press || s.drag)) return PointerAnswer::PassThrough;
    const ViewTransform view = editor_view(app, f.area);
    const ScreenPoint prev =
        view.screen_to_image({s.p[0] - f.input.pointer_delta[0], s.p[1] - f.input.pointer_delta[1]});
    const ScreenPoint cur = layer_point(*layer, s.q), from = layer_point(*layer, prev);
    const float radius = r.removal_brush_size / 2.0f;
    if (s.press) r.overlay.mark(stamp_mask_dab(r.removal_mask, cur[0], cur[1], radius, 0.85f, 1.0f));
    if (s.drag) r.overlay.mark(stamp_mask_segment(r.removal_mask, from, cur, radius, 0.85f, 1.0f));
    return PointerAnswer::Taken;
}

void remove_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    if (!app.tools.working<RemoveWorking>()) return;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    if (r.removal_mask_changed || !r.overlay.marked().empty())
        r.overlay.refresh(r.removal_mask, MaskPictureRule::Tint, r.removal_mask_changed, "mask-overlay");
    r.removal_mask_changed = false;
    if (const Layer* layer = app.document.layer_by_id(r.removal_target))
        paint_mask_texture(painter, view, r.overlay, *layer);
}

std::optional<float> remove_cursor(const EditorContext& app) {
    const auto& r = app.tools.working<RemoveWorking>();
    if (!r || r->removal_mask.width == 0) return std::nullopt;
    return r->removal_brush_size;
}

}  // namespace

std::string_view remove_sheet_hint(bool fast) {
    return fast ? "Fast is for small blemishes: it fills them smoothly from their edges."
                : "Paint over what you want gone, then tap Remove. Patches from around the area fill it in.";
}

namespace {

void remove_sheet(EditorContext& app) {
    if (!app.tools.working<RemoveWorking>()) return;
    RemoveState& r = *app.tools.working<RemoveWorking>();
    param_slider("Brush size", r.removal_brush_size, 2.0f, 400.0f, SliderDisplay::Whole);
    ImGui::Dummy(ImVec2(1, 4));
    bool clear = false, run = false;
    remove_mode_row(r.removal_fast, clear, run);
    ImGui::Dummy(ImVec2(1, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
    const std::string_view line = remove_sheet_hint(r.removal_fast);
    ImGui::TextWrapped("%.*s", int(line.size()), line.data());
    ImGui::PopStyleColor();
    if (clear) {
        clear_mask(r.removal_mask);
        r.removal_mask_changed = true;
    }
    // Remove starts at once, replacing a job still awaited.
    if (run) remove_object_job(app);
}

}  // namespace

constinit const ToolHooks kRemoveHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                       .start = start_remove,
                                       .sheet = {.draw = remove_sheet, .height = 150},
                                       .canvas = {.dispatch = CanvasDispatch::First,
                                                  .pointer = remove_pointer,
                                                  .overlay = remove_overlay,
                                                  .cursor_size = remove_cursor},
                                       .job = {.take_result = take_removal_result},
                                       .scripted = {.run = remove_run}};
// Remove BG and Cutout share their sheet, marking, commit and job; only their start differs.

}  // namespace vx

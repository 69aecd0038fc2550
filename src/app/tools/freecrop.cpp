// Free Crop: its gestures, sheet and overlay.
#include "app/tools/freecrop.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>

#include <imgui.h>

#include "app/framework/editor_context.hpp"
#include "app/framework/mask_overlay.hpp"
#include "app/framework/overlays.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/core/parallel.hpp"
#include "engine/draw/mask_paint.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

// The lasso only gathers points until the release, which fills them into the mask in one go; the
// brush and the eraser stamp the mask at every sample. Without a target layer there are no
// coordinates to paint in, so nothing is touched.
PointerAnswer free_crop_pointer(EditorContext& app, const CanvasFrame& f) {
    ToolSettings& s = app.tool_settings;
    const Layer* layer = tool_target(app);
    if (!layer) return PointerAnswer::TakenEndsFrame;
    const PointerSample& p = f.sample;
    // Both ends of the segment go to the layer's own pixels, the grid the mask is painted on, so
    // strokes stay in place on a moved layer.
    const MaskPoint cur = layer_point(*layer, p.q), prev = layer_point(*layer, f.segment_start);
    if (s.freecrop_mode == FreeCropMode::Lasso) {
        // A press replaces the whole outline, so points of an earlier one never join the new one.
        // The release is tested on its own, so a press and a release in one sample still end the
        // lasso.
        if (p.press_wide()) s.lasso = {{cur[0], cur[1]}};
        else if (p.drag) s.lasso.emplace_back(cur[0], cur[1]);
        if (p.release) {
            std::vector<MaskPoint> outline;
            for (const PointPair& q : s.lasso) outline.push_back({q.first, q.second});
            // The fill is always positive: a lasso adds to the kept area and never erases from it.
            if (s.selection_mask) fill_mask_polygon(*s.selection_mask, outline, 1.0f);
            s.lasso.clear();
            // No changed area is marked for a fill, so this flag is what tells the overlay to
            // refresh.
            s.mask_changed = true;
        }
    } else if (p.press_wide() || p.drag) {
        // `brush_erases` counts only while another tool uses this handler; in Free Crop the mode
        // alone decides.
        const bool erase = s.freecrop_mode == FreeCropMode::Erase || (app.tool != Tool::FreeCrop && s.brush_erases);
        // A press stamps a single dab (from `cur` to `cur`), since the previous point belongs to
        // no stroke yet; a drag stamps the whole segment, so a fast stroke has no gaps. The size
        // is a diameter, so 400 paints with a radius of 200. The area the stamp returns is marked
        // for the overlay to refresh.
        if (s.selection_mask)
            app.tools.working<MaskOverlayCache>().mark(stamp_mask_segment(
                *s.selection_mask, p.press_wide() ? cur : prev, cur, s.brush_size / 2.0f, 0.8f, erase ? -1.0f : 1.0f));
    }
    return PointerAnswer::Taken;
}

// Brings the mask's picture up to date, paints it over the target, then draws the unfinished lasso
// on top.
void paint_subject_mask_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    ToolSettings& s = app.tool_settings;
    MaskOverlayCache& picture = app.tools.working<MaskOverlayCache>();
    // A brush stroke leaves a marked area and a lasso fill sets the flag; with neither, the
    // picture of the last frame is used again.
    if (s.selection_mask && (s.mask_changed || !picture.marked().empty()))
        picture.refresh(*s.selection_mask, MaskPictureRule::Tint, s.mask_changed, "t2-mask");
    // Cleared only after the refresh has read it, and before the early returns, so a frame without
    // a target does not leave it set.
    s.mask_changed = false;
    const Layer* layer = tool_target(app);
    if (!layer || !picture.texture()) return;
    paint_mask_texture(painter, view, picture, *layer);
    // One point makes no line. The points are kept in layer pixels and turned into screen points
    // each frame, so the outline follows zoom and pan.
    if (s.lasso.size() < 2) return;
    std::vector<ScreenPoint> pts;
    pts.reserve(s.lasso.size());
    for (const PointPair& q : s.lasso) pts.push_back({q.first, q.second});
    paint_open_path(painter, layer_points_to_screen(view, pts, *layer), 2.0f, IM_COL32(255, 255, 255, 255));
}

namespace {

// The Free Crop cut: the target keeps the mask's share of each alpha, in place or as a new
// "Free crop" sticker of the kept pixels' box.
CommitAnswer commit_free_crop(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    if (!s.selection_mask) return CommitAnswer::Done;
    const FloatMask& mask = *s.selection_mask;
    if (!s.tool_target_layer) return CommitAnswer::Done;
    // An empty mask would make the whole layer transparent, so it is refused with a hint.
    if (mask.is_empty()) {
        app.set_status("Brush or lasso the area to keep");
        return CommitAnswer::Refused;
    }
    Layer* layer = tool_target(app);
    if (!layer || !layer->bitmap) return CommitAnswer::Done;
    // A mask that no longer lines up with its layer is refused: the cut would land on the
    // wrong pixels.
    if (layer->width() != mask.width || layer->height() != mask.height ||
        mask.data.size() != std::size_t(mask.width) * mask.height) {
        app.set_status("The area to keep no longer matches the layer");
        return CommitAnswer::Refused;
    }
    // The cut's alpha: the mask times the layer's. Rows spread over the pool: a 24-megapixel
    // layer is too much for one thread within a frame.
    const RgbaBitmap& src = *layer->bitmap;
    // Both the box search and the cut use this, so the box cannot miss a pixel the cut keeps. The
    // cast drops the fraction: a mask of 0.5 over alpha 255 gives 127, and one of 0.003 gives 0,
    // which counts as not kept.
    auto cut_alpha = [&](const float* m, const std::uint8_t* in, std::uint32_t x) {
        return std::uint8_t(std::clamp(std::clamp(m[x], 0.0f, 1.0f) * float(in[x * 4 + 3]), 0.0f, 255.0f));
    };
    // Fills `out` from the source rectangle whose corner is (x0, y0); that rectangle must lie
    // inside the source. Each band writes only its own rows, so no lock is needed.
    auto cut_rows = [&](RgbaBitmap& out, std::uint32_t x0, std::uint32_t y0) {
        parallel_rows(out.height, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r) {
                const std::uint32_t y = y0 + std::uint32_t(r);
                const std::uint8_t* in = src.row(y);
                std::uint8_t* o = out.row(std::uint32_t(r));
                // The source width serves as the mask's row length too, which holds only because
                // the sizes were compared above.
                const float* m = mask.data.data() + std::size_t(y) * src.width;
                // Copies the colours along with the old alpha, then the loop replaces the alpha.
                // Both callers pass an uninitialized bitmap, so the copy has to cover the full
                // row.
                std::memcpy(o, in + std::size_t(x0) * 4, out.stride());
                for (std::uint32_t x = 0; x < out.width; ++x) o[x * 4 + 3] = cut_alpha(m, in, x0 + x);
            }
        });
    };
    if (!s.freecrop_as_sticker) {
        RgbaBitmap cut = RgbaBitmap::uninitialized(src.width, src.height);
        cut_rows(cut, 0, 0);
        // The cut goes into a new bitmap because the old one may be shared with other holders.
        // `src` refers to the old one, so it must not be read after this line.
        layer->bitmap = share_bitmap(std::move(cut));
        app.needs_render = true;
        return CommitAnswer::Done;
    }
    // The sticker is only the box of what the cut keeps: the box is found first, each band's
    // merged into the whole, and only its pixels are made.
    std::uint32_t x0 = src.width, y0 = src.height, x1 = 0, y1 = 0;
    std::mutex box_lock;
    parallel_rows(src.height, [&](std::size_t r0, std::size_t r1) {
        // The box starts inside out, so a band that keeps nothing changes nothing when merged: the
        // minimum with the full width and the maximum with 0 leave the whole box as it was.
        std::uint32_t bx0 = src.width, by0 = src.height, bx1 = 0, by1 = 0;
        for (std::size_t y = r0; y < r1; ++y) {
            const std::uint8_t* in = src.row(std::uint32_t(y));
            const float* m = mask.data.data() + y * src.width;
            for (std::uint32_t x = 0; x < src.width; ++x)
                if (cut_alpha(m, in, x) != 0) {
                    bx0 = std::min(bx0, x);
                    by0 = std::min(by0, std::uint32_t(y));
                    // The far edges are one past the last kept pixel: columns 10 to 19 give 10 and
                    // 20, a width of 10.
                    bx1 = std::max(bx1, x + 1);
                    by1 = std::max(by1, std::uint32_t(y) + 1);
                }
        }
        // Taken once per band, after its pixels are scanned, so the threads hardly wait for each
        // other.
        const std::lock_guard<std::mutex> hold(box_lock);
        x0 = std::min(x0, bx0), y0 = std::min(y0, by0), x1 = std::max(x1, bx1), y1 = std::max(y1, by1);
    });
    // Still inside out when nothing is kept, as when the mask covers only transparent pixels; the
    // subtraction below would wrap around, so no sticker is made.
    if (x1 <= x0 || y1 <= y0) return CommitAnswer::Done;
    RgbaBitmap kept = RgbaBitmap::uninitialized(x1 - x0, y1 - y0);
    cut_rows(kept, x0, y0);
    // The box corner is added to the layer's position, so the piece lies exactly over its source:
    // a layer at x 100 with a box from 10 puts it at 110. The source layer keeps its pixels.
    Layer piece = new_layer_from_image("Free crop", LayerKind::Sticker, std::move(kept), layer->x + std::int32_t(x0),
                                       layer->y + std::int32_t(y0));
    // The id is read before the piece is moved away. Growing the list can move the layers in
    // memory, so `layer` is not used past the push.
    app.selected_layer = piece.id;
    app.document.layers.push_back(std::move(piece));
    app.needs_render = true;
    return CommitAnswer::Done;
}

// Drops an unfinished outline; areas already filled stay in the mask.
void free_crop_stop(EditorContext& app) { app.tool_settings.lasso.clear(); }

// The brush's ring, except while a lasso is drawn.
std::optional<float> free_crop_cursor(const EditorContext& app) {
    if (app.tool_settings.freecrop_mode == FreeCropMode::Lasso) return std::nullopt;
    return app.tool_settings.brush_size;
}

void free_crop_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // The row edits a plain byte; the mode is written back before the test below, so the size
    // slider comes or goes in the same frame.
    std::uint8_t mode = std::uint8_t(s.freecrop_mode);
    freecrop_mode_row(mode, s.freecrop_as_sticker, app.icons);
    s.freecrop_mode = FreeCropMode(mode);
    if (s.freecrop_mode != FreeCropMode::Lasso)
        param_slider("Brush size", s.brush_size, 2.0f, 400.0f, SliderDisplay::Whole);
    ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
    ImGui::TextWrapped("Paint (or lasso) the part to keep, then \xE2\x9C\x93. The piece is added as a sticker layer.");
    ImGui::PopStyleColor();
}

}  // namespace

// --run: Free Crop keeps an ellipse on the left.
void free_crop_run(EditorContext& app) {
    script_tool_mask(app, {0.12f, 0.15f, 0.14f, 0.35f});
    app.needs_render = true;
}

// The handlers meet in `tool_settings`: the pointer paints `selection_mask`, the overlay shows it
// and the commit cuts with it.
constinit const ToolHooks kFreeCropHooks{.flags = {.bakes_layers = true, .own_undo = true},
                                         .start = prepare_open_tool,
                                         .commit = commit_free_crop,
                                         .prepare = {.picture = StartPicture::Target, .blank_mask = true},
                                         .sheet = {.draw = free_crop_sheet, .height = 150},
                                         .canvas = {.pointer = free_crop_pointer,
                                                    .stop = free_crop_stop,
                                                    .overlay = paint_subject_mask_overlay,
                                                    .cursor_size = free_crop_cursor},
                                         .scripted = {.run = free_crop_run},
                                         .brush_start = {0.05f, 8.0f}};

}  // namespace vx

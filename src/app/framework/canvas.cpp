// Canvas rendering: the preview factor, the reduced proxy document, full renders with their
// upload, and the live refresh of a dragged brush.
#include "app/framework/canvas.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/motion.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/layer_cache.hpp"

namespace vx {
namespace {

using Clock = std::chrono::steady_clock;

bool perf_enabled() { return std::getenv("VELUNATRIX_PERF") != nullptr; }

float ms_since(Clock::time_point t0) { return std::chrono::duration<float, std::milli>(Clock::now() - t0).count(); }

void upload(CanvasState& canvas, const RgbaBitmap& pixels) {
    if (!canvas.canvas_texture) {
        canvas.canvas_texture = create_texture("canvas", pixels, AlphaMode::Straight, true);
    } else {
        update_texture(canvas.canvas_texture, pixels, AlphaMode::Straight);
    }
    canvas.texture_width = pixels.width;
    canvas.texture_height = pixels.height;
}

// The live session ends; its base is kept for the next one.
void drop_live_session(CanvasState& canvas) {
    if (canvas.live_preview) canvas.spare_live_base = std::move(canvas.live_preview->base);
    canvas.live_preview.reset();
}

}  // namespace

std::uint32_t preview_factor_for(std::uint32_t width, std::uint32_t height, float zoom, float pixels_per_point) {
    const float L = float(std::max<std::uint32_t>(std::max(width, height), 1));
    // A zoom that is not a number counts as the smallest.
    const float z = std::isnan(zoom) ? 0.01f : std::max(zoom, 0.01f);
    const float t = z * L * pixels_per_point * (1.0f / 1024.0f);
    float m = std::ceil(t) * 1024.0f;
    if (!(m >= 1024.0f)) m = 1024.0f;
    m = std::min(m, 4096.0f);
    if (L <= m) return 1;
    const float k = std::ceil(L / m);
    if (!(k < 4294967295.0f)) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(k);
}

Document reduced_canvas_document(const Document& document, std::uint32_t k, ReducedLayerCache& cache,
                                 const ReducedPreview* preview) {
    const std::uint32_t k1 = std::max<std::uint32_t>(k, 1);
    Document proxy;
    proxy.width = std::uint32_t((std::uint64_t(document.width) + k1 - 1) / k1);
    proxy.height = std::uint32_t((std::uint64_t(document.height) + k1 - 1) / k1);
    proxy.layers.reserve(document.layers.size());
    for (const Layer& layer : document.layers) {
        SharedBitmap bitmap = preview && preview->bitmap && preview->layer_id == layer.id && preview->factor == k1
                                  ? preview->bitmap
                                  : downsize_layer(cache, layer, k1);
        proxy.layers.push_back(live_proxy_layer(layer, k1, std::move(bitmap)));
    }
    return proxy;
}

RgbaBitmap composite_canvas(const Document& document, std::uint32_t k, ReducedLayerCache& cache,
                            const ReducedPreview* preview) {
    if (k <= 1 && !preview) return flatten_document(document);
    Document proxy = reduced_canvas_document(document, k, cache, preview);
    prune_reduced_layer_cache(cache, document);
    return flatten_document(proxy);
}

namespace {

void render_canvas_at(CanvasState& canvas, const Document& document, const ReducedPreview* preview, std::uint32_t k) {
    ++canvas.revision;
    canvas.behind = false;
    canvas.document_width = document.width;
    canvas.document_height = document.height;
    canvas.dirty_rect.reset();
    viewport_document_changed(canvas.viewport);
    drop_live_session(canvas);
    const Clock::time_point t0 = Clock::now();
    RgbaBitmap flat = composite_canvas(document, k, canvas.reduced_layers, preview);
    upload(canvas, flat);
    canvas.texture_factor = k;
    if (perf_enabled())
        std::fprintf(stderr, "canvas k=%u %ux%u in %.1f ms\n", k, flat.width, flat.height, double(ms_since(t0)));
}

bool start_render(CanvasState& canvas, const Document& document, const ReducedPreview* preview, std::uint32_t k) {
    if (!canvas.composer) canvas.composer = std::make_unique<CanvasComposer>();
    if (canvas.composer->busy()) return false;
    std::optional<ReducedPreview> kept;
    if (preview) kept = *preview;
    CanvasComposer::Render render = [snapshot = document, kept, k](ReducedLayerCache& cache) {
        return composite_canvas(snapshot, k, cache, kept ? &*kept : nullptr);
    };
    return canvas.composer->start(std::move(render), canvas.reduced_layers, k, canvas.revision);
}

}  // namespace

void render_canvas_full(CanvasState& canvas, const Document& document, const ReducedPreview* preview) {
    render_canvas_at(canvas, document, preview, canvas.preview_factor);
}

bool start_canvas_render(CanvasState& canvas, const Document& document, const ReducedPreview* preview) {
    return start_render(canvas, document, preview, canvas.preview_factor);
}

bool render_reduces_large_layer(const CanvasState& canvas, const Document& document, std::uint32_t k,
                                const ReducedPreview* preview) {
    if (k <= 1) return false;
    for (const Layer& layer : document.layers) {
        if (!layer.bitmap || layer.bitmap->pixel_count() <= kReduceInFrameUpTo) continue;
        if (preview && preview->bitmap && preview->layer_id == layer.id && preview->factor == k) continue;
        if (!reduction_kept(canvas.reduced_layers, layer, k)) return true;
    }
    return false;
}

bool defer_canvas_render(CanvasState& canvas, const Document& document, const ReducedPreview* preview,
                         std::uint32_t k) {
    if (canvas.behind || !canvas.canvas_texture || canvas.texture_factor != k || canvas_render_factor(canvas) != 0)
        return false;
    // Another document, or this one at another size (a crop, a turn), is never drawn over the
    // texture of before: only the same document's change waits for its copy.
    if (document.width != canvas.document_width || document.height != canvas.document_height) return false;
    if (std::none_of(document.layers.begin(), document.layers.end(),
                     [&](const Layer& l) { return canvas.reduced_layers.count(l.id) != 0; }))
        return false;
    if (!render_reduces_large_layer(canvas, document, k, preview)) return false;
    // What the texture shows stops being the document: a background render of before and the
    // live session's base (made of the layers as they were) are of no use any more.
    ++canvas.revision;
    if (!start_render(canvas, document, preview, k)) return false;
    canvas.behind = true;
    canvas.dirty_rect.reset();
    viewport_document_changed(canvas.viewport);
    drop_live_session(canvas);
    return true;
}

bool land_canvas_render(CanvasState& canvas, bool stale) {
    if (!canvas.composer) return false;
    std::optional<ComposedCanvas> got = canvas.composer->take();
    if (!got || stale || got->ticket != canvas.revision || got->pixels.empty() || !canvas.canvas_texture) return false;
    // The zoom went back to the texture's own factor meanwhile.
    if (got->k != canvas.preview_factor && canvas.texture_factor == canvas.preview_factor) return false;
    const Clock::time_point t0 = Clock::now();
    // The live session belongs to the texture's former factor.
    drop_live_session(canvas);
    canvas.reduced_layers = std::move(got->reduced);
    upload(canvas, got->pixels);
    canvas.texture_factor = got->k;
    canvas.behind = false;
    if (perf_enabled())
        std::fprintf(stderr, "canvas k=%u %ux%u in %.1f ms\n", got->k, got->pixels.width, got->pixels.height,
                     double(ms_since(t0)));
    return true;
}

std::uint32_t canvas_render_factor(const CanvasState& canvas) {
    return canvas.composer ? canvas.composer->factor() : 0;
}

void wait_for_canvas(const CanvasState& canvas) {
    if (canvas.composer) canvas.composer->wait();
}

std::uint32_t backdrop_factor(const Document& document, std::uint32_t k) {
    const std::uint32_t L = std::max<std::uint32_t>(std::max(document.width, document.height), 1);
    return std::max<std::uint32_t>({k, 1, (L + 1023) / 1024});
}

bool update_preview_factor(CanvasState& canvas, const Document& document, float zoom, float pixels_per_point) {
    const std::uint32_t k = preview_factor_for(document.width, document.height, zoom, pixels_per_point);
    if (k == canvas.preview_factor) return false;
    canvas.preview_factor = k;
    return true;
}

bool refresh_canvas(CanvasState& canvas, bool& needs_render, const Document& document, const ReducedPreview* preview) {
    // A live refresh that cannot patch (a transformed layer, a layer gone) renders at once
    // rather than showing a stale canvas for a frame.
    if (!needs_render && (!canvas.dirty_rect || !live_preview_step(canvas, document))) return false;
    needs_render = false;
    render_canvas_full(canvas, document, preview);
    return true;
}

bool mark_dirty_rect(CanvasState& canvas, std::uint64_t layer_id, PixelRect rect, bool has_reduced_preview) {
    if (rect.empty()) return false;
    ++canvas.revision;
    if (has_reduced_preview || !canvas.canvas_texture) return true;
    if (canvas.dirty_rect && canvas.dirty_rect->layer_id == layer_id) {
        canvas.dirty_rect->rect = union_rect(canvas.dirty_rect->rect, rect);
        return false;
    }
    const bool replaced = canvas.dirty_rect.has_value();
    canvas.dirty_rect = LayerDirtyRect{layer_id, rect};
    return replaced;
}

bool live_preview_step(CanvasState& canvas, const Document& document) {
    if (!canvas.dirty_rect) return false;
    const LayerDirtyRect request = *canvas.dirty_rect;
    canvas.dirty_rect.reset();
    // A patch over the picture of before the last change would show both.
    if (canvas.behind) return true;
    const std::uint32_t k =
        std::max<std::uint32_t>(canvas.texture_factor ? canvas.texture_factor : canvas.preview_factor, 1);
    if (!canvas.live_preview || canvas.live_preview->layer_id != request.layer_id || canvas.live_preview->factor != k) {
        drop_live_session(canvas);
        const Clock::time_point t0 = Clock::now();
        // Each refresh reduces its rectangle of the edited layer afresh before it composites it,
        // and nothing else reads that copy, so it starts blank rather than as the whole layer
        // reduced (tens of milliseconds on a 24-megapixel layer, at every stroke's start).
        canvas.live_preview = live_begin(
            document, request.layer_id, k,
            [&](const Layer& l) {
                if (l.id == request.layer_id && l.bitmap)
                    return share_bitmap(
                        transparent_bitmap((l.bitmap->width + k - 1) / k, (l.bitmap->height + k - 1) / k));
                return downsize_layer(canvas.reduced_layers, l, k);
            },
            std::move(canvas.spare_live_base));
        if (perf_enabled()) std::fprintf(stderr, "live begin k=%u in %.1f ms\n", k, double(ms_since(t0)));
        if (!canvas.live_preview) return true;
    }
    const Layer* layer = document.layer_by_id(request.layer_id);
    if (!layer) return true;
    const Clock::time_point t0 = Clock::now();
    std::optional<LivePatch> patch = live_refresh_block(*canvas.live_preview, *layer, request.rect);
    if (!patch) return false;
    // A texture of another size (a render at another factor) cannot take this patch.
    if (patch->x + patch->image.width > canvas.texture_width || patch->y + patch->image.height > canvas.texture_height)
        return true;
    update_texture_region(canvas.canvas_texture, patch->x, patch->y, patch->image, AlphaMode::Straight);
    if (perf_enabled())
        std::fprintf(stderr, "live block %ux%u in %.2f ms\n", patch->image.width, patch->image.height,
                     double(ms_since(t0)));
    return false;
}

bool end_live_preview(CanvasState& canvas, const Document& document) {
    bool full = false;
    if (canvas.dirty_rect) full = live_preview_step(canvas, document);
    drop_live_session(canvas);
    return full;
}

void release_canvas(CanvasState& canvas) {
    if (canvas.composer) {
        canvas.composer->wait();
        canvas.composer->take();
    }
    release_viewport(canvas.viewport);
    canvas.canvas_texture.reset();
    canvas.texture_factor = 0;
    HugeVec<float>().swap(canvas.spare_live_base);
}

// ---- on the App

namespace {
const ReducedPreview* tool_preview(const EditorContext& app) {
    return app.tools.reduced_preview ? &*app.tools.reduced_preview : nullptr;
}
}  // namespace

void render_canvas(EditorContext& app, float pixels_per_point) {
    if (update_preview_factor(app.canvas, app.document, app.zoom, pixels_per_point)) {
        app.needs_render = true;
        preview_factor_changed(app, app.canvas.preview_factor);
    }
    // A texture rendered as the viewport's backdrop is rendered again at the zoom's factor, and
    // one still behind the document now.
    if (app.canvas.canvas_texture && app.canvas.texture_factor != app.canvas.preview_factor) app.needs_render = true;
    if (app.canvas.behind) app.needs_render = true;
    refresh_canvas(app.canvas, app.needs_render, app.document, tool_preview(app));
}

std::uint32_t tool_preview_factor(const EditorContext& app) {
    const CanvasState& c = app.canvas;
    if (viewport_wanted(c.preview_factor, app.zoom, c.viewport.pixels_per_point,
                        std::uint64_t(app.document.width) * app.document.height))
        return backdrop_factor(app.document, c.preview_factor);
    return c.preview_factor;
}

void render_canvas(EditorContext& app, float pixels_per_point, const CanvasArea& area) {
    CanvasState& canvas = app.canvas;
    canvas.viewport.pixels_per_point = pixels_per_point;
    const bool factor_changed = update_preview_factor(canvas, app.document, app.zoom, pixels_per_point);
    // A preview the viewport shows is made again when the view wants it at another factor.
    const ReducedPreview* shown = tool_preview(app);
    const bool taken = shown && viewport_takes_preview(canvas.viewport, shown->bitmap);
    if (factor_changed || taken) preview_factor_changed(app, taken ? tool_preview_factor(app) : canvas.preview_factor);
    const ReducedPreview* preview = tool_preview(app);
    const bool full_resolution =
        viewport_wanted(canvas.preview_factor, app.zoom, pixels_per_point,
                        std::uint64_t(app.document.width) * app.document.height) &&
        (preview == nullptr || (viewport_takes_preview(canvas.viewport, preview->bitmap) &&
                                preview->factor == backdrop_factor(app.document, canvas.preview_factor)));
    // A background render lands only when nothing changed since it started. A change's render
    // that did not land is made in this frame.
    land_canvas_render(canvas, app.needs_render);
    if (canvas.behind && canvas_render_factor(canvas) == 0) app.needs_render = true;
    if (!full_resolution) {
        // The reduced copy is the picture: at the factor the zoom asks for. A zoom alone keeps
        // the copy at hand, drawn scaled, while the one at the new factor is rendered in the
        // background (on a 24-megapixel photo that render takes several frames' budget); a
        // change of the document, or no copy yet, renders at once.
        if (!app.needs_render && canvas.canvas_texture && canvas.texture_factor != canvas.preview_factor &&
            canvas_render_factor(canvas) == 0)
            start_canvas_render(canvas, app.document, preview);
        // A change that reduces a large layer afresh (an undo on a large photo) is rendered in the
        // background too, the picture of before shown meanwhile.
        if (app.needs_render && defer_canvas_render(canvas, app.document, preview, canvas.preview_factor))
            app.needs_render = false;
        refresh_canvas(canvas, app.needs_render, app.document, preview);
    } else {
        // The viewport covers the view: a zoom alone leaves the copy around it as it is, and a
        // change renders it at the backdrop's factor (about the fitted view's cost).
        if (!canvas.canvas_texture) app.needs_render = true;
        if (app.needs_render) {
            app.needs_render = false;
            const std::uint32_t k = backdrop_factor(app.document, canvas.preview_factor);
            if (!defer_canvas_render(canvas, app.document, preview, k))
                render_canvas_at(canvas, app.document, preview, k);
        } else if (canvas.dirty_rect && live_preview_step(canvas, app.document)) {
            render_canvas_at(canvas, app.document, preview, backdrop_factor(app.document, canvas.preview_factor));
        }
    }
    const Clock::time_point t0 = Clock::now();
    const std::uint64_t generation = canvas.viewport.shown_generation;
    const CanvasBox before = canvas.viewport.shown;
    const bool running = update_viewport(canvas.viewport, app.document, editor_view(app, area), area, pixels_per_point,
                                         canvas.preview_factor, preview ? preview->bitmap : nullptr);
    const CanvasViewport& vp = canvas.viewport;
    if (perf_enabled() && vp.shown.width() > 0 &&
        (vp.shown_generation != generation || vp.shown.x0 != before.x0 || vp.shown.y0 != before.y0 ||
         vp.shown.x1 != before.x1 || vp.shown.y1 != before.y1))
        std::fprintf(stderr, "viewport %llux%llu at %d,%d in %.1f ms\n", (unsigned long long)vp.shown.width(),
                     (unsigned long long)vp.shown.height(), vp.shown.x0, vp.shown.y0, double(ms_since(t0)));
    // The background composite and render are picked up by a later frame.
    if (running || canvas_render_factor(canvas) != 0) request_repaint();
}

void mark_dirty_rect(EditorContext& app, std::uint64_t layer_id, PixelRect rect) {
    if (mark_dirty_rect(app.canvas, layer_id, rect, tool_preview(app) != nullptr)) app.needs_render = true;
    if (const Layer* layer = app.document.layer_by_id(layer_id)) viewport_painted(app.canvas.viewport, *layer, rect);
}

void live_preview_step(EditorContext& app) {
    if (live_preview_step(app.canvas, app.document)) app.needs_render = true;
    viewport_patch_step(app.canvas.viewport, app.document);
}

void end_live_preview(EditorContext& app) {
    if (end_live_preview(app.canvas, app.document)) app.needs_render = true;
    viewport_patch_step(app.canvas.viewport, app.document);
}

}  // namespace vx

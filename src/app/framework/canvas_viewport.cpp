// The canvas viewport: what the view needs, the composites now and in the background, the
// painted patches, and the pieces the editor draws.
#include "app/framework/canvas_viewport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vx {
namespace {

// Saturates instead of overflowing: the limits of int32 are exact in double, so infinities and
// far-off points clamp to them, and NaN gives 0. Rounds towards minus infinity, so -0.5 becomes -1
// and a box's low edge takes in the pixel it cuts.
std::int32_t floor_i32(float v) {
    if (!(v == v)) return 0;
    const double f = std::floor(double(v));
    return std::int32_t(std::clamp(f, double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}
// The partner of floor_i32 for high edges: 10.2 becomes 11, so a partly covered pixel belongs to
// the box.
std::int32_t ceil_i32(float v) {
    if (!(v == v)) return 0;
    const double c = std::ceil(double(v));
    return std::int32_t(std::clamp(c, double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}

// box_meet passes crossed edges when its inputs miss each other, so it depends on width() and
// height() being 0 for those.
bool box_empty(const CanvasBox& b) { return b.width() == 0 || b.height() == 0; }

// Empty boxes are left out rather than merged, as a zero box would stretch the result to the
// canvas origin.
CanvasBox box_union(const std::optional<CanvasBox>& a, const CanvasBox& b) {
    if (!a || box_empty(*a)) return b;
    if (box_empty(b)) return *a;
    return {std::min(a->x0, b.x0), std::min(a->y0, b.y0), std::max(a->x1, b.x1), std::max(a->y1, b.y1)};
}

// A miss is returned as the zero box, so callers never see crossed edges.
CanvasBox box_meet(const CanvasBox& a, const CanvasBox& b) {
    const CanvasBox m{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return box_empty(m) ? CanvasBox{} : m;
}

CanvasBox clip_box(CanvasBox b, std::uint32_t width, std::uint32_t height) {
    // The sizes are held to the int32 maximum before the cast, or a huge one would turn negative
    // and empty the box.
    const auto w = std::int32_t(std::min<std::uint32_t>(width, std::numeric_limits<std::int32_t>::max()));
    const auto h = std::int32_t(std::min<std::uint32_t>(height, std::numeric_limits<std::int32_t>::max()));
    return box_meet(b, CanvasBox{0, 0, w, h});
}

// The box's pixels of the document written over the same place of a picture of box `into_box`.
void recompose_into(const Document& document, CanvasBox patch, RgbaBitmap& into, CanvasBox into_box) {
    // The patch is cut to into_box first, which keeps both offsets below from going negative: with
    // into_box.x0 at 100 and the cut patch starting at 130, rows are written from column 30.
    const CanvasBox m = box_meet(patch, into_box);
    if (box_empty(m)) return;
    const RgbaBitmap part = flatten_document_region(document, m);
    if (part.empty()) return;
    for (std::uint32_t r = 0; r < part.height; ++r)
        std::copy_n(part.row(r), part.stride(),
                    into.at(std::uint32_t(m.x0 - into_box.x0), std::uint32_t(m.y0 - into_box.y0) + r));
}

void upload_shown(CanvasViewport& vp, bool linear) {
    // The filter is fixed when a texture is created, so a change of it needs a new texture;
    // otherwise the existing one is refilled.
    if (!vp.texture || vp.texture_linear != linear) {
        vp.texture.reset();
        vp.texture = create_texture("canvas viewport", vp.shown_pixels, AlphaMode::Straight, linear);
    } else {
        update_texture(vp.texture, vp.shown_pixels, AlphaMode::Straight);
    }
    vp.texture_linear = linear;
}

// Shows a composite of the box made at the generation; the pixels shown before become the spare.
void show(CanvasViewport& vp, RgbaBitmap&& pixels, CanvasBox box, std::uint64_t generation, bool linear) {
    // `pixels` may be vp.spare itself, as update_viewport passes it. The exchange moves it into
    // shown_pixels before the old picture is assigned to the spare, so the two buffers simply swap
    // places.
    vp.spare = std::exchange(vp.shown_pixels, std::move(pixels));
    vp.shown = box;
    // The generation the pixels were made at, not necessarily the current one; viewport_shows
    // compares the two.
    vp.shown_generation = generation;
    upload_shown(vp, linear);
}

// The rectangle of an untransformed layer's bitmap under a canvas box; empty when they miss.
PixelRect layer_rect_under(const Layer& layer, const CanvasBox& box) {
    // Worked out in 64 bits, since the difference of two int32 positions can overflow. Each edge
    // is clamped to the bitmap: for a layer at x 50 and 200 wide, a box from 0 to 100 gives
    // columns 0 to 50, and a box that misses the layer collapses to zero width.
    const std::int64_t w = layer.width(), h = layer.height();
    const std::int64_t x0 = std::clamp<std::int64_t>(std::int64_t(box.x0) - layer.x, 0, w);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t(box.x1) - layer.x, 0, w);
    const std::int64_t y0 = std::clamp<std::int64_t>(std::int64_t(box.y0) - layer.y, 0, h);
    const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t(box.y1) - layer.y, 0, h);
    const PixelRect r{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1), std::uint32_t(y1)};
    return r.empty() ? PixelRect{} : r;
}

// An empty b is held by anything, even by an empty a; a preview of a layer outside the box counts
// as covered that way.
bool rect_holds(const PixelRect& a, const PixelRect& b) {
    return b.empty() || (!a.empty() && a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1);
}

// Whether what is made of the preview is up to date and covers what the box shows of the layer.
bool made_serves(const ViewportPreview& p, const Layer& layer, const CanvasBox& box) {
    // Results of an earlier refresh carry an older serial and do not count. A rectangle serves
    // only an untransformed layer, whose part under the box can be read off by its offset; a
    // transformed one needs the whole bitmap.
    if (p.made_serial != p.serial || !p.made) return false;
    if (p.made_whole) return true;
    return !layer.is_transformed() && rect_holds(p.made_rect, layer_rect_under(layer, box));
}

// The document as the box shows it under the preview: the layer's pixels replaced by what is
// made of them (a rectangle of them placed where it lies in the layer).
Document previewed_document(const Document& document, const ViewportPreview& p, const CanvasBox& box) {
    // Works on a copy, so the preview never reaches the real document; only the target layer's
    // entry is altered in it.
    Document d = document;
    for (Layer& l : d.layers) {
        if (l.id != p.layer_id) continue;
        if (p.made_whole) {
            l.bitmap = p.made;
        } else if (layer_rect_under(l, box).empty()) {
            l.visible = false;  // none of it lies in the box
        } else {
            // The bitmap is now just the made rectangle, so the layer's origin moves by the
            // rectangle's corner to keep the pixels in place: a layer at x 50 with a rectangle
            // from column 30 is put at 80.
            l.x = std::int32_t(std::clamp<std::int64_t>(std::int64_t(l.x) + p.made_rect.x0, INT32_MIN, INT32_MAX));
            l.y = std::int32_t(std::clamp<std::int64_t>(std::int64_t(l.y) + p.made_rect.y0, INT32_MIN, INT32_MAX));
            l.bitmap = p.made;
        }
        l.text.reset();
    }
    return d;
}

// Starts making what the box needs of the preview, when nothing is being made.
void make_preview_for(CanvasViewport& vp, const ViewportPreview& p, const Layer& layer, const CanvasBox& box) {
    if (!vp.maker) vp.maker = std::make_unique<PreviewMaker>();
    // A busy maker is left to finish. update_viewport asks for another frame whenever it gets
    // here, and the call is then repeated for the box needed at that time.
    if (vp.maker->busy() || !p.source) return;
    if (p.op.part && !layer.is_transformed()) {
        const PixelRect rect = layer_rect_under(layer, box);
        // The job captures the source and the operation by value, so it does not depend on the
        // preview record, which may be replaced while it runs. The serial goes along as the ticket
        // that tells a late result from a current one.
        vp.maker->start([source = p.source, part = p.op.part, rect] { return part(*source, rect); }, rect, false,
                        p.serial);
    } else if (p.op.whole) {
        // The fallback when the operation cannot work on parts or the layer is transformed: the
        // whole bitmap is made once and then serves whichever box follows.
        const PixelRect rect{0, 0, p.source->width, p.source->height};
        vp.maker->start([source = p.source, whole = p.op.whole] { return whole(*source); }, rect, true, p.serial);
    }
}

void stop_showing(CanvasViewport& vp) {
    vp.texture.reset();
    // The buffer is kept for the next composite. An empty one is not moved, as it would throw away
    // a spare already held.
    if (!vp.shown_pixels.empty()) vp.spare = std::move(vp.shown_pixels);
    vp.shown_pixels = RgbaBitmap();
    vp.shown = {};
    vp.shown_generation = 0;
    vp.pending.reset();
}

}  // namespace

// Tells whether the canvas texture is too coarse for the view. The negated comparison also turns
// away a NaN scale.
bool viewport_wanted(std::uint32_t k, float zoom, float pixels_per_point, std::uint64_t document_pixels) {
    const float scale = zoom * pixels_per_point;
    if (!(scale >= 0.5f) || !std::isfinite(scale)) return false;
    // At factor 1 the texture already has full resolution, so only the document's size decides.
    if (k <= 1) return document_pixels > kViewportWholeDocumentPixels;
    // One texel of the reduced copy spans scale * k physical pixels. With k 4 at scale 0.5 that is
    // 2, so detail is missing and the viewport is wanted; with k 2 it is exactly 1 and the copy is
    // enough.
    return scale * float(k) > 1.0f;
}

CanvasBox visible_box(const ViewTransform& view, const CanvasArea& area, std::uint32_t width, std::uint32_t height) {
    const ScreenPoint a = view.screen_to_image({area.x0, area.y0});
    const ScreenPoint b = view.screen_to_image({area.x1, area.y1});
    // The box is rounded outwards, so columns 10.2 to 99.5 become 10 to 100 and partly visible
    // pixels at the area's edge are included.
    const CanvasBox raw{floor_i32(std::min(a[0], b[0])), floor_i32(std::min(a[1], b[1])),
                        ceil_i32(std::max(a[0], b[0])), ceil_i32(std::max(a[1], b[1]))};
    return clip_box(raw, width, height);
}

CanvasBox viewport_box_for(CanvasBox visible, std::uint32_t width, std::uint32_t height) {
    // Without this an empty box would grow into one two margins wide around nothing visible.
    if (box_empty(visible)) return {};
    auto widen = [](std::int32_t v, std::int32_t d) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) + d, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    };
    // The margin lets the view pan a little before update_viewport finds the visible box outside
    // the shown one and has to composite again.
    return clip_box({widen(visible.x0, -kViewportMargin), widen(visible.y0, -kViewportMargin),
                     widen(visible.x1, kViewportMargin), widen(visible.y1, kViewportMargin)},
                    width, height);
}

bool box_holds(const CanvasBox& a, const CanvasBox& b) {
    if (box_empty(b)) return true;
    return !box_empty(a) && a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1;
}

void viewport_document_changed(CanvasViewport& vp) {
    // Makes the shown pixels and a composite under way out of date at once: viewport_shows turns
    // false, and the running composite's ticket no longer matches when it lands.
    ++vp.generation;
    vp.pending.reset();  // the whole box is composited again
}

// Only records where the canvas changed; viewport_patch_step does the compositing, so several
// rectangles painted before it cost one patch.
void viewport_painted(CanvasViewport& vp, const Layer& layer, PixelRect rect) {
    if (rect.empty() || !vp.active) return;
    CanvasBox box;
    if (!layer.is_transformed()) {
        box = {std::int32_t(std::clamp<std::int64_t>(std::int64_t(layer.x) + rect.x0, INT32_MIN, INT32_MAX)),
               std::int32_t(std::clamp<std::int64_t>(std::int64_t(layer.y) + rect.y0, INT32_MIN, INT32_MAX)),
               std::int32_t(std::clamp<std::int64_t>(std::int64_t(layer.x) + rect.x1, INT32_MIN, INT32_MAX)),
               std::int32_t(std::clamp<std::int64_t>(std::int64_t(layer.y) + rect.y1, INT32_MIN, INT32_MAX))};
    } else {
        // The rectangle's corners on the canvas, widened by the sampler's reach.
        const PointF c[4] = {
            layer.to_canvas(float(rect.x0), float(rect.y0)), layer.to_canvas(float(rect.x1), float(rect.y0)),
            layer.to_canvas(float(rect.x0), float(rect.y1)), layer.to_canvas(float(rect.x1), float(rect.y1))};
        // The box around all four corners, since a rotated or flipped layer can put any of them at
        // an extreme.
        float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
        for (const PointF& p : c) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        // Corners from x 10.4 to 20.1 give a box from 8 to 23: rounded outwards to 10 and 21, then
        // widened by 2 on each side.
        box = {floor_i32(x0) - 2, floor_i32(y0) - 2, ceil_i32(x1) + 2, ceil_i32(y1) + 2};
    }
    if (box_empty(box)) return;
    vp.pending = box_union(vp.pending, box);
}

void viewport_patch_step(CanvasViewport& vp, const Document& document) {
    if (!vp.pending) return;
    const CanvasBox box = clip_box(*vp.pending, document.width, document.height);
    vp.pending.reset();
    if (box_empty(box)) return;
    // A composite under way took its copy before this was painted: it is patched when it lands.
    if (vp.composer && vp.composer->busy()) vp.painted = box_union(vp.painted, box);
    if (!viewport_shows(vp)) return;
    // Only the part inside the shown box is composited; what was painted elsewhere is picked up
    // when a later box covers it.
    const CanvasBox m = box_meet(box, vp.shown);
    if (box_empty(m)) return;
    const RgbaBitmap part = flatten_document_region(document, m);
    if (part.empty()) return;
    const auto px = std::uint32_t(m.x0 - vp.shown.x0), py = std::uint32_t(m.y0 - vp.shown.y0);
    for (std::uint32_t r = 0; r < part.height; ++r)
        std::copy_n(part.row(r), part.stride(), vp.shown_pixels.at(px, py + r));
    // The patch goes into shown_pixels as well as the texture, because upload_shown sends the
    // whole of shown_pixels again when the filter changes and would otherwise bring the old pixels
    // back.
    update_texture_region(vp.texture, px, py, part, AlphaMode::Straight);
}

void viewport_preview_changed(CanvasViewport& vp, std::uint64_t layer_id, SharedBitmap source, SharedBitmap reduced,
                              PreviewOperation op) {
    ViewportPreview p;
    p.reduced = std::move(reduced);
    p.layer_id = layer_id;
    p.source = std::move(source);
    p.op = std::move(op);
    // A new serial outdates whatever the maker is still working on for the previous preview; its
    // result is taken later but not used.
    p.serial = ++vp.preview_serial;
    vp.preview = std::move(p);
    viewport_document_changed(vp);
}

// Lands finished background work first, then decides whether the viewport is wanted, patches
// painted pixels, and composites a new box only when the shown one is stale or no longer covers
// the view. Returns true while work is under way or still to be started, so the caller keeps
// asking for frames.
bool update_viewport(CanvasViewport& vp, const Document& document, const ViewTransform& view, const CanvasArea& area,
                     float pixels_per_point, std::uint32_t k, const SharedBitmap& reduced_preview) {
    // The tool's reduced preview is shown at full resolution when its operation came with it.
    if (vp.preview && vp.preview->reduced != reduced_preview) vp.preview.reset();
    ViewportPreview* preview = vp.preview ? &*vp.preview : nullptr;
    const Layer* target = preview ? document.layer_by_id(preview->layer_id) : nullptr;
    // A reduced preview without its full-resolution counterpart keeps the viewport off, as the box
    // would cover it with pixels that lack the preview.
    const bool allowed = !reduced_preview || (preview && target && target->bitmap);
    const bool wanted =
        allowed && viewport_wanted(k, view.zoom, pixels_per_point, std::uint64_t(document.width) * document.height);
    if (!vp.composer) vp.composer = std::make_unique<ViewportComposer>();
    ViewportComposer& composer = *vp.composer;
    // Linear filtering is used only when the picture is shrunk: zoom 0.4 at density 2 gives 0.8
    // and filters, zoom 0.5 gives exactly 1 and does not.
    const bool linear = view.zoom * pixels_per_point < 1.0f;

    // What was made of the preview lands only on the refresh it was made for.
    if (vp.maker)
        if (std::optional<MadePreview> got = vp.maker->take())
            if (preview && got->ticket == preview->serial && (!got->pixels.empty() || got->rect.empty())) {
                preview->made = share_bitmap(std::move(got->pixels));
                preview->made_rect = got->rect;
                preview->made_whole = got->whole;
                preview->made_serial = got->ticket;
                viewport_document_changed(vp);  // the box shows other pixels now
            }
    const bool making = vp.maker && vp.maker->busy();

    // A finished composite lands only on the document it was made from.
    if (std::optional<ComposedBox> got = composer.take()) {
        if (wanted && got->ticket == vp.generation && !got->pixels.empty()) {
            // The composite was made from a copy taken before these strokes, so their area is
            // flattened again from the current document before it is shown; otherwise the strokes
            // would vanish until the next composite.
            if (vp.painted) recompose_into(document, *vp.painted, got->pixels, got->box);
            show(vp, std::move(got->pixels), got->box, got->ticket, linear);
        } else if (!got->pixels.empty()) {
            vp.spare = std::move(got->pixels);
        }
        vp.painted.reset();
    }
    if (!wanted) {
        if (vp.active || vp.texture) stop_showing(vp);
        vp.active = false;
        return false;
    }
    vp.active = true;
    // Patches are flattened from the plain document and would write pixels without the preview
    // into the box, so they are held back while one stands.
    if (!preview) viewport_patch_step(vp, document);
    // Zooming across the filter limit changes only how the texture is sampled; the pixels are sent
    // again without compositing.
    if (viewport_shows(vp) && vp.texture_linear != linear) upload_shown(vp, linear);

    const CanvasBox visible = visible_box(view, area, document.width, document.height);
    // With the canvas entirely out of view there is nothing to composite, and frames are asked for
    // only while earlier work is still running.
    if (box_empty(visible)) return composer.busy() || making;
    // The usual way out on a quiet frame or a small pan: the shown box is current and its margin
    // still covers the view.
    if (vp.shown_generation == vp.generation && box_holds(vp.shown, visible)) return composer.busy() || making;

    const CanvasBox box = viewport_box_for(visible, document.width, document.height);
    const Document* doc = &document;
    Document previewed;
    if (preview) {
        // The box waits for its part of the preview; the reduced preview (or the box shown
        // before, when still current) is drawn meanwhile.
        if (!made_serves(*preview, *target, box)) {
            make_preview_for(vp, *preview, *target, box);
            return true;
        }
        previewed = previewed_document(document, *preview, box);
        doc = &previewed;
    }
    // Only a changed document is composited at once, and only up to a bounded size. After a pan
    // the shown pixels are still right, so the new box can wait for the background while the
    // canvas texture fills the area around the old one.
    if (vp.shown_generation != vp.generation && box.width() * box.height() <= kViewportComposeNowPixels) {
        // The document changed: the box is composited in this frame, so the view never shows
        // the reduced copy in between (a running composite of the old document is dropped
        // when it lands).
        flatten_document_region_into(*doc, box, vp.spare);
        show(vp, std::move(vp.spare), box, vp.generation, linear);
        return composer.busy() || making;
    }
    if (!composer.busy()) {
        // The composer starts from the document as it is now, strokes included, so only rectangles
        // painted after this need patching when it lands.
        vp.painted.reset();
        composer.start(*doc, box, vp.generation, std::move(vp.spare));
        // The moved-from spare is put back into a known empty state.
        vp.spare = RgbaBitmap();
    }
    // Also reached while the composer is busy with another box; the next frame takes that result
    // and then starts the one needed.
    return true;
}

// Compares identity, not content, and a missing reduced preview is never taken.
bool viewport_takes_preview(const CanvasViewport& vp, const SharedBitmap& reduced_preview) {
    return reduced_preview && vp.preview && vp.preview->reduced == reduced_preview;
}

bool viewport_shows(const CanvasViewport& vp) {
    // The size check ties the pixels to their box, since patching and drawing both index the
    // picture by the box's offsets.
    return vp.active && vp.texture && vp.shown_generation == vp.generation && !box_empty(vp.shown) &&
           vp.shown_pixels.width == vp.shown.width() && vp.shown_pixels.height == vp.shown.height();
}

void wait_for_viewport(const CanvasViewport& vp) {
    if (vp.maker) vp.maker->wait();
    if (vp.composer) vp.composer->wait();
}

void release_viewport(CanvasViewport& vp) {
    // Waits before anything is freed; the finished results are then taken and dropped, so a later
    // update cannot show them.
    wait_for_viewport(vp);
    if (vp.composer) vp.composer->take();
    if (vp.maker) vp.maker->take();
    vp.preview.reset();
    stop_showing(vp);
    // After stop_showing, which moves the shown pixels into the spare; the other way round that
    // memory would be kept.
    vp.spare = RgbaBitmap();
    vp.painted.reset();
    vp.active = false;
}

std::vector<CanvasQuad> canvas_quads(TextureId canvas_texture, const CanvasViewport& vp, const ViewTransform& view,
                                     float pixels_per_point) {
    std::vector<CanvasQuad> out;
    const float W = view.canvas_w, H = view.canvas_h;
    // Written as negated comparisons so that a NaN size also yields no quads; the divisions by W
    // and H below depend on it.
    if (!(W > 0.0f) || !(H > 0.0f)) return out;
    const float p = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    // Without a current viewport the canvas texture alone is stretched over the whole canvas,
    // whatever factor it was rendered at.
    if (!viewport_shows(vp)) {
        if (!canvas_texture) return out;
        const ScreenPoint tl = view.image_to_screen({0.0f, 0.0f}), br = view.image_to_screen({W, H});
        out.push_back({canvas_texture, tl[0], tl[1], br[0], br[1], 0.0f, 0.0f, 1.0f, 1.0f});
        return out;
    }
    const CanvasBox& b = vp.shown;
    const float bx0 = float(b.x0), by0 = float(b.y0), bx1 = float(b.x1), by1 = float(b.y1);
    const ScreenPoint at = view.image_to_screen({bx0, by0});
    // Snaps the box's corner to a whole physical pixel: at density 2 a corner at 10.3 goes to
    // round(20.6) / 2 = 10.5, a shift of 0.2. Every piece gets the same shift, so the seams
    // between them stay closed.
    const float dx = std::round(at[0] * p) / p - at[0], dy = std::round(at[1] * p) / p - at[1];
    auto piece = [&](TextureId tex, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        const ScreenPoint s0 = view.image_to_screen({x0, y0}), s1 = view.image_to_screen({x1, y1});
        out.push_back({tex, s0[0] + dx, s0[1] + dy, s1[0] + dx, s1[1] + dy, u0, v0, u1, v1});
    };
    if (canvas_texture) {
        auto reduced = [&](float x0, float y0, float x1, float y1) {
            // A strip vanishes when the box touches that edge of the canvas. Texture coordinates
            // are fractions of the canvas, so they hold for any reduction factor.
            if (x1 > x0 && y1 > y0) piece(canvas_texture, x0, y0, x1, y1, x0 / W, y0 / H, x1 / W, y1 / H);
        };
        // Four strips surround the box without overlapping it or one another, so translucent
        // pixels are not blended twice. For a 1000 x 800 canvas and a box from (200, 100) to (600,
        // 500), the strips above and below take rows 0 to 100 and 500 to 800 at full width; those
        // at the sides take columns 0 to 200 and 600 to 1000 of the rows between.
        reduced(0.0f, 0.0f, W, by0);
        reduced(0.0f, by1, W, H);
        reduced(0.0f, by0, bx0, by1);
        reduced(bx1, by0, W, by1);
    }
    piece(vp.texture.id(), bx0, by0, bx1, by1, 0.0f, 0.0f, 1.0f, 1.0f);
    return out;
}

}  // namespace vx

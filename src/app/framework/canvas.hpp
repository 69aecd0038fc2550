// Canvas rendering: the editor and the share screen show the document as one texture, "canvas",
// flattened from a copy reduced by the preview factor k that follows the zoom, so compositing
// costs what the screen can show rather than what the document holds. A tool preview made on a
// reduced copy goes straight into that copy; a brush dragged over a layer refreshes only the
// changed rectangle through the live drag preview instead of a full render. Where the zoom asks
// for more detail than that copy holds, the editor draws the canvas viewport over it: the part
// of the document on screen composited from the full-resolution layers (canvas_viewport.hpp).
//
// The logic here takes plain inputs and writes through the texture functions of the runner,
// whose backend the headless harness replaces, so all of it runs in tests without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/framework/canvas_viewport.hpp"
#include "app/shell/texture.hpp"
#include "engine/document/document.hpp"
#include "engine/document/layer_cache.hpp"
#include "engine/document/live.hpp"
#include "engine/document/viewport_composer.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

class EditorContext;

// The smallest integer factor that brings the canvas's longer side within its on-screen length
// in physical pixels, rounded up to a multiple of 1024 and held within 1024..4096.
std::uint32_t preview_factor_for(std::uint32_t width, std::uint32_t height, float zoom, float pixels_per_point);

// A tool preview computed on a copy of one layer reduced by factor.
struct ReducedPreview {
    SharedBitmap bitmap;
    std::uint64_t layer_id = 0;
    std::uint32_t factor = 1;
};

// The document as a render at factor k sees it: every layer reduced (the reduced preview used
// for its layer when made at k) and moved by the live preview's rule, on a canvas of
// ceil(W/k) x ceil(H/k).
Document reduced_canvas_document(const Document& document, std::uint32_t k, ReducedLayerCache& cache,
                                 const ReducedPreview* preview);

// The flattened picture the canvas texture shows at factor k. The document itself is flattened
// when k is 1 and no reduced preview exists; otherwise the reduced copy is, and the cache loses
// the entries of layers that are gone.
RgbaBitmap composite_canvas(const Document& document, std::uint32_t k, ReducedLayerCache& cache,
                            const ReducedPreview* preview);

// A brush's changed pixels waiting for the next live refresh.
struct LayerDirtyRect {
    std::uint64_t layer_id = 0;
    PixelRect rect;
};

// The canvas texture and what keeps it up to date between frames.
struct CanvasState {
    Texture canvas_texture;  // "canvas"; empty until the first render
    std::uint32_t preview_factor = 1;
    ReducedLayerCache reduced_layers;
    std::optional<LayerDirtyRect> dirty_rect;
    std::optional<LiveSession> live_preview;
    HugeVec<float> spare_live_base;  // the last session's base, for the next one to take over
    std::uint32_t texture_width = 0, texture_height = 0;
    // The factor the texture was rendered at: preview_factor, except while the viewport shows the
    // view, when the texture is only the backdrop around it and is rendered at backdrop_factor.
    std::uint32_t texture_factor = 0;
    CanvasViewport viewport;  // the full-resolution pixels on screen, when the zoom needs them
    // Moves on with every full render and every painted rectangle: a background render made at
    // another revision is of a document the canvas no longer shows.
    std::uint64_t revision = 1;
    // The reduced copy at a new factor, rendered in the background while the texture keeps the
    // copy at hand (drawn scaled over the same rectangle).
    std::unique_ptr<CanvasComposer> composer;
    // The texture shows the document as it was before its last change: the render of the change
    // reduces a large layer afresh and runs in the background meanwhile (see defer_canvas_render).
    bool behind = false;
    // The canvas size of the document the last render in the frame showed.
    std::uint32_t document_width = 0, document_height = 0;
};

// The first part of a canvas update: the factor for the current zoom and density is stored;
// returns true when it changed (the caller then asks for a full render and brings a reduced
// tool preview made at another factor up to date before rendering).
bool update_preview_factor(CanvasState& canvas, const Document& document, float zoom, float pixels_per_point);

// The rest of a canvas update: without needs_render a pending live request is shown and nothing
// else happens (unless the live refresh cannot patch); with it the whole canvas is rendered and
// needs_render cleared. Returns true when a full render happened.
bool refresh_canvas(CanvasState& canvas, bool& needs_render, const Document& document, const ReducedPreview* preview);

// Renders the whole canvas into the texture (created on first use), drops the pending live
// request and the live session. Writes the timing line when VELUNATRIX_PERF is set.
void render_canvas_full(CanvasState& canvas, const Document& document, const ReducedPreview* preview);

// Starts rendering the whole canvas at the preview factor in the background, from a copy of the
// document (its bitmaps shared) and of the tool's reduced preview; the texture stays as it is.
// Refused (false) while a background render runs.
bool start_canvas_render(CanvasState& canvas, const Document& document, const ReducedPreview* preview);

// Layers of more pixels than this are not reduced afresh in the frame that shows a change: on a
// 24-megapixel photo that takes several frames' budget.
inline constexpr std::uint64_t kReduceInFrameUpTo = 4'000'000;

// Whether a render at k would reduce a layer of more than kReduceInFrameUpTo pixels afresh, not
// take its copy from the reduced layer cache (or the tool's reduced preview).
bool render_reduces_large_layer(const CanvasState& canvas, const Document& document, std::uint32_t k,
                                const ReducedPreview* preview);

// A change of the document (an undo, a redo, a layer written as a whole) shown without a frame
// that waits for it: when the render at k would reduce a large layer afresh and the texture is
// at k and shows a version of this document (of its canvas size, with a layer it still has), the
// render starts in the background (as start_canvas_render) and the texture keeps the
// picture of before until it lands, a frame or a few later; the live session and a pending live
// request end, as with a full render. Refused (false, nothing changes) otherwise, and while a
// background render runs or the texture is already behind: the caller then renders in the frame.
bool defer_canvas_render(CanvasState& canvas, const Document& document, const ReducedPreview* preview, std::uint32_t k);

// Takes a finished background render. It is shown (uploaded, the reduced layer cache taken over,
// the texture's factor its own, the texture no longer behind) when the canvas is still at the revision it started from and
// `stale` is false (the caller knows the document changed since); dropped otherwise, and also
// when the texture is already at the preview factor and the render is not. Returns
// whether it was shown. Writes the timing line of the upload when VELUNATRIX_PERF is set.
bool land_canvas_render(CanvasState& canvas, bool stale);

// The factor of the background render under way; 0 when none runs.
std::uint32_t canvas_render_factor(const CanvasState& canvas);

// Blocks until a background render has finished (tests and shutdown).
void wait_for_canvas(const CanvasState& canvas);

// The factor the canvas texture is rendered at while the viewport covers the view: at least k,
// and enough to hold the longer side within 1024 pixels, as the copy is only seen around the
// viewport's box for the frames a pan takes to composite the new box.
std::uint32_t backdrop_factor(const Document& document, std::uint32_t k);

// Merges a painted rectangle of the layer into the pending live request. A request of another
// layer is replaced and a full render asked for; with a reduced preview, or before the canvas
// has a texture, only a full render is asked for. Empty rectangles are ignored. Returns whether
// a full render is now needed.
bool mark_dirty_rect(CanvasState& canvas, std::uint64_t layer_id, PixelRect rect, bool has_reduced_preview);

// Takes the pending live request and shows it: starts a live session for that layer and the
// texture's factor when none fits, refreshes the rectangle and writes the patch into the texture. Returns true
// when the canvas needs a full render instead (no session possible, layer gone, the texture
// behind the document).
bool live_preview_step(CanvasState& canvas, const Document& document);

// The end of a drag: the last rectangle is shown, then the session is dropped. Returns whether a
// full render is needed.
bool end_live_preview(CanvasState& canvas, const Document& document);

// Frees the textures.
void release_canvas(CanvasState& canvas);

// ---- the same on the editor context (its canvas, document, zoom and the open tool's reduced preview)

// Once a frame on the editor and share screens, before they draw the "canvas" texture: follows
// the zoom's factor (a reduced tool preview made at another factor is made again first), then
// renders when needs_render is set, or shows the pending live rectangle.
void render_canvas(EditorContext& app, float pixels_per_point);
// The same for the editor's canvas area, which also brings the canvas viewport up to date for
// the view (asking for further frames while it is composited in the background).
void render_canvas(EditorContext& app, float pixels_per_point, const CanvasArea& area);
// The factor a tool's preview of a layer is made at on the reduced copy: the canvas's, or, while
// the viewport shows the view (and the preview at full resolution), the factor of the copy around
// it, which is seen only there and for the frames the full-resolution preview takes.
std::uint32_t tool_preview_factor(const EditorContext& app);
// A brush painted the rectangle of the layer (bitmap pixels).
void mark_dirty_rect(EditorContext& app, std::uint64_t layer_id, PixelRect rect);
// Shows the pending live rectangle now (in the canvas viewport too).
void live_preview_step(EditorContext& app);
// A canvas drag ended: its last rectangle is shown and the live session dropped.
void end_live_preview(EditorContext& app);

}  // namespace vx

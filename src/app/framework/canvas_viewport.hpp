// The canvas viewport: the part of the document the canvas area shows, composited from the
// full-resolution layers whenever the zoom asks for more detail than the reduced canvas copy
// holds, so that at 100 % and above every screen pixel is the document's own. Its cost follows
// the window (the visible box and a margin around it), not the photo.
//
// A change of the document composites the visible box at once when it is small enough and in
// the background otherwise; a pan or zoom that leaves the box composited composites the new one
// in the background, showing the box it has (and the reduced copy around it) meanwhile; a brush's
// painted rectangle is composited again on its own. A frame in which neither the view nor the
// document changed costs nothing.
//
// While a tool shows a preview made on the reduced copy, the viewport shows that preview at full
// resolution: the tool's operation is run over the part of the layer the box needs (over the
// whole layer when the operation needs the whole), in the background, and the box is composited
// from the document with the layer's pixels there replaced by the result, so that the window
// shows what Apply will make. The reduced preview is shown for the frames that takes.
//
// Like the rest of the canvas, everything here takes plain records and writes through the
// texture functions of the runner, so it runs in tests without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/framework/canvas_gesture.hpp"
#include "app/shell/texture.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/document.hpp"
#include "engine/document/live.hpp"
#include "engine/document/preview_region.hpp"
#include "engine/document/viewport_composer.hpp"

namespace vx {

// Document pixels composited around the visible box on each side, so that a short pan still
// finds its pixels composited.
inline constexpr std::int32_t kViewportMargin = 128;
// Boxes up to this many pixels are composited in the frame that finds the document changed
// (a few milliseconds on the pool: a 1280 x 800 window's box at 100 %); larger ones in the
// background, as their upload alone approaches a frame's budget on a software renderer.
inline constexpr std::uint64_t kViewportComposeNowPixels = 1'700'000;

// Documents above this many pixels are never flattened whole for the view at k = 1 (a frame's
// budget and more): the viewport shows them at 100 % as it does reduced ones.
inline constexpr std::uint64_t kViewportWholeDocumentPixels = 4'000'000;

// Whether the view needs the viewport's full-resolution pixels: from half size up, when the canvas
// copy is reduced (k > 1) and one of its pixels covers more than one screen pixel (zoom x pixels
// per point x k > 1), or when it is not reduced but the document is larger than
// kViewportWholeDocumentPixels. Below half size the reduced copy stays, as composing the box
// would cost more than four windows' pixels.
bool viewport_wanted(std::uint32_t k, float zoom, float pixels_per_point, std::uint64_t document_pixels);

// The document pixels the area shows under the view: every pixel at least partly inside, within
// the canvas; empty when none is.
CanvasBox visible_box(const ViewTransform& view, const CanvasArea& area, std::uint32_t width, std::uint32_t height);

// The box composited for a visible box: kViewportMargin wider on each side, within the canvas.
CanvasBox viewport_box_for(CanvasBox visible, std::uint32_t width, std::uint32_t height);

// Whether box a holds all of box b (an empty b is held by anything).
bool box_holds(const CanvasBox& a, const CanvasBox& b);

// A tool's preview operation over one layer: `whole` makes the layer's new pixels from its pixels
// as the tool found them (what Apply makes); `part`, where the operation allows it, the pixels of
// a rectangle of that result from the same pixels. Both hold what they read by value: they run
// in the background, after the tool's refresh has returned.
struct PreviewOperation {
    std::function<RgbaBitmap(const RgbaBitmap&)> whole;
    std::function<RgbaBitmap(const RgbaBitmap&, PixelRect)> part;  // empty: only the whole
};

// The preview the viewport shows at full resolution, and what of it is made.
struct ViewportPreview {
    SharedBitmap reduced;  // the tool's reduced preview this one stands for
    std::uint64_t layer_id = 0;
    SharedBitmap source;  // the layer's pixels as the tool found them
    PreviewOperation op;
    std::uint64_t serial = 0;  // moves on with every refresh of the tool's preview
    // The operation's result for serial `made_serial`: a rectangle of the layer's new pixels, the
    // whole layer when made_whole.
    std::uint64_t made_serial = 0;
    PixelRect made_rect;
    bool made_whole = false;
    SharedBitmap made;
};

struct CanvasViewport {
    Texture texture;  // "canvas viewport"; empty while nothing is shown
    bool texture_linear = true;
    RgbaBitmap shown_pixels;  // what the texture holds
    CanvasBox shown;          // the document box it holds
    std::uint64_t shown_generation = 0;
    std::uint64_t generation = 1;      // moves on with every change of the whole canvas
    std::optional<CanvasBox> pending;  // painted since the last frame, not composited yet
    std::optional<CanvasBox> painted;  // painted since the running composite took its copy
    RgbaBitmap spare;                  // the next composite's buffer
    std::unique_ptr<ViewportComposer> composer;
    bool active = false;                     // the last update wanted full-resolution pixels
    float pixels_per_point = 1.0f;           // the window's, at the last update
    std::optional<ViewportPreview> preview;  // the open tool's preview, when it is reduced
    std::unique_ptr<PreviewMaker> maker;
    std::uint64_t preview_serial = 0;
};

// The tool's preview of the layer was made again on the reduced copy (`reduced`) from the layer's
// pixels as the tool found them, by the operation: the viewport shows it at full resolution
// once made.
void viewport_preview_changed(CanvasViewport& vp, std::uint64_t layer_id, SharedBitmap source, SharedBitmap reduced,
                              PreviewOperation op);

// The document changed as a whole (a full render of the canvas): what is shown is out of date.
void viewport_document_changed(CanvasViewport& vp);

// A brush painted the rectangle of the layer (bitmap pixels): its canvas box waits for the next
// step.
void viewport_painted(CanvasViewport& vp, const Layer& layer, PixelRect rect);

// Composites the pending painted box again where the texture shows it. Cheap: the box only.
void viewport_patch_step(CanvasViewport& vp, const Document& document);

// Once a frame before the canvas is drawn: takes a finished background composite, patches what
// was painted, and composites (now or in the background) what the view needs and the texture
// does not hold. `reduced_preview` is the bitmap of the tool's reduced preview the canvas shows
// (null when none): the viewport then shows it at full resolution when the tool handed its
// operation over (viewport_preview_changed), and stands aside otherwise. Returns true while work
// runs in the background (the caller asks for another frame).
bool update_viewport(CanvasViewport& vp, const Document& document, const ViewTransform& view, const CanvasArea& area,
                     float pixels_per_point, std::uint32_t k, const SharedBitmap& reduced_preview = nullptr);

// Whether the viewport shows the tool's reduced preview of that bitmap at full resolution (the
// tool handed its operation over with it).
bool viewport_takes_preview(const CanvasViewport& vp, const SharedBitmap& reduced_preview);

// Whether the viewport texture is up to date with the document and is drawn over the canvas.
bool viewport_shows(const CanvasViewport& vp);

// Blocks until a background composite and a preview being made have finished (tests and
// shutdown).
void wait_for_viewport(const CanvasViewport& vp);

// Frees the texture and the pixels and forgets what was shown.
void release_viewport(CanvasViewport& vp);

// One textured rectangle of the canvas as the editor draws it, in screen points.
struct CanvasQuad {
    TextureId texture = nullptr;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// What the editor draws for the document's rectangle, bottom first: the canvas texture over the
// whole rectangle; or, while the viewport shows, the canvas texture around the viewport's box
// and the viewport texture over it. The pieces are moved together (by less than half a physical
// pixel) so that the viewport's pixels start on a whole physical pixel.
std::vector<CanvasQuad> canvas_quads(TextureId canvas_texture, const CanvasViewport& vp, const ViewTransform& view,
                                     float pixels_per_point);

}  // namespace vx

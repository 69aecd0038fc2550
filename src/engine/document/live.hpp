// The live drag preview: while a brush is dragged over one layer, the canvas texture (drawn at
// the reduction factor k) is refreshed only inside the rectangle the last pointer moves changed.
//
// live_begin freezes everything that cannot change during the drag: the layers below the
// edited one are composited once into a float base at factor k, the layers above are reduced
// (and, when scaled or rotated, resampled once into axis-aligned pictures). live_refresh_block
// then box-reduces the dirty part of the edited layer into its proxy, composites that small
// area over the base and returns it as a patch. Proxies follow the same reduction rule as the
// full canvas render, so a patch holds exactly what a full render at factor k would show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

// A half-open rectangle of bitmap pixels: x0 <= x < x1, y0 <= y < y1.
struct PixelRect {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both; an empty one counts as nothing.
PixelRect union_rect(const PixelRect& a, const PixelRect& b);

struct LiveSession {
    HugeVec<float> base;       // layers below the edited one at factor k, straight RGBA floats
    std::vector<Layer> above;  // proxies above the edited layer, all untransformed
    Layer edited;              // proxy of the edited layer; refreshes write into its bitmap
    std::uint64_t layer_id = 0;
    std::uint32_t factor = 1;
    std::uint32_t width = 0, height = 0;                // reduced canvas
    std::uint32_t source_width = 0, source_height = 0;  // edited bitmap at live_begin
    HugeVec<float> scratch;                             // the patch's float buffer, kept between refreshes
};

struct LivePatch {
    std::uint32_t x = 0, y = 0;  // top-left corner in reduced-canvas pixels
    RgbaBitmap image;
};

// The layer's bitmap reduced k times (downsize_layer in the editor).
using LayerReducer = std::function<SharedBitmap(const Layer&)>;

// The layer as shown at factor k (at least 1) with the given reduced bitmap: an untransformed
// layer moves to (x/k, y/k); a transformed one keeps its centre and on-screen size. Positions
// round half away from zero, saturate to i32, and a value that is not a number gives 0.
Layer live_proxy_layer(const Layer& layer, std::uint32_t k, SharedBitmap bitmap);

// Prepares a session for dragging over the layer; nothing when no layer has the id or the
// layer is scaled or rotated (the caller then renders the whole canvas), and nothing when the
// buffers cannot be allocated. k = 0 counts as 1. `spare` is the base of an earlier session,
// taken over when it has the size this one needs (its pages are already there: a 24-megapixel
// canvas's base is ten megabytes of fresh pages otherwise).
std::optional<LiveSession> live_begin(const Document& document, std::uint64_t layer_id, std::uint32_t k,
                                      const LayerReducer& reduce, HugeVec<float> spare = {});

// Brings the edited proxy up to date inside the dirty rectangle (bitmap pixels of the layer in
// its current, already painted state) and returns the composited patch. Nothing for another
// layer, a bitmap whose size changed since live_begin, an empty rectangle (before or after
// clipping), or a patch that lies off the reduced canvas (the proxy is refreshed all the same).
std::optional<LivePatch> live_refresh_block(LiveSession& live, const Layer& layer, PixelRect rect);

}  // namespace vx

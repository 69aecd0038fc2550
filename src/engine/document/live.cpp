// The live drag preview: session set-up and the per-move block refresh.
#include "engine/document/live.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "engine/core/saturating_round.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/layer_ops.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

// Rounds up so a partial last block still gets a pixel: 1001 by 4 gives 251. The sum is 64-bit
// because it could overflow 32 bits; k must not be 0.
std::uint32_t ceil_div(std::uint32_t a, std::uint32_t k) { return std::uint32_t((std::uint64_t(a) + k - 1) / k); }

// Recomputes proxy pixels [cx0, cx1) x [cy0, cy1) from the source by the alpha-weighted box
// average that downsample_box uses, so refreshed and untouched blocks agree to the bit.
void reduce_block(const RgbaBitmap& src, RgbaBitmap& dst, std::uint32_t k, std::uint32_t cx0, std::uint32_t cx1,
                  std::uint32_t cy0, std::uint32_t cy1) {
    const std::uint32_t sw = src.width, sh = src.height;
    for (std::uint32_t Y = cy0; Y < cy1; ++Y) {
        const std::uint64_t ry0 = std::uint64_t(Y) * k;
        // The last row of blocks may be cut by the picture's edge; it then averages only the
        // source rows that exist.
        const std::uint64_t ry1 = std::min<std::uint64_t>(ry0 + k, sh);
        std::uint8_t* out = dst.at(cx0, Y);
        for (std::uint32_t X = cx0; X < cx1; ++X, out += 4) {
            const std::uint64_t rx0 = std::uint64_t(X) * k;
            const std::uint64_t rx1 = std::min<std::uint64_t>(rx0 + k, sw);
            // 64-bit sums: wide blocks of large factors would overflow 32 bits.
            std::uint64_t sa = 0, sr = 0, sg = 0, sb = 0, n = 0;
            for (std::uint64_t y = ry0; y < ry1; ++y) {
                const std::uint8_t* p = src.at(std::uint32_t(rx0), std::uint32_t(y));
                for (std::uint64_t x = rx0; x < rx1; ++x, p += 4) {
                    const std::uint64_t a = p[3];
                    sa += a;
                    sr += p[0] * a;
                    sg += p[1] * a;
                    sb += p[2] * a;
                }
                n += rx1 > rx0 ? rx1 - rx0 : 0;
            }
            // With no alpha there is no colour weight to divide by, so the pixel becomes
            // transparent black.
            if (sa == 0 || n == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            // Colours are divided by the alpha sum and alpha by the pixel count, both rounded to
            // nearest. An opaque red of 200 beside a fully transparent pixel gives red (51000 +
            // 127) / 255 = 200 and alpha (255 + 1) / 2 = 128, so hidden colours do not tint the
            // edge.
            out[0] = std::uint8_t((sr + sa / 2) / sa);
            out[1] = std::uint8_t((sg + sa / 2) / sa);
            out[2] = std::uint8_t((sb + sa / 2) / sa);
            out[3] = std::uint8_t((sa + n / 2) / n);
        }
    }
}

// Composites the layer into a buffer whose pixel (0, 0) is canvas pixel (ox, oy), by moving the
// layer for the call and back: cheaper than cloning a layer per refresh.
void composite_shifted(std::span<float> buffer, std::uint32_t w, std::uint32_t h, Layer& layer, std::int32_t ox,
                       std::int32_t oy) {
    // The position is saved and put back because the session's proxies are reused by every later
    // refresh.
    const std::int32_t x = layer.x, y = layer.y;
    layer.x = saturate_i32(std::int64_t(x) - ox);
    layer.y = saturate_i32(std::int64_t(y) - oy);
    composite_layer(buffer, w, h, layer);
    layer.x = x;
    layer.y = y;
}

}  // namespace

PixelRect union_rect(const PixelRect& a, const PixelRect& b) {
    // Without these returns an empty rectangle's coordinates would still stretch the result, a
    // default one pulling it to the origin.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Layer live_proxy_layer(const Layer& layer, std::uint32_t k, SharedBitmap bitmap) {
    const float kf = float(std::max<std::uint32_t>(k, 1));
    const float w = float(layer.width()), h = float(layer.height());
    Layer proxy = layer;
    proxy.bitmap = std::move(bitmap);
    // An empty reduced bitmap would otherwise make the scale corrections below divide by zero.
    const float wr = float(std::max<std::uint32_t>(proxy.width(), 1));
    const float hr = float(std::max<std::uint32_t>(proxy.height(), 1));
    if (layer.is_transformed()) {
        // The reduced bitmap has whole pixels, so the scale absorbs the rounding: a width of 1001
        // at k = 4 should show as 250.25 but is stored as 251, and sx is multiplied by 250.25 /
        // 251.
        proxy.sx = layer.sx * (w / kf) / wr;
        proxy.sy = layer.sy * (h / kf) / hr;
        // The centre is divided by k and the proxy placed around it by half its own size, so
        // rounding the bitmap's size does not shift the layer beyond the final rounding to whole
        // pixels.
        const float cx = (float(layer.x) + w / 2.0f) / kf;
        const float cy = (float(layer.y) + h / 2.0f) / kf;
        proxy.x = round_i32(cx - float(proxy.width()) / 2.0f);
        proxy.y = round_i32(cy - float(proxy.height()) / 2.0f);
    } else {
        proxy.x = round_i32(float(layer.x) / kf);
        proxy.y = round_i32(float(layer.y) / kf);
    }
    return proxy;
}

std::optional<LiveSession> live_begin(const Document& document, std::uint64_t layer_id, std::uint32_t k,
                                      const LayerReducer& reduce, HugeVec<float> spare) {
    const std::optional<std::size_t> index = document.layer_index(layer_id);
    if (!index) return std::nullopt;
    const Layer& target = document.layers[*index];
    // Refreshes map bitmap pixels to the canvas by adding the layer's position alone, which holds
    // only without scale or rotation.
    if (target.is_transformed()) return std::nullopt;
    const std::uint32_t k1 = std::max<std::uint32_t>(k, 1);
    try {
        LiveSession live;
        live.layer_id = layer_id;
        live.factor = k1;
        live.width = ceil_div(document.width, k1);
        live.height = ceil_div(document.height, k1);
        const std::size_t floats = std::size_t(live.width) * live.height * 4;
        // A reused base still holds the earlier session's picture and must be zeroed before layers
        // are composited into it.
        if (spare.size() == floats) {
            std::fill(spare.begin(), spare.end(), 0.0f);
            live.base = std::move(spare);
        } else {
            // A fresh block's pages are then faulted in by the compositing below, on the pool,
            // rather than one by one on this thread.
            live.base = HugeVec<float>(floats);
            clear_new_buffer(live.base.data(), floats * sizeof(float));
        }
        for (std::size_t i = 0; i < document.layers.size(); ++i) {
            const Layer& l = document.layers[i];
            // The comparison is negated so that a not-a-number opacity is skipped too. The edited
            // layer is left out because each refresh composites it afresh.
            if (i == *index || !l.visible || !(l.opacity > 0.0f)) continue;
            Layer proxy = live_proxy_layer(l, k1, reduce(l));
            // Layers below go straight into the base in stack order. Those above must stay
            // separate, since they have to be composited after the edited layer.
            if (i < *index) {
                composite_layer(live.base, live.width, live.height, proxy);
                continue;
            }
            // Resampling happens once here, clipped to the reduced canvas; the proxy then takes
            // the rendered picture's corner and a neutral transform, so a refresh only has to
            // shift it.
            if (proxy.is_transformed()) {
                TransformedRender r = render_transformed_layer(proxy, ClipSize{live.width, live.height});
                proxy.bitmap = share_bitmap(std::move(r.bitmap));
                proxy.x = r.x0;
                proxy.y = r.y0;
                proxy.sx = 1.0f;
                proxy.sy = 1.0f;
                proxy.rotation = 0.0f;
            }
            live.above.push_back(std::move(proxy));
        }
        SharedBitmap edited;
        if (k1 >= 2) {
            edited = reduce(target);
        } else {
            // Refreshes write into it: never the document's own pixels.
            edited = target.bitmap ? std::make_shared<const RgbaBitmap>(*target.bitmap) : share_bitmap(RgbaBitmap());
        }
        live.edited = live_proxy_layer(target, k1, std::move(edited));
        // The full-size dimensions are kept because rounding up hides small changes: widths 1001
        // and 1004 both reduce to 251 at k = 4.
        live.source_width = target.width();
        live.source_height = target.height();
        return live;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<LivePatch> live_refresh_block(LiveSession& live, const Layer& layer, PixelRect rect) {
    if (layer.id != live.layer_id || !layer.bitmap) return std::nullopt;
    const RgbaBitmap& src = *layer.bitmap;
    if (src.width != live.source_width || src.height != live.source_height) return std::nullopt;
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return std::nullopt;
    const std::uint32_t k = live.factor;
    const std::uint32_t pw = live.edited.width(), ph = live.edited.height();
    // The start rounds down and the end rounds up, so every block the rectangle touches is
    // recomputed whole. At k = 4, columns 5 to 8 (x1 = 9) give proxy columns 1 and 2, read from
    // source columns 4 to 11.
    const std::uint32_t cx0 = rect.x0 / k, cy0 = rect.y0 / k;
    const std::uint32_t cx1 = std::min(ceil_div(std::min(rect.x1, live.source_width), k), pw);
    const std::uint32_t cy1 = std::min(ceil_div(std::min(rect.y1, live.source_height), k), ph);
    if (cx0 >= cx1 || cy0 >= cy1) return std::nullopt;

    // The proxy is updated before the canvas clipping below, so it stays current even when no
    // patch results.
    RgbaBitmap& proxy = bitmap_make_mut(live.edited.bitmap);
    if (k == 1) {
        const std::size_t bytes = std::size_t(cx1 - cx0) * 4;
        for (std::uint32_t y = cy0; y < cy1; ++y) std::memcpy(proxy.at(cx0, y), src.at(cx0, y), bytes);
    } else {
        reduce_block(src, proxy, k, cx0, cx1, cy0, cy1);
    }

    // Proxy coordinates become canvas coordinates in signed 64-bit, as the layer may start left of
    // or above the canvas: with px = -3, columns 1 to 5 land on -2 to 2 and are clipped to 0 to 2.
    const std::int64_t px = live.edited.x, py = live.edited.y;
    const std::int64_t X0 = std::max<std::int64_t>(cx0 + px, 0);
    const std::int64_t X1 = std::min<std::int64_t>(cx1 + px, live.width);
    const std::int64_t Y0 = std::max<std::int64_t>(cy0 + py, 0);
    const std::int64_t Y1 = std::min<std::int64_t>(cy1 + py, live.height);
    if (X0 >= X1 || Y0 >= Y1) return std::nullopt;

    const std::uint32_t w = std::uint32_t(X1 - X0), h = std::uint32_t(Y1 - Y0);
    const std::size_t n = std::size_t(w) * h * 4;
    // The scratch buffer grows but never shrinks, so it can be longer than this patch needs; the
    // span limits the work to the first n floats.
    if (live.scratch.size() < n) live.scratch = HugeVec<float>(n);
    std::span<float> buffer(live.scratch.data(), n);
    for (std::uint32_t y = 0; y < h; ++y) {
        // The rows are copied out so that compositing never alters the base, which the next
        // refresh starts from again. Base rows are the canvas width apart, patch rows only w.
        const float* from = live.base.data() + ((std::size_t(Y0) + y) * live.width + std::size_t(X0)) * 4;
        std::memcpy(buffer.data() + std::size_t(y) * w * 4, from, std::size_t(w) * 4 * sizeof(float));
    }
    // The order repeats the stack: base, edited layer, then the layers above from lowest to
    // highest. The patch's corner is passed as the origin, so each layer lands where it would on
    // the whole reduced canvas.
    composite_shifted(buffer, w, h, live.edited, std::int32_t(X0), std::int32_t(Y0));
    for (Layer& l : live.above) composite_shifted(buffer, w, h, l, std::int32_t(X0), std::int32_t(Y0));

    LivePatch patch;
    patch.x = std::uint32_t(X0);
    patch.y = std::uint32_t(Y0);
    // The pixels can start uninitialized because the conversion below covers them all: n counts
    // both the floats and the bytes, four per pixel.
    patch.image = RgbaBitmap::uninitialized(w, h);
    floats_to_bytes_into(buffer, std::span<std::uint8_t>(patch.image.pixels.data(), n));
    return patch;
}

}  // namespace vx

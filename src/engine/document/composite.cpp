// Compositing: the flatten entry points and the driver around the lane kernels.
//
// flatten_document does not keep a full-size float canvas. Each worker takes one canvas row and
// walks it in segments: transformed layers are sampled into a small per-thread buffer, then one
// kernel takes every pixel group of the segment through all layers in registers and writes its
// bytes. Per pixel this performs exactly the operations of compositing the layers one after
// another over a whole canvas, so the result is the same, while memory traffic drops to one read
// of each layer and one write of the output.
//
// The lane kernels (composite_lanes.inc) come in three builds, picked from the processor level in
// force (engine/core/cpu.hpp): the baseline one lives here, the AVX2 and AVX-512 ones in their
// own files.
#include "engine/document/composite.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "engine/core/assert.hpp"
#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/composite_kernels.hpp"
#include "engine/document/layer_ops.hpp"
#include "engine/pixel/raster.hpp"

// The vector helpers live in an anonymous namespace and never cross an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vx {

namespace composite_detail {
namespace lanes_base {
namespace {
#define VX_LANES 8
#define VX_ISA 0
#include "engine/document/composite_lanes.inc"
#undef VX_ISA
#undef VX_LANES
}  // namespace
}  // namespace lanes_base

const KernelSet& kernels_base() { return lanes_base::kKernelSet; }
}  // namespace composite_detail

namespace {

using namespace composite_detail;
namespace base = composite_detail::lanes_base;

// ---- choosing the kernels

// The widest build the processor level in force allows (cpu.hpp).
const KernelSet& kernels() {
    if (cpu_has(CpuLevel::Avx512)) return kernels_avx512();
    if (cpu_has(CpuLevel::Avx2)) return kernels_avx2();
    return kernels_base();
}

// Pixels of a row composited in one go. The kernel keeps each pixel in registers through all
// layers, so the segment only bounds the sampled pixels of transformed layers (8 KiB each, in
// the first-level cache) and spreads the per-segment set-up over enough pixels. A multiple of
// every lane count.
constexpr std::size_t kDefaultSegment = 2048;
std::atomic<std::size_t> g_segment{kDefaultSegment};

// ---- transformed layers

inline std::int32_t saturate_i32(double v) {
    if (!(v == v)) return 0;
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

struct Box {
    std::int64_t x0, y0, x1, y1;
};

// The transformed layer's bounding box on the canvas (floor of the minima, ceil of the maxima).
Box transformed_box(const Layer& layer) {
    const float w = float(layer.width()), h = float(layer.height());
    const PointF pts[4] = {layer.to_canvas(0, 0), layer.to_canvas(w, 0), layer.to_canvas(0, h), layer.to_canvas(w, h)};
    float mnx = pts[0].x, mxx = pts[0].x, mny = pts[0].y, mxy = pts[0].y;
    for (const PointF& p : pts) {
        mnx = std::min(mnx, p.x);
        mxx = std::max(mxx, p.x);
        mny = std::min(mny, p.y);
        mxy = std::max(mxy, p.y);
    }
    return {saturate_i32(std::floor(mnx)), saturate_i32(std::floor(mny)), saturate_i32(std::ceil(mxx)),
            saturate_i32(std::ceil(mxy))};
}

// Prepares the sampler of a transformed layer: its box (clipped when asked) and its source,
// pre-shrunk by an integer factor when the layer is drawn below half size.
TransformSampler make_sampler(const Layer& layer, std::optional<ClipSize> clip) {
    TransformSampler s;
    if (!layer.bitmap || layer.bitmap->empty()) return s;  // nothing to sample; box stays empty
    const Box b = transformed_box(layer);
    s.x0 = b.x0;
    s.y0 = b.y0;
    s.x1 = b.x1;
    s.y1 = b.y1;
    if (clip) {
        s.x0 = std::max<std::int64_t>(s.x0, 0);
        s.y0 = std::max<std::int64_t>(s.y0, 0);
        s.x1 = std::min<std::int64_t>(s.x1, clip->width);
        s.y1 = std::min<std::int64_t>(s.y1, clip->height);
    }
    if (s.empty()) return s;
    const RgbaBitmap& bm = *layer.bitmap;
    s.w = float(bm.width);
    s.h = float(bm.height);
    s.half_w = s.w / 2.0f;
    s.half_h = s.h / 2.0f;
    const float theta = layer.rotation * 0.017453292f;
    s.cos_t = std::cos(theta);
    s.sin_t = std::sin(theta);
    s.cx = float(layer.x) + s.half_w;
    s.cy = float(layer.y) + s.half_h;
    s.sxp = std::fabs(layer.sx) < 1e-6f ? 1e-6f : layer.sx;
    s.syp = std::fabs(layer.sy) < 1e-6f ? 1e-6f : layer.sy;
    const float smax = std::max({std::fabs(layer.sx), std::fabs(layer.sy), 1e-4f});
    if (smax < 0.5f) {
        const auto k = std::uint32_t(std::floor(1.0f / smax));
        s.shrunk = downsample_box(bm, k);
        s.use_shrunk = true;
        s.k = float(k);
    }
    s.bitmap = &bm;
    return s;
}

// Per-thread scratch, grown when a wider segment or span comes along and then reused.
struct Scratch {
    HugeVec<float> planes;       // four planes of a span (composite_layer)
    HugeVec<std::uint8_t> rgba;  // sampled layer pixels
    void reserve_planes(std::size_t width) {
        if (planes.size() < width * 4) planes = HugeVec<float>(width * 4);
    }
    void reserve_pixels(std::size_t count) {
        if (rgba.size() < count * 4) rgba = HugeVec<std::uint8_t>(count * 4);
    }
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// One layer prepared for flattening: what it covers and where its pixels come from.
struct Prepared {
    const Layer* layer = nullptr;
    bool transformed = false;
    TransformSampler sampler;                     // transformed layers
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // covered canvas box, half-open
    // Opacity limited to 1: a value above (from a damaged project) would push alpha past 1 and
    // extrapolate every colour below it.
    float opacity = 1.0f;
    BlendMode mode = BlendMode::Normal;  // a known mode: unknown codes blend as Normal
    SpanFn span = nullptr;
};

bool prepare(const Layer& layer, std::uint32_t W, std::uint32_t H, const KernelSet& ks, Prepared& out) {
    if (!layer.visible || !(layer.opacity > 0.0f)) return false;
    if (!layer.bitmap || layer.bitmap->empty()) return false;
    if (!layer_geometry_usable(layer)) return false;  // a zero or non-finite scale shows nothing
    out.layer = &layer;
    out.opacity = std::min(layer.opacity, 1.0f);
    out.mode = static_cast<int>(layer.blend) < kBlendModeCount ? layer.blend : BlendMode::Normal;
    out.span = ks.span[static_cast<std::size_t>(out.mode)];
    if (layer.is_transformed()) {
        out.transformed = true;
        out.sampler = make_sampler(layer, ClipSize{W, H});
        if (out.sampler.empty()) return false;  // off the canvas: adds nothing
        out.x0 = out.sampler.x0;
        out.y0 = out.sampler.y0;
        out.x1 = out.sampler.x1;
        out.y1 = out.sampler.y1;
        return true;
    }
    const std::int64_t x = layer.x, y = layer.y;
    out.x0 = std::max<std::int64_t>(x, 0);
    out.y0 = std::max<std::int64_t>(y, 0);
    out.x1 = std::min<std::int64_t>(x + layer.bitmap->width, W);
    out.y1 = std::min<std::int64_t>(y + layer.bitmap->height, H);
    return out.x0 < out.x1 && out.y0 < out.y1;
}

// The layer's pixels for canvas row r, columns [c0, c1): straight from its bitmap, or sampled
// into the scratch buffer for a transformed layer.
const std::uint8_t* layer_pixels(const KernelSet& ks, const Prepared& p, std::int64_t r, std::int64_t c0,
                                 std::int64_t c1, std::uint8_t* rgba) {
    if (p.transformed) {
        ks.sample_row(p.sampler, r, c0, c1, rgba);
        return rgba;
    }
    const Layer& l = *p.layer;
    return l.bitmap->at(std::uint32_t(c0 - l.x), std::uint32_t(r - l.y));
}

}  // namespace

std::size_t composite_segment_width(std::size_t px) {
    return g_segment.exchange(px == 0 ? kDefaultSegment : px, std::memory_order_relaxed);
}

CanvasBox transformed_bounds(const Layer& layer) {
    const Box b = transformed_box(layer);
    return {std::int32_t(b.x0), std::int32_t(b.y0), std::int32_t(b.x1), std::int32_t(b.y1)};
}

float blend_channel(BlendMode mode, float cb, float cs) {
    switch (mode) {
        case BlendMode::Multiply: return base::blend_sep<BlendMode::Multiply>(cb, cs);
        case BlendMode::Screen: return base::blend_sep<BlendMode::Screen>(cb, cs);
        case BlendMode::Overlay: return base::blend_sep<BlendMode::Overlay>(cb, cs);
        case BlendMode::Darken: return base::blend_sep<BlendMode::Darken>(cb, cs);
        case BlendMode::Lighten: return base::blend_sep<BlendMode::Lighten>(cb, cs);
        case BlendMode::ColorDodge: return base::blend_sep<BlendMode::ColorDodge>(cb, cs);
        case BlendMode::ColorBurn: return base::blend_sep<BlendMode::ColorBurn>(cb, cs);
        case BlendMode::HardLight: return base::blend_sep<BlendMode::HardLight>(cb, cs);
        case BlendMode::SoftLight: return base::blend_sep<BlendMode::SoftLight>(cb, cs);
        case BlendMode::Difference: return base::blend_sep<BlendMode::Difference>(cb, cs);
        case BlendMode::Exclusion: return base::blend_sep<BlendMode::Exclusion>(cb, cs);
        case BlendMode::Add: return base::blend_sep<BlendMode::Add>(cb, cs);
        default: return cs;
    }
}

std::array<float, 3> blend_nonseparable(BlendMode mode, std::array<float, 3> cb, std::array<float, 3> cs) {
    const base::Rgb<float> b{cb[0], cb[1], cb[2]}, s{cs[0], cs[1], cs[2]};
    base::Rgb<float> o = s;
    switch (mode) {
        case BlendMode::Hue: o = base::blend_rgb<BlendMode::Hue>(b, s); break;
        case BlendMode::Saturation: o = base::blend_rgb<BlendMode::Saturation>(b, s); break;
        case BlendMode::Color: o = base::blend_rgb<BlendMode::Color>(b, s); break;
        case BlendMode::Luminosity: o = base::blend_rgb<BlendMode::Luminosity>(b, s); break;
        default: break;
    }
    return {o.r, o.g, o.b};
}

TransformedRender render_transformed_layer(const Layer& layer, std::optional<ClipSize> clip) {
    TransformedRender out;
    const TransformSampler s = make_sampler(layer, clip);
    const std::uint64_t ow64 = s.empty() ? 0 : std::uint64_t(s.x1 - s.x0),
                        oh64 = s.empty() ? 0 : std::uint64_t(s.y1 - s.y0);
    const bool too_large = ow64 > kMaxBakeSide || oh64 > kMaxBakeSide || ow64 * oh64 > kMaxBakePixels;
    if (s.empty() || too_large) {
        out.bitmap = RgbaBitmap(1, 1);
        return out;
    }
    const auto ow = std::uint32_t(s.x1 - s.x0), oh = std::uint32_t(s.y1 - s.y0);
    out.bitmap = RgbaBitmap::uninitialized(ow, oh);
    out.x0 = std::int32_t(s.x0);
    out.y0 = std::int32_t(s.y0);
    const KernelSet& ks = kernels();
    parallel_rows(oh, [&](std::size_t j0, std::size_t j1) {
        for (std::size_t j = j0; j < j1; ++j)
            ks.sample_row(s, s.y0 + std::int64_t(j), s.x0, s.x1, out.bitmap.row(std::uint32_t(j)));
    });
    return out;
}

void composite_layer(std::span<float> canvas, std::uint32_t width, std::uint32_t height, const Layer& layer) {
    VX_ASSERT(canvas.size() >= std::size_t(width) * height * 4);
    if (canvas.size() < std::size_t(width) * height * 4) return;
    const KernelSet& ks = kernels();
    Prepared p;
    if (!prepare(layer, width, height, ks, p)) return;
    const std::size_t n = std::size_t(p.x1 - p.x0);
    parallel_rows(std::size_t(p.y1 - p.y0), [&](std::size_t j0, std::size_t j1) {
        Scratch& sc = scratch();
        sc.reserve_planes(n);
        sc.reserve_pixels(n);
        float* planes = sc.planes.data();
        // The span is moved into planes, composited and moved back: the kernels work on planes.
        for (std::size_t j = j0; j < j1; ++j) {
            const std::int64_t r = p.y0 + std::int64_t(j);
            float* c = canvas.data() + (std::size_t(r) * width + std::size_t(p.x0)) * 4;
            for (std::size_t i = 0; i < n; ++i) {
                planes[i] = c[i * 4];
                planes[n + i] = c[i * 4 + 1];
                planes[2 * n + i] = c[i * 4 + 2];
                planes[3 * n + i] = c[i * 4 + 3];
            }
            const std::uint8_t* src = layer_pixels(ks, p, r, p.x0, p.x1, sc.rgba.data());
            p.span(Planes{planes, planes + n, planes + 2 * n, planes + 3 * n}, src, n, p.opacity);
            for (std::size_t i = 0; i < n; ++i) {
                c[i * 4] = planes[i];
                c[i * 4 + 1] = planes[n + i];
                c[i * 4 + 2] = planes[2 * n + i];
                c[i * 4 + 3] = planes[3 * n + i];
            }
        }
    });
}

namespace {

// The driver of flatten_document and flatten_document_region: canvas rows [y0, y1) and columns
// [x0, x1) (inside the canvas, not empty) composited into out, whose pixel (0, 0) is canvas pixel
// (x0, y0). Every pixel depends on its own canvas position only, so any box gives the bytes the
// whole canvas has there.
void flatten_box(const Document& doc, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                 RgbaBitmap& out) {
    const std::uint32_t W = doc.width, H = doc.height;
    const KernelSet& ks = kernels();
    std::vector<Prepared> items;
    items.reserve(doc.layers.size());
    for (const Layer& l : doc.layers) {
        // A layer wholly outside the box adds nothing to it; a transformed one is not even set up
        // (its sampler may shrink the whole layer first).
        if (l.is_transformed() && l.bitmap && !l.bitmap->empty()) {
            const Box b = transformed_box(l);
            if (b.x1 <= x0 || b.x0 >= x1 || b.y1 <= y0 || b.y0 >= y1) continue;
        }
        Prepared p;
        if (prepare(l, W, H, ks, p) && p.x0 < x1 && p.x1 > x0 && p.y0 < y1 && p.y1 > y0) items.push_back(std::move(p));
    }
    std::size_t transformed = 0;
    for (const Prepared& p : items) transformed += p.transformed ? 1 : 0;
    const std::size_t seg = std::min<std::size_t>(g_segment.load(std::memory_order_relaxed), std::size_t(x1 - x0));
    parallel_rows(std::size_t(y1 - y0), [&](std::size_t j0, std::size_t j1) {
        // Sampled pixels of every transformed layer for one segment, and the segment's layer list.
        Scratch& sc = scratch();
        sc.reserve_pixels(seg * std::max<std::size_t>(transformed, 1));
        thread_local std::vector<SegmentLayer> parts;
        parts.resize(items.size());
        for (std::size_t j = j0; j < j1; ++j) {
            const std::int64_t r = y0 + std::int64_t(j);
            std::uint8_t* out_row = out.row(std::uint32_t(j));
            for (std::int64_t s0 = x0; s0 < x1; s0 += std::int64_t(seg)) {
                const std::int64_t s1 = std::min<std::int64_t>(s0 + std::int64_t(seg), x1);
                std::size_t count = 0, sampled = 0;
                for (const Prepared& p : items) {
                    if (r < p.y0 || r >= p.y1) continue;
                    const std::int64_t c0 = std::max(p.x0, s0), c1 = std::min(p.x1, s1);
                    if (c0 >= c1) continue;
                    std::uint8_t* rgba = sc.rgba.data() + (p.transformed ? sampled++ : 0) * seg * 4;
                    parts[count++] = {layer_pixels(ks, p, r, c0, c1, rgba), std::uint32_t(c0 - s0),
                                      std::uint32_t(c1 - s0), p.opacity, p.mode};
                }
                ks.flatten_segment(parts.data(), count, std::size_t(s1 - s0), out_row + std::size_t(s0 - x0) * 4);
            }
        }
    });
}

}  // namespace

RgbaBitmap flatten_document(const Document& doc) {
    const std::uint32_t W = doc.width, H = doc.height;
    if (W == 0 || H == 0) return RgbaBitmap(W, H);
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    flatten_box(doc, 0, 0, W, H, out);
    return out;
}

CanvasBox clip_to_canvas(const Document& doc, CanvasBox box) {
    CanvasBox c{std::max(box.x0, 0), std::max(box.y0, 0),
                std::int32_t(std::min<std::int64_t>(box.x1, std::int64_t(doc.width))),
                std::int32_t(std::min<std::int64_t>(box.y1, std::int64_t(doc.height)))};
    if (c.x1 <= c.x0 || c.y1 <= c.y0) return {};
    return c;
}

RgbaBitmap flatten_document_region(const Document& doc, CanvasBox box) {
    const CanvasBox c = clip_to_canvas(doc, box);
    if (c.width() == 0 || c.height() == 0) return {};
    RgbaBitmap out = RgbaBitmap::uninitialized(std::uint32_t(c.width()), std::uint32_t(c.height()));
    flatten_box(doc, c.x0, c.y0, c.x1, c.y1, out);
    return out;
}

void flatten_document_region_into(const Document& doc, CanvasBox box, RgbaBitmap& out) {
    const CanvasBox c = clip_to_canvas(doc, box);
    if (c.width() == 0 || c.height() == 0) {
        out = RgbaBitmap();
        return;
    }
    const auto w = std::uint32_t(c.width()), h = std::uint32_t(c.height());
    if (out.width != w || out.height != h) {
        // The old buffer is reused when it holds enough bytes.
        if (out.pixels.capacity() >= std::size_t(w) * h * 4) {
            out.width = w;
            out.height = h;
            out.pixels.resize(std::size_t(w) * h * 4);
        } else {
            out = RgbaBitmap::uninitialized(w, h);
        }
    }
    out.stamp.value = next_write_stamp();
    flatten_box(doc, c.x0, c.y0, c.x1, c.y1, out);
}

RgbaBitmap flatten_on_color(const Document& doc, std::array<std::uint8_t, 3> matte) {
    RgbaBitmap out = flatten_document(doc);
    const float m[3] = {float(matte[0]), float(matte[1]), float(matte[2])};
    parallel_rows(out.height, [&](std::size_t y0, std::size_t y1) {
        // Alpha 255 leaves the colour exactly as it is: with a = 1 the sum is the colour.
        auto lay = [&](std::uint8_t* p) {
            if (p[3] == 255) return;
            const float a = float(p[3]) / 255.0f;
            for (int c = 0; c < 3; ++c) p[c] = base::round_byte((1.0f - a) * m[c] + float(p[c]) * a);
            p[3] = 255;
        };
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = out.row(std::uint32_t(y));
            std::uint32_t x = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // Four pixels a step: the alpha bytes of two pixels sit at the top of each half.
                constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
                for (; x + 4 <= out.width; x += 4, p += 16) {
                    std::uint64_t a, b;
                    std::memcpy(&a, p, 8);
                    std::memcpy(&b, p + 8, 8);
                    if ((a & b & kAlphas) == kAlphas) continue;
                    for (int i = 0; i < 4; ++i) lay(p + 4 * i);
                }
            }
            for (; x < out.width; ++x, p += 4) lay(p);
        }
    });
    return out;
}

RgbaBitmap flatten_on_color(const Document& doc, std::uint32_t matte_rgb) {
    return flatten_on_color(doc,
                            {std::uint8_t(matte_rgb >> 16), std::uint8_t(matte_rgb >> 8), std::uint8_t(matte_rgb)});
}

}  // namespace vx

#include "engine/text/plain_text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <hb.h>
#include <tbb/parallel_sort.h>

#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/text/color_glyphs.hpp"
#include "engine/text/curve_text.hpp"
#include "engine/text/emoji_font.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/font_face.hpp"
#include "engine/text/rich_text.hpp"
#include "engine/text/text_bounds.hpp"
#include "engine/text/unicode_text.hpp"

// Built at -O3 (the IEEE semantics stay those of the build: no contraction, no fast-math): it
// vectorises the running maxima of the outline and the per-row paint loops.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace vx {

namespace {

struct CoverageTarget {
    float* mask;
    std::uint32_t width;
    std::uint32_t height;
};

// Adds the rasteriser's coverage of one span of a row to the mask, saturating at 1.
void accumulate_glyph_coverage(int y, int count, const FT_Span* spans, void* user) {
    auto* t = static_cast<CoverageTarget*>(user);
    float* row = t->mask + std::size_t(t->height - 1 - std::uint32_t(y)) * t->width;
    for (int i = 0; i < count; ++i) {
        const float c = float(spans[i].coverage) / 255.0f;
        float* p = row + spans[i].x;
        for (unsigned n = 0; n < spans[i].len; ++n) p[n] = std::min(p[n] + c, 1.0f);
    }
}

// Draws one glyph's coverage into the mask with its origin at (x, y) (y down). Pixels of the
// glyph's box outside the picture are dropped.
void raster_glyph(const FontFace& face, std::uint32_t glyph, float x, float y, float k, CoverageTarget& target) {
    const FT_Outline* o = face.load_outline(glyph);
    if (!o) return;
    const GlyphBox box = FontFace::outline_box(o);
    const float tx = std::trunc(x), fx = x - tx;
    const float ty = std::trunc(y), fy = y - ty;
    const double x0 = double(std::floor(float(box.x_min) * k + fx)) + tx;
    const double x1 = double(std::ceil(float(box.x_max) * k + fx)) + tx;
    const double y0 = double(std::floor(fy - float(box.y_max) * k)) + ty;
    const double y1 = double(std::ceil(fy - float(box.y_min) * k)) + ty;
    const double cx0 = std::max(x0, 0.0), cx1 = std::min(x1, double(target.width));
    const double cy0 = std::max(y0, 0.0), cy1 = std::min(y1, double(target.height));
    if (!(cx0 < cx1 && cy0 < cy1)) return;

    // Into the rasteriser's space: 26.6 fixed point, y up from the picture's bottom edge.
    auto* outline = const_cast<FT_Outline*>(o);
    const long ox = long(tx) * 64, oy = (long(target.height) - long(ty)) * 64;
    for (short i = 0; i < outline->n_points; ++i) {
        FT_Vector& v = outline->points[i];
        v.x = ox + std::lround((fx + float(v.x) * k) * 64.0f);
        v.y = oy - std::lround((fy - float(v.y) * k) * 64.0f);
    }
    FT_Raster_Params params{};
    params.source = outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = accumulate_glyph_coverage;
    params.user = &target;
    params.clip_box.xMin = FT_Pos(cx0);
    params.clip_box.xMax = FT_Pos(cx1);
    params.clip_box.yMin = FT_Pos(double(target.height) - cy1);
    params.clip_box.yMax = FT_Pos(double(target.height) - cy0);
    FT_Outline_Render(thread_font_library(), outline, &params);
}

// n zeros, written over the pool: a picture-sized buffer zeroed (and first touched) by one
// thread costs more than the work done on it.
HugeVec<float> parallel_zeros(std::size_t n) {
    HugeVec<float> v(n);
    constexpr std::size_t kChunk = std::size_t(1) << 18;
    parallel_rows((n + kChunk - 1) / kChunk, [&](std::size_t c0, std::size_t c1) {
        std::fill(v.data() + c0 * kChunk, v.data() + std::min(n, c1 * kChunk), 0.0f);
    });
    return v;
}

// Rounds a value that is not negative, halves away from zero (as roundf does for it).
inline float round_up_half(float v) {
    const float t = float(std::int32_t(v));
    return v - t >= 0.5f ? t + 1.0f : t;
}

RgbaBitmap render_plain_text(const TextSpec& spec) {
    std::unique_ptr<FontFace> face = FontFace::parse(embedded_face(spec.font).bytes);
    if (!face) bundled_font_fault();
    const std::shared_ptr<FontFace> emoji = thread_emoji_face();
    const PlainTextLayout lay = layout_plain_text(spec, *face, emoji.get());
    // Plain names: clang does not let the row loop's lambda capture structured bindings.
    const std::pair<std::uint32_t, std::uint32_t> size = bounded_picture_size(lay.width, lay.height);
    const std::uint32_t W = size.first, H = size.second;
    // Every pixel is cleared by the paint loop below.
    RgbaBitmap out = RgbaBitmap::uninitialized(W, H);
    if (!out.empty()) {
        HugeVec<float> mask = parallel_zeros(out.pixel_count());
        CoverageTarget target{mask.data(), W, H};
        struct PlacedColor {
            ColorGlyphRef picture;
            int x, y;
        };
        std::vector<PlacedColor> colors;
        for (std::size_t i = 0; i < lay.lines.size(); ++i) {
            float x = lay.margin;
            if (spec.align == TextAlign::Center) x = lay.margin + (lay.max_width - lay.widths[i]) / 2.0f;
            else if (spec.align == TextAlign::Right) x = lay.margin + lay.max_width - lay.widths[i];
            const float baseline =
                float(i) * lay.step + lay.margin + float(face->ascender()) * lay.k + (lay.step - lay.s) / 2.0f;
            for (const PlainGlyph& g : lay.lines[i]) {
                x += g.kern;
                if (!g.color) {
                    raster_glyph(*face, g.glyph, x, baseline, lay.k, target);
                } else if (std::fabs(x) < 1e7f && std::fabs(baseline) < 1e7f) {
                    ColorGlyphRef picture = color_glyph(*emoji, g.glyph, lay.em);
                    if (!picture->words.empty())
                        colors.push_back({std::move(picture), int(std::floor(x + 0.5f)), int(std::floor(baseline + 0.5f))});
                }
                x += g.advance;
            }
        }
        // What casts the shadow and takes the outline: the glyphs' coverage, and with emoji
        // their pictures' alpha as well (the fill itself stays the glyphs' alone).
        HugeVec<float> with_colors;
        if (!colors.empty() && (spec.shadow || spec.outline > 0.0f)) {
            with_colors = HugeVec<float>(mask.size());
            par_copy_chunks({reinterpret_cast<std::uint8_t*>(with_colors.data()), with_colors.size() * sizeof(float)},
                            {reinterpret_cast<const std::uint8_t*>(mask.data()), mask.size() * sizeof(float)},
                            kCopyChunk);
            parallel_rows(
                H,
                [&](std::size_t r0, std::size_t r1) {
                    for (const PlacedColor& c : colors) {
                        const ColorGlyph& p = *c.picture;
                        const int x0 = std::max(0, c.x + p.left), x1 = std::min(int(W), c.x + p.left + p.width);
                        const int y0 = std::max(int(r0), c.y + p.top), y1 = std::min(int(r1), c.y + p.top + p.height);
                        for (int y = y0; y < y1; ++y) {
                            float* m = with_colors.data() + std::size_t(y) * W;
                            const std::uint32_t* words =
                                p.words.data() + std::size_t(y - c.y - p.top) * std::size_t(p.width) - (c.x + p.left);
                            for (int x = x0; x < x1; ++x) m[x] = std::max(m[x], float(words[x] >> 24) / 255.0f);
                        }
                    }
                },
                16);
        }
        const HugeVec<float>& solid = with_colors.empty() ? mask : with_colors;

        const float size = spec.size;
        HugeVec<float> shadow;
        std::int64_t offset = 0;
        if (spec.shadow) {
            offset = std::int64_t(std::max(0.05f * size, 1.0f));
            shadow = HugeVec<float>(mask.size());
            par_copy_chunks({reinterpret_cast<std::uint8_t*>(shadow.data()), shadow.size() * sizeof(float)},
                            {reinterpret_cast<const std::uint8_t*>(solid.data()), solid.size() * sizeof(float)},
                            kCopyChunk);
            box_blur_passes_in_place(shadow, W, H, 1, std::max(0.04f * size, 1.0f));
        }
        const bool outlined = spec.outline > 0.0f;
        const HugeVec<float> dilated = outlined ? outline_coverage(solid, W, H, spec.outline) : HugeVec<float>();
        const float radius = 0.25f * size;
        const float half_w = float(W) / 2.0f, half_h = float(H) / 2.0f;
        const float fill_a = float(spec.color[3]) / 255.0f, outline_a = float(spec.outline_color[3]) / 255.0f;
        const Rgba black{0, 0, 0, 255};

        parallel_rows(
            H,
            [&](std::size_t y0, std::size_t y1) {
                for (std::size_t y = y0; y < y1; ++y) {
                    const float* m = mask.data() + y * W;
                    const float* dil = outlined ? dilated.data() + y * W : nullptr;
                    const float dyb = std::max(std::fabs(float(y) + 0.5f - half_h) - (half_h - radius - 1.0f), 0.0f);
                    std::memset(out.row(std::uint32_t(y)), 0, out.stride());
                    for (std::uint32_t x = 0; x < W; ++x) {
                        std::uint8_t* p = out.at(x, std::uint32_t(y));
                        if (spec.background) {
                            const float dxb =
                                std::max(std::fabs(float(x) + 0.5f - half_w) - (half_w - radius - 1.0f), 0.0f);
                            const float c = std::clamp(radius - std::sqrt(dxb * dxb + dyb * dyb) + 0.5f, 0.0f, 1.0f);
                            if (c > 0.0f) {
                                const Rgba& b = *spec.background;
                                p[0] = b[0];
                                p[1] = b[1];
                                p[2] = b[2];
                                p[3] = std::uint8_t(std::clamp(c * float(b[3]), 0.0f, 255.0f));
                            }
                        }
                        if (spec.shadow) {
                            const std::int64_t sx = std::int64_t(x) - offset, sy = std::int64_t(y) - offset;
                            if (sx >= 0 && sy >= 0 && sx < std::int64_t(W) && sy < std::int64_t(H)) {
                                const float a = 0.6f * shadow[std::size_t(sy) * W + std::size_t(sx)];
                                if (a > 0.0f) composite_over(p, black, a);
                            }
                        }
                        if (outlined && dil[x] > 0.0f) composite_over(p, spec.outline_color, outline_a * dil[x]);
                        if (m[x] > 0.0f) composite_over(p, spec.color, fill_a * m[x]);
                    }
                }
            },
            8);
        // The emoji over the fill, at the fill colour's opacity.
        if (!colors.empty())
            parallel_rows(
                H,
                [&](std::size_t r0, std::size_t r1) {
                    for (const PlacedColor& c : colors)
                        lay_color_glyph_straight(out.pixels.data(), W, H, *c.picture, c.x, c.y, spec.color[3],
                                                 std::uint32_t(r0), std::uint32_t(r1));
                },
                16);
    }
    if (std::fabs(spec.curve) > 0.01f) return curve_text_image(out, spec.curve);
    return out;
}

// The outline's coverage row by row, for any mask: each source row's running maxima, one per
// half-width of the disc, merged into the output rows they reach. (2R + 1) row passes per row.
HugeVec<float> outline_coverage_by_rows(std::span<const float> mask, std::uint32_t W, std::uint32_t H, float outline) {
    HugeVec<float> out = parallel_zeros(std::size_t(W) * H);
    const int reach = int(std::ceil(outline));
    // The disc row by row: for each half-width h, the row offsets dy whose row of the disc
    // runs from -h to h (rows outside the disc have none).
    const float limit = outline * outline + 0.5f;
    std::vector<std::vector<int>> rows_of(std::size_t(reach) + 1);
    int widest = -1;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = reach; dx >= 0; --dx)
            if (float(dx * dx + dy * dy) <= limit) {
                rows_of[std::size_t(dx)].push_back(dy);
                widest = std::max(widest, dx);
                break;
            }
    // Each source row's running maxima M_h(x) = max(row[x - h .. x + h]) are made for h = 0, 1,
    // ... from M_{h+1}(x) = max(M_h(x - 1), M_h(x + 1)) on a row padded with zeros (pixels
    // outside the mask count as 0, which never raises a maximum of coverages), and each is
    // merged into the output rows y = source row - dy of its offsets.
    const std::size_t pad = std::size_t(reach), span = std::size_t(W) + 2 * pad;
    parallel_rows(
        H,
        [&](std::size_t y0, std::size_t y1) {
            std::vector<float> a(span), b(span);
            const std::int64_t first = std::max<std::int64_t>(0, std::int64_t(y0) - reach);
            const std::int64_t last = std::min<std::int64_t>(H, std::int64_t(y1) + reach);
            for (std::int64_t sy = first; sy < last; ++sy) {
                std::fill(a.begin(), a.end(), 0.0f);
                std::copy_n(mask.data() + std::size_t(sy) * W, W, a.begin() + std::ptrdiff_t(pad));
                for (int h = 0; h <= widest; ++h) {
                    if (h > 0) {
                        // M_1 also takes the centre; wider windows overlap without it.
                        const std::size_t lo = std::size_t(h) - 1 + 1, hi = span - lo;
                        if (h == 1)
                            for (std::size_t i = lo; i < hi; ++i) b[i] = std::max(std::max(a[i - 1], a[i]), a[i + 1]);
                        else
                            for (std::size_t i = lo; i < hi; ++i) b[i] = std::max(a[i - 1], a[i + 1]);
                        std::swap(a, b);
                    }
                    for (int dy : rows_of[std::size_t(h)]) {
                        const std::int64_t y = sy - dy;
                        if (y < std::int64_t(y0) || y >= std::int64_t(y1)) continue;
                        float* d = out.data() + std::size_t(y) * W;
                        const float* m = a.data() + pad;
                        for (std::uint32_t x = 0; x < W; ++x) d[x] = std::max(d[x], m[x]);
                    }
                }
            }
        },
        16);
    return out;
}

// The half-width of the disc's row at each distance |dy| = 0 .. reach from its centre: the
// largest dx >= 0 with dx^2 + dy^2 <= outline^2 + 0.5, or -1 for a distance the disc misses.
std::vector<int> disc_half_widths(float outline, int reach) {
    const float limit = outline * outline + 0.5f;
    std::vector<int> hw(std::size_t(reach) + 1, -1);
    for (int dy = 0; dy <= reach; ++dy)
        for (int dx = reach; dx >= 0; --dx)
            if (float(dx * dx + dy * dy) <= limit) {
                hw[std::size_t(dy)] = dx;
                break;
            }
    return hw;
}

// Sets out to 1 wherever the disc holds a fully covered mask pixel: the distance of each pixel
// to the nearest full pixel of its column, then per row the union of the disc chords that
// those column distances allow. Linear in the number of pixels, whatever the width.
void dilate_full_pixels(std::span<const float> mask, std::uint32_t W, std::uint32_t H, const std::vector<int>& hw,
                        HugeVec<float>& out) {
    const int reach = int(hw.size()) - 1;
    const std::uint16_t far = std::uint16_t(reach + 1);
    HugeVec<std::uint16_t> dist(std::size_t(W) * H);
    constexpr std::size_t kColumns = 512;
    parallel_rows((std::size_t(W) + kColumns - 1) / kColumns, [&](std::size_t c0, std::size_t c1) {
        const std::size_t x0 = c0 * kColumns, x1 = std::min<std::size_t>(W, c1 * kColumns);
        for (std::size_t y = 0; y < H; ++y) {
            const float* m = mask.data() + y * W;
            std::uint16_t* d = dist.data() + y * W;
            const std::uint16_t* up = y > 0 ? d - W : nullptr;
            for (std::size_t x = x0; x < x1; ++x)
                d[x] = m[x] >= 1.0f ? 0 : up ? std::min<std::uint16_t>(std::uint16_t(up[x] + 1), far) : far;
        }
        for (std::size_t y = H - 1; y-- > 0;) {
            std::uint16_t* d = dist.data() + y * W;
            const std::uint16_t* down = d + W;
            for (std::size_t x = x0; x < x1; ++x) d[x] = std::min<std::uint16_t>(d[x], std::uint16_t(down[x] + 1));
        }
    });
    parallel_rows(
        H,
        [&](std::size_t y0, std::size_t y1) {
            std::vector<std::int64_t> ends(W);
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint16_t* d = dist.data() + y * W;
                std::fill(ends.begin(), ends.end(), -1);
                bool any = false;
                for (std::size_t i = 0; i < W; ++i) {
                    if (d[i] > reach || hw[d[i]] < 0) continue;
                    const std::int64_t h = hw[d[i]];
                    const std::size_t lo = std::size_t(std::max<std::int64_t>(std::int64_t(i) - h, 0));
                    ends[lo] = std::max(ends[lo], std::int64_t(i) + h);
                    any = true;
                }
                if (!any) continue;
                float* o = out.data() + y * W;
                std::int64_t cover = -1;
                for (std::size_t x = 0; x < W; ++x) {
                    cover = std::max(cover, ends[x]);
                    if (cover >= std::int64_t(x)) o[x] = 1.0f;
                }
            }
        },
        4);
}

struct PartialPixel {
    float value;
    std::uint32_t x, y;
};

// Paints, wherever the disc holds no full pixel, the largest partial coverage the disc holds:
// the partial pixels in falling order of value each paint their disc's chords, skipping what
// is painted already, so every output pixel is painted once, by the largest value that reaches it.
void dilate_partial_pixels(std::vector<PartialPixel>& partial, std::uint32_t W, std::uint32_t H,
                           const std::vector<int>& hw, HugeVec<float>& out) {
    const std::int64_t reach = std::int64_t(hw.size()) - 1;
    tbb::parallel_sort(partial.begin(), partial.end(),
                       [](const PartialPixel& a, const PartialPixel& b) { return a.value > b.value; });
    constexpr std::size_t kBand = 64;
    parallel_rows((std::size_t(H) + kBand - 1) / kBand, [&](std::size_t b0, std::size_t b1) {
        // Per row of the band, the next pixel at or after x that is still unpainted (W: none).
        std::vector<std::uint32_t> next(kBand * (std::size_t(W) + 1));
        for (std::size_t band = b0; band < b1; ++band) {
            const std::int64_t y0 = std::int64_t(band * kBand),
                               y1 = std::min<std::int64_t>(H, y0 + std::int64_t(kBand));
            for (std::int64_t y = y0; y < y1; ++y) {
                std::uint32_t* nx = next.data() + std::size_t(y - y0) * (W + 1);
                const float* o = out.data() + std::size_t(y) * W;
                nx[W] = W;
                for (std::size_t x = W; x-- > 0;) nx[x] = o[x] >= 1.0f ? nx[x + 1] : std::uint32_t(x);
            }
            auto find = [](std::uint32_t* nx, std::uint32_t x) {
                while (nx[x] != x) {
                    nx[x] = nx[nx[x]];
                    x = nx[x];
                }
                return x;
            };
            for (const PartialPixel& q : partial) {
                const std::int64_t qy = q.y;
                if (qy + reach < y0 || qy - reach >= y1) continue;
                const std::int64_t ya = std::max(y0, qy - reach), yb = std::min(y1, qy + reach + 1);
                for (std::int64_t y = ya; y < yb; ++y) {
                    const int h = hw[std::size_t(std::abs(y - qy))];
                    if (h < 0) continue;
                    std::uint32_t* nx = next.data() + std::size_t(y - y0) * (W + 1);
                    const std::uint32_t lo = std::uint32_t(std::max<std::int64_t>(std::int64_t(q.x) - h, 0));
                    const std::uint32_t hi = std::uint32_t(std::min<std::int64_t>(std::int64_t(q.x) + h, W - 1));
                    float* o = out.data() + std::size_t(y) * W;
                    for (std::uint32_t x = find(nx, lo); x <= hi; x = find(nx, x + 1)) {
                        o[x] = q.value;
                        nx[x] = x + 1;
                    }
                }
            }
        }
    });
}

}  // namespace

HugeVec<float> outline_coverage(std::span<const float> mask, std::uint32_t W, std::uint32_t H, float outline) {
    if (!(outline > 0.0f) || std::size_t(W) * H == 0) return HugeVec<float>(std::size_t(W) * H, 0.0f);
    // Text coverage is mostly empty or full, with partial pixels along the glyph edges: the full
    // pixels are dilated by their distances and the partial ones paint their discs. When partial
    // pixels are so many (glyphs a few pixels high) that painting would cost more, the row passes
    // run instead.
    const int reach = int(std::ceil(outline));
    if (reach < 3) return outline_coverage_by_rows(mask, W, H, outline);
    constexpr std::size_t kBlock = 256;
    const std::size_t blocks = (std::size_t(H) + kBlock - 1) / kBlock;
    const std::size_t budget = std::size_t(W) * H / 16;
    std::vector<std::vector<PartialPixel>> found(blocks);
    std::atomic<std::size_t> total{0};
    parallel_rows(blocks, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1 && total.load(std::memory_order_relaxed) <= budget; ++b) {
            for (std::size_t y = b * kBlock; y < std::min<std::size_t>(H, (b + 1) * kBlock); ++y) {
                const float* m = mask.data() + y * W;
                for (std::uint32_t x = 0; x < W; ++x)
                    if (m[x] > 0.0f && m[x] < 1.0f) found[b].push_back({m[x], x, std::uint32_t(y)});
            }
            total.fetch_add(found[b].size(), std::memory_order_relaxed);
        }
    });
    if (total.load() > budget) return outline_coverage_by_rows(mask, W, H, outline);
    std::vector<PartialPixel> partial;
    partial.reserve(total.load());
    for (const std::vector<PartialPixel>& f : found) partial.insert(partial.end(), f.begin(), f.end());
    std::vector<std::vector<PartialPixel>>().swap(found);
    const std::vector<int> hw = disc_half_widths(outline, reach);
    HugeVec<float> out = parallel_zeros(std::size_t(W) * H);
    dilate_full_pixels(mask, W, H, hw, out);
    if (!partial.empty()) dilate_partial_pixels(partial, W, H, hw, out);
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text, char32_t separator) {
    std::string sep;
    append_utf8(sep, separator);
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) break;
        out.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    out.push_back(text.substr(start));
    return out;
}

bool needs_rich_text(const TextSpec& spec) {
    if (spec.font_name || !spec.runs.empty() || spec.max_width) return true;
    for (char32_t c : decode_utf8(spec.text))
        if ((c >= 0x0590 && c <= 0x109F) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
    return false;
}

namespace {

// The emoji face's glyphs of one cluster, in its font units.
struct ShapedCluster {
    std::uint32_t glyph;
    std::int32_t advance;
};

std::vector<ShapedCluster> shape_cluster(const FontFace& emoji, std::u32string_view cluster) {
    hb_buffer_t* buffer = hb_buffer_create();
    std::string utf8;
    for (char32_t c : cluster) append_utf8(utf8, c);
    hb_buffer_add_utf8(buffer, utf8.data(), int(utf8.size()), 0, int(utf8.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(emoji.shaper(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ShapedCluster> out;
    for (unsigned i = 0; i < count; ++i) out.push_back({info[i].codepoint, pos[i].x_advance});
    hb_buffer_destroy(buffer);
    return out;
}

}  // namespace

PlainTextLayout layout_plain_text(const TextSpec& spec, const FontFace& face, const FontFace* emoji) {
    PlainTextLayout lay;
    lay.s = std::max(spec.size, 4.0f);
    lay.k = lay.s / float(face.ascender() - face.descender());
    lay.em = lay.k * float(face.units_per_em());
    const float emoji_k = emoji ? lay.em / float(emoji->units_per_em()) : 0.0f;
    lay.step = spec.line_height * lay.s;
    lay.margin = std::ceil(2.0f * spec.outline + (spec.shadow ? 0.12f * spec.size : 0.0f) +
                           (spec.background ? 0.35f * spec.size : 0.0f) + 4.0f);
    std::vector<std::string_view> pieces =
        spec.text.empty() ? std::vector<std::string_view>{" "} : split_lines(spec.text, U'\n');
    for (std::string_view piece : pieces) {
        // A carriage return ending a line (CRLF line ends) is part of the line break.
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        std::vector<PlainGlyph>& line = lay.lines.emplace_back();
        float caret = 0.0f;
        const std::u32string chars = decode_utf8(piece);
        std::vector<CharRange> clusters;
        if (emoji)
            for (const CharRange& r : emoji_clusters(chars))
                if (face_has_cluster(*emoji, chars, r)) clusters.push_back(r);
        std::size_t next_cluster = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (next_cluster < clusters.size() && clusters[next_cluster].start == i) {
                // The cluster whole, in the emoji face: a skin tone or a joined sequence is one glyph.
                const CharRange r = clusters[next_cluster++];
                const std::vector<ShapedCluster> shaped = shape_cluster(*emoji, std::u32string_view(chars).substr(r.start, r.end - r.start));
                for (std::size_t k = 0; k < shaped.size(); ++k) {
                    PlainGlyph g;
                    g.glyph = shaped[k].glyph;
                    g.color = true;
                    g.advance = float(shaped[k].advance) * emoji_k + (k + 1 == shaped.size() ? spec.letter_spacing : 0.0f);
                    caret += g.advance;
                    line.push_back(g);
                }
                i = r.end - 1;
                continue;
            }
            const char32_t c = chars[i];
            PlainGlyph g;
            g.glyph = face.glyph_index(c);
            if (!line.empty() && !line.back().color)
                g.kern = float(face.legacy_kerning(line.back().glyph, g.glyph)) * lay.k;
            g.advance = float(face.advance(g.glyph)) * lay.k + spec.letter_spacing;
            caret += g.kern;
            caret += g.advance;
            line.push_back(g);
        }
        lay.widths.push_back(caret);
        lay.max_width = std::max(lay.max_width, caret);
    }
    lay.width = to_pixel_count(std::ceil(lay.max_width + 2.0f * lay.margin));
    lay.height = to_pixel_count(std::ceil(float(lay.lines.size()) * lay.step + 2.0f * lay.margin));
    return lay;
}

void composite_over(std::uint8_t* p, const Rgba& color, float a) {
    if (a >= 1.0f) {
        // Full coverage of an opaque colour: out = 1 and every channel is the colour's.
        p[0] = color[0];
        p[1] = color[1];
        p[2] = color[2];
        p[3] = 255;
        return;
    }
    if (p[3] == 0) {
        // Onto a transparent pixel out = a, and (a x c) / a rounds back to c exactly.
        if (!(a > 0.0f)) {
            p[0] = p[1] = p[2] = p[3] = 0;
            return;
        }
        p[0] = color[0];
        p[1] = color[1];
        p[2] = color[2];
        p[3] = std::uint8_t(std::min(round_up_half(a * 255.0f), 255.0f));
        return;
    }
    const float alpha = float(p[3]) / 255.0f;
    const float out = a + (1.0f - a) * alpha;
    if (out <= 0.0f) {
        p[0] = p[1] = p[2] = p[3] = 0;
        return;
    }
    const float keep = (1.0f - a) * alpha;
    for (int i = 0; i < 3; ++i)
        p[i] = std::uint8_t(std::min(round_up_half((a * float(color[i]) + keep * float(p[i])) / out), 255.0f));
    p[3] = std::uint8_t(std::min(round_up_half(out * 255.0f), 255.0f));
}

RgbaBitmap render_text_layer(const TextSpec& given) {
    const TextSpec spec = bounded_text_spec(given);
    if (needs_rich_text(spec)) return render_text(spec).bitmap;
    return render_plain_text(spec);
}

}  // namespace vx

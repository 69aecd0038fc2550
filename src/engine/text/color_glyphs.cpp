/*
 * Turns a colour bitmap held by a font into a picture at the em asked for, and blends such
 * pictures onto canvases. A request is looked up in the shared cache first; on a miss the bitmap
 * is copied out of the font face, resampled to size, packed into premultiplied words and stored
 * for later renders. The two blending routines read those words: one works on premultiplied rows
 * in integers, the other on straight-alpha pixels in floats. One lock guards the cache's maps and
 * byte count together. Resampling runs outside it, so a slow glyph does not hold up other threads.
 */
#include "engine/text/color_glyphs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/core/bitmap.hpp"
#include "engine/core/cpu.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/text/font_face.hpp"
#include "engine/text/text_lanes.hpp"

namespace vx {

namespace {

// The em is kept as its bit pattern, so sizes match exactly or not at all, and equality agrees
// with the hash.
struct ColorKey {
    const void* font;
    std::uint32_t glyph;
    std::uint32_t em_bits;
    bool operator==(const ColorKey&) const = default;
};

// Each step multiplies before mixing in the next field, so swapping the glyph and em values gives
// a different hash.
struct ColorKeyHash {
    std::size_t operator()(const ColorKey& k) const {
        std::size_t h = std::hash<const void*>()(k.font);
        h = h * 1000003u ^ k.glyph;
        return h * 1000003u ^ k.em_bits;
    }
};

// The process-wide cache. It holds the font files its pictures come from, so no other font can
// take their place at the same address; past kMaxBytes it starts afresh, and a picture larger
// than a quarter of that is made for its render alone.
class ColorGlyphCache {
public:
    // 96 MiB in all, so the limit for one picture is 24 MiB, roughly 2500 x 2500 pixels at 4 bytes
    // each.
    static constexpr std::size_t kMaxBytes = std::size_t(96) << 20;

    // Returns a shared reference taken under the lock, so the picture stays valid even if another
    // thread empties the cache straight afterwards.
    ColorGlyphRef find(const ColorKey& key) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = glyphs_.find(key);
        return it == glyphs_.end() ? nullptr : it->second;
    }
    void store(const ColorKey& key, const ColorGlyphRef& glyph, const std::shared_ptr<const void>& font) {
        const std::size_t bytes = glyph->words.size() * 4 + sizeof(ColorGlyph);
        // Without an owner to hold, the font's address could later belong to another font and the
        // key would find the wrong picture.
        if (bytes > kMaxBytes / 4 || !font) return;
        std::lock_guard<std::mutex> hold(lock_);
        // Glyphs and owners are dropped together, because a key is only meaningful while its font
        // is held. Pictures still in use elsewhere live on through their own references.
        if (bytes_ + bytes > kMaxBytes) {
            glyphs_.clear();
            fonts_.clear();
            bytes_ = 0;
        }
        fonts_.try_emplace(key.font, font);
        // Two threads may have made the same glyph at once; the second insert fails and its bytes
        // are not counted again.
        if (glyphs_.emplace(key, glyph).second) bytes_ += bytes;
    }

private:
    std::mutex lock_;
    std::unordered_map<ColorKey, ColorGlyphRef, ColorKeyHash> glyphs_;
    std::unordered_map<const void*, std::shared_ptr<const void>> fonts_;
    std::size_t bytes_ = 0;
};

ColorGlyphCache& cache() {
    static ColorGlyphCache c;
    return c;
}

// a x b / 255 rounded to nearest without a division, for operands up to 255. For 200 and 100: t is
// 20128, t >> 8 is 78, and (78 + 20128) >> 8 is 78, where the exact quotient is 78.43.
inline std::uint32_t mul_un8(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

// Each early return hands back the empty picture rather than null, so the caller can cache and
// draw the result without a check.
ColorGlyphRef make_color_glyph(const FontFace& face, std::uint32_t glyph, float em) {
    auto out = std::make_shared<ColorGlyph>();
    const FontFace::ColorBitmap cb = face.load_color_bitmap(glyph);
    if (!cb.bitmap || !(em > 0.0f) || !std::isfinite(em)) return out;
    // This bitmap belongs to the face's glyph slot and is overwritten by the next glyph loaded,
    // hence the copy below.
    const FT_Bitmap& bm = *reinterpret_cast<const FT_Bitmap*>(cb.bitmap);
    const std::uint32_t w = bm.width, h = bm.rows;
    // The strike's B, G, R, A bytes as they are: resampled alike, all four are premultiplied.
    RgbaBitmap strike = RgbaBitmap::uninitialized(w, h);
    // Copied row by row because the source's pitch may differ from w x 4.
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(strike.row(y), bm.buffer + std::ptrdiff_t(y) * bm.pitch, std::size_t(w) * 4);
    // With 128 pixels per em in the strike and an em of 32 the scale is 0.25, so a 136 x 128
    // bitmap becomes 34 x 32. Sizes that round to 0 are raised to 1.
    const float scale = em / cb.pixels_per_em;
    const std::uint32_t tw = std::max<std::uint32_t>(1, std::uint32_t(std::lround(float(w) * scale)));
    const std::uint32_t th = std::max<std::uint32_t>(1, std::uint32_t(std::lround(float(h) * scale)));
    // No glyph of any font is drawn larger than the largest text picture; the cap keeps a
    // damaged strike from asking for more.
    if (tw > 16384 || th > 16384) return out;
    const RgbaBitmap scaled =
        tw == w && th == h
            ? std::move(strike)
            : resize_image(strike, tw, th, scale < 1.0f ? ResizeFilter::Box : ResizeFilter::Triangle,
                           AlphaMode::Premultiplied);
    out->left = int(std::lround(float(cb.left) * scale));
    // The font measures top upwards from the baseline while the picture's y runs down: a top of
    // 100 at scale 0.25 gives -25.
    out->top = int(std::lround(-float(cb.top) * scale));
    out->width = int(tw);
    out->height = int(th);
    out->words.resize(std::size_t(tw) * th);
    for (std::size_t i = 0; i < out->words.size(); ++i) {
        const std::uint8_t* p = scaled.pixels.data() + i * 4;
        const std::uint32_t a = p[3];
        // Rounding may put a colour a unit above its alpha; premultiplied colour never is.
        const std::uint32_t b = std::min<std::uint32_t>(p[0], a), g = std::min<std::uint32_t>(p[1], a),
                            r = std::min<std::uint32_t>(p[2], a);
        out->words[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return out;
}

}  // namespace

// The lookup and the store are separate steps, so threads that miss together each build the
// picture; the results are equal and the first one stored is kept.
ColorGlyphRef color_glyph(const FontFace& face, std::uint32_t glyph, float em) {
    std::uint32_t em_bits;
    std::memcpy(&em_bits, &em, 4);
    const ColorKey key{face.identity(), glyph, em_bits};
    // A face without an owner bypasses the cache, as its identity is not guaranteed to stay
    // unique.
    if (face.keep())
        if (ColorGlyphRef found = cache().find(key)) return found;
    ColorGlyphRef made = make_color_glyph(face, glyph, em);
    cache().store(key, made, face.keep());
    return made;
}

void lay_color_row(const std::uint32_t* src, std::uint32_t* row, std::size_t n, std::uint32_t opacity) {
    // The vector routine returns how many words it has done, and the scalar loop finishes from
    // there.
    std::size_t x = cpu_has(CpuLevel::Avx2) ? text_lanes::lay_color_row_avx2(src, row, n, opacity) : 0;
    for (; x < n; ++x) {
        const std::uint32_t s = src[x];
        if (s == 0) continue;
        // What remains of the canvas: source alpha 128 at opacity 255 leaves 127, so an opaque
        // canvas gets 128 + 127 = 255 and stays opaque.
        const std::uint32_t inv = 255 - mul_un8(s >> 24, opacity), d = row[x];
        std::uint32_t out = 0;
        // Each channel is capped at 255 so that a rounding excess cannot carry into the channel
        // above it.
        for (int k = 0; k < 32; k += 8)
            out |= std::min<std::uint32_t>(mul_un8((s >> k) & 0xFF, opacity) + mul_un8((d >> k) & 0xFF, inv), 255) << k;
        row[x] = out;
    }
}

void lay_color_glyph_straight(std::uint8_t* rgba, std::uint32_t W, std::uint32_t H, const ColorGlyph& g, int x, int y,
                              std::uint32_t opacity, std::uint32_t row_begin, std::uint32_t row_end) {
    const int x0 = std::max(0, x + g.left), x1 = std::min(int(W), x + g.left + g.width);
    // The row limits are compared in 64 bits because row_end may be UINT32_MAX, which does not fit
    // an int.
    const std::int64_t top = std::max<std::int64_t>(row_begin, 0), bottom = std::min<std::int64_t>(row_end, H);
    const int y0 = int(std::max<std::int64_t>(top, y + g.top)), y1 = int(std::min<std::int64_t>(bottom, y + g.top + g.height));
    const float o = float(std::min<std::uint32_t>(opacity, 255)) / 255.0f;
    for (int py = y0; py < y1; ++py) {
        // Shifted back by the glyph's left edge, so the canvas column px indexes the glyph's row
        // directly.
        const std::uint32_t* src = g.words.data() + std::size_t(py - y - g.top) * std::size_t(g.width) - (x + g.left);
        std::uint8_t* row = rgba + std::size_t(py) * W * 4;
        for (int px = x0; px < x1; ++px) {
            const std::uint32_t s = src[px];
            if (s == 0) continue;
            std::uint8_t* p = row + std::size_t(px) * 4;
            // Over, in premultiplied floats: the picture's colour is premultiplied already.
            const float sa = float(s >> 24) / 255.0f * o;
            const float da = float(p[3]) / 255.0f;
            const float keep = da * (1.0f - sa);
            const float out_a = sa + keep;
            // Happens at opacity 0 over a transparent pixel; dividing by out_a would then be a
            // division by zero.
            if (!(out_a > 0.0f)) continue;
            const float sc[3] = {float((s >> 16) & 0xFF), float((s >> 8) & 0xFF), float(s & 0xFF)};
            for (int k = 0; k < 3; ++k) {
                // Dividing by the resulting alpha turns the sum back into straight colour. At
                // opacity 51 (o = 0.2) an opaque 200 over an opaque 100 gives 200 x 0.2 + 100 x
                // 0.8 = 120.
                const float v = (sc[k] * o + float(p[k]) * keep) / out_a;
                p[k] = std::uint8_t(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
            }
            p[3] = std::uint8_t(std::clamp(std::floor(out_a * 255.0f + 0.5f), 0.0f, 255.0f));
        }
    }
}

}  // namespace vx

// One parsed font file: the FreeType face for character maps, metrics, the legacy kerning
// table and glyph outlines (or, for a colour bitmap font such as the emoji face, its colour
// bitmaps), and on demand the HarfBuzz font that shapes with it. A face belongs
// to the thread that parsed it (FreeType libraries are kept one per thread).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_Outline_;
struct FT_Bitmap_;
struct hb_font_t;

namespace vx {

// The calling thread's FreeType library, made on first use.
FT_LibraryRec_* thread_font_library();

// A glyph's control box in font units, y up.
struct GlyphBox {
    long x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

class FontFace {
public:
    // Face 0 of a TrueType or OpenType file (or collection); null when the bytes are no such
    // font. `keep` is held as long as the face, for bytes the caller does not own for good.
    static std::unique_ptr<FontFace> parse(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keep = {});
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int units_per_em() const { return units_per_em_; }
    // Horizontal ascender and descender (descender negative): the typographic values when the
    // OS/2 table asks for them, else those of the horizontal header.
    int ascender() const { return ascender_; }
    int descender() const { return descender_; }
    // The font header's bounds of all glyphs.
    int x_min() const { return x_min_; }
    int x_max() const { return x_max_; }
    int y_min() const { return y_min_; }
    int y_max() const { return y_max_; }

    // From the face's Unicode character map; 0 (the missing glyph) when the face lacks it.
    std::uint32_t glyph_index(char32_t c) const;
    // Horizontal advance in font units; 0 when the face gives none.
    std::int32_t advance(std::uint32_t glyph) const;
    // The legacy kerning table's value for the pair: the first horizontal, non-variable
    // subtable that holds it; 0 when none does.
    std::int32_t legacy_kerning(std::uint32_t left, std::uint32_t right) const;
    bool has_legacy_kerning() const { return !kern_subtables_.empty(); }

    // Loads the glyph's unscaled outline (font units, y up) into the face's glyph slot; null
    // for a glyph without contours. Valid until the next load on this face.
    const FT_Outline_* load_outline(std::uint32_t glyph) const;
    static GlyphBox outline_box(const FT_Outline_* outline);

    // A font of colour bitmaps only (CBDT/sbix strikes, no outlines): its glyphs are drawn from
    // `load_color_bitmap`, scaled to the text's size.
    bool color_bitmaps() const { return color_bitmaps_; }
    // The glyph's colour bitmap at the font's largest strike, loaded into the face's glyph slot
    // (premultiplied B, G, R, A bytes): with its left and top edge from the origin (y up) in
    // strike pixels and the strike's pixels per em. Null when the glyph has none. Valid until the
    // next load on this face.
    struct ColorBitmap {
        const FT_Bitmap_* bitmap = nullptr;
        int left = 0, top = 0;
        float pixels_per_em = 1.0f;
    };
    ColorBitmap load_color_bitmap(std::uint32_t glyph) const;

    // The shaper's font over the same bytes, scaled to font units; made on first use.
    hb_font_t* shaper() const;

    // The font file's bytes, and what keeps them alive (null when the caller owns them).
    const void* identity() const { return bytes_.data(); }
    const std::shared_ptr<const void>& keep() const { return keep_; }

private:
    FontFace() = default;
    struct KernSubtable {
        std::size_t pairs = 0;  // offset of the first pair in kern_
        std::size_t count = 0;  // number of pairs
    };
    FT_FaceRec_* face_ = nullptr;
    std::span<const std::uint8_t> bytes_;
    std::shared_ptr<const void> keep_;
    mutable hb_font_t* shaper_ = nullptr;
    bool color_bitmaps_ = false;
    int strike_ = 0;  // the largest strike of a colour bitmap font
    int units_per_em_ = 1;
    int ascender_ = 0;
    int descender_ = 0;
    int x_min_ = 0;
    int x_max_ = 0;
    int y_min_ = 0;
    int y_max_ = 0;
    std::vector<std::uint8_t> kern_;
    std::vector<KernSubtable> kern_subtables_;
};

}  // namespace vx

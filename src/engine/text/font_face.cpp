/*
 * Opens a font from memory and answers questions about it in font units: metrics, glyph indices,
 * advances, kerning, outlines and colour bitmaps. Parsing does the checking up front, picks a
 * bitmap strike where the font is not scalable, and records where the kerning pairs lie so that
 * later lookups are plain binary searches. Outlines and colour bitmaps are handed out as pointers
 * into FreeType's single glyph slot, so the next glyph loaded on that face invalidates them. The
 * face depends on its thread's FreeType library and on font bytes it does not copy, and both must
 * outlive it.
 */
#include "engine/text/font_face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H

#include <hb.h>

#include <algorithm>

namespace vx {

namespace {

// One library per thread, as FreeType objects may not be used from several threads at once without
// locking. A failed start leaves lib null, which callers must check.
struct ThreadLibrary {
    FT_Library lib = nullptr;
    ThreadLibrary() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~ThreadLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

// Font tables are big-endian, so values are put together byte by byte, whatever the machine's
// order or the data's alignment.
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(be16(p)) << 16 | be16(p + 2); }

// TrueType, OpenType (CFF) and collection signatures; other formats FreeType opens (Type 1,
// WOFF, bitmap fonts) cannot be shaped.
bool sfnt_signature(std::span<const std::uint8_t> b) {
    if (b.size() < 12) return false;
    const std::uint32_t tag = be32(b.data());
    return tag == 0x00010000u || tag == 0x4F54544Fu /*OTTO*/ || tag == 0x74727565u /*true*/ ||
           tag == 0x74746366u /*ttcf*/;
}

}  // namespace

FT_LibraryRec_* thread_font_library() {
    thread_local ThreadLibrary lib;
    return lib.lib;
}

// The bytes are only borrowed; keep is what holds them alive for as long as the face exists.
std::unique_ptr<FontFace> FontFace::parse(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keep) {
    if (!sfnt_signature(bytes)) return nullptr;
    FT_Library lib = thread_font_library();
    if (!lib) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) return nullptr;
    std::unique_ptr<FontFace> out(new FontFace);
    // Handed over before the remaining checks, so each later return of null also releases the
    // FreeType face through the destructor.
    out->face_ = face;
    out->bytes_ = bytes;
    out->keep_ = std::move(keep);
    if (!FT_IS_SFNT(face)) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        // A colour bitmap font (the emoji face): FreeType gives it no scalable metrics, so they
        // come from its header, in the units its advances and the shaper's positions use.
        const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
        if (!FT_HAS_COLOR(face) || !FT_HAS_FIXED_SIZES(face) || face->num_fixed_sizes <= 0 || !head ||
            head->Units_Per_EM == 0)
            return nullptr;
        out->color_bitmaps_ = true;
        // Takes the strike with the most pixels per em, the first one on a tie, so that pictures
        // are reduced rather than enlarged where possible.
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (face->available_sizes[i].y_ppem > face->available_sizes[out->strike_].y_ppem) out->strike_ = i;
        if (FT_Select_Size(face, out->strike_) != 0) return nullptr;
        out->units_per_em_ = head->Units_Per_EM;
        out->x_min_ = head->xMin;
        out->x_max_ = head->xMax;
        out->y_min_ = head->yMin;
        out->y_max_ = head->yMax;
    } else {
        if (face->units_per_EM == 0) return nullptr;
        out->units_per_em_ = face->units_per_EM;
        out->x_min_ = int(face->bbox.xMin);
        out->x_max_ = int(face->bbox.xMax);
        out->y_min_ = int(face->bbox.yMin);
        out->y_max_ = int(face->bbox.yMax);
        out->ascender_ = face->ascender;
        out->descender_ = face->descender;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // Bit 7 of fsSelection asks for the typographic metrics. Version 0xFFFF is how FreeType marks
    // an absent OS/2 table.
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & (1u << 7))) {
        out->ascender_ = os2->sTypoAscender;
        out->descender_ = os2->sTypoDescender;
    } else if (hhea) {
        out->ascender_ = hhea->Ascender;
        out->descender_ = hhea->Descender;
    }

    // The legacy kerning table: the OpenType form (version 0) and the Apple form (version 1).
    // Only format 0 subtables hold pairs. Subtable lengths of large tables overflow their
    // 16-bit field, so the pair count decides where a format 0 subtable ends.
    FT_ULong len = 0;
    // The first call, with no buffer and a length of 0, only reports the table's size.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &len) == 0 && len >= 4) {
        out->kern_.resize(len);
        if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, out->kern_.data(), &len) != 0) out->kern_.clear();
    }
    const std::vector<std::uint8_t>& k = out->kern_;
    if (k.size() >= 8) {
        // An OpenType table begins with a 16-bit version 0, so its first four bytes cannot equal
        // the Apple version.
        const bool apple = be32(k.data()) == 0x00010000u;
        std::size_t at = apple ? 8 : 4;
        const std::uint32_t tables = apple ? be32(k.data() + 4) : be16(k.data() + 2);
        for (std::uint32_t t = 0; t < tables; ++t) {
            const std::size_t header = apple ? 8 : 6;
            if (at + header > k.size()) break;
            std::size_t length;
            bool horizontal, variable = false;
            std::uint8_t format;
            if (apple) {
                // Apple sets a bit for vertical or variation subtables, while the OpenType form
                // sets one for horizontal, so the two tests have opposite senses.
                length = be32(k.data() + at);
                const std::uint16_t coverage = be16(k.data() + at + 4);
                horizontal = (coverage & 0x8000) == 0;
                variable = (coverage & 0x2000) != 0;
                format = std::uint8_t(coverage & 0xFF);
            } else {
                length = be16(k.data() + at + 2);
                const std::uint16_t coverage = be16(k.data() + at + 4);
                horizontal = (coverage & 0x01) != 0;
                format = std::uint8_t(coverage >> 8);
            }
            if (format == 0) {
                const std::size_t body = at + header;
                if (body + 8 > k.size()) break;
                // Limited to the pairs that fit in the table. 11,000 pairs need 14 + 66,000 bytes,
                // which a 16-bit length would store as 478.
                const std::size_t count = std::min<std::size_t>(be16(k.data() + body), (k.size() - body - 8) / 6);
                if (horizontal && !variable) out->kern_subtables_.push_back({body + 8, count});
                length = header + 8 + count * 6;
            }
            // A length shorter than its own header would keep the walk from advancing properly, so
            // it ends here.
            if (length < header) break;
            at += length;
        }
    }
    // Swapping with an empty vector frees the memory, which clear() would keep.
    if (out->kern_subtables_.empty()) std::vector<std::uint8_t>().swap(out->kern_);
    return out;
}

// The shaper reads bytes_ directly; those are still held at this point, because members are
// released only after this body.
FontFace::~FontFace() {
    if (shaper_) hb_font_destroy(shaper_);
    if (face_) FT_Done_Face(face_);
}

std::uint32_t FontFace::glyph_index(char32_t c) const { return FT_Get_Char_Index(face_, FT_ULong(c)); }

// In font units, unhinted; a glyph that cannot be read counts as 0 wide.
std::int32_t FontFace::advance(std::uint32_t glyph) const {
    FT_Fixed adv = 0;
    if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv) != 0) return 0;
    return std::int32_t(adv);
}

// Relies on each subtable being sorted by left glyph, then right, which the combined key
// reproduces: 36 and 57 give 0x00240039. The first subtable that has the pair decides.
std::int32_t FontFace::legacy_kerning(std::uint32_t left, std::uint32_t right) const {
    if (left > 0xFFFF || right > 0xFFFF) return 0;
    const std::uint32_t key = left << 16 | right;
    for (const KernSubtable& st : kern_subtables_) {
        std::size_t lo = 0, hi = st.count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::uint8_t* p = kern_.data() + st.pairs + mid * 6;
            const std::uint32_t k = be32(p);
            // Read as signed, since most kerning pulls glyphs together with negative values.
            if (k == key) return std::int16_t(be16(p + 4));
            if (k < key) lo = mid + 1;
            else hi = mid;
        }
    }
    return 0;
}

// Null also covers glyphs with nothing to draw, such as a space. A returned outline is valid until
// the next load on this face.
const FT_Outline_* FontFace::load_outline(std::uint32_t glyph) const {
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0 || slot->outline.n_points <= 0)
        return nullptr;
    return &slot->outline;
}

FontFace::ColorBitmap FontFace::load_color_bitmap(std::uint32_t glyph) const {
    ColorBitmap out;
    if (!color_bitmaps_) return out;
    // Loads from the strike selected during parsing, so its pixels relate to that strike's size
    // and not to the text's.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_COLOR) != 0) return out;
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA ||
        slot->bitmap.width == 0 || slot->bitmap.rows == 0)
        return out;
    out.bitmap = &slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    // At least 1, because callers divide by it.
    out.pixels_per_em = float(std::max<FT_UShort>(face_->size->metrics.y_ppem, 1));
    return out;
}

// The control box encloses the curves' control points too, so it may be larger than the ink but
// never cuts into it.
GlyphBox FontFace::outline_box(const FT_Outline_* outline) {
    FT_BBox b{};
    FT_Outline_Get_CBox(const_cast<FT_Outline*>(outline), &b);
    return {b.xMin, b.yMin, b.xMax, b.yMax};
}

// Built on first use and kept. This writes to the face although the method is const, so a face
// must not be shared between threads without a lock.
hb_font_t* FontFace::shaper() const {
    if (!shaper_) {
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes_.data()), unsigned(bytes_.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        shaper_ = hb_font_create(face);
        // With the scale set to the units per em, shaped positions come out in the same font units
        // as advance().
        hb_font_set_scale(shaper_, units_per_em_, units_per_em_);
        // The font keeps its own reference to the face, and the face to the blob, so these
        // releases leave the shaper as their sole holder.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    return shaper_;
}

}  // namespace vx

#include "engine/text/paragraph_layout.hpp"

#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <span>
#include <string>

#include "engine/text/unicode_text.hpp"

namespace vx {

namespace {

// Scripts whose clusters letter spacing would tear apart: Arabic, the Indic scripts, Tibetan,
// Mongolian and the Arabic presentation forms.
bool no_letter_spacing(char32_t c) {
    return (c >= 0x0600 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0A7F) || (c >= 0x0F00 && c <= 0x0FFF) ||
           (c >= 0x1800 && c <= 0x18AF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

struct Shaper {
    hb_buffer_t* buffer = hb_buffer_create();
    std::string utf8;
    ~Shaper() { hb_buffer_destroy(buffer); }
};

// Shapes the characters [a, b) of one style segment, in the direction of its bidirectional
// level, and appends its glyphs to the piece.
void shape_segment(const ParagraphContext& ctx, std::size_t a, std::size_t b, bool rtl, Shaper& shaper, float& pen,
                   LayoutWord& word) {
    const CharStyle& style = ctx.styles[a];
    const FontFace& face = usable_face(ctx.fonts, style.font);
    const float scale = ctx.size / float(face.units_per_em());
    const std::u32string_view chars = ctx.chars.substr(a, b - a);
    const float spacing = std::any_of(chars.begin(), chars.end(), no_letter_spacing) ? 0.0f : ctx.letter_spacing;

    const bool legacy = usable_font(ctx.fonts, style.font).legacy_kerning;
    std::vector<ShapedGlyph> own;
    std::vector<ShapedGlyph>* glyphs = &own;
    std::u32string key;
    if (ctx.shapes) {
        key.reserve(chars.size() + 2);
        key.push_back(char32_t(style.font));
        key.push_back(rtl ? 1 : 0);
        key.append(chars);
        auto it = ctx.shapes->segments.find(key);
        if (it != ctx.shapes->segments.end()) glyphs = &it->second;
    }
    if (glyphs == &own) {
        shaper.utf8.clear();
        for (char32_t c : chars) append_utf8(shaper.utf8, c);
        hb_buffer_clear_contents(shaper.buffer);
        hb_buffer_add_utf8(shaper.buffer, shaper.utf8.data(), int(shaper.utf8.size()), 0, int(shaper.utf8.size()));
        hb_buffer_guess_segment_properties(shaper.buffer);
        hb_buffer_set_direction(shaper.buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        static const hb_feature_t kNoKerning{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START,
                                             HB_FEATURE_GLOBAL_END};
        hb_shape(face.shaper(), shaper.buffer, legacy ? &kNoKerning : nullptr, legacy ? 1 : 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaper.buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shaper.buffer, &count);
        own.resize(count);
        for (unsigned k = 0; k < count; ++k)
            own[k] = {info[k].codepoint, info[k].cluster, pos[k].x_advance, pos[k].x_offset, pos[k].y_offset};
        if (ctx.shapes) glyphs = &(ctx.shapes->segments[std::move(key)] = std::move(own));
    }

    const float start = pen;
    const std::vector<ShapedGlyph>& out = *glyphs;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (legacy && k > 0) pen += float(face.legacy_kerning(out[k - 1].glyph, out[k].glyph)) * scale;
        PlacedGlyph g;
        g.font = style.font;
        g.x = pen + float(out[k].x_offset) * scale;
        g.y = -(float(out[k].y_offset) * scale);
        g.color = style.color;
        g.glyph = std::uint16_t(out[k].glyph);
        g.bold = style.bold;
        word.glyphs.push_back(g);
        pen += float(out[k].x_advance) * scale;
        if (k + 1 == out.size() || out[k + 1].cluster != out[k].cluster) pen += spacing;
    }
    if (style.underline) word.underlines.push_back({start, pen, style.color});
}

// A word (a run of whitespace or of other characters) cut into pieces of one bidirectional
// level each, in character order; line breaking takes the word whole.
struct Word {
    std::vector<LayoutWord> pieces;
    float width = 0.0f;
    bool is_space = false;
};

// `levels` holds the level of every character of the paragraph, from its first character.
Word make_word(const ParagraphContext& ctx, std::size_t a, std::size_t b, std::span<const std::uint8_t> levels,
               std::size_t first, Shaper& shaper) {
    Word word;
    word.is_space = is_text_whitespace(ctx.chars[a]);
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    for (std::size_t p = a; p < b;) {
        const std::uint8_t level = levels[p - first];
        std::size_t q = p + 1;
        while (q < b && levels[q - first] == level) ++q;
        LayoutWord piece;
        piece.is_space = word.is_space;
        piece.level = level;
        piece.direction = level & 1;
        segments.clear();
        for (std::size_t i = p; i < q;) {
            std::size_t j = i + 1;
            while (j < q && ctx.styles[j] == ctx.styles[i]) ++j;
            segments.emplace_back(i, j);
            i = j;
        }
        // The segments of a right-to-left piece run right to left, so that a recoloured letter
        // keeps its place.
        const bool rtl = (level & 1) != 0;
        if (rtl) std::reverse(segments.begin(), segments.end());
        float pen = 0.0f;
        for (const auto& [s, e] : segments) shape_segment(ctx, s, e, rtl, shaper, pen, piece);
        piece.width = pen;
        word.width += pen;
        word.pieces.push_back(std::move(piece));
        p = q;
    }
    return word;
}

// The embedding level of every character of the paragraph by the Unicode bidirectional
// algorithm, at the given paragraph level (all at that level if the algorithm fails).
std::vector<std::uint8_t> bidi_levels(std::u32string_view chars, std::uint8_t base) {
    std::vector<std::uint8_t> out(chars.size(), base);
    if (chars.empty()) return out;
    std::u16string units;
    std::vector<std::size_t> unit_of(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        unit_of[i] = units.size();
        const char32_t c = chars[i] > 0x10FFFF || (chars[i] >= 0xD800 && chars[i] <= 0xDFFF) ? 0xFFFD : chars[i];
        if (c >= 0x10000) {
            units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(std::int32_t(units.size()), 0, &err);
    if (U_SUCCESS(err))
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(units.data()), std::int32_t(units.size()), UBiDiLevel(base),
                      nullptr, &err);
    const UBiDiLevel* levels = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
    if (U_SUCCESS(err) && levels)
        for (std::size_t i = 0; i < chars.size(); ++i) out[i] = std::uint8_t(levels[unit_of[i]]);
    if (bidi) ubidi_close(bidi);
    return out;
}

// Closes a line: its words become their pieces, whitespace at the line's end returns to the
// paragraph level, and every maximal run of pieces at or above each level, from the highest
// down to the lowest odd one, is reversed.
LayoutLine close_line(std::vector<Word>& words, float width, std::uint8_t base) {
    LayoutLine line;
    line.width = width;
    line.rtl = base == 1;
    for (Word& w : words)
        for (LayoutWord& p : w.pieces) line.words.push_back(std::move(p));
    std::vector<LayoutWord>& pieces = line.words;
    for (std::size_t i = pieces.size(); i-- > 0 && pieces[i].is_space;) {
        pieces[i].level = base;
        pieces[i].direction = base;
    }
    std::uint8_t highest = 0, lowest_odd = 255;
    for (const LayoutWord& p : pieces) {
        highest = std::max(highest, p.level);
        if (p.level & 1) lowest_odd = std::min(lowest_odd, p.level);
    }
    for (int level = highest; level >= int(lowest_odd) && level > 0; --level)
        for (std::size_t i = 0; i < pieces.size();) {
            if (pieces[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < pieces.size() && pieces[j].level >= level) ++j;
            std::reverse(pieces.begin() + std::ptrdiff_t(i), pieces.begin() + std::ptrdiff_t(j));
            i = j;
        }
    return line;
}

}  // namespace

const ParsedFont& usable_font(std::span<const ParsedFont> fonts, std::uint64_t index) {
    if (index < fonts.size() && fonts[index].face) return fonts[index];
    return fonts[0];
}

const FontFace& usable_face(std::span<const ParsedFont> fonts, std::uint64_t index) {
    return *usable_font(fonts, index).face;
}

void layout_paragraph(const ParagraphContext& ctx, std::size_t first, std::size_t end, std::vector<LayoutLine>& lines) {
    Shaper shaper;
    const std::u32string_view chars = ctx.chars.substr(first, end - first);
    const std::uint8_t base = strong_direction(chars) == TextDirection::RightToLeft ? 1 : 0;
    const std::vector<std::uint8_t> levels = bidi_levels(chars, base);
    std::vector<Word> current;
    float running = 0.0f;
    std::size_t solid = 0;  // words of the current line that are not whitespace
    for (std::size_t i = first; i < end;) {
        const bool space = is_text_whitespace(ctx.chars[i]);
        std::size_t j = i + 1;
        while (j < end && is_text_whitespace(ctx.chars[j]) == space) ++j;
        Word word = make_word(ctx, i, j, levels, first, shaper);
        i = j;
        if (ctx.max_width && !word.is_space && running + word.width > *ctx.max_width + 0.5f && solid > 0) {
            while (!current.empty() && current.back().is_space) {
                running -= current.back().width;
                current.pop_back();
            }
            lines.push_back(close_line(current, running, base));
            current.clear();
            running = 0.0f;
            solid = 0;
        }
        running += word.width;
        if (!word.is_space) ++solid;
        current.push_back(std::move(word));
    }
    lines.push_back(close_line(current, running, base));
}

}  // namespace vx

#include "engine/text/paragraph_layout.hpp"

#include <hb.h>

#include <algorithm>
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

// Shapes the characters [a, b) of one style segment and appends its glyphs to the word.
void shape_segment(const ParagraphContext& ctx, std::size_t a, std::size_t b, Shaper& shaper, float& pen,
                   LayoutWord& word) {
    const CharStyle& style = ctx.styles[a];
    const FontFace& face = usable_face(ctx.fonts, style.font);
    const float scale = ctx.size / float(face.units_per_em());
    const std::u32string_view chars = ctx.chars.substr(a, b - a);
    const float spacing =
        std::any_of(chars.begin(), chars.end(), no_letter_spacing) ? 0.0f : ctx.letter_spacing;

    shaper.utf8.clear();
    for (char32_t c : chars) append_utf8(shaper.utf8, c);
    hb_buffer_clear_contents(shaper.buffer);
    hb_buffer_add_utf8(shaper.buffer, shaper.utf8.data(), int(shaper.utf8.size()), 0, int(shaper.utf8.size()));
    hb_buffer_guess_segment_properties(shaper.buffer);
    hb_shape(face.shaper(), shaper.buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaper.buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shaper.buffer, &count);

    const float start = pen;
    for (unsigned k = 0; k < count; ++k) {
        PlacedGlyph g;
        g.font = style.font;
        g.x = pen + float(pos[k].x_offset) * scale;
        g.y = -(float(pos[k].y_offset) * scale);
        g.color = style.color;
        g.glyph = std::uint16_t(info[k].codepoint);
        g.bold = style.bold;
        word.glyphs.push_back(g);
        pen += float(pos[k].x_advance) * scale;
        if (k + 1 == count || info[k + 1].cluster != info[k].cluster) pen += spacing;
    }
    if (style.underline) word.underlines.push_back({start, pen, style.color});
}

LayoutWord make_word(const ParagraphContext& ctx, std::size_t a, std::size_t b, Shaper& shaper) {
    LayoutWord word;
    word.is_space = is_text_whitespace(ctx.chars[a]);
    word.direction = std::uint8_t(strong_direction(ctx.chars.substr(a, b - a)));
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    for (std::size_t i = a; i < b;) {
        std::size_t j = i + 1;
        while (j < b && ctx.styles[j] == ctx.styles[i]) ++j;
        segments.emplace_back(i, j);
        i = j;
    }
    // The segments of a right-to-left word run right to left, so that a recoloured letter
    // keeps its place in the word.
    if (word.direction == std::uint8_t(TextDirection::RightToLeft)) std::reverse(segments.begin(), segments.end());
    float pen = 0.0f;
    for (const auto& [s, e] : segments) shape_segment(ctx, s, e, shaper, pen, word);
    word.width = pen;
    return word;
}

void visual_order(LayoutLine& line, std::uint8_t base) {
    std::vector<LayoutWord>& words = line.words;
    const std::size_t n = words.size();
    // Each neutral word takes the direction of the nearest strong words on both sides when
    // they agree, else the base direction (a line end counts as the base direction).
    std::vector<std::uint8_t> before(n), dir(n);
    std::uint8_t last = base;
    for (std::size_t i = 0; i < n; ++i) {
        before[i] = last;
        if (words[i].direction != 2) last = words[i].direction;
    }
    last = base;
    for (std::size_t i = n; i-- > 0;) {
        const std::uint8_t own = words[i].direction;
        dir[i] = own != 2 ? own : (before[i] == last ? last : base);
        if (own != 2) last = own;
    }
    for (std::size_t i = 0; i < n;) {
        if (dir[i] == base) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && dir[j] != base) ++j;
        std::reverse(words.begin() + std::ptrdiff_t(i), words.begin() + std::ptrdiff_t(j));
        i = j;
    }
    if (base == 1) std::reverse(words.begin(), words.end());
    line.rtl = base == 1;
}

}  // namespace

const FontFace& usable_face(std::span<const ParsedFont> fonts, std::uint64_t index) {
    if (index < fonts.size() && fonts[index].face) return *fonts[index].face;
    return *fonts[0].face;
}

void layout_paragraph(const ParagraphContext& ctx, std::size_t first, std::size_t end, std::vector<LayoutLine>& lines) {
    Shaper shaper;
    const std::size_t first_line = lines.size();
    LayoutLine current;
    float running = 0.0f;
    std::size_t solid = 0;  // words of the current line that are not whitespace
    for (std::size_t i = first; i < end;) {
        const bool space = is_text_whitespace(ctx.chars[i]);
        std::size_t j = i + 1;
        while (j < end && is_text_whitespace(ctx.chars[j]) == space) ++j;
        LayoutWord word = make_word(ctx, i, j, shaper);
        i = j;
        if (ctx.max_width && !word.is_space && running + word.width > *ctx.max_width + 0.5f && solid > 0) {
            while (!current.words.empty() && current.words.back().is_space) {
                running -= current.words.back().width;
                current.words.pop_back();
            }
            current.width = running;
            lines.push_back(std::move(current));
            current = LayoutLine{};
            running = 0.0f;
            solid = 0;
        }
        running += word.width;
        if (!word.is_space) ++solid;
        current.words.push_back(std::move(word));
    }
    current.width = running;
    lines.push_back(std::move(current));

    const TextDirection d = strong_direction(ctx.chars.substr(first, end - first));
    const std::uint8_t base = d == TextDirection::RightToLeft ? 1 : 0;
    for (std::size_t l = first_line; l < lines.size(); ++l) visual_order(lines[l], base);
}

}  // namespace vx

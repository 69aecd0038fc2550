/*
 * Draws text that mixes fonts, styled runs, scripts and colour emoji. render_text bounds the spec,
 * resolves font names to list indices and turns its settings into a RichTextRequest.
 * layout_rich_text then decodes the text, lets text_styles give the characters their fonts and
 * styles, gathers lines from layout_paragraph, and places glyphs in a RichTextDrawing for
 * draw_rich_text. Fonts travel as indices into one list, so names must be resolved before
 * parse_font_list runs and the order must not change afterwards. Parsed faces are shared between
 * renders of the same thread.
 */
#include "engine/text/rich_text.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <unicode/uchar.h>

#include "engine/text/curve_text.hpp"
#include "engine/text/emoji_font.hpp"
#include "engine/text/rich_text_drawing.hpp"
#include "engine/text/text_bounds.hpp"
#include "engine/text/unicode_text.hpp"

namespace vx {

namespace {

bool devanagari(char32_t c) { return (c >= 0x0900 && c <= 0x097F) || (c >= 0xA8E0 && c <= 0xA8FF); }
bool thai(char32_t c) { return c >= 0x0E00 && c <= 0x0E7F; }
bool tamil(char32_t c) { return c >= 0x0B80 && c <= 0x0BFF; }

// Combining marks and joiners that stay in the font of the character before them: those
// listed, and every combining mark (vowel signs, viramas, tone marks) of Devanagari, Thai and
// Tamil, so that a syllable is shaped in one face.
bool follows_previous_font(char32_t c) {
    // The mask takes in spacing marks as well as nonspacing ones: the Devanagari vowel sign U+093F
    // passes, while the letter U+0915 does not and may pick a font of its own.
    if ((devanagari(c) || thai(c) || tamil(c)) && (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0) return true;
    // U+200C and U+200D are the zero-width non-joiner and joiner. U+25CC, the dotted circle, is no
    // mark, yet it also stays with the character before it.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || (c >= 0x0981 && c <= 0x0983) || c == 0x09BC ||
           (c >= 0x09BE && c <= 0x09CD) || c == 0x09D7 || c == 0x09E2 || c == 0x09E3 || c == 0x09FE || c == 0x200C ||
           c == 0x200D || c == 0x25CC;
}

// The base font a character's script asks for.
std::uint64_t script_font(char32_t c) {
    if (c >= 0x0980 && c <= 0x09FF) return kBaseBengali;
    if (devanagari(c)) return kBaseDevanagari;
    if (thai(c)) return kBaseThai;
    if (tamil(c)) return kBaseTamil;
    if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
        (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
        return kBaseArabic;
    // Latin and whatever the ranges above leave out ask for Roboto; text_styles tries DejaVu when
    // Roboto has no glyph either.
    return kBaseRoboto;
}

// Gives every character of [start, end) not yet given a value by a later run the value of
// this run: runs are taken from the last to the first, and each character is visited once.
template <class Has, class Apply>
void apply_latest_runs(std::span<const ResolvedRun> runs, std::size_t n, Has has, Apply apply) {
    // next[i] leads to the first character at or after i that has no value yet. The extra slot n
    // points to itself and is never taken, so a search past the last free character stops there.
    std::vector<std::uint32_t> next(n + 1);
    std::iota(next.begin(), next.end(), 0u);
    auto find = [&](std::size_t i) {
        while (next[i] != i) {
            // Halves the path while walking it, so long stretches already taken are crossed in few
            // steps by later searches.
            next[i] = next[next[i]];
            i = next[i];
        }
        return i;
    };
    for (std::size_t r = runs.size(); r-- > 0;) {
        const ResolvedRun& run = runs[r];
        if (!has(run)) continue;
        // Runs may reach past the text, so both ends are clamped to n. An empty or reversed run
        // does nothing, because find(a) is at least a and so not below b.
        const std::size_t a = std::size_t(std::min<std::uint64_t>(run.start, n));
        const std::size_t b = std::size_t(std::min<std::uint64_t>(run.end, n));
        // With runs [0,5) and then [2,3), the second is handled first and takes 2, setting next[2]
        // to 3; the first then visits 0, 1, 3 and 4.
        for (std::size_t i = find(a); i < b; i = find(i)) {
            apply(i, run);
            next[i] = std::uint32_t(i + 1);
        }
    }
}

// The coordinate rounded to the nearest eighth of a pixel.
float on_eighths(float v) { return std::round(v * 8.0f) / 8.0f; }

}  // namespace

// The result keeps the order of the given runs, which text_styles relies on to let later runs win.
// Without a font name the font stays empty, so an earlier run's font or the main font shows
// through.
std::vector<ResolvedRun> resolve_text_runs(std::span<const TextRun> runs, std::vector<FontEntry>& fonts) {
    std::vector<ResolvedRun> out;
    out.reserve(runs.size());
    for (const TextRun& r : runs) {
        ResolvedRun rr;
        if (r.font_name) rr.font = resolve_font(fonts, *r.font_name);
        rr.start = r.start;
        rr.end = r.end;
        rr.color = r.color;
        rr.bold = r.bold;
        rr.underline = r.underline;
        out.push_back(rr);
    }
    return out;
}

namespace {

// The calling thread's parsed faces of the font files it rendered with last: a face is
// parsed once, not on every render (and its shaper keeps its shaping plans). A face holds its
// file, so no other file can come at the same address while it is kept.
std::shared_ptr<FontFace> thread_face(const FontBytes& bytes) {
    // The thread's font library is made first, so that it outlives the faces kept below.
    if (!thread_font_library()) return nullptr;
    constexpr std::size_t kKept = 24;
    thread_local std::vector<std::pair<const void*, std::shared_ptr<FontFace>>> kept;
    for (const auto& [file, face] : kept)
        if (file == bytes.get()) return face;
    // A file that fails to parse is not kept, so the next call tries it again.
    std::shared_ptr<FontFace> face = FontFace::parse(*bytes, bytes);
    if (!face) return nullptr;
    // Drops the face that was added first, not the one used least recently, since a hit does not
    // move its entry. Callers that still hold the face keep it alive through their shared pointer.
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.emplace_back(bytes.get(), face);
    return face;
}

}  // namespace

// Entry i belongs to fonts[i]. A font without bytes, or one that does not parse, keeps its place
// with an empty face, so indices resolved earlier stay right.
std::vector<ParsedFont> parse_font_list(std::span<const FontEntry> fonts) {
    std::vector<ParsedFont> out(fonts.size());
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].bytes) {
            out[i].face = thread_face(fonts[i].bytes);
            out[i].legacy_kerning = is_embedded_face(fonts[i].bytes);
        }
    // The emoji face goes after the listed fonts, so it shifts no index; text_styles finds it by
    // its flag.
    if (std::shared_ptr<FontFace> emoji = thread_emoji_face()) {
        ParsedFont& e = out.emplace_back();
        e.face = std::move(emoji);
        e.emoji = true;
    }
    return out;
}

// An index past the list, an empty face and glyph 0, the missing glyph, all give false, so callers
// need not check the index first.
bool font_has_glyph(std::span<const ParsedFont> parsed, std::uint64_t index, char32_t c) {
    return index < parsed.size() && parsed[index].face && parsed[index].face->glyph_index(c) != 0;
}

// With 1000 units per em, ascender 900 and descender -300, the band is 1200, so size 48 gives an
// em of 40. A band of zero or less leaves the size as it is. size_of_em goes the other way.
float em_of_size(const FontFace& face, float size) {
    const int band = face.ascender() - face.descender();
    return band > 0 ? size * float(face.units_per_em()) / float(band) : size;
}

// Here size is the em in pixels, as em_of_size returns it, not the spec's size. For the face above
// and an em of 40, ascent is 36 and descent 12, together the 48 asked for.
LineMetrics line_metrics(std::span<const ParsedFont> parsed, std::uint64_t index, float size) {
    const FontFace& face = usable_face(parsed, index < parsed.size() ? index : 0);
    const float scale = size / float(face.units_per_em());
    LineMetrics m;
    m.ascent = float(face.ascender()) * scale;
    m.descent = -float(face.descender()) * scale;
    // The box reaches at least as far as ascent and descent, which keeps the padding that
    // layout_rich_text derives from it from being negative.
    m.box_top = std::max(m.ascent, float(face.y_max()) * scale);
    m.box_bottom = std::max(m.descent, -float(face.y_min()) * scale);
    return m;
}

// Works in three passes whose order matters: styles from the runs, then a fallback font where the
// chosen one has no glyph, then whole emoji clusters, which override the font found before.
std::vector<CharStyle> text_styles(std::u32string_view chars, const RichTextRequest& req,
                                   std::span<const ParsedFont> parsed) {
    const std::size_t n = chars.size();
    std::vector<CharStyle> styles(n, CharStyle{req.main_font, req.color, false, false});
    // Font and colour are settled apart, so a later run that sets only a colour does not hide an
    // earlier run's font.
    apply_latest_runs(
        req.runs, n, [](const ResolvedRun& r) { return r.font.has_value(); },
        [&](std::size_t i, const ResolvedRun& r) { styles[i].font = *r.font; });
    apply_latest_runs(
        req.runs, n, [](const ResolvedRun& r) { return r.color.has_value(); },
        [&](std::size_t i, const ResolvedRun& r) { styles[i].color = *r.color; });
    // Bold and underline add up instead: one covering run is enough, and a later run cannot switch
    // them off. Bold runs [1,3) and [2,5) give the running counts 0, 1, 2, 1, 1, 0. The slot n
    // takes the decrement of runs that end with the text.
    std::vector<std::int64_t> bold(n + 1, 0), underline(n + 1, 0);
    for (const ResolvedRun& r : req.runs) {
        const std::size_t a = std::size_t(std::min<std::uint64_t>(r.start, n));
        const std::size_t b = std::size_t(std::min<std::uint64_t>(r.end, n));
        // A reversed run would otherwise count -1 over its span and cancel another run's bold or
        // underline.
        if (a >= b) continue;
        if (r.bold) ++bold[a], --bold[b];
        if (r.underline) ++underline[a], --underline[b];
    }
    std::int64_t in_bold = 0, in_underline = 0;
    for (std::size_t i = 0; i < n; ++i) {
        in_bold += bold[i];
        in_underline += underline[i];
        styles[i].bold = in_bold > 0;
        styles[i].underline = in_underline > 0;
    }

    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = chars[i];
        CharStyle& st = styles[i];
        if (i > 0 && follows_previous_font(c)) {
            // Going left to right, the previous character already has its fallback font, so the
            // mark follows that one, even if the face has no glyph for the mark.
            st.font = styles[i - 1].font;
            continue;
        }
        // Whitespace keeps its font even without a glyph there, so a space does not cause a font
        // change.
        if (is_text_whitespace(c) || font_has_glyph(parsed, st.font, c)) continue;
        // An arrow U+2192 missing from a named font is looked for in Roboto, then in DejaVu; if
        // neither has it, it stays with Roboto.
        const std::uint64_t candidate = script_font(c);
        if (font_has_glyph(parsed, candidate, c)) st.font = candidate;
        else if (font_has_glyph(parsed, kBaseDejaVu, c)) st.font = kBaseDejaVu;
        else st.font = candidate;
    }
    const auto emoji = std::find_if(parsed.begin(), parsed.end(), [](const ParsedFont& p) { return p.emoji && p.face; });
    if (emoji != parsed.end())
        for (const CharRange& r : emoji_clusters(chars)) {
            // A cluster the emoji face cannot show keeps the fonts found above.
            if (!face_has_cluster(*emoji->face, chars, r)) continue;
            // One style for the whole cluster, so that it is shaped as one segment.
            CharStyle st = styles[r.start];
            // Colour and underline come from the cluster's first character; bold is dropped.
            st.font = std::uint64_t(emoji - parsed.begin());
            st.bold = false;
            for (std::size_t i = r.start; i < r.end; ++i) styles[i] = st;
        }
    return styles;
}

RichTextImage layout_rich_text(const RichTextRequest& req, std::span<const FontEntry> fonts) {
    const std::vector<ParsedFont> parsed = parse_font_list(fonts);
    const std::u32string chars = decode_utf8(req.text);
    const std::vector<CharStyle> styles = text_styles(chars, req, parsed);
    // The size is the main font's height from ascender to descender, as on the plain path;
    // glyphs are scaled by the em that gives it.
    const float size = req.size;
    const float S = em_of_size(usable_face(parsed, req.main_font), size);
    ShapeCache shapes;
    const ParagraphContext ctx{chars, styles, parsed, S, req.letter_spacing_em * size, req.max_width, &shapes};

    std::vector<LayoutLine> lines;
    // The loop runs one step past the last character so that the end of the text closes the last
    // paragraph. "a" followed by a line feed gives two paragraphs, the second one empty.
    for (std::size_t start = 0, i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && chars[i] != U'\n') continue;
        std::size_t end = i;
        // A carriage return ending a line (CRLF line ends) is part of the line break.
        if (end > start && chars[end - 1] == U'\r') --end;
        layout_paragraph(ctx, start, end, lines);
        start = i + 1;
    }

    // Line metrics come from the main font alone, so a run in a taller font does not move the
    // baselines.
    const LineMetrics m = line_metrics(parsed, req.main_font, S);
    const float extra_top = req.font_padding ? m.box_top - m.ascent : 0.0f;
    const float extra_bottom = req.font_padding ? m.box_bottom - m.descent : 0.0f;
    // At size 48 with line height 1.2 and 0.1 em extra, the step is 57.6 + 4.8 = 62.4 pixels. The
    // floor of 1 keeps baselines moving downwards when the extra is negative.
    const float step = std::max((m.ascent + m.descent) * req.line_height + req.line_extra_em * size, 1.0f);
    float block_width = 0.0f;
    for (const LayoutLine& l : lines) block_width = std::max(block_width, l.width);
    // A wrapping width widens the block even if the lines are shorter, so centred and
    // right-aligned lines refer to that width. A line wider than it still widens the block.
    if (req.max_width) block_width = std::max(*req.max_width, block_width);
    block_width = std::max(block_width, 1.0f);
    const float block_height =
        std::max(extra_top + m.ascent + m.descent + extra_bottom + float(lines.size() - 1) * step, 1.0f);

    // Room for what paints beyond the glyphs. At size 40, render_text gives offset 2 and blur 1.6,
    // hence 5.2 pixels; an outline of 3 makes it 8.2.
    const float E =
        (req.shadow_on ? 2.0f * req.shadow_blur + std::max(std::fabs(req.shadow_dx), std::fabs(req.shadow_dy)) : 0.0f) +
        (req.outline_on ? req.outline_width : 0.0f);
    // Continuing at size 40 with a background margin of 14: 14 + 8.2 + 10 + 2 = 34.2, rounded up
    // to 35. Whole insets start the block on a pixel edge.
    auto inset = [&](float margin) { return std::ceil((req.background_on ? margin : 0.0f) + E + 0.25f * size + 2.0f); };
    const float left = inset(req.margin_left), top = inset(req.margin_top);
    const float right = inset(req.margin_right), bottom = inset(req.margin_bottom);
    const std::uint32_t w = std::max<std::uint32_t>(to_pixel_count(std::ceil(block_width + left + right)), 1);
    const std::uint32_t h = std::max<std::uint32_t>(to_pixel_count(std::ceil(block_height + top + bottom)), 1);
    const auto [W, H] = bounded_picture_size(w, h);

    RichTextDrawing drawing;
    drawing.width = W;
    drawing.height = H;
    drawing.size = S;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LayoutLine& line = lines[i];
        const float baseline = top + extra_top + m.ascent + float(i) * step;
        // x advances unrounded and only the final glyph origin is snapped, so rounding errors do
        // not add up along the line: 10.3 becomes 10.25 for the glyph alone.
        float x = left;
        if (req.align == TextAlign::Center) x = left + (block_width - line.width) * 0.5f;
        else if (req.align == TextAlign::Right) x = left + (block_width - line.width);
        for (const LayoutWord& word : line.words) {
            // Glyph origins on the 1/8-pixel grid, where the drawing lays them from cached masks.
            for (const PlacedGlyph& g : word.glyphs)
                drawing.glyphs.push_back(
                    {g.font, g.glyph, on_eighths(x + g.x), on_eighths(baseline + g.y), g.color, g.bold});
            for (const UnderlineSpan& u : word.underlines) {
                // For an em of 40 the underline starts 4.8 pixels below the baseline and is 2.5
                // thick. Thin or empty spans still get a width of 0.5.
                const float y0 = baseline + 0.12f * S;
                drawing.underlines.push_back(
                    {x + u.x0, y0, x + u.x0 + std::max(u.x1 - u.x0, 0.5f), y0 + std::max(S / 16.0f, 1.0f), u.color});
            }
            x += word.width;
        }
    }
    // The box extends past the block by the margins only; the rest of each inset stays outside it
    // for shadow and outline.
    if (req.background_on)
        drawing.background = DrawBackground{left - req.margin_left,
                                            top - req.margin_top,
                                            left + block_width + req.margin_right,
                                            top + block_height + req.margin_bottom,
                                            req.background_radius,
                                            req.background_color};
    if (req.outline_on) drawing.outline = DrawOutline{req.outline_width, req.outline_color};
    if (req.shadow_on) drawing.shadow = DrawShadow{req.shadow_dx, req.shadow_dy, req.shadow_blur, req.shadow_color};

    RichTextImage out;
    out.bitmap = draw_rich_text(drawing, parsed);
    out.block_left = left;
    out.block_top = top;
    out.block_width = block_width;
    out.block_height = block_height;
    out.lines = lines.size();
    return out;
}

namespace {

// The registered fonts with the extra ones after them (a name registered wins).
std::vector<FontEntry> fonts_with(std::span<const FontEntry> extra_fonts) {
    // Extra fonts are compared with the growing list, so of two extra ones with the same name the
    // first is kept.
    std::vector<FontEntry> fonts = list_fonts();
    for (const FontEntry& f : extra_fonts)
        if (std::none_of(fonts.begin(), fonts.end(), [&](const FontEntry& e) { return e.name == f.name; }))
            fonts.push_back(f);
    return fonts;
}

// The spec's main font: its font name, else its base font slot.
std::size_t main_font_of(const TextSpec& spec, std::vector<FontEntry>& fonts) {
    std::optional<std::size_t> main;
    if (spec.font_name) main = resolve_font(fonts, *spec.font_name);
    // Slots above 5 are treated as 5, so slot 9 asks for "app:5". If that does not resolve either,
    // index 0 is used.
    if (!main) main = resolve_font(fonts, "app:" + std::to_string(std::min<std::uint64_t>(spec.font, 5)));
    return main.value_or(0);
}

}  // namespace

// The size whose em is the given one: em 40 with a band of 1200 over 1000 units gives 48. Without
// a usable main face the em is returned unchanged.
float size_of_em(const TextSpec& spec, std::span<const FontEntry> extra_fonts, float em) {
    std::vector<FontEntry> fonts = fonts_with(extra_fonts);
    const std::size_t main = main_font_of(spec, fonts);
    if (main >= fonts.size() || !fonts[main].bytes) return em;
    const std::shared_ptr<FontFace> face = thread_face(fonts[main].bytes);
    if (!face || face->units_per_em() <= 0) return em;
    const int band = face->ascender() - face->descender();
    return band > 0 ? em * float(band) / float(face->units_per_em()) : em;
}

RichTextImage render_text(const TextSpec& given) { return render_text(given, {}); }

RichTextImage render_text(const TextSpec& given, std::span<const FontEntry> extra_fonts) {
    const TextSpec spec = bounded_text_spec(given);
    std::vector<FontEntry> fonts = fonts_with(extra_fonts);
    const std::size_t main = main_font_of(spec, fonts);

    RichTextRequest req;
    req.runs = resolve_text_runs(spec.runs, fonts);
    req.main_font = main;
    // An empty text is laid out as one space, so the picture still has the main font's line
    // height.
    req.text = spec.text.empty() ? std::string(" ") : spec.text;
    const float size = spec.size;
    req.outline_on = spec.outline > 0.0f;
    req.outline_width = spec.outline;
    req.outline_color = spec.outline_color;
    req.shadow_on = spec.shadow;
    // Shadow offset and blur follow the size but stay at 1 pixel or more: size 10 gives 1 and 1.
    // The shadow's alpha of 153 is 60 percent.
    req.shadow_dx = req.shadow_dy = std::max(0.05f * size, 1.0f);
    req.shadow_blur = std::max(0.04f * size, 1.0f);
    req.shadow_color = {0, 0, 0, 153};
    req.background_on = spec.background.has_value();
    req.margin_left = req.margin_top = req.margin_right = req.margin_bottom = 0.35f * size;
    if (spec.background) req.background_color = *spec.background;
    req.background_radius = 0.25f * size;
    req.color = spec.color;
    req.align = spec.align;
    req.line_height = spec.line_height;
    req.font_padding = spec.font_padding;
    req.max_width = spec.max_width;
    req.size = std::max(size, 2.0f);
    // Turned into a fraction of the size because layout_rich_text multiplies by the size again: 4
    // pixels at size 40 become 0.1 and then 4 once more.
    req.letter_spacing_em = spec.letter_spacing / std::max(size, 1.0f);
    req.line_extra_em = spec.line_extra / std::max(size, 1.0f);

    RichTextImage out = layout_rich_text(req, fonts);
    // Curves up to 0.01 either way count as straight. Bending replaces only the bitmap; the
    // block's position and size still describe the picture before the bend.
    if (std::fabs(spec.curve) > 0.01f) out.bitmap = curve_text_image(out.bitmap, spec.curve);
    return out;
}

}  // namespace vx

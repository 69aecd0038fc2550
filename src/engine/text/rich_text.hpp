// Rich text: a TextSpec drawn with fonts chosen by name, a fallback font per character, styled
// runs (font, colour, bold, underline), OpenType shaping, wrapping at a maximum width,
// right-to-left word order, alignment, outline, shadow, background box, underlines and the
// bend of curved text. Everything lives for one call; the font registry is only read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"
#include "engine/text/font_registry.hpp"
#include "engine/text/paragraph_layout.hpp"

namespace vx {

// A TextRun with its font looked up.
struct ResolvedRun {
    std::optional<std::size_t> font;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<Rgba> color;
    bool bold = false;
    bool underline = false;
};

// What render_text hands to layout_rich_text; lengths in pixels.
struct RichTextRequest {
    std::string text;  // never empty
    std::vector<ResolvedRun> runs;
    std::optional<float> max_width;
    std::size_t main_font = 0;
    bool outline_on = false;
    float outline_width = 0.0f;
    Rgba outline_color{0, 0, 0, 0};
    bool shadow_on = false;
    float shadow_dx = 0.0f, shadow_dy = 0.0f, shadow_blur = 0.0f;
    Rgba shadow_color{0, 0, 0, 0};
    bool background_on = false;
    float margin_left = 0.0f, margin_top = 0.0f, margin_right = 0.0f, margin_bottom = 0.0f;
    Rgba background_color{0, 0, 0, 0};
    float background_radius = 0.0f;
    Rgba color{0, 0, 0, 0};
    // The main font's height from ascender to descender in pixels (the plain path's meaning
    // of a spec's size); the em S that glyphs are scaled by follows from it (em_of_size).
    float size = 0.0f;
    float letter_spacing_em = 0.0f;  // fraction of size
    float line_height = 1.0f;        // factor on the main font's ascent plus descent
    float line_extra_em = 0.0f;      // fraction of size
    bool font_padding = false;
    TextAlign align = TextAlign::Left;
};

struct RichTextImage {
    RgbaBitmap bitmap;        // straight alpha, transparent where nothing is drawn
    float block_left = 0.0f;  // the text block (the lines without the space around them)
    float block_top = 0.0f;
    float block_width = 0.0f;
    float block_height = 0.0f;
    std::size_t lines = 0;  // laid-out lines
};

struct LineMetrics {
    float ascent = 0.0f;
    float descent = 0.0f;  // positive downwards
    float box_top = 0.0f;
    float box_bottom = 0.0f;
};

// The whole rich-text render of a spec (bounded as text_bounds.hpp says). Never fails.
RichTextImage render_text(const TextSpec& spec);
// The same with fonts not (yet) registered, found by name after the registered ones: the
// fonts of an import that is still being read.
RichTextImage render_text(const TextSpec& spec, std::span<const FontEntry> extra_fonts);

std::vector<ResolvedRun> resolve_text_runs(std::span<const TextRun> runs, std::vector<FontEntry>& fonts);
RichTextImage layout_rich_text(const RichTextRequest& request, std::span<const FontEntry> fonts);
// Every font of the list parsed as face 0 of its file (null where it does not parse), then,
// when the system has one, the colour emoji face (marked `emoji`, past the list's own fonts).
std::vector<ParsedFont> parse_font_list(std::span<const FontEntry> fonts);
bool font_has_glyph(std::span<const ParsedFont> parsed, std::uint64_t index, char32_t c);
LineMetrics line_metrics(std::span<const ParsedFont> parsed, std::uint64_t index, float size);
// The em, in pixels, at which the face's ascender-to-descender height is `size`.
float em_of_size(const FontFace& face, float size);
// The spec's size (its main font's ascender-to-descender height) at which that font's em is
// `em` pixels: how a size given as an em, as other programs give it, becomes a spec's size.
// The main font is found as render_text finds it; `em` itself when it cannot be read.
float size_of_em(const TextSpec& spec, std::span<const FontEntry> extra_fonts, float em);

// The style of every character: the request's main font and colour, then the runs in order
// (later runs win for font and colour; bold and underline from any run apply), then the
// per-character font fallback over the base fonts; every emoji cluster (emoji_font.hpp) whose
// first character the emoji face has takes that face and the style of its first character.
std::vector<CharStyle> text_styles(std::u32string_view chars, const RichTextRequest& request,
                                   std::span<const ParsedFont> parsed);

}  // namespace vx

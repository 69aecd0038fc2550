// The rich paragraph the text benchmarks time beside Pango + Cairo: about 2,000 characters of
// words of varied length in Roboto at a 48 px em, wrapped at 1,200 px, with the runs a real rich
// paragraph has (every ninth word bold, every seventh coloured, a few words underlined), and
// Pango laying out and drawing the same text with the same Roboto file (added to fontconfig for
// this process) and the same runs as attributes.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/assets.hpp"
#include "engine/document/document.hpp"
#include "engine/text/font_face.hpp"
#include "engine/text/rich_text.hpp"

namespace bench {

inline constexpr float kParagraphWidth = 1200.0f;
inline constexpr float kParagraphEm = 48.0f;

inline const std::string& paragraph_text() {
    static const std::string text = [] {
        const char* words[] = {"light", "over",   "the", "harbour", "morning", "a",      "quiet", "street",
                               "photo", "colour", "of",  "evening", "warm",    "stones", "and",   "windows"};
        std::string t;
        std::uint32_t s = 7;
        while (t.size() < 2000) {
            s = s * 1103515245u + 12345u;
            if (!t.empty()) t += ' ';
            t += words[(s >> 16) % 16];
        }
        return t.substr(0, 2000);
    }();
    return text;
}

enum class ParagraphRuns {
    None,     // plain: the rich paragraph's twin
    Rich,     // bold, coloured and underlined runs
    AllBold,  // one bold run over everything
};

inline constexpr vx::Rgba kRunColour{255, 170, 60, 255};

// The runs, by word: every ninth word bold, every seventh in kRunColour, words 120 to 124
// underlined (one run each, as the editor makes them when words are styled one by one).
inline std::vector<vx::TextRun> paragraph_runs(ParagraphRuns kind) {
    std::vector<vx::TextRun> runs;
    const std::string& t = paragraph_text();
    if (kind == ParagraphRuns::AllBold) {
        runs.push_back({0, t.size(), std::nullopt, std::nullopt, true, false});
        return runs;
    }
    if (kind == ParagraphRuns::None) return runs;
    std::size_t word = 0;
    for (std::size_t a = 0; a < t.size(); ++word) {
        std::size_t b = t.find(' ', a);
        if (b == std::string::npos) b = t.size();
        if (word % 9 == 4) runs.push_back({a, b, std::nullopt, std::nullopt, true, false});
        if (word % 7 == 2) runs.push_back({a, b, std::nullopt, kRunColour, false, false});
        if (word == 120) {
            std::size_t e = b;
            for (int k = 0; k < 4 && e < t.size(); ++k) {
                e = t.find(' ', e + 1);
                if (e == std::string::npos) e = t.size();
            }
            runs.push_back({a, e, std::nullopt, std::nullopt, false, true});
        }
        a = b + 1;
    }
    return runs;
}

// The paragraph as a text layer: a layer's size is the font's height from ascender to
// descender, so the size that gives Roboto an em of kParagraphEm, as Pango is asked for.
inline vx::TextSpec paragraph_spec(bool shadow, ParagraphRuns runs = ParagraphRuns::Rich) {
    static const float size = [] {
        const std::unique_ptr<vx::FontFace> face = vx::FontFace::parse(vx::asset("fonts/Roboto-Regular.ttf"));
        return kParagraphEm * float(face->ascender() - face->descender()) / float(face->units_per_em());
    }();
    vx::TextSpec s = vx::default_text_spec();
    s.text = paragraph_text();
    s.font_name = "Roboto";
    s.size = size;
    s.shadow = shadow;
    s.align = vx::TextAlign::Left;
    s.max_width = kParagraphWidth;
    s.runs = paragraph_runs(runs);
    return s;
}

// Pango finds Roboto through fontconfig: the embedded file is written out once and added to
// the process's font configuration.
inline bool pango_has_roboto() {
    static const bool ok = [] {
        const auto path = std::filesystem::temp_directory_path() / "velunatrix-bench-Roboto-Regular.ttf";
        std::span<const std::uint8_t> bytes = vx::asset("fonts/Roboto-Regular.ttf");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
    }();
    return ok;
}

// The runs as Pango attributes: weight, foreground and underline over the same bytes.
inline PangoAttrList* pango_runs(ParagraphRuns kind) {
    PangoAttrList* list = pango_attr_list_new();
    for (const vx::TextRun& r : paragraph_runs(kind)) {
        auto add = [&](PangoAttribute* a) {
            a->start_index = guint(r.start);
            a->end_index = guint(r.end);
            pango_attr_list_insert(list, a);
        };
        if (r.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        if (r.color)
            add(pango_attr_foreground_new(guint16((*r.color)[0] * 257), guint16((*r.color)[1] * 257),
                                          guint16((*r.color)[2] * 257)));
        if (r.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    return list;
}

// Lays the paragraph out with Pango and draws it in white (with the runs' attributes) onto the
// surface (cleared first) at the text block's place; returns the number of lines.
inline int pango_paragraph(cairo_surface_t* surface, float left, float top, ParagraphRuns kind = ParagraphRuns::Rich) {
    static PangoAttrList* attrs[3] = {pango_runs(ParagraphRuns::None), pango_runs(ParagraphRuns::Rich),
                                      pango_runs(ParagraphRuns::AllBold)};
    static PangoFontDescription* font = [] {
        PangoFontDescription* f = pango_font_description_from_string("Roboto");
        pango_font_description_set_absolute_size(f, double(kParagraphEm) * PANGO_SCALE);
        return f;
    }();
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, int(kParagraphWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_text(layout, paragraph_text().data(), int(paragraph_text().size()));
    pango_layout_set_attributes(layout, attrs[int(kind)]);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_move_to(cr, left, top);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    const int lines = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    return lines;
}

}  // namespace bench

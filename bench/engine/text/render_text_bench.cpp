// Text rendering speed. A 2,000-character paragraph at 48 px wrapped at 1,200 px, drawn by rich
// text and, in the same program, by Pango + Cairo with the same Roboto file (registered with
// fontconfig for this process); three lines at 96 px with outline and shadow on both text
// paths; and the curve of a finished picture.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/assets.hpp"
#include "engine/text/curve_text.hpp"
#include "engine/text/plain_text.hpp"
#include "engine/text/rich_text.hpp"

namespace {

constexpr float kParagraphWidth = 1200.0f;

// About 2,000 characters of words of varied length, one paragraph.
const std::string& paragraph() {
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

vx::TextSpec paragraph_spec() {
    vx::TextSpec s = vx::default_text_spec();
    s.text = paragraph();
    s.font_name = "Roboto";
    s.size = 48.0f;
    s.shadow = false;
    s.align = vx::TextAlign::Left;
    s.max_width = kParagraphWidth;
    return s;
}

void BM_RichParagraph2000(benchmark::State& state) {
    const vx::TextSpec spec = paragraph_spec();
    std::size_t lines = 0;
    for (auto _ : state) {
        vx::RichTextImage img = vx::render_text(spec);
        lines = img.lines;
        benchmark::DoNotOptimize(img.bitmap.pixels.data());
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_RichParagraph2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pango finds Roboto through fontconfig: the embedded file is written out once and added to
// the process's font configuration.
bool pango_has_roboto() {
    static const bool ok = [] {
        const auto path = std::filesystem::temp_directory_path() / "velunatrix-bench-Roboto-Regular.ttf";
        std::span<const std::uint8_t> bytes = vx::asset("fonts/Roboto-Regular.ttf");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
    }();
    return ok;
}

void BM_PangoParagraph2000(benchmark::State& state) {
    if (!pango_has_roboto()) {
        state.SkipWithError("Roboto could not be added to fontconfig");
        return;
    }
    // The same canvas size as the rich text picture.
    const vx::RichTextImage ref = vx::render_text(paragraph_spec());
    const int W = int(ref.bitmap.width), H = int(ref.bitmap.height);
    PangoFontDescription* font = pango_font_description_from_string("Roboto");
    pango_font_description_set_absolute_size(font, 48.0 * PANGO_SCALE);
    int lines = 0;
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
        cairo_t* cr = cairo_create(surface);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, int(kParagraphWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, paragraph().data(), int(paragraph().size()));
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_move_to(cr, ref.block_left, ref.block_top);
        pango_cairo_show_layout(cr, layout);
        cairo_surface_flush(surface);
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    pango_font_description_free(font);
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_PangoParagraph2000)->Unit(benchmark::kMillisecond)->UseRealTime();

vx::TextSpec three_lines(bool rich) {
    vx::TextSpec s = vx::default_text_spec();
    s.text = "Weekend in the\nmountains with\nold friends";
    s.size = 96.0f;
    s.outline = 6.0f;
    s.shadow = true;
    if (rich) s.font_name = "Roboto";
    return s;
}

// Argument 0: the plain path with embedded face 1; 1: rich text with Roboto.
void BM_ThreeLines96OutlineShadow(benchmark::State& state) {
    const vx::TextSpec spec = three_lines(state.range(0) != 0);
    for (auto _ : state) {
        vx::RgbaBitmap b = vx::render_text_layer(spec);
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
BENCHMARK(BM_ThreeLines96OutlineShadow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurveThreeLines(benchmark::State& state) {
    const vx::RgbaBitmap flat = vx::render_text_layer(three_lines(false));
    for (auto _ : state) {
        vx::RgbaBitmap b = vx::curve_text_image(flat, 0.6f);
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
BENCHMARK(BM_CurveThreeLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The largest layer the text bounds admit for the default text: size 4096 with an outline of
// 256 and the default shadow, a picture held at the pixel limit. Argument 0: the plain path;
// 1: rich text (a font name sends it there).
void BM_LargestOutlinedLayer(benchmark::State& state) {
    vx::TextSpec spec = vx::default_text_spec();
    spec.size = 4096.0f;
    spec.outline = 256.0f;
    if (state.range(0) != 0) spec.font_name = "app:1";
    for (auto _ : state) {
        vx::RgbaBitmap b = vx::render_text_layer(spec);
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
BENCHMARK(BM_LargestOutlinedLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

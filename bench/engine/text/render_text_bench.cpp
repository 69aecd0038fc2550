// Text rendering speed. A 2,000-character paragraph at a 48 px em wrapped at 1,200 px, drawn by
// rich text (also with the default drop shadow) and, in the same program, by Pango + Cairo with
// the same Roboto file; three lines at 96 px with outline and shadow on both text paths; the curve of a finished picture; and the
// largest outlined layer the text bounds admit.
#include <benchmark/benchmark.h>

#include "bench/engine/text/paragraph_fixture.hpp"
#include "engine/text/curve_text.hpp"
#include "engine/text/plain_text.hpp"
#include "engine/text/rich_text.hpp"

namespace {

void BM_RichParagraph2000(benchmark::State& state) {
    const vx::TextSpec spec = bench::paragraph_spec(false);
    std::size_t lines = 0;
    for (auto _ : state) {
        vx::RichTextImage img = vx::render_text(spec);
        lines = img.lines;
        benchmark::DoNotOptimize(img.bitmap.pixels.data());
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_RichParagraph2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same paragraph with TextSpec's default drop shadow.
void BM_RichParagraph2000Shadow(benchmark::State& state) {
    const vx::TextSpec spec = bench::paragraph_spec(true);
    for (auto _ : state) {
        vx::RichTextImage img = vx::render_text(spec);
        benchmark::DoNotOptimize(img.bitmap.pixels.data());
    }
}
BENCHMARK(BM_RichParagraph2000Shadow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PangoParagraph2000(benchmark::State& state) {
    if (!bench::pango_has_roboto()) {
        state.SkipWithError("Roboto could not be added to fontconfig");
        return;
    }
    // The same canvas size as the rich text picture, a fresh surface every time.
    const vx::RichTextImage ref = vx::render_text(bench::paragraph_spec(false));
    int lines = 0;
    for (auto _ : state) {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(ref.bitmap.width), int(ref.bitmap.height));
        lines = bench::pango_paragraph(surface, ref.block_left, ref.block_top);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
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

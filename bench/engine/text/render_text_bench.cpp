// Text rendering speed. A 2,000-character paragraph at a 48 px em wrapped at 1,200 px, plain,
// with bold, coloured and underlined runs and all bold, drawn by rich text (also with the
// default drop shadow) and, in the same program, by Pango + Cairo with the same Roboto file and
// the same runs; three lines at 96 px with outline and shadow on both text paths; the curve of a finished picture; the
// largest outlined layer the text bounds admit; and a 24-megapixel layer holding colour emoji.
#include <benchmark/benchmark.h>

#include "bench/engine/text/paragraph_fixture.hpp"
#include "engine/text/curve_text.hpp"
#include "engine/text/emoji_font.hpp"
#include "engine/text/plain_text.hpp"
#include "engine/text/rich_text.hpp"

namespace {

// Argument 0: the runs (0 none, the plain twin; 1 bold, coloured and underlined runs; 2 all
// bold); argument 1: with TextSpec's default drop shadow.
void BM_RichParagraph2000(benchmark::State& state) {
    const vx::TextSpec spec = bench::paragraph_spec(state.range(1) != 0, bench::ParagraphRuns(state.range(0)));
    std::size_t lines = 0;
    for (auto _ : state) {
        vx::RichTextImage img = vx::render_text(spec);
        lines = img.lines;
        benchmark::DoNotOptimize(img.bitmap.pixels.data());
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_RichParagraph2000)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"runs", "shadow"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: the runs, as Pango attributes.
void BM_PangoParagraph2000(benchmark::State& state) {
    if (!bench::pango_has_roboto()) {
        state.SkipWithError("Roboto could not be added to fontconfig");
        return;
    }
    const auto runs = bench::ParagraphRuns(state.range(0));
    // The same canvas size as the rich text picture, a fresh surface every time.
    const vx::RichTextImage ref = vx::render_text(bench::paragraph_spec(false, runs));
    int lines = 0;
    for (auto _ : state) {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(ref.bitmap.width), int(ref.bitmap.height));
        lines = bench::pango_paragraph(surface, ref.block_left, ref.block_top, runs);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_PangoParagraph2000)->Arg(0)->Arg(1)->Arg(2)->ArgName("runs")->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A text layer of about 24 megapixels (two lines at size 1400) holding four colour emoji, with the
// default shadow, redrawn as a drag or an export redraws it: the emoji's scaled pictures come
// from the colour glyph cache after the first render. Argument 0: the plain path; 1: rich text.
void BM_EmojiLayer24MP(benchmark::State& state) {
    if (!vx::system_emoji_font()) {
        state.SkipWithError("no colour emoji font is installed (fonts-noto-color-emoji)");
        return;
    }
    vx::TextSpec spec = vx::default_text_spec();
    spec.text = "Party \U0001F389\U0001F680\nnow \U0001F44D\U0001F3FD\U0001F600";
    spec.size = 1400.0f;
    if (state.range(0) != 0) spec.font_name = "app:0";
    std::size_t pixels = 0;
    for (auto _ : state) {
        vx::RgbaBitmap b = vx::render_text_layer(spec);
        pixels = b.pixel_count();
        benchmark::DoNotOptimize(b.pixels.data());
    }
    state.counters["megapixels"] = double(pixels) / 1e6;
}
BENCHMARK(BM_EmojiLayer24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

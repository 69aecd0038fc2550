// Whole-picture creative effects on a 12-megapixel photograph-like picture (4000 x 3000): frames,
// shape crop and mask, lens flares, tilt-shift and perspective, motion trail and dispersion,
// enhance and the overlay textures; plus the per-pointer steps of the decorative brushes and
// Stretch, and a callout. tilt_shift_vs_vips.sh times `vips gaussblur` at the tilt-shift sigmas.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/creative/callout.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "engine/creative/enhance.hpp"
#include "engine/creative/frames.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/creative/motion_trail.hpp"
#include "engine/creative/overlay_textures.hpp"
#include "engine/creative/perspective.hpp"
#include "engine/creative/shape_mask.hpp"
#include "engine/creative/stretch.hpp"
#include "engine/creative/tilt_shift.hpp"
#include "engine/pixel/blur.hpp"

namespace {

// Times creative effects by two routes. Whole-picture effects are registered at run time through
// whole_picture, while static initialisation runs, because their names are put together from style
// tables. The brush, Stretch and callout cases use the BENCHMARK macro and cast state.range(0) to
// the variant they draw. Effects that need input share one picture and one subject mask, so a case
// that changes pixels must work on its own copy.
constexpr std::uint32_t kW = 4000, kH = 3000;

constexpr auto photo = &bench::cached_picture<kW, kH>;

// A soft disc subject in the middle third of the picture.
const std::vector<float>& subject_mask() {
    // Built on the first call and kept for the whole run: one float per pixel in row order, 48 MB.
    static const std::vector<float> m = [] {
        std::vector<float> v(std::size_t(kW) * kH, 0.0f);
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x) {
                const float dx = float(x) - 2000.0f, dy = float(y) - 1500.0f;
                // The mask holds exactly 0 or 1, with no ramp at the edge. The comparison is
                // strict: (2599, 1500) lies 599 pixels from the centre and gets 1, (2600, 1500)
                // lies 600 away and gets 0.
                v[std::size_t(y) * kW + x] = std::sqrt(dx * dx + dy * dy) < 600.0f ? 1.0f : 0.0f;
            }
        return v;
    }();
    return m;
}

// fn is captured by value because the benchmark runs long after the registering call has returned.
// A callable passed here must therefore own what it uses or refer to objects that live as long as
// the program.
template <class F>
void whole_picture(const std::string& name, F fn) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [fn](benchmark::State& st) {
                                     // Both inputs are requested before the loop, where the clock
                                     // is not yet running, so building them on first use is not
                                     // charged to whichever benchmark happens to run first.
                                     photo();
                                     subject_mask();
                                     for (auto _ : st) fn();
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The initialiser exists for its side effect: it registers the cases before main starts. The int
// merely gives the lambda something to initialise.
const int registered = [] {
    for (const vx::FrameStyleInfo& s : vx::kFrameStyles)
        whole_picture("Frame12MP/" + std::string(s.label), [style = s.style] {
            // A new Document per iteration keeps the layers of one run out of the next; its
            // construction is part of the measured time.
            vx::Document doc;
            doc.width = kW;
            doc.height = kH;
            vx::render_frame(doc, style, 0.05f, 0xFFDAE4E9u, 0xFF2E1E2Au);
            benchmark::DoNotOptimize(doc.layers.data());
        });
    whole_picture("ShapeCrop12MP/Star", [] {
        benchmark::DoNotOptimize(
            vx::shape_crop(photo(), vx::CropShape::Star, {0, 0, float(kW), float(kH)}, 40.0f, 0xFFFFFFFFu));
    });
    // std::pair deduces const char* for the labels, so names of different length still form one
    // list type. The init-capture copies fill, since C++17 does not let a lambda capture a
    // structured binding by its plain name.
    for (auto [label, fill] : {std::pair{"Color", vx::ShapeMaskFill::Color}, std::pair{"Blur", vx::ShapeMaskFill::Blur},
                               std::pair{"Dots", vx::ShapeMaskFill::Dots}})
        whole_picture(std::string("ShapeMask12MP/") + label, [fill = fill] {
            benchmark::DoNotOptimize(
                vx::shape_mask(photo(), vx::CropShape::Heart, {500, 300, 3000, 2400}, fill, 0xFF8040C0u, false));
        });
    for (const vx::FlareStyleInfo& s : vx::kFlareStyles)
        whole_picture("LensFlare12MP/" + std::string(s.label), [style = s.style] {
            benchmark::DoNotOptimize(vx::render_lens_flare(kW, kH, 1000.0f, 800.0f, 400.0f, style, 30.0f));
        });
    // to_string gives "0.500000" and "1.000000", cut to "0.5" and "1.0" for the name. A value with
    // two decimals such as 0.25 would show as "0.2".
    for (float blur : {0.5f, 1.0f})
        whole_picture("TiltShift12MP/blur:" + std::to_string(blur).substr(0, 3), [blur] {
            vx::TiltShiftParams p;
            p.blur = blur;
            benchmark::DoNotOptimize(vx::tilt_shift(photo(), p));
        });
    // The blur alone at the tilt-shift sigmas (blur 0.5 and 1 on 4000 px: 24 and 48), for the
    // comparison with vips gaussblur.
    for (float sigma : {24.0f, 48.0f})
        whole_picture("Blur12MP/sigma:" + std::to_string(int(sigma)),
                      [sigma] { benchmark::DoNotOptimize(vx::blur(photo(), sigma)); });
    whole_picture("Perspective12MP", [] { benchmark::DoNotOptimize(vx::perspective_correct(photo(), 0.4f, -0.6f)); });
    whole_picture("MotionTrail12MP", [] {
        // 0.3f * kW is 1200 pixels, so this argument follows the picture width.
        benchmark::DoNotOptimize(vx::motion_trail(photo(), subject_mask(), 0.3f * kW, 20.0f, 0.5f, 10));
    });
    whole_picture("Dispersion12MP", [] {
        benchmark::DoNotOptimize(vx::dispersion(photo(), subject_mask(), {1, 0.5f, 0.35f, 0.0f, 0.5f}));
    });
    whole_picture("Enhance12MP", [] { benchmark::DoNotOptimize(vx::auto_enhance(photo(), 0.8f)); });
    for (const vx::MaskTextureInfo& t : vx::kMaskTextures)
        whole_picture("Texture12MP/" + std::string(t.name),
                      [tex = t.texture] { benchmark::DoNotOptimize(vx::generate_mask_texture(kW, kH, tex, 3)); });
    return 0;
}();

// One pointer move of a 60-pixel brush on a 12-megapixel layer.
void BM_BrushSegment(benchmark::State& st) {
    vx::RgbaBitmap layer(kW, kH);
    const auto kind = vx::BrushKind(st.range(0));
    float x = 100.0f;
    vx::DecoBrushState s = vx::start_brush_stroke(7, 60.0f, {255, 200, 40, 255}, kind);
    for (auto _ : st) {
        // x advances by 30 up to 3820, the first value above 3800, then restarts at 100, which
        // keeps the position inside the 4000-pixel width however many iterations run.
        x = x > 3800.0f ? 100.0f : x + 30.0f;
        benchmark::DoNotOptimize(vx::brush_stroke_segment(s, x, 1500.0f, layer));
    }
}
// DenseRange includes both ends, so this makes six benchmarks, kinds 0 to 5.
BENCHMARK(BM_BrushSegment)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// One Stretch step of a 200-pixel brush.
void BM_LiquifyStep(benchmark::State& st) {
    // layer is a copy that the steps may deform, while ref stays bound to the shared picture. The
    // changes add up in layer from one iteration to the next.
    vx::RgbaBitmap layer = photo();
    const vx::RgbaBitmap& ref = photo();
    const auto mode = vx::StretchMode(st.range(0));
    for (auto _ : st) vx::liquify_step(layer, ref, mode, 2000.0f, 1500.0f, 100.0f, 0.6f, 8.0f, 3.0f);
}
BENCHMARK(BM_LiquifyStep)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_Callout(benchmark::State& st) {
    // The spec is filled once before the loop, so the timing covers rendering alone.
    vx::CalloutSpec spec;
    spec.text = "What a day!";
    spec.size = 120.0f;
    spec.style = vx::CalloutStyle(st.range(0));
    for (auto _ : st) benchmark::DoNotOptimize(vx::render_callout(spec));
}
BENCHMARK(BM_Callout)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The bubble the Callout tool makes on a 6000 x 4000 photograph: its text 7 % of the shorter side.
void BM_CalloutOn24MpPhoto(benchmark::State& st) {
    vx::CalloutSpec spec;
    spec.text = "What a view!";
    // 0.07 * 4000 gives a text size of 280, against 120 in BM_Callout. No photograph is made; just
    // its shorter side enters the sum.
    spec.size = 0.07f * 4000.0f;
    spec.style = vx::CalloutStyle(st.range(0));
    for (auto _ : st) benchmark::DoNotOptimize(vx::render_callout(spec));
}
BENCHMARK(BM_CalloutOn24MpPhoto)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

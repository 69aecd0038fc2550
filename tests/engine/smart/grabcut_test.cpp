// The subject cut-out: degenerate labellings, sizes that reduce or not, hints, feathering,
// seeded repeatability and a plain subject found inside its box.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/smart/grabcut.hpp"

namespace vx {
namespace {

// A red disc of radius r on a blue background with a little noise.
RgbaBitmap disc_picture(std::uint32_t w, std::uint32_t h, float r) {
    RgbaBitmap b(w, h);
    // The fixed seed makes repeated calls with the same size return the same picture, which the
    // comparisons between runs rely on.
    std::uint64_t s = 99;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Distances are taken from pixel centres, hence the added half. in_disc repeats this
            // test and must change together with it.
            const float dx = float(x) + 0.5f - float(w) / 2, dy = float(y) + 0.5f - float(h) / 2;
            // The remainder is 0 to 20, so n runs from -10 to 10. One n shifts all three channels,
            // which varies the brightness and leaves red and blue far apart.
            const int n = int(xorshift64(s) % 21) - 10;
            const bool in = dx * dx + dy * dy < r * r;
            auto c = [&](int v) { return std::uint8_t(std::clamp(v + n, 0, 255)); };
            b.set_pixel(x, y, in ? Rgba{c(200), c(40), c(40), 255} : Rgba{c(40), c(70), c(200), 255});
        }
    return b;
}

// The true answer for pixel i of disc_picture, with i counted row by row.
bool in_disc(std::uint32_t w, std::uint32_t h, float r, std::size_t i) {
    const float dx = float(i % w) + 0.5f - float(w) / 2, dy = float(i / w) + 0.5f - float(h) / 2;
    return dx * dx + dy * dy < r * r;
}

// True for an empty mask as well, so callers check the size separately.
bool uniform(const GrayMask& m, std::uint8_t v) {
    return std::all_of(m.data.begin(), m.data.end(), [v](std::uint8_t b) { return b == v; });
}

TEST(GrabCut, AStopRequestedEndsWithoutAMask) {
    std::stop_source stop;
    const RgbaBitmap pic = disc_picture(40, 30, 9);
    // The same call must succeed before the stop is requested, so that the empty result below can
    // come only from the request. With a stop token the result is an optional; without one it is
    // the mask itself.
    EXPECT_TRUE(grabcut(pic, CutBox{5, 3, 30, 24}, std::nullopt, GrabCutParams{}, stop.get_token()));
    stop.request_stop();
    EXPECT_FALSE(grabcut(pic, CutBox{5, 3, 30, 24}, std::nullopt, GrabCutParams{}, stop.get_token()));
}

// The share of the work done only grows while the search runs (read from another thread) and
// is whole at the end; the mask is the one made without it.
TEST(GrabCut, ReportsItsProgressWithoutChangingTheMask) {
    // Large enough for the search to last through many of the watcher's 200 microsecond naps, so
    // that it can catch values between 0 and 1.
    const RgbaBitmap pic = disc_picture(900, 700, 220);
    const CutBox box{150, 100, 600, 500};
    for (const bool edge_aware : {true, false}) {
        GrabCutParams p;
        p.edge_aware = edge_aware;
        std::atomic<float> progress{0.0f};
        std::atomic<bool> done{false};
        // Written by the watcher alone and read here only after the join, so it needs no lock.
        std::vector<float> seen;
        std::thread watcher([&] {
            while (!done.load()) {
                seen.push_back(progress.load());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const std::optional<GrayMask> with = grabcut(pic, box, std::nullopt, p, std::stop_token(), &progress);
        // The flag must be set before the join or the watcher would loop for good. The join must
        // come before ASSERT_TRUE, because returning with a joinable thread ends the program.
        done = true;
        watcher.join();
        ASSERT_TRUE(with);
        EXPECT_EQ(with->data, grabcut(pic, box, std::nullopt, p).data);
        EXPECT_EQ(progress.load(), 1.0f);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        // Without a value strictly between 0 and 1, a list of zeros would pass the sorted check
        // and show nothing about progress during the run.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float v) { return v > 0.0f && v < 1.0f; }));
    }
}

TEST(GrabCut, DegenerateLabellingsGiveUniformMasks) {
    const RgbaBitmap pic = disc_picture(50, 40, 12);
    struct Case {
        const char* name;
        RgbaBitmap picture;
        std::optional<CutBox> box;
        std::uint8_t value;
    };
    // Each case leaves one side without pixels, so there is nothing to cut. A box over everything
    // has no background and gives 255; a box that holds no picture pixel has no foreground and
    // gives 0. With no box the border band is background, and at 4 rows high it takes the whole
    // picture.
    const std::vector<Case> cases = {
        {"box over everything", pic, CutBox{0, 0, 50, 40}, 255},
        {"box outside", pic, CutBox{60, 50, 10, 10}, 0},
        {"box of width 0", pic, CutBox{10, 10, 0, 20}, 0},
        {"band covers a 4-pixel-high copy", disc_picture(30, 4, 2), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrayMask m = grabcut(c.picture, c.box, std::nullopt, GrabCutParams{});
        EXPECT_EQ(m.width, c.picture.width);
        EXPECT_EQ(m.height, c.picture.height);
        EXPECT_TRUE(uniform(m, c.value));
    }
    // A picture without pixels gives a mask without pixels.
    EXPECT_TRUE(grabcut(RgbaBitmap(), std::nullopt, std::nullopt, GrabCutParams{}).data.empty());
}

TEST(GrabCut, FindsAPlainSubjectInsideItsBoxAtFullAndReducedSize) {
    // (picture width, working size): segmented at full size, and on a copy reduced 4x.
    for (auto [w, size] : {std::pair{200u, 360u}, std::pair{480u, 120u}}) {
        SCOPED_TRACE(w);
        // For w = 200 the height is 150 and the radius 45, and a working size of 360 needs no
        // reduction. For w = 480 the radius is 108, and 480 / 120 gives the 4x copy.
        const std::uint32_t h = w * 3 / 4;
        const float r = float(h) * 0.3f;
        const RgbaBitmap pic = disc_picture(w, h, r);
        GrabCutParams p;
        p.size = size;
        // The box leaves 8 pixels around the disc on each side: for w = 200 it starts at 100 - 45
        // - 8 = 47 and is 2 * 45 + 16 = 106 wide.
        const CutBox box{w / 2 - std::uint32_t(r) - 8, h / 2 - std::uint32_t(r) - 8, 2 * std::uint32_t(r) + 16,
                         2 * std::uint32_t(r) + 16};
        const GrayMask m = grabcut(pic, box, std::nullopt, p);
        std::size_t inter = 0, uni = 0;
        for (std::size_t i = 0; i < m.data.size(); ++i) {
            // The mask may hold soft edge values, so 128 and above counts as subject. The score is
            // the overlap divided by the union, which punishes both missed and extra pixels.
            const bool a = m.data[i] >= 128, b = in_disc(w, h, r, i);
            inter += a && b;
            uni += a || b;
        }
        EXPECT_GT(double(inter) / double(uni), 0.95);
    }
}

TEST(GrabCut, HintsWinOverTheCutAndFeatherStartsAbove0_3) {
    const std::uint32_t w = 80, h = 60;
    const RgbaBitmap pic = disc_picture(w, h, 18);
    std::vector<std::uint8_t> hints(w * h, 0);
    // Pixel (2, 2) lies outside the box, which alone would make it background, and the erased
    // pixel is the disc's centre; both hints contradict what the cut would choose.
    hints[2 * w + 2] = kCutHintKeep;     // background corner kept
    hints[30 * w + 40] = kCutHintErase;  // disc centre erased
    const CutBox box{10, 5, 60, 50};
    const GrayMask m = grabcut(pic, box, hints, GrabCutParams{});
    EXPECT_EQ(m.data[2 * w + 2], 255);
    EXPECT_EQ(m.data[30 * w + 40], 0);
    // Hints of the wrong size are ignored rather than read past their end.
    const GrayMask ignored = grabcut(pic, box, std::vector<std::uint8_t>(5, 1), GrabCutParams{});
    EXPECT_EQ(ignored.data, grabcut(pic, box, std::nullopt, GrabCutParams{}).data);
    // Keep hints alone (no box) make a cut-out; Erase hints alone leave nothing foreground-like
    // to decide against and so give the band's answer.
    std::vector<std::uint8_t> keep(w * h, 0);
    // With no box this one hint is the sole mark of foreground.
    keep[30 * w + 40] = kCutHintKeep;
    const GrayMask kept = grabcut(pic, std::nullopt, keep, GrabCutParams{});
    EXPECT_EQ(kept.data[30 * w + 40], 255);

    GrabCutParams p;
    p.feather = 0.0f;
    const GrayMask hard = grabcut(pic, box, std::nullopt, p);
    // 0.3 must still give the hard mask and 0.31 must not, so the limit itself counts as no
    // feathering.
    p.feather = 0.3f;
    EXPECT_EQ(grabcut(pic, box, std::nullopt, p).data, hard.data);
    p.feather = 0.31f;
    EXPECT_NE(grabcut(pic, box, std::nullopt, p).data, hard.data);
}

TEST(GrabCut, RepeatsExactlyAndIgnoresTheThreadCount) {
    const RgbaBitmap pic = disc_picture(300, 220, 70);
    const CutBox box{60, 20, 180, 180};
    GrabCutParams p;
    // 300 pixels wide against a working size of 120, so the repeats also cover the reduced copy
    // and the way back to full size.
    p.size = 120;
    const GrayMask a = grabcut(pic, box, std::nullopt, p);
    EXPECT_EQ(grabcut(pic, box, std::nullopt, p).data, a.data);
    GrayMask one;
    with_thread_limit(1, [&] { one = grabcut(pic, box, std::nullopt, p); });
    EXPECT_EQ(one.data, a.data);
    // A count of 0 must give the same mask as 1.
    p.iterations = 0;
    const GrayMask zero = grabcut(pic, box, std::nullopt, p);
    p.iterations = 1;
    EXPECT_EQ(grabcut(pic, box, std::nullopt, p).data, zero.data);
}

TEST(GrabCut, ThinAndSmallPicturesKeepTheirSize) {
    for (auto [w, h] : {std::pair{1u, 30u}, std::pair{30u, 1u}, std::pair{2u, 2u}}) {
        const RgbaBitmap pic = disc_picture(w, h, 3);
        // h / 2 + 1 keeps the box at least one row high, even for h = 1. The 1 x 30 picture gets
        // 16 of its rows boxed, while the other two are covered whole. Only the size is checked,
        // since so few pixels settle no particular cut.
        const GrayMask m = grabcut(pic, CutBox{0, 0, w, h / 2 + 1}, std::nullopt, GrabCutParams{});
        EXPECT_EQ(m.width, w);
        EXPECT_EQ(m.height, h);
    }
}

TEST(GrabCut, LabelIndicesAndHardTerminalLinks) {
    const std::vector<std::uint8_t> labels = {SureBackground, SureForeground, ProbableBackground, ProbableForeground};
    // Sure and probable labels of one side are gathered together, in rising order of index.
    EXPECT_EQ(collect_label_indices(labels, true), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(collect_label_indices(labels, false), (std::vector<std::size_t>{0, 2}));
    const std::vector<ColorSample> samples(4, ColorSample{10, 10, 10});
    Gmm fg, bg;
    // The context holds pointers to the two mixtures, so both must outlive it.
    const CutContext ctx{labels, samples, &fg, &bg, kCutHardLink};
    // The pair is the source link, then the sink link. Sure background gets all its capacity
    // towards the sink and sure foreground towards the source, so the source side of the cut is
    // the subject.
    EXPECT_EQ(terminal_caps(0, ctx), (std::pair{0.0f, 450.0f}));
    EXPECT_EQ(terminal_caps(1, ctx), (std::pair{450.0f, 0.0f}));
    // Empty mixtures give density 0: both links are -ln(1e-300).
    const auto [cs, ct] = terminal_caps(2, ctx);
    // 300 * ln(10) is 690.7755. Equal links pull the pixel to neither side.
    EXPECT_NEAR(cs, 690.7755f, 0.01f);
    EXPECT_EQ(cs, ct);
}

}  // namespace
}  // namespace vx

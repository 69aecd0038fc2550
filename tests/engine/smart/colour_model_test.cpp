// Seeded k-means and the five-component colour mixtures: ties, empty clusters, regularised
// covariances and densities computed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/smart/colour_model.hpp"

namespace vx {
namespace {

TEST(ColourModel, NearestCenterTiesAndNaN) {
    const std::vector<ColorSample> centres = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    EXPECT_EQ(nearest_center(centres, {5, 0, 0}), 0u);  // equidistant: lower index
    // 16 lies 6 from the centre at 10 and 4 from the one at 20, so the last index wins.
    EXPECT_EQ(nearest_center(centres, {16, 0, 0}), 2u);
    EXPECT_EQ(nearest_center({}, {16, 0, 0}), 0u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ColorSample> with_nan = {{nan, 0, 0}, {100, 0, 0}};
    // A distance to the NaN centre is itself NaN and compares false with everything, so index 1
    // must win although its centre is 100 away and comes second.
    EXPECT_EQ(nearest_center(with_nan, {0, 0, 0}), 1u);
}

TEST(ColourModel, KMeansSeparatesClustersAndRepeats) {
    std::vector<ColorSample> samples;
    const ColorSample bases[5] = {{10, 10, 10}, {240, 10, 10}, {10, 240, 10}, {10, 10, 240}, {240, 240, 240}};
    for (int i = 0; i < 500; ++i) {
        const ColorSample b = bases[i % 5];
        // The offset runs from -3 to 3. As 5 and 7 share no factor, each base colour meets all
        // seven offsets, and its 100 samples stay far closer to each other than to another base.
        const float j = float(i % 7) - 3.0f;
        samples.push_back({b.r + j, b.g - j, b.b + j});
    }
    for (std::uint64_t seed : {0ull, 1ull, 2ull}) {
        const std::vector<std::size_t> labels = kmeans_colors(samples, seed);
        ASSERT_EQ(labels.size(), samples.size());
        for (std::size_t l : labels) EXPECT_LT(l, 5u);
        EXPECT_EQ(kmeans_colors(samples, seed), labels);
        std::vector<std::size_t> single_thread;
        // One thread must give the same labels, so the way work is split may not affect the sums
        // behind the centres.
        with_thread_limit(1, [&] { single_thread = kmeans_colors(samples, seed); });
        EXPECT_EQ(single_thread, labels);
    }
    // Seeds 1 and 2 draw different starting centres from the same samples.
    std::vector<ColorSample> ramp;
    // The green channel climbs only to 249 and never wraps, so all 1000 colours differ and form no
    // clear groups; the labels then depend on where the centres start.
    for (int i = 0; i < 1000; ++i) ramp.push_back({float(i % 256), float(i / 4 % 256), float(i % 13)});
    EXPECT_NE(kmeans_colors(ramp, 1), kmeans_colors(ramp, 2));
}

TEST(ColourModel, FewDistinctColoursLeaveClustersEmpty) {
    const std::vector<ColorSample> two = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}};
    const std::vector<std::size_t> labels = kmeans_colors(two, 1);
    for (std::size_t l : labels) EXPECT_LT(l, 5u);
    // Labels are compared with each other, not with fixed numbers, because the seed decides which
    // index a colour gets.
    EXPECT_EQ(labels[0], labels[2]);
    EXPECT_EQ(labels[1], labels[3]);
    EXPECT_NE(labels[0], labels[1]);
    EXPECT_EQ(kmeans_colors(two, 1), labels);
    EXPECT_TRUE(kmeans_colors({}, 1).empty());
}

TEST(ColourModel, FitRegularisesAndLeavesEmptyComponentsNeutral) {
    const std::vector<ColorSample> same(10, ColorSample{50, 60, 70});
    const std::vector<std::size_t> labels(10, 2);
    const Gmm g = fit_gmm(same, labels);
    for (std::size_t k = 0; k < 5; ++k) {
        const GmmComponent& c = g.components[k];
        if (k == 2) {
            EXPECT_DOUBLE_EQ(c.weight, 1.0);
            EXPECT_DOUBLE_EQ(c.mean[1], 60.0);
            // Ten equal samples have zero covariance, which has no inverse. Adding 0.01 to the
            // diagonal gives a determinant of 0.01 cubed, 1e-6, and inverse entries of 100.
            EXPECT_NEAR(c.det, 1e-6, 1e-12);
            EXPECT_NEAR(c.inv_cov[0], 100.0, 1e-6);
            EXPECT_NEAR(c.inv_cov[1], 0.0, 1e-9);
        } else {
            EXPECT_EQ(c.weight, 0.0);
            EXPECT_EQ(c.det, 1.0);
            EXPECT_EQ(c.inv_cov, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        }
    }
    // Only the first min(samples, labels) pairs count; the weight divides by the sample count.
    const std::vector<ColorSample> four = {{0, 0, 0}, {2, 0, 0}, {9, 9, 9}, {9, 9, 9}};
    const Gmm h = fit_gmm(four, std::vector<std::size_t>{0, 0});
    EXPECT_DOUBLE_EQ(h.components[0].weight, 0.5);
    EXPECT_DOUBLE_EQ(h.components[0].mean[0], 1.0);
    // Reds 0 and 2 have mean 1 and variance (1 + 1) / 2 = 1, divided by the count and not by count
    // - 1; the added 0.01 makes it 1.01.
    EXPECT_NEAR(h.components[0].det, 1.01 * 0.01 * 0.01, 1e-12);
    const Gmm none = fit_gmm({}, {});
    for (const GmmComponent& c : none.components) EXPECT_EQ(c.weight, 0.0);
}

TEST(ColourModel, DensitiesByHand) {
    Gmm g;
    GmmComponent& a = g.components[1];
    a.weight = 0.25;
    a.mean = {10, 20, 30};
    a.inv_cov = {0.5, 0, 0, 0, 0.25, 0, 0, 0, 1};
    a.det = 8.0;
    const ColorSample x{12, 20, 31};
    // The sample differs from the mean by (2, 0, 1), so q = 0.5 * 4 + 0.25 * 0 + 1 * 1 = 3.
    const double q = 0.5 * 4 + 1.0;
    // The constant is (2 pi)^1.5, the normaliser of a Gaussian in three dimensions.
    const double n = std::exp(-q / 2) / (std::sqrt(8.0) * 15.7496099457);
    EXPECT_NEAR(gmm_likelihood(g, x), 0.25 * n, 1e-15);
    EXPECT_EQ(most_likely_component(g, x), 1u);
    // Equal densities: the lower index; nothing anywhere: 0.
    g.components[3] = a;
    // The larger weight must not matter: the choice compares bare densities, otherwise component 3
    // would win here.
    g.components[3].weight = 0.9;
    EXPECT_EQ(most_likely_component(g, x), 1u);
    // So far from the mean the exponential underflows to exactly 0 for components 1 and 3.
    EXPECT_EQ(most_likely_component(g, {1e6f, 1e6f, 1e6f}), 0u);
    EXPECT_EQ(gmm_likelihood(Gmm{}, x), 0.0);
}

}  // namespace
}  // namespace vx

// Colour statistics of the subject cut-out: a seeded five-group k-means over RGB samples, the
// fitting of a five-component Gaussian mixture from samples and labels, the mixture's density
// at a colour and the component a colour most likely belongs to. Pure functions; the same input
// and seed always give the same result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vx {

inline constexpr std::size_t kGmmComponents = 5;

// A pixel's R, G, B bytes as floats on 0..255.
struct ColorSample {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

struct GmmComponent {
    double weight = 0.0;  // share of the samples; 0 when empty
    std::array<double, 3> mean{0, 0, 0};
    std::array<double, 9> inv_cov{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
    double det = 1.0;                                          // of the regularised covariance
};

struct Gmm {
    std::array<GmmComponent, kGmmComponents> components;
};

// One label 0..4 per sample, in sample order. An empty slice gives no labels.
std::vector<std::size_t> kmeans_colors(std::span<const ColorSample> samples, std::uint64_t seed);

// Index of the closest centre (ties to the lowest index); 0 without centres.
std::size_t nearest_center(std::span<const ColorSample> centers, ColorSample colour);

// Reads the first min(samples, labels) pairs; weights divide by the sample count. Labels of 5
// or more are skipped.
Gmm fit_gmm(std::span<const ColorSample> samples, std::span<const std::size_t> labels);

// The unweighted density of one component (0 when its weight is not above 0).
double gmm_component_density(const GmmComponent& c, ColorSample colour);
// The mixture density; may be 0 far from every component.
double gmm_likelihood(const Gmm& gmm, ColorSample colour);
// The component with the highest unweighted density (ties to the lowest index; 0 when all are 0).
std::size_t most_likely_component(const Gmm& gmm, ColorSample colour);

}  // namespace vx

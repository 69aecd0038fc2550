/*
 * Splits RGB samples into groups, fits a Gaussian mixture to labelled samples and evaluates that
 * mixture at a colour. fit_gmm needs one label per sample, which kmeans_colors can supply first
 * and most_likely_component can supply again from a fitted mixture. The fit stores the inverse
 * covariance and the determinant, so a density takes just a quadratic form and an exponential. A
 * component without samples keeps weight 0 and adds no density.
 */
#include "engine/smart/colour_model.hpp"

#include <cmath>
#include <limits>

#include "engine/core/parallel.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

std::size_t nearest_center(std::span<const ColorSample> centers, ColorSample c) {
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::max();
    for (std::size_t k = 0; k < centers.size(); ++k) {
        const float dr = c.r - centers[k].r, dg = c.g - centers[k].g, db = c.b - centers[k].b;
        const float d = (dr * dr + dg * dg) + db * db;
        // The strict comparison keeps the lower index on a tie and ignores a NaN distance.
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

std::vector<std::size_t> kmeans_colors(std::span<const ColorSample> samples, std::uint64_t seed) {
    const std::size_t n = samples.size();
    std::vector<std::size_t> labels(n, 0);
    if (n == 0) return labels;
    std::uint64_t state = xorshift_seed_state(seed);
    // Draws come from one running state, so their number and order decide the result; they must
    // stay outside the parallel loop.
    auto pick = [&] { return samples[xorshift64(state) % n]; };
    std::array<ColorSample, kGmmComponents> centers;
    // The same sample can be drawn twice. The later of two equal centres then loses every tie,
    // ends up empty and is drawn again below.
    for (ColorSample& c : centers) c = pick();
    for (int round = 0; round < 8; ++round) {
        parallel_rows(
            n,
            [&](std::size_t i0, std::size_t i1) {
                for (std::size_t i = i0; i < i1; ++i) labels[i] = nearest_center(centers, samples[i]);
            },
            4096);
        // The eighth round only assigns, so the labels belong to the centres of the seventh
        // update.
        if (round == 7) break;
        std::array<std::array<double, 3>, kGmmComponents> sum{};
        std::array<std::size_t, kGmmComponents> count{};
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = labels[i];
            sum[k][0] += samples[i].r;
            sum[k][1] += samples[i].g;
            sum[k][2] += samples[i].b;
            ++count[k];
        }
        for (std::size_t k = 0; k < kGmmComponents; ++k) {
            if (count[k] > 0) {
                const double cnt = double(count[k]);
                centers[k] = {float(sum[k][0] / cnt), float(sum[k][1] / cnt), float(sum[k][2] / cnt)};
            } else {
                // An empty group has no mean to move to, so it restarts from a sample.
                centers[k] = pick();
            }
        }
    }
    return labels;
}

namespace {

double det3(const std::array<double, 9>& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Transposed cofactors, row by row; divided by the determinant they give the inverse.
std::array<double, 9> adjugate3(const std::array<double, 9>& m) {
    return {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
            m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
            m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
}

}  // namespace

Gmm fit_gmm(std::span<const ColorSample> samples, std::span<const std::size_t> labels) {
    std::array<double, kGmmComponents> count{};
    std::array<std::array<double, 3>, kGmmComponents> sum{};
    std::array<std::array<double, 9>, kGmmComponents> prod{};
    const std::size_t pairs = std::min(samples.size(), labels.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t k = labels[i];
        if (k >= kGmmComponents) continue;
        const double x[3] = {samples[i].r, samples[i].g, samples[i].b};
        count[k] += 1.0;
        for (int a = 0; a < 3; ++a) {
            sum[k][a] += x[a];
            for (int b = 0; b < 3; ++b) prod[k][a * 3 + b] += x[a] * x[b];
        }
    }
    // Skipped labels and unlabelled samples still count here: 10 samples with 8 usable labels give
    // weights that add up to 0.8.
    const double n = double(std::max<std::size_t>(samples.size(), 1));
    Gmm gmm;
    for (std::size_t k = 0; k < kGmmComponents; ++k) {
        GmmComponent& c = gmm.components[k];
        if (count[k] == 0.0) continue;  // defaults: weight 0, identity, det 1
        c.weight = count[k] / n;
        for (int a = 0; a < 3; ++a) c.mean[a] = sum[k][a] / count[k];
        // Mean of products minus product of means: the values 10 and 14 give 148 - 144 = 4.
        std::array<double, 9> cov;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) cov[a * 3 + b] = prod[k][a * 3 + b] / count[k] - c.mean[a] * c.mean[b];
        // Indices 0, 4 and 8 are the diagonal. A group of one colour would have determinant 0;
        // this raises it to about 0.000001, so it can be inverted.
        for (int a = 0; a < 3; ++a) cov[a * 4] += 0.01;
        double det = det3(cov);
        if (det <= 1e-9) {
            for (int a = 0; a < 3; ++a) cov[a * 4] += 0.5;
            det = det3(cov);
        }
        const std::array<double, 9> adj = adjugate3(cov);
        for (int j = 0; j < 9; ++j) c.inv_cov[j] = adj[j] / det;
        c.det = det;
    }
    return gmm;
}

double gmm_component_density(const GmmComponent& c, ColorSample colour) {
    if (!(c.weight > 0.0)) return 0.0;
    const double d[3] = {double(colour.r) - c.mean[0], double(colour.g) - c.mean[1], double(colour.b) - c.mean[2]};
    const auto& m = c.inv_cov;
    // Squared distance from the mean, measured against the component's spread in each direction.
    const double q = d[0] * (m[0] * d[0] + m[1] * d[1] + m[2] * d[2]) +
                     d[1] * (m[3] * d[0] + m[4] * d[1] + m[5] * d[2]) +
                     d[2] * (m[6] * d[0] + m[7] * d[1] + m[8] * d[2]);
    return std::exp(-q / 2.0) / (std::sqrt(c.det) * 15.7496099457);
}

double gmm_likelihood(const Gmm& gmm, ColorSample colour) {
    double sum = 0.0;
    for (const GmmComponent& c : gmm.components)
        if (c.weight > 0.0) sum += c.weight * gmm_component_density(c, colour);
    return sum;
}

std::size_t most_likely_component(const Gmm& gmm, ColorSample colour) {
    std::size_t best = 0;
    double best_p = -1.0;
    for (std::size_t k = 0; k < kGmmComponents; ++k) {
        // The weight is left out here, so a small group can win over a large one when the colour
        // fits it better.
        const double p = gmm_component_density(gmm.components[k], colour);
        if (p > best_p) {
            best_p = p;
            best = k;
        }
    }
    return best_p > 0.0 ? best : 0;
}

}  // namespace vx

// The guided filter: its degenerate radius, a constant guide, edges kept from the guide, and
// independence from the thread count; the filter against its steps written out one plane at a
// time, and a prepared guide shared by several inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/smart/guided_filter.hpp"

namespace vx {
namespace {

// The guided filter as its rule reads, each mean a box-pass blur of a whole plane.
HugeVec<float> literal_guided(const std::vector<float>& I, const std::vector<float>& p, std::uint32_t w,
                              std::uint32_t h, float r, float eps) {
    const std::size_t n = I.size();
    std::vector<float> Ip(n), II(n);
    for (std::size_t k = 0; k < n; ++k) Ip[k] = I[k] * p[k], II[k] = I[k] * I[k];
    const HugeVec<float> mI = box_blur_passes(I, w, h, 1, r), mp = box_blur_passes(p, w, h, 1, r);
    const HugeVec<float> cIp = box_blur_passes(Ip, w, h, 1, r), cII = box_blur_passes(II, w, h, 1, r);
    std::vector<float> a(n), b(n);
    for (std::size_t k = 0; k < n; ++k) {
        a[k] = (cIp[k] - mI[k] * mp[k]) / (cII[k] - mI[k] * mI[k] + eps);
        b[k] = mp[k] - a[k] * mI[k];
    }
    const HugeVec<float> ma = box_blur_passes(a, w, h, 1, r), mb = box_blur_passes(b, w, h, 1, r);
    HugeVec<float> q(n);
    for (std::size_t k = 0; k < n; ++k) q[k] = std::clamp(ma[k] * I[k] + mb[k], 0.0f, 1.0f);
    return q;
}

TEST(GuidedFilter, SameAsItsStepsAndAPreparedGuideServesEveryInput) {
    const std::uint32_t w = 97, h = 71;
    std::vector<float> guide(w * h), first(w * h), second(w * h);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < guide.size(); ++i) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        guide[i] = float(s >> 40) / float(1 << 24);
        first[i] = 0.5f * guide[i] + float((s >> 8) & 0xFF) / 512.0f;
        second[i] = float((s >> 16) & 0xFF) / 255.0f;
    }
    const GuidedGuide prepared = prepare_guide(HugeVec<float>(guide.begin(), guide.end()), w, h, 3.5f, 0.004f);
    HugeVec<float> scratch;  // kept from one input to the next
    for (const std::vector<float>* input : {&first, &second}) {
        const HugeVec<float> want = literal_guided(guide, *input, w, h, 3.5f, 0.004f);
        EXPECT_EQ(refine_mask(guide, *input, w, h, 3.5f, 0.004f), want);
        EXPECT_EQ(refine_with_guide(prepared, *input), want);
        HugeVec<float> plane(input->begin(), input->end());
        refine_in_place(prepared, plane, scratch);
        EXPECT_EQ(plane, want);
    }
}

TEST(GuidedFilter, TinyRadiusReturnsTheInputClamped) {
    const std::vector<float> guide = {0.1f, 0.9f, 0.4f, 0.3f, 0.8f, 0.2f};
    const std::vector<float> input = {-0.5f, 0.25f, 1.5f, 0.5f, 0.75f, 0.0f};
    const HugeVec<float> q = refine_mask(guide, input, 3, 2, 0.2f, 0.001f);
    const std::vector<float> want = {0.0f, 0.25f, 1.0f, 0.5f, 0.75f, 0.0f};
    ASSERT_EQ(q.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(q[i], want[i], 1e-6f);
    EXPECT_TRUE(refine_mask(guide, input, 0, 2, 3.0f, 0.001f).empty());
}

TEST(GuidedFilter, ConstantGuideBlursTheInputTwice) {
    const std::uint32_t w = 40, h = 30;
    std::vector<float> guide(w * h, 0.5f), input(w * h);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = (i % w < 20) ? 0.9f : 0.1f;
    const HugeVec<float> q = refine_mask(guide, input, w, h, 3.0f, 0.01f);
    const HugeVec<float> twice = box_blur_passes(box_blur_passes(input, w, h, 1, 3.0f), w, h, 1, 3.0f);
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], twice[i], 1e-4f) << i;
}

TEST(GuidedFilter, KeepsTheGuidesEdgeAndDoesNotDependOnThreads) {
    const std::uint32_t w = 64, h = 48;
    std::vector<float> guide(w * h), input(w * h);
    for (std::size_t i = 0; i < guide.size(); ++i) {
        const bool right = i % w >= 32;
        guide[i] = right ? 0.9f : 0.1f;
        input[i] = right ? 0.8f : 0.2f;
    }
    const HugeVec<float> q = refine_mask(guide, input, w, h, 4.0f, 0.001f);
    const HugeVec<float> blurred = box_blur_passes(input, w, h, 1, 4.0f);
    const std::size_t row = 24 * w;
    // Beside the edge the plain blur has mixed the sides; the guided result has not.
    EXPECT_GT(std::fabs(blurred[row + 31] - 0.2f), 0.1f);
    EXPECT_NEAR(q[row + 31], 0.2f, 0.02f);
    EXPECT_NEAR(q[row + 32], 0.8f, 0.02f);
    HugeVec<float> one;
    with_thread_limit(1, [&] { one = refine_mask(guide, input, w, h, 4.0f, 0.001f); });
    EXPECT_EQ(one, q);
}

// The filter run in bands of rows from stretches of rows gives the whole-plane filter's bits: on
// pictures of several bands and odd sizes, a radius whose sums span bands, one near the height
// (the whole-buffer fallback) and a thin strip, on one thread and on eight.
TEST(GuidedFilter, BandedFromStretchesIsTheWholePlaneFilter) {
    struct Case {
        std::uint32_t w, h;
        float radius;
    };
    for (const Case c : {Case{301, 389, 3.5f}, Case{213, 157, 11.0f}, Case{97, 61, 40.0f}, Case{5, 233, 2.0f}}) {
        const std::size_t n = std::size_t(c.w) * c.h;
        std::vector<float> guide(n), input(n);
        std::uint64_t s = 0x2545F4914F6CDD1Dull ^ n;
        for (std::size_t i = 0; i < n; ++i) {
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            // A smooth subject with noise, so that a and b vary everywhere.
            const float x = float(i % c.w) / float(c.w), y = float(i / c.w) / float(c.h);
            guide[i] = std::clamp(0.6f * x + 0.3f * y + float(s >> 44) / float(1 << 22), 0.0f, 1.0f);
            input[i] =
                (x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) < 0.1f ? 1.0f : float((s >> 8) & 0x3F) / 255.0f;
        }
        const HugeVec<float> want = refine_mask(guide, input, c.w, c.h, c.radius, 0.002f);
        for (const int threads : {1, 8}) {
            HugeVec<float> got(n, -1.0f);
            with_thread_limit(threads, [&] {
                refine_streamed(
                    c.w, c.h, c.radius, 0.002f,
                    [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
                        std::copy(guide.begin() + std::ptrdiff_t(y * c.w + x0),
                                  guide.begin() + std::ptrdiff_t(y * c.w + x1), dst);
                    },
                    [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
                        std::copy(input.begin() + std::ptrdiff_t(y * c.w + x0),
                                  input.begin() + std::ptrdiff_t(y * c.w + x1), dst);
                    },
                    [&](std::size_t y, std::size_t x0, std::size_t x1, const float* q) {
                        std::copy(q, q + (x1 - x0), got.begin() + std::ptrdiff_t(y * c.w + x0));
                    });
            });
            EXPECT_EQ(got, want) << c.w << "x" << c.h << " radius " << c.radius << " on " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace vx

// The division without a division instruction against the true one, on every input of each use
// the pixel rules make of it: the divisions by 3 and by 255 over every float of their ranges
// (and of the binade [1, 2), which by scaling proves every normal input), and the levels
// stretch (v - low) / span over every pair of a byte difference and a span; for the scalar
// form and each vector form this machine runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "engine/core/cpu.hpp"
#include "engine/core/exact_division.hpp"
#include "engine/core/parallel.hpp"

VX_SIMD_DIAGNOSTICS_BEGIN

namespace vx {
namespace {

using Quotients = std::vector<float>;

// The quotients of xs by d in each form; a form this machine lacks gives the true quotients.
Quotients scalar_quotients(const std::vector<float>& xs, const std::vector<float>& ds) {
    Quotients q(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) q[i] = divide_exact(xs[i], exact_divisor(ds[i]));
    return q;
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) Quotients avx2_quotients(const std::vector<float>& xs,
                                                             const std::vector<float>& ds) {
    Quotients q(xs.size());
    std::size_t i = 0;
    for (; i + 8 <= xs.size(); i += 8) {
        const __m256 d = _mm256_loadu_ps(&ds[i]);
        const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), d);
        _mm256_storeu_ps(&q[i], divide_exact(_mm256_loadu_ps(&xs[i]), d, r));
    }
    for (; i < xs.size(); ++i) q[i] = divide_exact(xs[i], exact_divisor(ds[i]));
    return q;
}

__attribute__((target("avx512f"))) Quotients avx512_quotients(const std::vector<float>& xs,
                                                              const std::vector<float>& ds) {
    Quotients q(xs.size());
    std::size_t i = 0;
    for (; i + 16 <= xs.size(); i += 16) {
        const __m512 d = _mm512_loadu_ps(&ds[i]);
        const __m512 r = _mm512_div_ps(_mm512_set1_ps(1.0f), d);
        _mm512_storeu_ps(&q[i], divide_exact(_mm512_loadu_ps(&xs[i]), d, r));
    }
    for (; i < xs.size(); ++i) q[i] = divide_exact(xs[i], exact_divisor(ds[i]));
    return q;
}
#endif

// Every form against x / d, lane by lane; at most a few mismatches are reported.
void expect_true_quotients(const std::vector<float>& xs, const std::vector<float>& ds) {
    struct Form {
        const char* name;
        CpuLevel level;
        Quotients (*run)(const std::vector<float>&, const std::vector<float>&);
    };
    const Form forms[] = {
        {"scalar", CpuLevel::Baseline, scalar_quotients},
#if defined(__x86_64__)
        {"AVX2", CpuLevel::Avx2, avx2_quotients},
        {"AVX-512", CpuLevel::Avx512, avx512_quotients},
#endif
    };
    for (const Form& form : forms) {
        if (form.level > cpu_detected_level()) continue;
        SCOPED_TRACE(form.name);
        const Quotients q = form.run(xs, ds);
        int wrong = 0;
        for (std::size_t i = 0; i < xs.size() && wrong < 5; ++i) {
            const float want = xs[i] / ds[i];
            if (std::bit_cast<std::uint32_t>(q[i]) != std::bit_cast<std::uint32_t>(want)) {
                ADD_FAILURE() << xs[i] << " / " << ds[i] << ": " << q[i] << " instead of " << want;
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Zero and every float of [lo, hi) (positive, lo and hi powers of two), divided by d.
void expect_true_quotients_over(float lo, float hi, float d) {
    const std::uint32_t b0 = std::bit_cast<std::uint32_t>(lo), b1 = std::bit_cast<std::uint32_t>(hi);
    constexpr std::uint32_t kChunk = 1u << 16;  // small enough to stay in cache
    for (std::uint32_t b = b0; b < b1; b += kChunk) {
        const std::uint32_t e = std::min(b1, b + kChunk);
        std::vector<float> xs;
        xs.reserve(e - b + 1);
        if (b == b0) xs.push_back(0.0f);
        for (std::uint32_t k = b; k < e; ++k) xs.push_back(std::bit_cast<float>(k));
        SCOPED_TRACE(testing::Message() << "up to " << xs.back() << ", divided by " << d);
        expect_true_quotients(xs, std::vector<float>(xs.size(), d));
        if (testing::Test::HasFailure()) return;
    }
}

TEST(ExactDivision, ByConstantsOverEveryInputTheRulesSee) {
    struct Case {
        float divisor, lo, hi;  // zero and every float in [lo, hi)
    };
    // 3: the mean of three channels stretched to 0..1, each 0 or at least 1/255, so their sum is
    // 0 or in [2^-9, 4). 255: a byte, or the grey guide's weighted sum of three bytes, 0 or at
    // least 0.114 and at most 255 (and a bit); both take in the binade [1, 2).
    const Case cases[] = {{3.0f, 0x1p-9f, 4.0f}, {255.0f, 0x1p-4f, 512.0f}};
    for (const Case& c : cases) expect_true_quotients_over(c.lo, c.hi, c.divisor);
}

TEST(ExactDivision, LevelsStretchOverEveryDifferenceAndSpan) {
    // (v - low) / (high - low): v and low bytes, high - low from 30 (narrower is not stretched)
    // to 255.
    std::vector<float> xs, ds;
    for (int span = 30; span <= 255; ++span)
        for (int x = -255; x <= 255; ++x) xs.push_back(float(x)), ds.push_back(float(span));
    expect_true_quotients(xs, ds);
}

#if defined(__x86_64__)
// Sixteen floats' quotients by 255 in the sixteen-lane form that are not the division's; `bits`
// are the first lane's bit pattern, the rest follow.
__attribute__((target("avx512f"))) int misses_by_255_avx512(std::uint32_t bits) {
    const __m512 k = _mm512_set1_ps(255.0f);
    const __m512 x = _mm512_castsi512_ps(_mm512_add_epi32(
        _mm512_set1_epi32(int(bits)), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
    const __m512 c = divide_exact(x, k, _mm512_set1_ps(1.0f / 255.0f));
    return __builtin_popcount(
        _mm512_cmp_epi32_mask(_mm512_castps_si512(c), _mm512_castps_si512(_mm512_div_ps(x, k)), _MM_CMPINT_NE));
}

// Where a resampled pixel's alpha sum is exactly 255, the resampler divides its colour sums by
// 255 this way: for every finite float of either sign it is the division's result, save -0,
// whose +0 the rounding to bytes treats alike.
TEST(ExactDivision, By255OverEveryFiniteFloat) {
    if (!cpu_has(CpuLevel::Avx512)) GTEST_SKIP() << "no AVX-512";
    constexpr std::uint32_t kFinite = 0x7F800000u;  // the bit patterns below infinity
    constexpr std::uint32_t kBlock = 1u << 20;
    std::vector<int> misses(kFinite / kBlock * 2, 0);
    parallel_rows(misses.size(), [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) {
            const std::uint32_t sign = b % 2 ? 0x80000000u : 0u, from = std::uint32_t(b / 2) * kBlock;
            for (std::uint32_t i = 0; i < kBlock; i += 16) misses[b] += misses_by_255_avx512(sign | (from + i));
        }
    });
    ASSERT_EQ(divide_exact(-0.0f, exact_divisor(255.0f)), 0.0f);  // +0 or -0 alike
    int total = 0;
    for (int m : misses) total += m;
    EXPECT_EQ(total, 1);  // -0 only
    EXPECT_EQ(misses[1], 1);
}
#endif

}  // namespace
}  // namespace vx

VX_SIMD_DIAGNOSTICS_END

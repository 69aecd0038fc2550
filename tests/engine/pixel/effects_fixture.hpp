// Pictures and tables the adjustment, filter and effect tests share: a busy deterministic
// pattern with a partly transparent quarter, seeded noise, the named effect entry used by the
// per-family tables, one effect run on one and on many worker threads, and the checks every
// per-pixel effect family makes of its table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/bitmap.hpp"
#include "engine/core/parallel.hpp"

namespace vx::fixture {

// A busy, deterministic picture; the lower right quarter is partly transparent.
inline RgbaBitmap pattern(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t a = (x >= w / 2 && y >= h / 2) ? std::uint8_t((x * 41 + y * 17) % 256) : 255;
            b.set_pixel(x, y,
                        {std::uint8_t((x * 37 + y * 11) % 256), std::uint8_t((x * 13 ^ y * 29) % 256),
                         std::uint8_t((x * y * 7 + 50) % 256), a});
        }
    return b;
}

// Every byte, alpha included, drawn from a generator with this seed.
inline RgbaBitmap noise_picture(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    RgbaBitmap b = RgbaBitmap::uninitialized(w, h);
    for (auto& v : b.pixels) v = std::uint8_t(rng() & 0xFF);
    return b;
}

inline int max_channel_diff(const RgbaBitmap& a, const RgbaBitmap& b) {
    int m = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return m;
}

using Fx = RgbaBitmap (*)(const RgbaBitmap&, float);
struct NamedFx {
    const char* name;
    Fx fn;
};

// fn(src, p) computed on one worker thread and on eight, for the thread-independence checks.
inline std::pair<RgbaBitmap, RgbaBitmap> on_one_and_many_threads(Fx fn, const RgbaBitmap& src, float p) {
    std::pair<RgbaBitmap, RgbaBitmap> r;
    with_thread_limit(1, [&] { r.first = fn(src, p); });
    with_thread_limit(8, [&] { r.second = fn(src, p); });
    return r;
}

// Each effect of the table at 0, 0.5 and 1 gives the same picture on one thread, on many and
// on a second run, keeps the size and every alpha; an empty picture gives an empty one and a
// single pixel survives.
inline void expect_reproducible_keeping_alpha(std::span<const NamedFx> table, const RgbaBitmap& src) {
    for (const NamedFx& fx : table)
        for (float p : {0.0f, 0.5f, 1.0f}) {
            const auto [one, many] = on_one_and_many_threads(fx.fn, src, p);
            ASSERT_EQ(one, many) << fx.name << " p=" << p;
            ASSERT_EQ(one, fx.fn(src, p)) << fx.name;
            ASSERT_EQ(one.width, src.width);
            ASSERT_EQ(one.height, src.height);
            for (std::size_t i = 3; i < src.pixels.size(); i += 4)
                ASSERT_EQ(one.pixels[i], src.pixels[i]) << fx.name << " alpha at " << i / 4;
        }
    for (const NamedFx& fx : table) {
        EXPECT_TRUE(fx.fn(RgbaBitmap(), 0.5f).empty()) << fx.name;
        EXPECT_EQ(fx.fn(RgbaBitmap::filled(1, 1, {1, 2, 3, 4}), 0.5f).width, 1u) << fx.name;
    }
}

}  // namespace vx::fixture

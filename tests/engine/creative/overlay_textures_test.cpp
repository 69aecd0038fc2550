// Overlay textures: every texture opaque, reproducible from its seed and (but for the unseeded)
// changed by the next seed, the same on one thread; the chip order and blend modes, Sunset's
// gradient, the rainbow's band, dust specks on black and narrow grunge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/creative/overlay_textures.hpp"
#include "engine/pixel/filters.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

TEST(OverlayTextures, EveryTextureIsOpaqueAndSeeded) {
    for (const MaskTextureInfo& info : kMaskTextures) {
        SCOPED_TRACE(std::string(info.name));
        const RgbaBitmap a = generate_mask_texture(150, 100, info.texture, 5);
        ASSERT_EQ(a.width, 150u);
        ASSERT_EQ(a.height, 100u);
        bool lit = false;
        for (std::size_t k = 0; k < a.pixel_count(); ++k) {
            ASSERT_EQ(a.pixels[k * 4 + 3], 255);
            lit |= (a.pixels[k * 4] | a.pixels[k * 4 + 1] | a.pixels[k * 4 + 2]) != 0;
        }
        EXPECT_TRUE(lit);
        EXPECT_EQ(a, generate_mask_texture(150, 100, info.texture, 5));
        // Sunset, Rainbow and Prism draw nothing at random.
        const bool unseeded = info.texture == MaskTexture::Sunset || info.texture == MaskTexture::Rainbow ||
                              info.texture == MaskTexture::Prism;
        EXPECT_EQ(a == generate_mask_texture(150, 100, info.texture, 6), unseeded);
        EXPECT_TRUE(
            creative_fixture::same_on_one_thread([&] { return generate_mask_texture(150, 100, info.texture, 9); }));
    }
}

TEST(OverlayTextures, CatalogueOrderAndBlendModes) {
    const auto order = mask_texture_display_order();
    const MaskTexture expected[] = {MaskTexture::LightLeak, MaskTexture::Bokeh, MaskTexture::Sunset,
                                    MaskTexture::Rainbow,   MaskTexture::Prism, MaskTexture::Hearts,
                                    MaskTexture::Dust,      MaskTexture::Grunge};
    for (std::size_t i = 0; i < kMaskTextureCount; ++i) EXPECT_EQ(order[i], expected[i]) << i;
    for (const MaskTextureInfo& info : kMaskTextures) {
        const BlendMode want = info.texture == MaskTexture::Grunge   ? BlendMode::Multiply
                               : info.texture == MaskTexture::Sunset ? BlendMode::SoftLight
                                                                     : BlendMode::Screen;
        EXPECT_EQ(info.blend, want) << info.name;
    }
}

TEST(OverlayTextures, SunsetRainbowDustAndGrungeDetails) {
    const RgbaBitmap sunset = generate_mask_texture(10, 100, MaskTexture::Sunset, 1);
    EXPECT_EQ(sunset.pixel(3, 0), Rgba({254, 139, 51, 255}));  // c = 0.005
    EXPECT_EQ(sunset.pixel(3, 99), Rgba({140, 51, 152, 255}));
    // Rainbow on a wide canvas: only the top of the arc shows; its band starts 0.9 mn from a
    // centre 5 % below the picture and is black outside 0.9 .. 1.02 mn.
    const RgbaBitmap rainbow = generate_mask_texture(400, 100, MaskTexture::Rainbow, 1);
    EXPECT_EQ(rainbow.pixel(200, 99), Rgba({0, 0, 0, 255}));  // 5.5 px from the centre
    EXPECT_EQ(rainbow.pixel(200, 0), Rgba({0, 0, 0, 255}));   // 104.5 px: beyond the band
    EXPECT_NE(rainbow.pixel(200, 10), Rgba({0, 0, 0, 255}));  // 94.5 px: in it
    // Dust: grey specks on black, never brighter than 230 x 0.6 for hairs or 230 for specks.
    const RgbaBitmap dust = generate_mask_texture(400, 300, MaskTexture::Dust, 3);
    int specks = 0;
    for (std::size_t k = 0; k < dust.pixel_count(); ++k) {
        const std::uint8_t* p = dust.pixels.data() + k * 4;
        ASSERT_EQ(p[0], p[1]);
        ASSERT_EQ(p[1], p[2]);
        ASSERT_LE(p[0], 230);
        specks += p[0] > 0;
    }
    EXPECT_GT(specks, 40);
    EXPECT_LT(specks, 400 * 300 / 10);
    // Grunge: light grey, 150..255 before and after its noise; narrow canvases work.
    for (std::uint32_t w : {5u, 23u, 24u, 200u}) {
        const RgbaBitmap g = generate_mask_texture(w, 30, MaskTexture::Grunge, 4);
        ASSERT_EQ(g.width, w);
        for (std::size_t k = 0; k < g.pixel_count(); ++k) ASSERT_GE(g.pixels[k * 4], 150) << w;
    }
    EXPECT_TRUE(generate_mask_texture(0, 10, MaskTexture::Dust, 1).empty());
}

// Dust painted the plain way: one whole-canvas mask, every speck and hair in the generator's order.
RgbaBitmap plain_dust(std::uint32_t W, std::uint32_t H, std::uint64_t seed) {
    std::uint64_t rng = xorshift_seed_state(seed);
    const float fw = float(W), fh = float(H), mn = std::min(fw, fh);
    FloatMask mask(W, H);
    auto stamp = [&](float x, float y, float r, float inner, float value, float edge) {
        for (std::uint32_t py = 0; py < H; ++py)
            for (std::uint32_t px = 0; px < W; ++px) {
                const float dx = float(px) + 0.5f - x, dy = float(py) + 0.5f - y;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d > r) continue;
                float a = value;
                if (d > inner) {
                    const float q = (d - inner) / edge;
                    a = value * (1.0f - q * q * (3.0f - 2.0f * q));
                }
                mask.at(px, py) = std::max(mask.at(px, py), a);
            }
    };
    const std::uint64_t specks = std::max<std::uint64_t>(std::uint64_t(W) * H / 4000, 40);
    for (std::uint64_t i = 0; i < specks; ++i) {
        const float x = fw * xorshift_next_unit(rng), y = fh * xorshift_next_unit(rng);
        const float r = std::max(mn * 0.003f * xorshift_next_unit(rng) + 0.6f, 0.5f);
        const float v = 0.5f * xorshift_next_unit(rng) + 0.5f;
        stamp(x, y, r, 0.3f * r, v, std::max(r - 0.3f * r, 0.001f));
    }
    for (int i = 0; i < 8; ++i) {
        const float sx = fw * xorshift_next_unit(rng), sy = fh * xorshift_next_unit(rng);
        const float len = (0.2f * xorshift_next_unit(rng) + 0.05f) * mn;
        const float dx = (2.0f * xorshift_next_unit(rng) - 1.0f) * 0.3f * len, dy = len;
        const auto n = std::max(std::uint32_t(std::ceil(2.0f * std::sqrt(dx * dx + dy * dy))), 1u);
        for (std::uint32_t k = 0; k <= n; ++k)
            stamp(sx + dx * float(k) / float(n), sy + dy * float(k) / float(n), 0.7f, 0.14f, 0.6f, 0.56f);
    }
    RgbaBitmap out(W, H);
    for (std::size_t k = 0; k < out.pixel_count(); ++k) {
        const auto g = std::uint8_t(std::clamp(mask.data[k] * 230.0f, 0.0f, 255.0f));
        out.pixels[k * 4] = out.pixels[k * 4 + 1] = out.pixels[k * 4 + 2] = g;
        out.pixels[k * 4 + 3] = 255;
    }
    return out;
}

TEST(OverlayTextures, DustInBandsEqualsDustOnOneMask) {
    // 150 rows cross two band borders; the seed puts specks on them.
    for (std::uint64_t seed : {1u, 2u, 3u})
        EXPECT_EQ(generate_mask_texture(90, 150, MaskTexture::Dust, seed), plain_dust(90, 150, seed));
}

}  // namespace
}  // namespace vx

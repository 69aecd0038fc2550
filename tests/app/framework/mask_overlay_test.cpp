// The mask overlays without a window: the reduced sizes, the tint, dim and selection pixel
// rules, the kept picture patched where brushes touch, the rectangle and ellipse outlines, and
// the marching ants' timing and dashes.
#include "app/framework/mask_overlay.hpp"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/draw/mask_paint.hpp"

namespace vx {
namespace {

std::array<std::uint8_t, 4> pixel(const RgbaBitmap& b, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = b.pixels.data() + (std::size_t(y) * b.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(MaskOverlay, PicturesAreReducedToAtMost1200PixelsASide) {
    struct Case {
        std::uint32_t w, h, c, out_w, out_h;
    };
    for (const Case& k : {Case{6000, 4000, 5, 1200, 800}, Case{1201, 10, 2, 600, 5}, Case{1, 1, 1, 1, 1},
                          Case{1200, 3, 1, 1200, 3}, Case{2401, 1, 3, 800, 1}}) {
        SCOPED_TRACE(k.w);
        EXPECT_EQ(mask_overlay_factor(k.w, k.h), k.c);
        const FloatMask m(k.w, k.h);
        const RgbaBitmap tint = remove_mask_overlay(m), sel = selection_overlay_image(m);
        EXPECT_EQ(tint.width, k.out_w);
        EXPECT_EQ(tint.height, k.out_h);
        EXPECT_EQ(sel.width, k.out_w);
        EXPECT_EQ(sel.height, k.out_h);
    }
}

TEST(MaskOverlay, PixelRules) {
    FloatMask m(4, 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) m.data[y * 4 + x] = 1.0f;  // the left half selected
    m.data[3 * 4 + 3] = 0.5f;
    // Tint: red at 150 x m.
    const RgbaBitmap tint = remove_mask_overlay(m);
    EXPECT_EQ(pixel(tint, 0, 0), (std::array<std::uint8_t, 4>{235, 64, 52, 150}));
    EXPECT_EQ(pixel(tint, 3, 3)[3], 75);
    EXPECT_EQ(pixel(tint, 2, 0)[3], 0);
    // Selection: the edge column white at 230, inside blue at 34, outside black at 130.
    const RgbaBitmap sel = selection_overlay_image(m);
    EXPECT_EQ(pixel(sel, 1, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 230}));
    EXPECT_EQ(pixel(sel, 0, 0), (std::array<std::uint8_t, 4>{62, 108, 242, 34}));
    EXPECT_EQ(pixel(sel, 3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 130}));
    // Dim: 170 x (1 - m), one to one, only for a mask of the given size.
    const RgbaBitmap dim = mask_dim_overlay(4, 4, m);
    EXPECT_EQ(pixel(dim, 0, 0), (std::array<std::uint8_t, 4>{8, 6, 10, 0}));
    EXPECT_EQ(pixel(dim, 3, 0)[3], 170);
    EXPECT_EQ(mask_dim_overlay(5, 4, m).width, 0u);
    // An emptied selection shows nothing at all.
    const RgbaBitmap empty = selection_overlay_image(FloatMask(4, 4));
    for (std::size_t i = 3; i < empty.pixels.size(); i += 4) EXPECT_EQ(empty.pixels[i], 0);
}

TEST(MaskOverlay, RectangleAndEllipseOutlines) {
    const std::vector<ScreenPoint> rect = canvas_polygon_points(false, 30, 40, 10, 5);
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_EQ(rect[0], (ScreenPoint{10, 5}));
    EXPECT_EQ(rect[2], (ScreenPoint{30, 40}));
    const std::vector<ScreenPoint> ellipse = canvas_polygon_points(true, 0, 0, 20, 10);
    ASSERT_EQ(ellipse.size(), 96u);
    EXPECT_FLOAT_EQ(ellipse[0][0], 20.0f);  // the right-hand point first
    EXPECT_FLOAT_EQ(ellipse[0][1], 5.0f);
    EXPECT_GT(ellipse[1][1], 5.0f);  // then clockwise on screen (y grows downwards)
    EXPECT_NEAR(ellipse[24][1], 10.0f, 1e-4f);
}

TEST(MaskOverlay, AntsCrawlAt24PointsASecondInDashesOfSix) {
    EXPECT_FLOAT_EQ(ants_phase(0.0), 0.0f);
    EXPECT_FLOAT_EQ(ants_phase(0.25), 6.0f);
    EXPECT_NEAR(ants_phase(0.5), 0.0f, 1e-4f);  // one period of 12 points each half second
    EXPECT_DOUBLE_EQ(kAntsRepaintSeconds, 0.05);
    const std::vector<ScreenPoint> line{{0, 0}, {30, 0}, {30, 6}};
    const auto dashes = dash_path(line, 6, 6, 0);
    ASSERT_EQ(dashes.size(), 3u);  // 0-6, 12-18, 24-30, then the corner's gap
    EXPECT_FLOAT_EQ(dashes[1].front()[0], 12.0f);
    EXPECT_FLOAT_EQ(dashes[1].back()[0], 18.0f);
    const auto shifted = dash_path(line, 6, 6, 3);
    EXPECT_FLOAT_EQ(shifted[0].front()[0], 3.0f);  // the pattern moved 3 points along: 3..9, 15..21, 27..33
    float total = 0;
    for (const auto& d : shifted)
        for (std::size_t i = 1; i < d.size(); ++i) total += std::hypot(d[i][0] - d[i - 1][0], d[i][1] - d[i - 1][1]);
    EXPECT_NEAR(total, 18.0f, 1e-3f);  // the last dash turns the corner
    EXPECT_TRUE(dash_path(std::vector<ScreenPoint>{{1, 1}}, 6, 6, 0).empty());
}

// A texture store that keeps what it was sent, so the uploaded picture can be read back.
class PixelTextures final : public TextureBackend {
public:
    PixelTextures() { set_texture_backend(this); }
    ~PixelTextures() override { set_texture_backend(nullptr); }
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba, bool) override {
        stored_ = RgbaBitmap::from_bytes(w, h, rgba);
        return reinterpret_cast<TextureId>(std::uintptr_t(1));
    }
    void replace(TextureId, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) override {
        stored_ = RgbaBitmap::from_bytes(w, h, rgba);
    }
    void replace_region(TextureId, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                        const std::uint8_t* rgba) override {
        for (std::uint32_t j = 0; j < h; ++j)
            std::memcpy(stored_.at(x, y + j), rgba + std::size_t(j) * w * 4, std::size_t(w) * 4);
    }
    void destroy(TextureId) override {}
    const RgbaBitmap& stored() const { return stored_; }

private:
    RgbaBitmap stored_;
};

// Brush dabs remake only the part of the picture they touch: after every refresh the texture
// holds exactly the picture made afresh from the whole mask, at the right and bottom edges
// (where the last samples clamp) as well, and an emptied selection shows nothing, also when its
// last marked pixel lies between the samples.
TEST(MaskOverlay, APatchedPictureIsThePictureMadeAfresh) {
    PixelTextures textures;
    for (const MaskPictureRule rule : {MaskPictureRule::Selection, MaskPictureRule::Tint}) {
        SCOPED_TRACE(int(rule));
        FloatMask mask(2503, 1301);  // c = 3: 834 x 433, the last columns and rows unsampled
        MaskOverlayCache cache;
        cache.refresh(mask, rule, true, "test");
        auto expect_fresh = [&](const char* step) {
            SCOPED_TRACE(step);
            cache.refresh(mask, rule, false, "test");
            const RgbaBitmap fresh =
                rule == MaskPictureRule::Tint ? remove_mask_overlay(mask) : selection_overlay_image(mask);
            if (rule == MaskPictureRule::Selection && mask.is_empty()) {
                EXPECT_FALSE(cache.shown());
                return;
            }
            EXPECT_TRUE(cache.shown());
            EXPECT_TRUE(textures.stored().pixels == fresh.pixels);
            EXPECT_TRUE(cache.picture().pixels == fresh.pixels);
        };
        expect_fresh("empty");
        struct Dab {
            float x, y, r, value;
        };
        for (const Dab& d : {Dab{400, 300, 30, 1}, Dab{2500, 1298, 12, 1}, Dab{0, 0, 9, 1}, Dab{1250, 650, 200, 0.6f},
                             Dab{1250, 650, 80, -1}, Dab{2502, 10, 4, 1}}) {
            cache.mark(stamp_mask_dab(mask, d.x, d.y, d.r, 0.85f, d.value));
            expect_fresh("dab");
        }
        for (const Dab& d : {Dab{400, 300, 40, -1}, Dab{2500, 1298, 20, -1}, Dab{0, 0, 20, -1}, Dab{1250, 650, 250, -1},
                             Dab{2502, 10, 10, -1}}) {
            cache.mark(stamp_mask_dab(mask, d.x, d.y, d.r, 0.85f, d.value));
            expect_fresh("erase");
        }
        EXPECT_TRUE(mask.is_empty());
        mask.at(1, 1) = 0.5f;  // between the samples
        cache.mark({1, 1, 2, 2});
        expect_fresh("speck");
        mask.at(1, 1) = 0.0f;
        cache.mark({1, 1, 2, 2});
        expect_fresh("speck gone");
        mask.at(300, 150) = 1.0f;  // a sample the pixels to its left and above read as well
        cache.mark({300, 150, 301, 151});
        expect_fresh("sampled pixel");
        mask.at(300, 150) = 0.0f;
        cache.mark({300, 150, 301, 151});
        expect_fresh("sampled pixel gone");
        cache.mark({5, 5, 6, 6});  // a mark that changed nothing
        expect_fresh("no change");
    }
}

}  // namespace
}  // namespace vx

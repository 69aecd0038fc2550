// Picture export: the format table and extension mapping, what each format holds (alpha, the
// white matte of JPEG, the quality clamp), and replacement that fails without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/io/atomic_file.hpp"
#include "engine/io/export.hpp"
#include "engine/io/image_io.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

class Export : public test::TempFolderTest {};

Document one_pixel_doc(Rgba c, std::uint32_t w = 16, std::uint32_t h = 16) {
    return Document::from_image(RgbaBitmap::filled(w, h, c), "p");
}

TEST(ExportFormats, ExtensionsMapToFormats) {
    struct Case {
        const char* path;
        std::optional<ExportFormat> f;
    };
    for (Case c : {Case{"photo.JPEG", ExportFormat::Jpeg}, Case{"photo.jpeg", ExportFormat::Jpeg},
                   Case{"d/photo.jpg", ExportFormat::Jpeg}, Case{"archive.tar.png", ExportFormat::Png},
                   Case{"x.WebP", ExportFormat::Webp}, Case{"photo.jpe", std::nullopt}, Case{"photo", std::nullopt},
                   Case{"photo.", std::nullopt}, Case{".webp", std::nullopt}, Case{"..", std::nullopt},
                   Case{"", std::nullopt}}) {
        EXPECT_EQ(export_format_from_path(c.path), c.f) << c.path;
    }
    EXPECT_EQ(export_format_info(ExportFormat::Webp).filter_label, "WebP (lossless)");
    EXPECT_EQ(export_format_info(ExportFormat::Jpeg).extension, "jpg");
}

TEST_F(Export, EachFormatHoldsWhatItShould) {
    Document clear = one_pixel_doc({0, 0, 0, 0});
    Document half = one_pixel_doc({0, 0, 0, 128});
    struct Case {
        Document* doc;
        ExportFormat f;
        const char* name;
        Rgba expected;
    };
    for (Case c : {Case{&clear, ExportFormat::Png, "c.png", {0, 0, 0, 0}},
                   Case{&clear, ExportFormat::Webp, "c.webp", {0, 0, 0, 0}},
                   Case{&clear, ExportFormat::Jpeg, "c.jpg", {255, 255, 255, 255}},
                   Case{&half, ExportFormat::Png, "h.png", {0, 0, 0, 128}},
                   Case{&half, ExportFormat::Webp, "h.webp", {0, 0, 0, 128}},
                   Case{&half, ExportFormat::Jpeg, "h.jpg", {127, 127, 127, 255}}}) {
        ASSERT_TRUE(export_image(*c.doc, path(c.name), c.f, 92).ok()) << c.name;
        auto back = load_image_file(path(c.name));
        ASSERT_TRUE(back.ok()) << back.error();
        Rgba got = back->pixel(8, 8);
        if (c.expected[3] == 0) EXPECT_EQ(got[3], 0) << c.name;
        else EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(Export, JpegQualityIsClamped) {
    RgbaBitmap noise(32, 32);
    for (std::uint32_t i = 0; i < 32 * 32; ++i)
        noise.set_pixel(i % 32, i / 32, {std::uint8_t(i * 37), std::uint8_t(i * 11), std::uint8_t(i), 255});
    Document d = Document::from_image(noise, "n");
    for (auto [a, b] : {std::pair<int, int>{0, 1}, {255, 100}}) {
        ASSERT_TRUE(export_image(d, path("a.jpg"), ExportFormat::Jpeg, std::uint8_t(a)).ok());
        ASSERT_TRUE(export_image(d, path("b.jpg"), ExportFormat::Jpeg, std::uint8_t(b)).ok());
        EXPECT_EQ(slurp(path("a.jpg")), slurp(path("b.jpg"))) << a;
    }
    ASSERT_TRUE(export_image(d, path("c.jpg"), ExportFormat::Jpeg, 92).ok());
    EXPECT_NE(slurp(path("c.jpg")), slurp(path("b.jpg")));
}

TEST_F(Export, ReplacesWholeOrLeavesTheOldFile) {
    std::ofstream(dir_ / "out.webp") << "old picture";
    // WebP cannot hold a side over 16383 pixels: the encoder refuses after the file was created.
    Document wide = one_pixel_doc({1, 2, 3, 255}, 16384, 1);
    Status s = export_image(wide, path("out.webp"), ExportFormat::Webp, 92);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "WebP encoding failed: the picture is larger than WebP allows (16383 pixels a side)");
    EXPECT_EQ(slurp(path("out.webp")), "old picture");
    EXPECT_TRUE(leftovers().empty());

    // A leftover temporary name is skipped, and the export replaces the old file whole.
    std::ofstream(dir_ / temporary_file_name(peek_temporary_counter())) << "leftover";
    ASSERT_TRUE(export_image(one_pixel_doc({9, 9, 9, 255}), path("out.webp"), ExportFormat::Webp, 92).ok());
    auto back = load_image_file(path("out.webp"));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->pixel(0, 0), (Rgba{9, 9, 9, 255}));

    Status none = export_image(wide, "", ExportFormat::Png, 92);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Missing destination directory");
}

// An exported PNG's bands are deflated with run lengths or with Huffman codes alone, as their
// content asks: a picture with bands of noise, of flat colour and of both decodes to its pixels,
// and flat colour stays far below the bit a byte that Huffman codes alone would cost.
TEST_F(Export, PngBandsOfNoiseAndOfFlatColourKeepTheirPixels) {
    const std::uint32_t w = 1200, h = 900;
    RgbaBitmap mixed = RgbaBitmap::filled(w, h, {40, 90, 200, 255});
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t y = 0; y < h / 2; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            mixed.set_pixel(
                x, y, {std::uint8_t(s >> 56), std::uint8_t(s >> 48), std::uint8_t(x), std::uint8_t(200 + (s >> 60))});
        }
    for (std::uint32_t y = h / 2; y < h; y += 37)
        for (std::uint32_t x = 0; x < w; ++x) mixed.set_pixel(x, y, {250, 10, std::uint8_t(y), 128});
    const RgbaBitmap flat = RgbaBitmap::filled(w, h, {12, 200, 31, 255});
    for (auto [pic, name] : {std::pair<const RgbaBitmap*, const char*>{&mixed, "mixed.png"}, {&flat, "flat.png"}}) {
        ASSERT_TRUE(export_image(Document::from_image(*pic, "p"), path(name), ExportFormat::Png, 92).ok()) << name;
        auto back = load_image_file(path(name));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_TRUE(*back == *pic) << name;
    }
    EXPECT_LT(fs::file_size(path("flat.png")), std::uintmax_t(w) * h * 4 / 200);
}

}  // namespace
}  // namespace vx

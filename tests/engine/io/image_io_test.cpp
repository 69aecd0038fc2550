// Picture decoding under the import limits: every format's round trip, crafted headers for each
// limit message, EXIF orientation, sniffing over extensions, and hostile inputs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include <jpeglib.h>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/codec.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

RgbaBitmap gradient(std::uint32_t w, std::uint32_t h, bool alpha) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y,
                        {std::uint8_t(x * 255 / std::max(1u, w - 1)), std::uint8_t(y * 255 / std::max(1u, h - 1)),
                         std::uint8_t((x + y) * 255 / (w + h)), std::uint8_t(alpha ? (x * 31 + 40) & 0xff : 255)});
    return b;
}

Bytes jpeg_of(const RgbaBitmap& b, int q = 95) {
    Bytes out;
    codec::VectorSink sink(out);
    EXPECT_TRUE(codec::encode_jpeg(b, q, sink).ok());
    return out;
}

Bytes webp_of(const RgbaBitmap& b) {
    Bytes out;
    codec::VectorSink sink(out);
    EXPECT_TRUE(codec::encode_webp_lossless(b, sink).ok());
    return out;
}

void put_be32(Bytes& o, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(std::uint8_t(v >> s));
}

// A PNG signature and IHDR with the given fields and nothing after it.
Bytes png_header_only(std::uint32_t w, std::uint32_t h, std::uint8_t depth = 8, std::uint8_t color = 6) {
    Bytes o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes chunk = {'I', 'H', 'D', 'R'};
    put_be32(chunk, w);
    put_be32(chunk, h);
    chunk.insert(chunk.end(), {depth, color, 0, 0, 0});
    put_be32(o, 13);
    o.insert(o.end(), chunk.begin(), chunk.end());
    put_be32(o, std::uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
    return o;
}

// An EXIF APP1 segment holding only the orientation tag, spliced after the JPEG's SOI.
Bytes with_exif_orientation(const Bytes& jpeg, std::uint16_t orientation) {
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(orientation),
                  0,   0,   0,  0, 0, 0, 0};
    Bytes app1 = {0xff, 0xe1};
    std::uint16_t len = std::uint16_t(2 + 6 + tiff.size());
    app1.push_back(std::uint8_t(len >> 8));
    app1.push_back(std::uint8_t(len));
    app1.insert(app1.end(), {'E', 'x', 'i', 'f', 0, 0});
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes bmp24(std::uint32_t w, std::int32_t h_signed, const RgbaBitmap& src) {
    std::uint32_t h = std::uint32_t(h_signed < 0 ? -h_signed : h_signed);
    std::uint32_t stride = (w * 3 + 3) / 4 * 4;
    Bytes o(54 + stride * h, 0);
    auto w32 = [&](std::size_t p, std::uint32_t v) { std::memcpy(&o[p], &v, 4); };
    o[0] = 'B';
    o[1] = 'M';
    w32(2, std::uint32_t(o.size()));
    w32(10, 54);
    w32(14, 40);
    w32(18, w);
    w32(22, std::uint32_t(h_signed));
    o[26] = 1;
    o[28] = 24;
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint32_t sy = h_signed < 0 ? y : h - 1 - y;
        for (std::uint32_t x = 0; x < w; ++x) {
            Rgba c = src.pixel(x, sy);
            std::size_t p = 54 + std::size_t(y) * stride + x * 3;
            o[p] = c[2];
            o[p + 1] = c[1];
            o[p + 2] = c[0];
        }
    }
    return o;
}

// A 2 x 2 GIF: palette red, green, blue, white; index 3 transparent.
Bytes tiny_gif() {
    Bytes o = {'G', 'I', 'F', '8',  '9',  'a', 2, 0, 2, 0, 0xf1, 0,    0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
               255, 255, 255, 0x21, 0xf9, 4,   1, 0, 0, 3, 0,    0x2c, 0, 0,   0, 0, 2, 0,   2, 0, 0};
    // LZW min code size 2, codes: clear(4) 0 1 2 3 end(5), packed LSB-first with 3-bit codes.
    std::vector<int> codes = {4, 0, 1, 2, 3, 5};
    std::vector<int> widths = {3, 3, 3, 3, 4, 4};  // the code width grows once code 8 is next
    std::uint32_t acc = 0;
    int bits = 0;
    Bytes data;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        acc |= std::uint32_t(codes[i]) << bits;
        bits += widths[i];
        while (bits >= 8) {
            data.push_back(std::uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits) data.push_back(std::uint8_t(acc));
    o.push_back(2);
    o.push_back(std::uint8_t(data.size()));
    o.insert(o.end(), data.begin(), data.end());
    o.push_back(0);
    o.push_back(0x3b);
    return o;
}

fs::path temp_dir() {
    fs::path d = fs::temp_directory_path() / ("vx-image-io-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

int max_channel_diff(const RgbaBitmap& a, const RgbaBitmap& b) {
    int d = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) d = std::max(d, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return d;
}

TEST(ImageIoDecode, LosslessFormatsRoundTripExactly) {
    RgbaBitmap src = gradient(37, 23, true);
    auto png = encode_png(src);
    ASSERT_TRUE(png.ok());
    RgbaBitmap opaque = gradient(37, 23, false);
    struct Case {
        const char* name;
        Bytes bytes;
        const RgbaBitmap* expected;
    };
    std::vector<Case> cases = {
        {"png", *png, &src},
        {"webp", webp_of(src), &src},
        {"bmp bottom-up", bmp24(37, 23, opaque), &opaque},
        {"bmp top-down", bmp24(37, -23, opaque), &opaque},
    };
    for (const Case& c : cases) {
        ImportBudget budget;
        auto got = decode_archive_image(c.bytes, budget);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
        EXPECT_EQ(*got, *c.expected) << c.name;
        EXPECT_EQ(budget.remaining, kImportBudgetPixels - 37 * 23) << c.name;
    }
}

TEST(ImageIoDecode, JpegGifAndTiffDecode) {
    RgbaBitmap src = gradient(40, 30, false);
    ImportBudget budget;
    auto jpeg = decode_archive_image(jpeg_of(src), budget);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error();
    EXPECT_EQ(jpeg->width, 40u);
    EXPECT_LE(max_channel_diff(*jpeg, src), 24);

    auto gif = decode_archive_image(tiny_gif(), budget);
    ASSERT_TRUE(gif.ok()) << gif.error();
    EXPECT_EQ(gif->pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(gif->pixel(1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(gif->pixel(0, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(gif->pixel(1, 1)[3], 0);  // the transparent index

    fs::path tif = temp_dir() / "t.tif";
    TIFF* t = TIFFOpen(tif.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 30);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    RgbaBitmap alpha = gradient(40, 30, true);
    for (std::uint32_t y = 0; y < 30; ++y) TIFFWriteScanline(t, alpha.row(y), y, 0);
    TIFFClose(t);
    auto tiff = load_image_file(tif.string());
    ASSERT_TRUE(tiff.ok()) << tiff.error();
    ASSERT_EQ(tiff->width, 40u);
    // Straight alpha comes back after libtiff's premultiplication, within rounding.
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            Rgba a = alpha.pixel(x, y), b = tiff->pixel(x, y);
            EXPECT_EQ(a[3], b[3]);
            if (a[3] >= 64) {
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 3) << x << "," << y;
            }
        }
}

void put_chunk(Bytes& o, const char* type, const Bytes& data) {
    put_be32(o, std::uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    o.insert(o.end(), body.begin(), body.end());
    put_be32(o, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A PNG of any colour type and depth, rows given as raw scanline bytes (filter byte added).
Bytes raw_png(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t color, const std::vector<Bytes>& rows,
              const Bytes& plte = {}, const Bytes& trns = {}) {
    Bytes o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr.insert(ihdr.end(), {depth, color, 0, 0, 0});
    put_chunk(o, "IHDR", ihdr);
    if (!plte.empty()) put_chunk(o, "PLTE", plte);
    if (!trns.empty()) put_chunk(o, "tRNS", trns);
    Bytes raw;
    for (const Bytes& r : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    Bytes z(compressBound(uLong(raw.size())));
    uLongf zlen = uLongf(z.size());
    compress(z.data(), &zlen, raw.data(), uLong(raw.size()));
    z.resize(zlen);
    put_chunk(o, "IDAT", z);
    put_chunk(o, "IEND", {});
    return o;
}

TEST(ImageIoDecode, PngColourTypesBecomeStraightRgba) {
    struct Case {
        const char* name;
        Bytes png;
        Rgba first, second;
    };
    std::vector<Case> cases = {
        {"palette + tRNS",
         raw_png(2, 1, 8, 3, {{0, 1}}, {10, 20, 30, 40, 50, 60}, {128}),
         {10, 20, 30, 128},
         {40, 50, 60, 255}},
        {"gray 16", raw_png(2, 1, 16, 0, {{0xff, 0xff, 0x80, 0x00}}), {255, 255, 255, 255}, {128, 128, 128, 255}},
        {"gray 1", raw_png(2, 1, 1, 0, {{0x80}}), {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"gray + alpha", raw_png(2, 1, 8, 4, {{10, 20, 30, 40}}), {10, 10, 10, 20}, {30, 30, 30, 40}},
        {"rgb + tRNS key",
         raw_png(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}}, {}, {0, 1, 0, 2, 0, 3}),
         {1, 2, 3, 0},
         {4, 5, 6, 255}},
        {"rgba 16",
         raw_png(1, 1, 16, 6, {{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff}}),
         {0x12, 0x56, 0x9a, 0xff},
         {}},
    };
    for (const Case& c : cases) {
        ImportBudget budget;
        auto got = decode_archive_image(c.png, budget);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
        EXPECT_EQ(got->pixel(0, 0), c.first) << c.name;
        if (got->width > 1) {
            EXPECT_EQ(got->pixel(1, 0), c.second) << c.name;
        }
    }
}

// The PNG with a chunk put in before its first IDAT; `claimed` replaces the length it states.
Bytes with_chunk_before_data(const Bytes& png, const char* type, const Bytes& data,
                             std::optional<std::uint32_t> claimed = std::nullopt) {
    Bytes chunk;
    put_chunk(chunk, type, data);
    if (claimed)
        chunk[0] = std::uint8_t(*claimed >> 24), chunk[1] = std::uint8_t(*claimed >> 16),
        chunk[2] = std::uint8_t(*claimed >> 8), chunk[3] = std::uint8_t(*claimed);
    Bytes out(png.begin(), png.begin() + 33);  // the signature and IHDR
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// A metadata chunk claiming nearly 2 GB in a file of a few dozen bytes is refused before
// anything is allocated for it: within an address space only 64 MB larger than the process
// holds, each still gets the truncated-file message. Returns how many did not.
int decode_huge_claims_in_a_small_address_space() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = room;
    ::setrlimit(RLIMIT_AS, &limit);
    int wrong = 0;
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "iCCP"}) {
        const Bytes png = with_chunk_before_data(png_header_only(1, 1), type, {'a', 'b', 0, 'c'}, 0x7ffffff0u);
        ImportBudget budget;
        auto got = decode_archive_image(png, budget);
        if (got.ok() || got.error() != "Could not decode PNG: Read Error: file is truncated") {
            std::fprintf(stderr, "%s (%zu bytes): %s\n", type, png.size(), got.ok() ? "decoded" : got.error().c_str());
            ++wrong;
        }
    }
    return wrong;
}

TEST(ImageIoLimitsDeathTest, PngChunksClaimingMoreThanTheFileHoldsAreRefusedAtOnce) {
    EXPECT_EXIT(std::exit(decode_huge_claims_in_a_small_address_space()), ::testing::ExitedWithCode(0), "");
}

// Chunks that are whole pass: metadata the editor does not read is skipped however large, and
// a broken chunk after the picture data changes nothing, as before.
TEST(ImageIoDecode, PngWithLargeOrTrailingChunksStillDecodes) {
    const RgbaBitmap src = gradient(40, 30, true);
    const Bytes png = *encode_png(src);
    Bytes after_data = png;
    Bytes broken;
    put_chunk(broken, "tEXt", {'k', 0, 'v'});
    broken[0] = 0x7f;
    after_data.insert(after_data.end() - 12, broken.begin(), broken.end());  // before IEND
    const Bytes cases[] = {
        with_chunk_before_data(png, "tEXt", Bytes(6u << 20, 'x')),
        with_chunk_before_data(png, "iCCP", Bytes(300, 'p')),
        after_data,
    };
    for (const Bytes& c : cases) {
        ImportBudget budget;
        auto got = decode_archive_image(c, budget);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, src);
    }
}

TEST(ImageIoEncode, PngBandsJoinIntoOneStreamWhateverTheThreadCount) {
    // 600 pixels a row makes bands of 436 rows, so this picture is deflated in three pieces.
    RgbaBitmap src = gradient(600, 1000, true);
    for (std::uint32_t y = 0; y < 1000; y += 7) src.set_pixel(y % 600, y, {1, 2, 3, 4});
    auto many = encode_png(src);
    Result<std::vector<std::uint8_t>> one = make_error("");
    with_thread_limit(1, [&] { one = encode_png(src); });
    ASSERT_TRUE(many.ok() && one.ok());
    EXPECT_EQ(*many, *one);
    ImportBudget budget;
    auto back = decode_archive_image(*many, budget);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, src);
    EXPECT_FALSE(encode_png(RgbaBitmap()).ok());

    // Many more bands than threads, written out in order as they finish: still one stream.
    RgbaBitmap tall = gradient(4096, 2200, true);
    auto tall_png = encode_png(tall);
    ASSERT_TRUE(tall_png.ok());
    ImportBudget tall_budget;
    auto tall_back = decode_archive_image(*tall_png, tall_budget);
    ASSERT_TRUE(tall_back.ok()) << tall_back.error();
    EXPECT_EQ(*tall_back, tall);
}

// The row filters come out byte for byte alike at every vector level: an odd width leaves a tail
// past the last 32-byte step, noise and flat stretches make each of the five filters win rows.
// The picture is three bands of 1289 rows, joined into one stream; the middle one is all noise,
// which barely compresses.
TEST(ImageIoEncode, PngBytesAreTheSameAtEveryVectorLevel) {
    RgbaBitmap src = gradient(203, 2700, true);
    std::uint32_t s = 99;
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x) {
            s = s * 1103515245u + 12345u;
            const Rgba noise = {std::uint8_t(s >> 24), std::uint8_t(s >> 16), std::uint8_t(s >> 11),
                                std::uint8_t(s >> 8)};
            if ((y >= 1289 && y < 2578) || (y / 40) % 3 == 0) src.set_pixel(x, y, noise);
            else if ((y / 40) % 3 == 1) src.set_pixel(x, y, {50, 60, std::uint8_t(x), 255});
        }
    Result<std::vector<std::uint8_t>> baseline = make_error("");
    {
        CpuLevelLimit limit(CpuLevel::Baseline);
        baseline = encode_png(src);
    }
    ASSERT_TRUE(baseline.ok());
    for (CpuLevel level : kCpuLevels) {
        CpuLevelLimit limit(level);
        auto png = encode_png(src);
        ASSERT_TRUE(png.ok());
        EXPECT_EQ(*png, *baseline) << cpu_level_name(level);
    }
    ImportBudget budget;
    auto back = decode_archive_image(*baseline, budget);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, src);
}

// The stream checksum is zlib's at every vector level: lengths around the 32-byte steps and the
// blocks between modulos, on noise and on all-255 bytes (the largest sums), carried on from a
// checksum of earlier bytes.
TEST(ImageIoEncode, PngChecksumIsZlibsAdler32) {
    std::vector<std::uint8_t> noise(70001), full(70001, 255);
    std::uint32_t state = 12345;
    for (std::uint8_t& v : noise) v = std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
    for (CpuLevel level : kCpuLevels) {
        CpuLevelLimit limit(level);
        for (const std::vector<std::uint8_t>* bytes : {&noise, &full})
            for (const std::size_t n : {0, 1, 31, 32, 33, 5119, 5120, 5121, 5552, 10240, 70001}) {
                const std::uint32_t from = std::uint32_t(adler32(1, bytes->data() + 7, 1000));
                EXPECT_EQ(codec::adler32_of(from, bytes->data(), n), std::uint32_t(adler32_z(from, bytes->data(), n)))
                    << cpu_level_name(level) << " " << n;
            }
    }
}

// The plain serial libjpeg encoding with the same settings and no restart markers, or a
// progressive one.
Bytes serial_jpeg(const RgbaBitmap& b, int q, bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = b.width;
    c.image_height = b.height;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, q, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(b.row(c.next_scanline));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

TEST(ImageIoEncode, JpegBandsDecodeLikeTheSerialEncodingWhateverTheThreadCount) {
    // 1250 rows are ten bands of 128 (the last one short and not a whole MCU row), so the
    // restart markers wrap past RST7; an odd width pads the last MCU of every row.
    RgbaBitmap src = gradient(203, 1250, false);
    std::uint32_t s = 12345;
    for (std::size_t i = 0; i < src.pixels.size(); ++i) {
        s = s * 1103515245u + 12345u;
        if (i % 4 != 3) src.pixels[i] = std::uint8_t(src.pixels[i] / 2 + (s >> 25));
    }
    const Bytes many = jpeg_of(src, 92);
    Bytes one;
    with_thread_limit(1, [&] { one = jpeg_of(src, 92); });
    EXPECT_EQ(many, one);
    // Nine restart markers between the ten bands, numbered 0..7 and round again.
    std::vector<int> restarts;
    for (std::size_t i = 0; i + 1 < many.size(); ++i)
        if (many[i] == 0xFF && many[i + 1] >= 0xD0 && many[i + 1] <= 0xD7) restarts.push_back(many[i + 1] - 0xD0);
    EXPECT_EQ(restarts, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
    // Restarts change where the entropy-coded data is cut, never a coefficient: the pixels decode
    // exactly as those of the serial encoding.
    ImportBudget budget, serial_budget;
    bool partial = true;
    auto ours = decode_image_limited(many, ImageFormat::Jpeg, budget, false, &partial);
    auto serial = decode_archive_image(serial_jpeg(src, 92), serial_budget);
    ASSERT_TRUE(ours.ok() && serial.ok());
    EXPECT_FALSE(partial);
    EXPECT_EQ(ours->width, 203u);
    EXPECT_EQ(ours->height, 1250u);
    EXPECT_EQ(*ours, *serial);
    // One band or less stays a plain stream.
    RgbaBitmap small = sub_bitmap(src, 0, 0, 203, 128);
    EXPECT_EQ(jpeg_of(small, 92), serial_jpeg(small, 92));
}

TEST(ImageIoLimits, HeaderSizesGetTheFixedMessagesBeforeDecoding) {
    struct Case {
        Bytes bytes;
        std::string message;
    };
    std::vector<Case> cases = {
        {png_header_only(40000, 10), "Image or canvas dimensions 40000 \u00d7 10 exceed the supported import limits"},
        {png_header_only(10000, 12001),
         "Image or canvas dimensions 10000 \u00d7 12001 exceed the supported import limits"},
        {png_header_only(0x7fffffff, 1),
         "Image or canvas dimensions 2147483647 \u00d7 1 exceed the supported import limits"},
        {png_header_only(10000, 7000, 16, 6), "Decoded image exceeds the supported import size"},
    };
    for (const Case& c : cases) {
        ImportBudget budget;
        auto r = decode_archive_image(c.bytes, budget);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.message);
        EXPECT_EQ(budget.remaining, kImportBudgetPixels);
    }
}

TEST(ImageIoLimits, DimensionTableIsInclusive) {
    struct Case {
        std::uint32_t w, h;
        bool ok;
    };
    for (Case c : {Case{10000, 12000, true}, Case{10000, 12001, false}, Case{0, 100, false}, Case{32768, 1, true},
                   Case{32769, 1, false}, Case{1, 1, true}}) {
        auto r = check_import_dimensions(c.w, c.h);
        EXPECT_EQ(r.ok(), c.ok) << c.w << "x" << c.h;
        if (!r.ok()) {
            EXPECT_EQ(r.error(), "Image or canvas dimensions " + std::to_string(c.w) + " \u00d7 " +
                                     std::to_string(c.h) + " exceed the supported import limits");
        }
    }
}

TEST(ImageIoLimits, BudgetIsSharedAcrossOneImport) {
    // The first header passes and takes its pixels even though its data is missing; the second
    // no longer fits.
    ImportBudget budget;
    auto first = decode_archive_image(png_header_only(11000, 10000), budget);
    ASSERT_FALSE(first.ok());
    EXPECT_NE(first.error().find("PNG"), std::string::npos);
    EXPECT_EQ(budget.remaining, 91'326'592u);
    auto second = decode_archive_image(png_header_only(11000, 10000), budget);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "Total decoded project layers exceed the supported import size");
    EXPECT_EQ(budget.remaining, 91'326'592u);

    std::uint64_t b = 10;
    EXPECT_FALSE(spend_budget(b, 11, "no").ok());
    EXPECT_EQ(b, 10u);
    EXPECT_TRUE(spend_budget(b, 10, "no").ok());
    EXPECT_EQ(b, 0u);
}

TEST(ImageIoOrientation, ExifRotationAppliesOnlyWhenLoading) {
    // 4 x 3 cells of 16 pixels, so chroma subsampling cannot blur one cell into the next.
    RgbaBitmap src(64, 48);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            src.set_pixel(x, y, {std::uint8_t(x / 16 * 60), std::uint8_t(y / 16 * 100), 0, 255});
    auto cell = [](const RgbaBitmap& b, std::uint32_t cx, std::uint32_t cy) {
        return b.pixel(cx * 16 + 8, cy * 16 + 8);
    };
    // Orientation 6: the stored picture is shown turned 90 degrees clockwise.
    Bytes jpeg = with_exif_orientation(jpeg_of(src, 100), 6);
    auto loaded = load_image_memory(jpeg);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->width, 48u);
    EXPECT_EQ(loaded->height, 64u);
    // Stored bottom-left ends up top-left; stored top-left ends up top-right.
    EXPECT_NEAR(cell(*loaded, 0, 0)[1], 200, 6);
    EXPECT_NEAR(cell(*loaded, 2, 0)[1], 0, 6);
    EXPECT_NEAR(cell(*loaded, 2, 3)[0], 180, 6);

    ImportBudget budget;
    auto archived = decode_archive_image(jpeg, budget);
    ASSERT_TRUE(archived.ok());
    EXPECT_EQ(archived->width, 64u);

    // Every orientation gives the upright size, whatever the thread count.
    RgbaBitmap big = gradient(300, 200, false);
    Bytes big_jpeg = jpeg_of(big);
    for (int o = 1; o <= 8; ++o) {
        Bytes b = with_exif_orientation(big_jpeg, std::uint16_t(o));
        auto many = load_image_memory(b);
        Result<RgbaBitmap> one = make_error("");
        with_thread_limit(1, [&] { one = load_image_memory(b); });
        ASSERT_TRUE(many.ok() && one.ok());
        EXPECT_EQ(many->width, o >= 5 ? 200u : 300u);
        EXPECT_EQ(*many, *one);
    }
}

TEST(ImageIoFiles, SignatureWinsOverExtensionAndOnlyRegularFilesOpen) {
    fs::path dir = temp_dir();
    RgbaBitmap src = gradient(5, 4, true);
    write_bytes(dir / "photo.jpg", *encode_png(src));
    auto png = load_image_file((dir / "photo.jpg").string());
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_EQ(*png, src);

    auto missing = load_image_file((dir / "nope.png").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");

    // What is not a picture file says what it is: a FIFO (never waited on), a folder named like
    // a picture, an empty file.
    fs::path fifo = dir / "pipe.png";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.png");
    write_bytes(dir / "empty.png", {});
    write_bytes(dir / "empty", {});
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"pipe.png", "Not a file"}, Case{"folder.png", "Not a file"},
                          Case{"empty.png", "The file is empty"}, Case{"empty", "The file is empty"}}) {
        auto got = load_image_file((dir / c.name).string());
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), c.message) << c.name;
    }
    fs::remove_all(dir);
}

// A JPEG whose data ends early decodes what was read, says so, and fills the rest.
TEST(ImageIoDecode, TruncatedJpegGivesWhatWasRead) {
    const RgbaBitmap src = gradient(64, 256, false);
    const Bytes whole = jpeg_of(src);
    ImportBudget budget;
    bool partial = true;
    auto full = decode_image_limited(whole, ImageFormat::Jpeg, budget, false, &partial);
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_FALSE(partial);
    struct Case {
        std::size_t keep;
        bool partial;
    };
    for (const Case& c : {Case{whole.size() / 2, true}, Case{whole.size() * 3 / 4, true}}) {
        const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(c.keep));
        auto got = decode_image_limited(part, ImageFormat::Jpeg, budget, false, &partial);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(partial, c.partial) << c.keep;
        ASSERT_EQ(got->height, 256u);
        EXPECT_EQ(std::memcmp(got->row(0), full->row(0), 64 * 4 * 16), 0) << c.keep;  // the first rows as read
        if (c.partial) {
            EXPECT_NE(std::memcmp(got->row(255), full->row(255), 64 * 4), 0);
        }
    }
}

// The bytes with the frame header's size replaced.
Bytes with_frame_size(Bytes jpeg, std::uint16_t w, std::uint16_t h) {
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        const std::size_t len = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = std::uint8_t(h >> 8), jpeg[i + 6] = std::uint8_t(h);
            jpeg[i + 7] = std::uint8_t(w >> 8), jpeg[i + 8] = std::uint8_t(w);
            break;
        }
        i += 2 + len;
    }
    return jpeg;
}

// Data that is missing or corrupt anywhere marks the picture partly read, not only data that
// runs out: a frame that claims more rows than the scan holds ends at the end marker, stray
// bytes inside a band throw the decoder off until the next restart marker, and a progressive
// file can lose whole scans. A file that lacks only its end marker has lost nothing.
TEST(ImageIoDecode, JpegWithMissingOrCorruptDataIsPartlyRead) {
    RgbaBitmap noisy = gradient(64, 512, false);
    std::uint32_t s = 7;
    for (std::size_t i = 0; i < noisy.pixels.size(); ++i)
        if (i % 4 != 3) noisy.pixels[i] = std::uint8_t(noisy.pixels[i] / 2 + ((s = s * 1103515245u + 12345u) >> 25));
    const Bytes whole = jpeg_of(noisy);
    Bytes scrambled = whole;
    const std::size_t first_restart = [&] {
        for (std::size_t i = whole.size() / 8; i + 1 < whole.size(); ++i)
            if (whole[i] == 0xFF && whole[i + 1] == 0xD0) return i;
        return std::size_t(0);
    }();
    ASSERT_GT(first_restart, 200u);
    for (std::size_t i = first_restart - 160; i < first_restart - 40; ++i)
        if (scrambled[i] != 0xFF && scrambled[i - 1] != 0xFF)
            scrambled[i] = std::uint8_t(scrambled[i] ^ 0x5A) == 0xFF ? 0 : scrambled[i] ^ 0x5A;
    // A progressive file cut just before its last scan: whole scans lost without a scan cut short.
    const Bytes progressive = serial_jpeg(noisy, 90, true);
    std::size_t last_scan = 0;
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) last_scan = i;
    ASSERT_GT(last_scan, progressive.size() / 2);
    const Bytes progressive_without_last_scans(progressive.begin(), progressive.begin() + std::ptrdiff_t(last_scan));
    struct Case {
        const char* name;
        Bytes bytes;
        bool partial;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"whole", whole, false, 512},
        {"no end marker", Bytes(whole.begin(), whole.end() - 2), false, 512},
        {"last scans missing", progressive_without_last_scans, true, 512},
        {"more rows claimed", with_frame_size(serial_jpeg(noisy, 90), 64, 1024), true, 1024},
        {"scrambled band", scrambled, true, 512},
    };
    for (const Case& c : cases) {
        ImportBudget budget;
        bool partial = !c.partial;
        auto got = decode_image_limited(c.bytes, ImageFormat::Jpeg, budget, false, &partial);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
        EXPECT_EQ(partial, c.partial) << c.name;
        EXPECT_EQ(got->height, c.height) << c.name;
    }
}

// A Huffman-coded picture needs at least a bit per block: a 28 KB file claiming 10000 x 12000
// is refused before its 480 MB of pixels are allocated, and the import budget is not the reason.
TEST(ImageIoDecode, JpegFarTooShortForItsFrameIsRefused) {
    RgbaBitmap noisy = gradient(320, 240, false);
    std::uint32_t s = 3;
    for (std::size_t i = 0; i < noisy.pixels.size(); ++i)
        if (i % 4 != 3) noisy.pixels[i] = std::uint8_t((s = s * 1103515245u + 12345u) >> 24);
    const Bytes small = serial_jpeg(noisy, 80);
    ASSERT_LT(small.size(), 120'000u);
    ImportBudget budget;
    bool partial = false;
    auto got = decode_image_limited(with_frame_size(small, 10000, 12000), ImageFormat::Jpeg, budget, false, &partial);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(),
              "Could not decode JPEG: the file is damaged: its data is too short for the picture size it claims");
}

TEST(ImageIoDecode, DamagedInputsFailWithoutCrashing) {
    RgbaBitmap src = gradient(64, 48, true);
    std::vector<Bytes> inputs = {*encode_png(src), jpeg_of(src), webp_of(src), tiny_gif(), bmp24(64, 48, src)};
    for (const Bytes& whole : inputs) {
        for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(16), whole.size() / 2, whole.size() - 1}) {
            Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(cut, whole.size())));
            ImportBudget budget;
            (void)decode_archive_image(part, budget);
        }
        Bytes flipped = whole;
        for (std::size_t i = 20; i < flipped.size(); i += 7) flipped[i] ^= 0x5a;
        ImportBudget budget;
        (void)decode_archive_image(flipped, budget);
    }
    ImportBudget budget;
    auto unknown = decode_archive_image(Bytes{'h', 'e', 'l', 'l', 'o'}, budget);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), "Unsupported or unrecognised picture format");
}

TEST(ImageIoPaths, ProjectPathsByExtension) {
    struct Case {
        const char* path;
        bool project;
    };
    for (Case c : {Case{"a.vnp", true}, Case{"B.VXPROJ", true}, Case{"x.y.Vnp", true}, Case{"dir/a.vxproj", true},
                   Case{".vnp", false}, Case{"vnp", false}, Case{"a.vnp.png", false}, Case{"a.vnpx", false},
                   Case{"a.", false}, Case{"", false}, Case{"..", false}, Case{"d.vnp/..", false}}) {
        EXPECT_EQ(is_project_path(c.path), c.project) << c.path;
    }
}

}  // namespace
}  // namespace vx

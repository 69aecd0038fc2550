// Files that lie about their size, and one whose pictures are honestly large, opened in a child
// process (open_peak_probe) that reports its resident peak: an entry that inflates far past the
// size its directory states, a 16 MiB JSON array inside a 16 KB archive, settings files of
// 600 MB, and two solid 120-megapixel PNGs. The crafted files are made here, streamed through
// zlib, so none of them is ever held whole. Times are printed, not checked.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr long kAllowedKb = 150 * 1000;                      // 150 MB above the idle program
constexpr long kLargePictureKb = 10000L * 12000 * 4 / 1000;  // one 120-megapixel picture's pixels

struct Stream {
    Bytes data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// `total` bytes, made chunk by chunk by fill(offset, chunk), deflated (raw for a zip entry,
// zlib-wrapped for a PNG) at level 9.
Stream deflate_generated(std::uint64_t total, bool raw, const std::function<void(std::uint64_t, Bytes&)>& fill) {
    Stream out;
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, raw ? -15 : 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes chunk, buffer(1 << 20);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::uint64_t done = 0; done < total || zs.avail_in;) {
        if (zs.avail_in == 0 && done < total) {
            chunk.clear();
            fill(done, chunk);
            if (chunk.size() > total - done) chunk.resize(std::size_t(total - done));
            crc = crc32(crc, chunk.data(), uInt(chunk.size()));
            done += chunk.size();
            zs.next_in = chunk.data();
            zs.avail_in = uInt(chunk.size());
        }
        const int flush = done < total || zs.avail_in ? Z_NO_FLUSH : Z_FINISH;
        do {
            zs.next_out = buffer.data();
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, flush);
            out.data.insert(out.data.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        zs.next_out = buffer.data();
        zs.avail_out = uInt(buffer.size());
        rc = deflate(&zs, Z_FINISH);
        out.data.insert(out.data.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
    }
    deflateEnd(&zs);
    out.crc = std::uint32_t(crc);
    out.size = total;
    return out;
}

void put16(Bytes& o, std::uint32_t v) {
    o.push_back(std::uint8_t(v));
    o.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& o, std::uint32_t v) {
    put16(o, v & 0xffff);
    put16(o, v >> 16);
}
void put32be(Bytes& o, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(std::uint8_t(v >> s));
}

struct ZipItem {
    std::string name;
    Stream body;                // deflated
    std::uint32_t stated_size;  // what both headers say
};

Bytes zip_of(const std::vector<ZipItem>& items) {
    Bytes z, dir;
    for (const ZipItem& it : items) {
        const std::uint32_t offset = std::uint32_t(z.size());
        for (Bytes* o : {&z, &dir}) {
            const bool central = o == &dir;
            put32(*o, central ? 0x02014b50 : 0x04034b50);
            if (central) put16(*o, 20);
            put16(*o, 20);
            put16(*o, 0);
            put16(*o, 8);
            put32(*o, 0x00210000);  // 1980-01-01 00:00
            put32(*o, it.body.crc);
            put32(*o, std::uint32_t(it.body.data.size()));
            put32(*o, it.stated_size);
            put16(*o, std::uint32_t(it.name.size()));
            put16(*o, 0);
            if (central) {
                for (int i = 0; i < 3; ++i) put16(*o, 0);  // comment, disk, internal attributes
                put32(*o, 0);
                put32(*o, offset);
            }
            o->insert(o->end(), it.name.begin(), it.name.end());
        }
        z.insert(z.end(), it.body.data.begin(), it.body.data.end());
    }
    const std::uint32_t dir_offset = std::uint32_t(z.size());
    z.insert(z.end(), dir.begin(), dir.end());
    put32(z, 0x06054b50);
    put32(z, 0);
    put16(z, std::uint32_t(items.size()));
    put16(z, std::uint32_t(items.size()));
    put32(z, std::uint32_t(dir.size()));
    put32(z, dir_offset);
    put16(z, 0);
    return z;
}

// A solid opaque RGBA PNG of w x h whose rows use the Sub filter (one pixel, then zeros).
Bytes solid_png(std::uint32_t w, std::uint32_t h) {
    const std::uint64_t row = 1 + std::uint64_t(w) * 4;
    Stream idat = deflate_generated(row * h, false, [&](std::uint64_t offset, Bytes& chunk) {
        for (std::uint64_t r = offset / row; chunk.size() < (4u << 20) && r < h; ++r) {
            Bytes line(std::size_t(row), 0);
            line[0] = 1;
            line[1] = 90, line[2] = 140, line[3] = 200, line[4] = 255;
            chunk.insert(chunk.end(), line.begin(), line.end());
        }
    });
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const Bytes& body) {
        put32be(png, std::uint32_t(body.size()));
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        put32be(png, std::uint32_t(crc32(0L, png.data() + start, uInt(png.size() - start))));
    };
    Bytes ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", idat.data);
    chunk("IEND", {});
    return png;
}

Stream deflated_bytes(const Bytes& b) {
    return deflate_generated(b.size(), true, [&](std::uint64_t offset, Bytes& chunk) {
        chunk.assign(b.begin() + std::ptrdiff_t(offset),
                     b.begin() + std::ptrdiff_t(std::min<std::uint64_t>(b.size(), offset + (4u << 20))));
    });
}

struct Probe {
    long idle_kb = -1, peak_kb = -1;
    double ms = 0;
    int ok = -1;
    long growth_kb() const { return peak_kb - idle_kb; }
};

Probe run_probe(const std::string& args) {
    Probe p;
    FILE* f = popen((std::string(VELUNATRIX_PEAK_PROBE) + " " + args).c_str(), "r");
    if (!f) return p;
    if (std::fscanf(f, "idle_kb=%ld peak_kb=%ld ms=%lf ok=%d", &p.idle_kb, &p.peak_kb, &p.ms, &p.ok) != 4)
        p.idle_kb = -1;
    pclose(f);
    std::printf("  open_peak_probe %s: %+ld kB above idle (%ld kB), %.0f ms\n", args.c_str(), p.growth_kb(), p.idle_kb,
                p.ms);
    return p;
}

// A sanitizer's shadow memory counts in the probe's peak, so the bounds only hold in plain builds.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class HostileFiles : public test::TempFolderTest {
protected:
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "peak memory is not measured under a sanitizer";
        test::TempFolderTest::SetUp();
    }
    void write(const std::string& name, const Bytes& b) {
        std::ofstream f(dir_ / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::string q(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
};

TEST_F(HostileFiles, FilesThatLieAboutTheirSizeCostLittleToOpen) {
    // A 700 MiB run of zeros whose entry states 1 KB (about 700 KB on disk).
    Stream zeros = deflate_generated(700ull << 20, true, [](std::uint64_t, Bytes& c) { c.assign(4u << 20, 0); });
    write("bomb.vnp", zip_of({{"picture.png", zeros, 1024}}));
    // A PixelLab archive whose data.plab is a 16 MiB array of zeros (about 16 KB on disk).
    const std::uint64_t json_size = (16ull << 20) - 1;
    Stream json = deflate_generated(json_size, true, [&](std::uint64_t offset, Bytes& c) {
        for (std::uint64_t i = offset; c.size() < (1u << 20) && i < json_size; ++i)
            c.push_back(i == 0 ? '[' : i + 1 == json_size ? ']' : i % 2 ? '0' : ',');
    });
    write("array.vnp", zip_of({{"data.plab", json, std::uint32_t(json_size)}}));
    EXPECT_LT(fs::file_size(dir_ / "array.vnp"), 64u << 10);
    // Settings files of 600 MB (sparse: they take no disk).
    fs::create_directories(dir_ / "config" / "Velunatrix");
    for (const char* name : {"appearance.txt", "recent.txt", "window.txt"}) {
        std::ofstream(dir_ / "config" / "Velunatrix" / name) << "maximized 0\n";
        fs::resize_file(dir_ / "config" / "Velunatrix" / name, 600u << 20);
    }

    for (const std::string args : {"open " + q("bomb.vnp"), "thumbnail " + q("bomb.vnp"), "open " + q("array.vnp"),
                                   "thumbnail " + q("array.vnp"), "settings " + q("config")}) {
        const Probe p = run_probe(args);
        ASSERT_GT(p.idle_kb, 0) << args;
        EXPECT_EQ(p.ok, 0) << args;  // nothing of them opens
        EXPECT_LE(p.growth_kb(), kAllowedKb) << args;
    }
}

TEST_F(HostileFiles, HonestlyLargePicturesTakeTheirPixelsOnce) {
    const Bytes png = solid_png(10000, 12000);
    write("a.png", png);
    write("b.png", png);
    // Two of them in one archive, each deflated again: a few KB on disk.
    const Stream packed = deflated_bytes(png);
    write("two.vnp", zip_of({{"first.png", packed, std::uint32_t(png.size())},
                             {"second.png", packed, std::uint32_t(png.size())}}));
    EXPECT_LT(fs::file_size(dir_ / "two.vnp"), 64u << 10);

    struct Case {
        std::string args;
        int made;
    };
    // Thumbnails made at once on three threads hold one large picture between them.
    for (const Case& c : {Case{"open " + q("two.vnp"), 1}, Case{"thumbnail " + q("two.vnp"), 1},
                          Case{"thumbnail " + q("a.png") + " " + q("b.png") + " " + q("two.vnp"), 3}}) {
        const Probe p = run_probe(c.args);
        ASSERT_GT(p.idle_kb, 0) << c.args;
        EXPECT_EQ(p.ok, c.made) << c.args;
        EXPECT_LE(p.growth_kb(), kLargePictureKb + kAllowedKb) << c.args;
    }
}

}  // namespace
}  // namespace vx

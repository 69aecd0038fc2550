// The deflate block walk against zlib's own inflate stopping at block boundaries: the same final
// block on streams of every block type from libdeflate and zlib, and no answer for streams cut
// short or damaged.
#include "engine/io/deflate_blocks.hpp"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace vx::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where zlib finds the final block: the boundary before it and the end of its last code.
FinalBlock zlib_final_block(const Bytes& stream, std::size_t raw_size) {
    Bytes out(raw_size + 1);
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    FinalBlock found;
    while (inflate(&zs, Z_BLOCK) == Z_OK) {
        if (!(zs.data_type & 128)) continue;
        const std::uint64_t at = std::uint64_t(zs.total_in) * 8 - std::uint64_t(zs.data_type & 63);
        if (zs.data_type & 64) {
            found.end_bit = at;
            break;
        }
        found.start_bit = at;
    }
    inflateEnd(&zs);
    return found;
}

Bytes libdeflate_of(const Bytes& raw, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, raw.size()));
    out.resize(libdeflate_deflate_compress(c, raw.data(), raw.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

Bytes zlib_of(const Bytes& raw, int level, int strategy) {
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&zs, uLong(raw.size())) + 16);
    zs.next_in = const_cast<Bytef*>(raw.data());
    zs.avail_in = uInt(raw.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(DeflateBlocks, FinalBlockIsWhereZlibFindsIt) {
    // Text-like runs, noise (stored blocks), a single repeated byte, and a mix long enough for
    // several blocks with long codes.
    Bytes words, noise(300'000), flat(200'000, 7), mix;
    for (int i = 0; i < 40'000; ++i) {
        const std::string w = "row " + std::to_string(i * 7919 % 1000) + (i % 3 ? " pixel " : " band ");
        words.insert(words.end(), w.begin(), w.end());
    }
    std::uint32_t s = 5;
    for (std::uint8_t& v : noise) v = std::uint8_t((s = s * 1103515245u + 12345u) >> 24);
    for (int i = 0; i < 600'000; ++i) mix.push_back(std::uint8_t(i % 5000 < 2500 ? (s = s * 1103515245u + 12345u) >> 29 : i / 7));
    struct Case {
        std::string name;
        Bytes raw, stream;
    };
    std::vector<Case> cases;
    for (const auto& [name, raw] : {std::pair{"words", &words}, {"noise", &noise}, {"flat", &flat}, {"mix", &mix}}) {
        for (int level : {1, 6, 12}) cases.push_back({std::string(name) + " libdeflate " + std::to_string(level), *raw, libdeflate_of(*raw, level)});
        cases.push_back({std::string(name) + " zlib stored", *raw, zlib_of(*raw, 0, Z_DEFAULT_STRATEGY)});
        cases.push_back({std::string(name) + " zlib fixed", *raw, zlib_of(*raw, 6, Z_FIXED)});
        cases.push_back({std::string(name) + " zlib 9", *raw, zlib_of(*raw, 9, Z_DEFAULT_STRATEGY)});
    }
    cases.push_back({"empty", {}, libdeflate_of({}, 6)});
    for (const Case& c : cases) {
        const auto ours = find_final_block(c.stream);
        ASSERT_TRUE(ours) << c.name;
        const FinalBlock theirs = zlib_final_block(c.stream, c.raw.size());
        EXPECT_EQ(ours->start_bit, theirs.start_bit) << c.name;
        EXPECT_EQ(ours->end_bit, theirs.end_bit) << c.name;
        EXPECT_EQ((ours->end_bit + 7) / 8, c.stream.size()) << c.name;
    }
    // Cut short, or with its block type made the reserved one: no answer, never a read past the end.
    const Bytes whole = libdeflate_of(mix, 6);
    for (std::size_t keep : {std::size_t(0), std::size_t(1), whole.size() / 2, whole.size() - 1}) {
        EXPECT_FALSE(find_final_block(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(keep)))) << keep;
    }
    Bytes reserved = whole;
    reserved[0] |= 0x06;
    EXPECT_FALSE(find_final_block(reserved));
}

}  // namespace
}  // namespace vx::codec

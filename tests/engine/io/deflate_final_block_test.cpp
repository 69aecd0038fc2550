// Where libdeflate says a stream's final block lies (our copy records it; the PNG encoder joins
// its bands' streams there) against zlib's own inflate stopping at block boundaries: the same
// final block on streams of every block type and level, passed-through short inputs and several
// stored blocks included, and no answer after a call that wrote nothing.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

namespace vx::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FinalBlock {
    std::uint64_t start_bit = 0, end_bit = 0;
};

// Where zlib finds the final block: the boundary before it and the end of its last code; nothing
// when zlib does not read the stream through to its end.
std::optional<FinalBlock> zlib_final_block(const Bytes& stream) {
    Bytes out(1 << 16);
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = uInt(stream.size());
    FinalBlock found;
    bool ended = false;
    for (;;) {
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        if (inflate(&zs, Z_BLOCK) != Z_OK) break;
        if (!(zs.data_type & 128)) continue;
        const std::uint64_t at = std::uint64_t(zs.total_in) * 8 - std::uint64_t(zs.data_type & 63);
        if (zs.data_type & 64) {
            found.end_bit = at;
            ended = true;
            break;
        }
        found.start_bit = at;
    }
    inflateEnd(&zs);
    if (!ended) return std::nullopt;
    return found;
}

// Bytes of 21 values, value k about twice as rare as k - 1, with repeats at every distance: the
// codes run to the longest deflate allows, for literals, lengths and distances alike.
Bytes skewed(std::size_t n) {
    Bytes out;
    std::uint32_t s = 77;
    while (out.size() < n) {
        s = s * 1103515245u + 12345u;
        const std::uint32_t r = s >> 8;
        if ((r & 7) == 0 && out.size() > 40'000) {
            const std::size_t dist = std::size_t(1) << std::countr_zero((r >> 3) | (1u << 15));
            const std::size_t len = 3 + std::countr_zero((r >> 12) | (1u << 8)) * 9;
            for (std::size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist - (r >> 20 & 3)]);
        } else {
            out.push_back(std::uint8_t(std::countr_zero(r | (1u << 20))));
        }
    }
    out.resize(n);
    return out;
}

// The stream and where the compressor says its final block lies.
struct Compressed {
    Bytes stream;
    std::optional<FinalBlock> said;
};
Compressed libdeflate_of(const Bytes& raw, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Compressed out;
    out.stream.resize(libdeflate_deflate_compress_bound(c, raw.size()));
    out.stream.resize(libdeflate_deflate_compress(c, raw.data(), raw.size(), out.stream.data(), out.stream.size()));
    FinalBlock f;
    if (libdeflate_deflate_final_block(c, &f.start_bit, &f.end_bit)) out.said = f;
    libdeflate_free_compressor(c);
    return out;
}

TEST(DeflateFinalBlock, IsWhereZlibFindsIt) {
    // Text-like runs, noise (stored blocks, several per stream), a single repeated byte, a mix
    // long enough for several blocks, codes of every length, inputs short enough to be passed
    // through stored, and nothing.
    Bytes words, noise(300'000), flat(200'000, 7), mix;
    for (int i = 0; i < 40'000; ++i) {
        const std::string w = "row " + std::to_string(i * 7919 % 1000) + (i % 3 ? " pixel " : " band ");
        words.insert(words.end(), w.begin(), w.end());
    }
    std::uint32_t s = 5;
    for (std::uint8_t& v : noise) v = std::uint8_t((s = s * 1103515245u + 12345u) >> 24);
    for (int i = 0; i < 600'000; ++i)
        mix.push_back(std::uint8_t(i % 5000 < 2500 ? (s = s * 1103515245u + 12345u) >> 29 : i / 7));
    const Bytes skew = skewed(300'000), tiny(20, 9), exact_stored(65'535 * 2, 3);
    for (const auto& [name, raw] : {std::pair<const char*, const Bytes*>{"words", &words},
                                    {"noise", &noise},
                                    {"flat", &flat},
                                    {"mix", &mix},
                                    {"skewed", &skew},
                                    {"tiny", &tiny},
                                    {"two stored", &exact_stored}}) {
        for (int level : {0, 1, 6, 9, 12}) {
            const std::string what = std::string(name) + " at level " + std::to_string(level);
            const Compressed c = libdeflate_of(*raw, level);
            ASSERT_FALSE(c.stream.empty()) << what;
            ASSERT_TRUE(c.said) << what;
            const auto theirs = zlib_final_block(c.stream);
            ASSERT_TRUE(theirs) << what;
            EXPECT_EQ(c.said->start_bit, theirs->start_bit) << what;
            EXPECT_EQ(c.said->end_bit, theirs->end_bit) << what;
            EXPECT_EQ((c.said->end_bit + 7) / 8, c.stream.size()) << what;
        }
    }
    for (int level : {0, 6}) {
        const Compressed empty = libdeflate_of({}, level);
        ASSERT_TRUE(empty.said);
        EXPECT_EQ(empty.said->start_bit, 0u);
        EXPECT_EQ(zlib_final_block(empty.stream)->end_bit, empty.said->end_bit);
    }
}

// A call whose output did not fit wrote nothing, and the compressor says so rather than repeat
// the call before.
TEST(DeflateFinalBlock, NoAnswerAfterACallThatWroteNothing) {
    const Bytes raw = skewed(100'000);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes out(libdeflate_deflate_compress_bound(c, raw.size()));
    ASSERT_GT(libdeflate_deflate_compress(c, raw.data(), raw.size(), out.data(), out.size()), 0u);
    std::uint64_t start = 0, end = 0;
    EXPECT_TRUE(libdeflate_deflate_final_block(c, &start, &end));
    EXPECT_EQ(libdeflate_deflate_compress(c, raw.data(), raw.size(), out.data(), 100), 0u);
    EXPECT_FALSE(libdeflate_deflate_final_block(c, &start, &end));
    libdeflate_free_compressor(c);
}

}  // namespace
}  // namespace vx::codec

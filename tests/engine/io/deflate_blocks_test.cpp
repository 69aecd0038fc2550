// The deflate block walk against zlib's own inflate stopping at block boundaries: the same final
// block on streams of every block type from libdeflate and zlib (stored, fixed and dynamic blocks
// mixed in one stream, empty flush blocks, codes of every length up to 15 bits), and no answer for
// streams cut short or damaged where zlib finds none either.
#include "engine/io/deflate_blocks.hpp"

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

// One zlib stream of raw fed in pieces of `piece` bytes, each at the next of (level, strategy,
// flush): the level and strategy change between blocks, so stored, fixed and dynamic blocks
// follow one another, and the flushes add empty stored blocks (sync, full) and empty fixed ones
// (partial), which leave the next block off a byte boundary.
struct Piece {
    int level, strategy, flush;
};
Bytes zlib_pieces(const Bytes& raw, std::size_t piece, const std::vector<Piece>& plan) {
    z_stream zs{};
    deflateInit2(&zs, plan[0].level, Z_DEFLATED, -15, 8, plan[0].strategy);
    Bytes out(deflateBound(&zs, uLong(raw.size())) * 2 + 64 * (raw.size() / piece + 2));
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    for (std::size_t at = 0, k = 0; at < raw.size(); at += piece, ++k) {
        const Piece& p = plan[k % plan.size()];
        if (k) deflateParams(&zs, p.level, p.strategy);
        zs.next_in = const_cast<Bytef*>(raw.data() + at);
        zs.avail_in = uInt(std::min(piece, raw.size() - at));
        deflate(&zs, p.flush);
    }
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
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
    for (int i = 0; i < 600'000; ++i)
        mix.push_back(std::uint8_t(i % 5000 < 2500 ? (s = s * 1103515245u + 12345u) >> 29 : i / 7));
    Bytes skew = skewed(300'000);
    struct Case {
        std::string name;
        Bytes raw, stream;
    };
    std::vector<Case> cases;
    for (const auto& [name, raw] :
         {std::pair{"words", &words}, {"noise", &noise}, {"flat", &flat}, {"mix", &mix}, {"skewed", &skew}}) {
        for (int level : {1, 6, 12})
            cases.push_back(
                {std::string(name) + " libdeflate " + std::to_string(level), *raw, libdeflate_of(*raw, level)});
        cases.push_back({std::string(name) + " zlib stored", *raw, zlib_of(*raw, 0, Z_DEFAULT_STRATEGY)});
        cases.push_back({std::string(name) + " zlib fixed", *raw, zlib_of(*raw, 6, Z_FIXED)});
        cases.push_back({std::string(name) + " zlib 9", *raw, zlib_of(*raw, 9, Z_DEFAULT_STRATEGY)});
        cases.push_back({std::string(name) + " zlib mixed", *raw,
                         zlib_pieces(*raw, 7'000,
                                     {{9, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH},
                                      {0, Z_DEFAULT_STRATEGY, Z_PARTIAL_FLUSH},
                                      {6, Z_FIXED, Z_BLOCK},
                                      {1, Z_HUFFMAN_ONLY, Z_FULL_FLUSH},
                                      {6, Z_RLE, Z_PARTIAL_FLUSH}})});
    }
    // The last piece flushed: the final block is an empty one after them.
    cases.push_back(
        {"mix ends flushed", mix, zlib_pieces(mix, mix.size(), {{6, Z_DEFAULT_STRATEGY, Z_PARTIAL_FLUSH}})});
    cases.push_back({"empty", {}, libdeflate_of({}, 6)});
    for (const Case& c : cases) {
        const auto ours = find_final_block(c.stream);
        ASSERT_TRUE(ours) << c.name;
        const auto theirs = zlib_final_block(c.stream);
        ASSERT_TRUE(theirs) << c.name;
        EXPECT_EQ(ours->start_bit, theirs->start_bit) << c.name;
        EXPECT_EQ(ours->end_bit, theirs->end_bit) << c.name;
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

// A stream cut anywhere short of its last byte is no whole stream, whatever block the cut falls
// in; bytes changed anywhere give zlib's answer wherever zlib reads the stream through (it
// checks more, such as distances reaching before the start, so it may refuse where the walk
// goes on), and never a read past the end (the sanitizer builds check that).
TEST(DeflateBlocks, CutOrDamagedStreams) {
    const Bytes raw = skewed(30'000);
    const Bytes mixed = zlib_pieces(
        raw, 2'500,
        {{9, Z_DEFAULT_STRATEGY, Z_PARTIAL_FLUSH}, {0, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH}, {6, Z_FIXED, Z_NO_FLUSH}});
    ASSERT_TRUE(find_final_block(mixed));
    for (std::size_t keep = 0; keep < mixed.size(); ++keep)
        EXPECT_FALSE(find_final_block(std::span(mixed.data(), keep))) << keep;

    std::size_t agreed = 0;
    for (const Bytes& stream : {mixed, libdeflate_of(raw, 6)}) {
        std::uint32_t s = 3;
        for (std::size_t at = 0; at < stream.size(); at += 1 + (s >> 28)) {
            s = s * 1103515245u + 12345u;
            Bytes damaged = stream;
            damaged[at] ^= std::uint8_t(1u << (s >> 29));
            const auto ours = find_final_block(damaged);
            const auto theirs = zlib_final_block(damaged);
            if (!theirs) continue;
            ++agreed;
            ASSERT_TRUE(ours) << at;
            EXPECT_EQ(ours->start_bit, theirs->start_bit) << at;
            EXPECT_EQ(ours->end_bit, theirs->end_bit) << at;
        }
    }
    EXPECT_GT(agreed, 0u);
}

}  // namespace
}  // namespace vx::codec

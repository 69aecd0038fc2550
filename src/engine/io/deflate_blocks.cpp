// The deflate block walk (RFC 1951): block headers and every code are read, extra bits and
// stored data skipped, and nothing is written, so finding a stream's final block costs less
// than half of inflating it. Codes of up to 10 bits are looked up in one table, longer ones
// decoded bit by bit in canonical order.
#include "engine/io/deflate_blocks.hpp"

#include <array>
#include <cstring>

namespace vx::codec {

namespace {

class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> bytes) : p_(bytes.data()), n_(bytes.size()) {}
    // The next bits, at least 57 of them; past the end they read as zeros.
    std::uint64_t peek() const {
        const std::size_t byte = std::size_t(pos_ >> 3);
        std::uint64_t v = 0;
        if (byte + 8 <= n_) {
            std::memcpy(&v, p_ + byte, 8);
        } else {
            for (std::size_t i = 0; byte + i < n_ && i < 8; ++i) v |= std::uint64_t(p_[byte + i]) << (8 * i);
        }
        return v >> (pos_ & 7);
    }
    std::uint32_t take(int k) {
        const std::uint32_t v = std::uint32_t(peek() & ((std::uint64_t(1) << k) - 1));
        pos_ += std::uint64_t(k);
        return v;
    }
    void skip(std::uint64_t k) { pos_ += k; }
    void to_byte() { pos_ = (pos_ + 7) & ~std::uint64_t(7); }
    std::uint64_t pos() const { return pos_; }
    bool overrun() const { return pos_ > std::uint64_t(n_) * 8; }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::uint64_t pos_ = 0;
};

constexpr int kLutBits = 10;

class Huffman {
public:
    // False for lengths that over-subscribe the code space.
    bool build(const std::uint8_t* lengths, int n) {
        count_.fill(0);
        for (int s = 0; s < n; ++s) ++count_[lengths[s]];
        count_[0] = 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left = left * 2 - count_[len];
            if (left < 0) return false;
        }
        std::array<std::uint16_t, 16> offset{}, next{};
        for (int len = 1; len < 15; ++len) offset[len + 1] = std::uint16_t(offset[len] + count_[len]);
        for (int len = 1; len < 15; ++len) next[len + 1] = std::uint16_t((next[len] + count_[len]) << 1);
        lut_.fill(0);
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (len == 0) continue;
            sorted_[offset[len]++] = std::uint16_t(s);
            const std::uint32_t code = next[len]++;
            if (len > kLutBits) continue;
            std::uint32_t reversed = 0;
            for (int i = 0; i < len; ++i) reversed |= ((code >> i) & 1u) << (len - 1 - i);
            for (std::uint32_t i = reversed; i < (1u << kLutBits); i += 1u << len)
                lut_[i] = std::uint16_t(s << 4 | len);
        }
        return true;
    }
    // How many bits the literals at the start of v take whose codes the table holds, as far as
    // `room` bits reach.
    int skip_literals(std::uint64_t v, int room) const {
        int used = 0;
        while (used + kLutBits <= room) {
            const std::uint16_t e = lut_[(v >> used) & ((1u << kLutBits) - 1)];
            if (!e || (e >> 4) >= 256) break;
            used += e & 15;
        }
        return used;
    }
    // The next symbol, or -1 when the bits are no code.
    int decode(Bits& bits) const {
        const std::uint64_t v = bits.peek();
        if (const std::uint16_t e = lut_[v & ((1u << kLutBits) - 1)]) {
            bits.skip(e & 15);
            return e >> 4;
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= int((v >> (len - 1)) & 1);
            const int count = count_[len];
            if (code - first < count) {
                bits.skip(std::uint64_t(len));
                return sorted_[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<std::uint16_t, 1 << kLutBits> lut_{};
    std::array<std::uint16_t, 16> count_{};
    std::array<std::uint16_t, 320> sorted_{};
};

constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed codes of block type 1.
struct FixedCodes {
    Huffman literals, distances;
    FixedCodes() {
        std::uint8_t lengths[288];
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        literals.build(lengths, 288);
        std::uint8_t five[30];
        std::memset(five, 5, sizeof five);
        distances.build(five, 30);
    }
};

// Reads a dynamic block's code lengths and builds its two codes.
bool read_dynamic_codes(Bits& bits, Huffman& literals, Huffman& distances) {
    const int nlit = int(bits.take(5)) + 257, ndist = int(bits.take(5)) + 1, nclen = int(bits.take(4)) + 4;
    if (nlit > 286 || ndist > 30) return false;
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint8_t clen[19] = {};
    for (int i = 0; i < nclen; ++i) clen[kOrder[i]] = std::uint8_t(bits.take(3));
    Huffman lengths_code;
    if (!lengths_code.build(clen, 19)) return false;
    std::uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < nlit + ndist;) {
        const int sym = lengths_code.decode(bits);
        if (sym < 0 || bits.overrun()) return false;
        if (sym < 16) {
            lengths[i++] = std::uint8_t(sym);
            continue;
        }
        int repeat = 0;
        std::uint8_t value = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + int(bits.take(2));
        } else if (sym == 17) {
            repeat = 3 + int(bits.take(3));
        } else {
            repeat = 11 + int(bits.take(7));
        }
        if (i + repeat > nlit + ndist) return false;
        std::memset(lengths + i, value, std::size_t(repeat));
        i += repeat;
    }
    if (lengths[256] == 0) return false;
    return literals.build(lengths, nlit) && distances.build(lengths + nlit, ndist);
}

// Walks a compressed block's codes up to its end-of-block code. Runs of literals, most of a
// photograph's codes, are skipped several to one read of the bits.
bool skip_codes(Bits& bits, const Huffman& literals, const Huffman& distances) {
    for (;;) {
        if (bits.overrun()) return false;
        bits.skip(std::uint64_t(literals.skip_literals(bits.peek(), 57)));
        int sym = literals.decode(bits);
        if (sym < 0) return false;
        if (sym < 256) continue;
        if (sym == 256) return true;
        sym -= 257;
        if (sym >= 29) return false;
        bits.skip(kLengthExtra[sym]);
        const int d = distances.decode(bits);
        if (d < 0 || d >= 30) return false;
        bits.skip(kDistanceExtra[d]);
    }
}

}  // namespace

std::optional<FinalBlock> find_final_block(std::span<const std::uint8_t> stream) {
    static const FixedCodes kFixed;
    Bits bits(stream);
    Huffman literals, distances;
    for (;;) {
        const std::uint64_t start = bits.pos();
        const bool final = bits.take(1) != 0;
        const std::uint32_t type = bits.take(2);
        if (type == 0) {
            bits.to_byte();
            const std::uint32_t len = bits.take(16), nlen = bits.take(16);
            if (len != (~nlen & 0xFFFFu)) return std::nullopt;
            bits.skip(std::uint64_t(len) * 8);
        } else if (type == 1) {
            if (!skip_codes(bits, kFixed.literals, kFixed.distances)) return std::nullopt;
        } else if (type == 2) {
            if (!read_dynamic_codes(bits, literals, distances) || !skip_codes(bits, literals, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (bits.overrun()) return std::nullopt;
        if (final) return FinalBlock{start, bits.pos()};
    }
}

}  // namespace vx::codec

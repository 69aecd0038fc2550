// The deflate block walk (RFC 1951): block headers and every code are read, extra bits and
// stored data skipped, and nothing is written. It is built like a table-driven inflater: the
// bit buffer is refilled 64 bits at a time, and each code is one lookup in a table indexed by
// the next bits (a second one for codes longer than the table), whose entry says how many bits
// the code and its extra bits take, so a match costs two lookups and a literal one. Past the
// end the reader supplies zeros and notes how far it went; no read ever leaves the stream.
#include "engine/io/deflate_blocks.hpp"

#include <array>
#include <cstring>

namespace vx::codec {

namespace {

class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> bytes) : p_(bytes.data()), n_(bytes.size()) {}

    // At least 56 bits in the buffer; false once the reads have gone wholly past the end.
    bool refill() {
        if (pos_ + 8 <= n_) {
            std::uint64_t v;
            std::memcpy(&v, p_ + pos_, 8);
            // The bytes already partly held are loaded again at the same place: the or leaves
            // their bits as they are.
            buf_ |= v << left_;
            pos_ += (63 - left_) >> 3;
            left_ |= 56;
            return true;
        }
        return refill_tail();
    }
    std::uint64_t peek() const { return buf_; }
    void consume(unsigned k) {
        buf_ >>= k;
        left_ -= k;
    }
    // The next k <= 32 bits.
    bool take(unsigned k, std::uint32_t& v) {
        if (left_ < k && !refill()) return false;
        v = std::uint32_t(buf_ & ((std::uint64_t(1) << k) - 1));
        consume(k);
        return true;
    }
    void to_byte() { consume(left_ & 7); }
    // Skips whole bytes from a byte boundary.
    bool skip_bytes(std::size_t k) {
        const std::size_t held = left_ / 8;
        if (k <= held) {
            consume(unsigned(k * 8));
            return true;
        }
        pos_ += k - held;
        buf_ = 0;
        left_ = 0;
        return pos_ <= n_;
    }
    std::uint64_t pos() const { return std::uint64_t(pos_) * 8 - left_; }
    bool overrun() const { return pos() > std::uint64_t(n_) * 8; }

private:
    bool refill_tail() {
        for (; left_ < 56; left_ += 8, ++pos_)
            if (pos_ < n_) buf_ |= std::uint64_t(p_[pos_]) << left_;
        // More than eight bytes past the end means more than the whole buffer lies past it.
        return pos_ <= n_ + 8;
    }

    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;    // the next byte to load
    std::uint64_t buf_ = 0;  // bits above left_ are zero or the stream's own next bits
    unsigned left_ = 0;
};

// A table entry: the bits to consume (the code and its extra bits) and what the code is. A subtable entry keeps, instead, where its subtable
// starts and how many bits index it.
constexpr std::uint32_t kLiteral = 1u << 8;
constexpr std::uint32_t kEnd = 1u << 9;   // the end-of-block code
constexpr std::uint32_t kSub = 1u << 10;  // a code longer than the table: look further
constexpr std::uint32_t kBad = 1u << 11;  // no code, or a symbol deflate does not use
constexpr std::uint32_t kKinds = kLiteral | kEnd | kSub | kBad;
// Anything else is a length or distance code, whose bits are all that matter.

constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class Alphabet { Literals, Distances, Lengths };

// The entry of one symbol of code length len.
std::uint32_t entry_of(Alphabet a, int symbol, int len) {
    switch (a) {
        case Alphabet::Literals:
            if (symbol < 256) return kLiteral | std::uint32_t(len);
            if (symbol == 256) return kEnd | std::uint32_t(len);
            if (symbol - 257 < 29) return std::uint32_t(len + kLengthExtra[symbol - 257]);
            return kBad;
        case Alphabet::Distances: return symbol < 30 ? std::uint32_t(len + kDistanceExtra[symbol]) : kBad;
        case Alphabet::Lengths: break;
    }
    // The code-length alphabet reports its symbol: the walk acts on each one.
    return std::uint32_t(symbol) << 16 | std::uint32_t(len);
}

// A canonical Huffman code as a lookup table of the entries above: 2^B entries indexed by the next B
// bits, then the subtables of codes longer than B. Each subtable belongs to one B-bit prefix and
// is indexed by the bits after it, as many as its prefix's longest code needs; there is at most
// one per symbol, so N symbols never need more than N * 2^(L - B) subtable entries, L being the
// longest code the alphabet allows.
template <int B, int N, int L = 15>
class Table {
public:
    static constexpr std::uint32_t kMask = (1u << B) - 1;

    // False for lengths that over-subscribe the code space; codes left unused decode as kBad.
    bool build(const std::uint8_t* lengths, int n, Alphabet alphabet) {
        std::array<int, 16> count{};
        for (int s = 0; s < n; ++s) ++count[lengths[s]];
        count[0] = 0;
        int left = 1;
        for (int len = 1; len <= L; ++len) {
            left = left * 2 - count[len];
            if (left < 0) return false;
        }
        std::array<std::uint32_t, 16> next{};
        for (int len = 1; len < 15; ++len) next[len + 1] = (next[len] + std::uint32_t(count[len])) << 1;
        std::array<std::uint16_t, N> code{};          // each symbol's code, first bit lowest
        std::array<std::uint8_t, 1u << B> longest{};  // per prefix: its longest code beyond B
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (len == 0) continue;
            const std::uint32_t c = next[len]++;
            std::uint32_t reversed = 0;
            for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1u) << (len - 1 - i);
            code[s] = std::uint16_t(reversed);
            if (len > B) {
                std::uint8_t& l = longest[reversed & kMask];
                l = std::max(l, std::uint8_t(len - B));
            }
        }
        std::fill(entries_.begin(), entries_.begin() + (1u << B), kBad);
        std::uint32_t used = 1u << B;
        for (std::uint32_t prefix = 0; prefix <= kMask; ++prefix) {
            if (!longest[prefix]) continue;
            const std::uint32_t size = 1u << longest[prefix];
            entries_[prefix] = kSub | used << 16 | std::uint32_t(longest[prefix]) << 12;
            std::fill(entries_.begin() + used, entries_.begin() + used + size, kBad);
            used += size;
        }
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (len == 0) continue;
            const std::uint32_t e = entry_of(alphabet, s, len);
            if (len <= B) {
                for (std::uint32_t i = code[s]; i <= kMask; i += 1u << len) entries_[i] = e;
                continue;
            }
            const std::uint32_t sub = entries_[code[s] & kMask];
            const std::uint32_t start = sub >> 16, bits = (sub >> 12) & 15;
            for (std::uint32_t i = std::uint32_t(code[s]) >> B; i < (1u << bits); i += 1u << (len - B))
                entries_[start + i] = e;
        }
        return true;
    }

    // The entry for the bits at the bottom of v, which hold at least the longest code.
    std::uint32_t find(std::uint64_t v) const {
        const std::uint32_t e = entries_[v & kMask];
        if (!(e & kSub)) return e;
        return entries_[(e >> 16) + ((v >> B) & ((1u << ((e >> 12) & 15)) - 1))];
    }
    std::uint32_t first(std::uint64_t v) const { return entries_[v & kMask]; }

private:
    std::array<std::uint32_t, (1u << B) + (L > B ? N << (L - B) : 0)> entries_;  // filled by build
};

// Sizes that suit a photograph's bands, whose blocks are short (some 6 KB each): a larger table
// costs more to fill per block than its fewer second lookups save.
using LiteralTable = Table<10, 288>;
using DistanceTable = Table<8, 32>;
using LengthsTable = Table<7, 19, 7>;

// The fixed codes of block type 1.
struct FixedCodes {
    LiteralTable literals;
    DistanceTable distances;
    FixedCodes() {
        std::uint8_t lengths[288];
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        literals.build(lengths, 288, Alphabet::Literals);
        std::uint8_t five[32];
        std::memset(five, 5, sizeof five);
        distances.build(five, 32, Alphabet::Distances);
    }
};

// Reads a dynamic block's code lengths and builds its two codes.
bool read_dynamic_codes(Bits& bits, LiteralTable& literals, DistanceTable& distances) {
    std::uint32_t hlit, hdist, hclen;
    if (!bits.take(5, hlit) || !bits.take(5, hdist) || !bits.take(4, hclen)) return false;
    const int nlit = int(hlit) + 257, ndist = int(hdist) + 1, nclen = int(hclen) + 4;
    if (nlit > 286 || ndist > 30) return false;
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint8_t clen[19] = {};
    for (int i = 0; i < nclen; ++i) {
        std::uint32_t v;
        if (!bits.take(3, v)) return false;
        clen[kOrder[i]] = std::uint8_t(v);
    }
    LengthsTable lengths_code;
    if (!lengths_code.build(clen, 19, Alphabet::Lengths)) return false;
    std::uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < nlit + ndist;) {
        if (!bits.refill()) return false;
        const std::uint32_t e = lengths_code.find(bits.peek());
        if (e & kBad) return false;
        bits.consume(e & 0xFF);
        const int sym = int(e >> 16);
        if (sym < 16) {
            lengths[i++] = std::uint8_t(sym);
            continue;
        }
        std::uint32_t extra = 0;
        int repeat = 0;
        std::uint8_t value = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            if (!bits.take(2, extra)) return false;
            repeat = 3 + int(extra);
        } else if (sym == 17) {
            if (!bits.take(3, extra)) return false;
            repeat = 3 + int(extra);
        } else {
            if (!bits.take(7, extra)) return false;
            repeat = 11 + int(extra);
        }
        if (i + repeat > nlit + ndist) return false;
        std::memset(lengths + i, value, std::size_t(repeat));
        i += repeat;
    }
    if (lengths[256] == 0) return false;
    return literals.build(lengths, nlit, Alphabet::Literals) &&
           distances.build(lengths + nlit, ndist, Alphabet::Distances);
}

// Walks a compressed block's codes up to its end-of-block code. After a refill the buffer holds
// 56 bits: four literal codes of at most 10 bits (the table's; longer ones take the second
// lookup), or a length code with its extra bits (at most 20) and then a distance code with its
// own (at most 28). The reader is worked on as a
// local copy, which the compiler keeps in registers: the tables' loads could otherwise alias it.
bool skip_codes(Bits& shared, const LiteralTable& literals, const DistanceTable& distances) {
    Bits bits = shared;
    bool ended = false;
    for (;;) {
        if (!bits.refill()) break;
        std::uint32_t e = literals.first(bits.peek());
        if (e & kLiteral) {
            bits.consume(e & 0xFF);
            e = literals.first(bits.peek());
            if (e & kLiteral) {
                bits.consume(e & 0xFF);
                e = literals.first(bits.peek());
                if (e & kLiteral) {
                    bits.consume(e & 0xFF);
                    e = literals.first(bits.peek());
                    if (e & kLiteral) {
                        bits.consume(e & 0xFF);
                        continue;
                    }
                }
            }
            // At least 26 bits are left: enough to look the code up, not to walk a match.
            if (!bits.refill()) break;
        }
        if (e & kSub) e = literals.find(bits.peek());
        if (e & kKinds) {
            if (e & kLiteral) {
                bits.consume(e & 0xFF);
                continue;
            }
            if (e & kEnd) {
                bits.consume(e & 0xFF);
                ended = true;
            }
            break;
        }
        bits.consume(e & 0xFF);
        const std::uint32_t d = distances.find(bits.peek());
        if (d & kBad) break;
        bits.consume(d & 0xFF);
    }
    shared = bits;
    return ended;
}

}  // namespace

std::optional<FinalBlock> find_final_block(std::span<const std::uint8_t> stream) {
    static const FixedCodes kFixed;
    Bits bits(stream);
    LiteralTable literals;
    DistanceTable distances;
    for (;;) {
        const std::uint64_t start = bits.pos();
        std::uint32_t final = 0, type = 0;
        if (!bits.take(1, final) || !bits.take(2, type)) return std::nullopt;
        if (type == 0) {
            bits.to_byte();
            std::uint32_t len, nlen;
            if (!bits.take(16, len) || !bits.take(16, nlen)) return std::nullopt;
            if (len != (~nlen & 0xFFFFu) || !bits.skip_bytes(len)) return std::nullopt;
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

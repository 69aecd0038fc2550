// Where the blocks of a raw deflate stream lie, found by walking its codes without producing
// any output: the PNG encoder needs where a stream's final block starts and ends to join
// streams that libdeflate, which always ends with a final block, wrote one band at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vx::codec {

struct FinalBlock {
    std::uint64_t start_bit = 0;  // the first bit of its header (its final-block bit)
    std::uint64_t end_bit = 0;    // just past its end-of-block code
};

// The final block of a raw deflate stream, counting bits from the first byte's lowest; nothing
// when the bytes are no whole valid stream.
std::optional<FinalBlock> find_final_block(std::span<const std::uint8_t> stream);

}  // namespace vx::codec

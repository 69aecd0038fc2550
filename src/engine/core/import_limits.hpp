// The limits every picture, layer and canvas from outside is held to, and the pixel budget one
// import shares between its pictures.
#pragma once

#include <cstdint>

namespace vx {

// Import limits (inclusive: a value equal to the limit passes).
inline constexpr std::uint32_t kMaxImportSide = 32768;
inline constexpr std::uint64_t kMaxImportPixels = 120'000'000;
inline constexpr std::uint64_t kMaxDecodedBytes = 512ull << 20;
inline constexpr std::uint64_t kDecoderMemoryLimit = 512ull << 20;
inline constexpr std::uint64_t kImportBudgetPixels = 192ull << 20;

// The pixels one import may still decode; shared by every picture of that import.
struct ImportBudget {
    std::uint64_t remaining = kImportBudgetPixels;
};

}  // namespace vx

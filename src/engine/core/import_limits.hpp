// The limits every picture, layer and canvas from outside is held to, and the pixel budget one
// import shares between its pictures.
#pragma once

#include <cmath>
#include <cstdint>

namespace vx {

// Import limits (inclusive: a value equal to the limit passes).
inline constexpr std::uint32_t kMaxImportSide = 32768;
inline constexpr std::uint64_t kMaxImportPixels = 120'000'000;
inline constexpr std::uint64_t kMaxDecodedBytes = 512ull << 20;
inline constexpr std::uint64_t kDecoderMemoryLimit = 512ull << 20;
inline constexpr std::uint64_t kImportBudgetPixels = 192ull << 20;

// Engine calls refuse points farther than this from the origin (in canvas or layer pixels):
// far beyond every canvas and layer position the limits admit, and near enough that a single-
// precision position is exact to a pixel and no integer arithmetic on it can overflow.
inline constexpr float kMaxEngineCoordinate = 1.0e7f;
inline bool is_sane_coordinate(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxEngineCoordinate; }

// The pixels one import may still decode; shared by every picture of that import.
struct ImportBudget {
    std::uint64_t remaining = kImportBudgetPixels;
};

}  // namespace vx

// Bounds on what the text renderers are given. A text spec may come from a damaged or hostile
// project file, and rendering cannot fail, so every length is made finite and clamped here and
// every picture is kept within the import limits of pictures (the same side and pixel limits
// the project readers enforce), clipped at its right and bottom edges when it would be larger.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/import_limits.hpp"
#include "engine/document/document.hpp"

namespace vx {

inline constexpr std::uint32_t kMaxTextPictureSide = kMaxImportSide;
inline constexpr std::uint64_t kMaxTextPicturePixels = kMaxImportPixels;

inline constexpr float kMaxTextSize = 4096.0f;        // size, letter spacing, line extra (px)
inline constexpr float kMaxTextOutline = 256.0f;      // outline width (px)
inline constexpr float kMaxTextLineHeight = 64.0f;    // line height factor
inline constexpr float kMaxTextLineWidth = 32768.0f;  // wrapping width (px)

// The spec with every number finite and within the bounds above: a value that is not a
// number takes its default (no wrapping width for max_width), the others are clamped.
TextSpec bounded_text_spec(const TextSpec& spec);

// A float pixel count as u32: negative and not-a-number give 0, large values saturate.
std::uint32_t to_pixel_count(float v);

// The picture size within the limits: each side at most kMaxTextPictureSide, then the height
// cut so that width x height stays within kMaxTextPicturePixels.
std::pair<std::uint32_t, std::uint32_t> bounded_picture_size(std::uint32_t width, std::uint32_t height);

}  // namespace vx

// A bitmap copy made on the worker pool: whole-picture effects that start from a copy of their
// source would otherwise pay one sequential pass over fresh pages first.
#pragma once

#include <span>

#include "engine/core/bitmap.hpp"

namespace vx {

inline RgbaBitmap pooled_copy(const RgbaBitmap& src) {
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    par_copy_chunks(std::span<std::uint8_t>(out.pixels.data(), out.pixels.size()),
                    std::span<const std::uint8_t>(src.pixels.data(), src.pixels.size()), kCopyChunk);
    return out;
}

}  // namespace vx

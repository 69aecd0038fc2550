// The fast fill: closes a hole by marching from its border inwards in order of arrival time,
// giving each newly reached pixel a weighted mean of the known pixels around it (Telea's
// fast-marching inpainting). Also the float crop and the write-back that both removal modes use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// Four f32 channels R, G, B, A on 0..255, row-major.
struct FloatRegion {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    HugeVec<float> pixels;  // width x height x 4
    float* at(std::uint64_t x, std::uint64_t y) { return pixels.data() + (y * width + x) * 4; }
    const float* at(std::uint64_t x, std::uint64_t y) const { return pixels.data() + (y * width + x) * 4; }
};

enum class FillFlag : std::uint8_t { Known = 0, Band = 1, Inside = 2 };

// Array heap of (index, arrival time), smallest key first; equal keys keep the order the
// push and pop procedures give them (the fill order depends on it).
class MinQueue {
public:
    struct Item {
        std::uint64_t index = 0;
        float key = 0.0f;
    };
    void push(std::uint64_t index, float key);
    std::optional<Item> pop();
    bool empty() const { return heap_.empty(); }
    void reserve(std::size_t n) { heap_.reserve(n); }

private:
    void sift_up(std::size_t slot);
    std::vector<Item> heap_;
};

// The rectangle as floats, each byte unchanged; the part outside the picture is cut off.
FloatRegion crop_to_float(const RgbaBitmap& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                          std::uint32_t height);

// A copy of the picture where every region pixel with a non-zero flag takes the region's
// channels, clamped to 0..255 and truncated.
RgbaBitmap paste_region(const RgbaBitmap& picture, const FloatRegion& region, std::span<const std::uint8_t> flags,
                        std::uint32_t x0, std::uint32_t y0);

// Fills, in place, the region pixels whose mask byte is non-zero, as far as known pixels
// connect to them. The mask holds at least width x height bytes.
void inpaint_telea(FloatRegion& region, std::span<const std::uint8_t> mask, float radius);

// The hole (mask bytes of 128 and more) closed by the fast fill; a copy when there is none.
RgbaBitmap inpaint_fast(const RgbaBitmap& picture, const GrayMask& mask, float radius);

// The box of the mask bytes >= 128: x0, y0, x1, y1 with exclusive ends; none when empty.
struct HoleBox {
    std::uint32_t x0, y0, x1, y1;
};
std::optional<HoleBox> hole_box(const GrayMask& mask);

}  // namespace vx

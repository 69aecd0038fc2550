// Edge-preserving smoothing of one float plane steered by a second (guided filtering): the
// cut-out pulls its soft mask onto the picture's edges with it, and Retouch Smooth filters each
// colour channel with the picture's grey values as the guide. The local means are three-pass
// box blurs with the radius as their sigma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/core/bitmap.hpp"

namespace vx {

// q = clamp(mean(a) I + mean(b), 0, 1) over width x height values; guide and input on 0..1.
// Pixels beyond the shorter slice count as 0. Width or height 0 gives an empty result.
HugeVec<float> refine_mask(std::span<const float> guide, std::span<const float> input, std::uint32_t width,
                           std::uint32_t height, float radius, float epsilon);

// What refine_mask works out of the guide alone (its values, their local mean, and the local
// variance plus epsilon), made once for several inputs with the same guide, radius and epsilon.
struct GuidedGuide {
    std::uint32_t width = 0, height = 0;
    float radius = 0.0f;
    HugeVec<float> I, mean_I, denominator;
};
GuidedGuide prepare_guide(HugeVec<float> guide, std::uint32_t width, std::uint32_t height, float radius, float epsilon);
// refine_mask of one input with a prepared guide: the same values.
HugeVec<float> refine_with_guide(const GuidedGuide& guide, std::span<const float> input);
// The same with the input plane turned into the result in place (grown to width x height with
// zeros); scratch is a second plane the call may use, kept by callers that filter several.
void refine_in_place(const GuidedGuide& guide, HugeVec<float>& plane, HugeVec<float>& scratch);

// refine_mask of a guide and input the caller makes a stretch of a row at a time, with a result
// it takes the same way, so that no plane of the picture's size is held: the filter's blurs run
// in bands of rows chained one behind the other. guide(y, x0, x1, dst) and input(y, x0, x1, dst)
// write the values of columns [x0, x1) of row y; store(y, x0, x1, q) takes the result of those
// columns. All three are called from several threads at once on disjoint stretches; a stretch
// may be loaded more than once, and every stretch of the result is stored exactly once. The
// same values as refine_mask.
using GuidedRowLoad = std::function<void(std::size_t y, std::size_t x0, std::size_t x1, float* dst)>;
using GuidedRowStore = std::function<void(std::size_t y, std::size_t x0, std::size_t x1, const float* q)>;
void refine_streamed(std::uint32_t width, std::uint32_t height, float radius, float epsilon, const GuidedRowLoad& guide,
                     const GuidedRowLoad& input, const GuidedRowStore& store);

// (0.299 R + 0.587 G + 0.114 B) / 255 of every pixel: the grey guide of the cut-out and Retouch.
HugeVec<float> grey_guide(const RgbaBitmap& src);
// The same of the one pixel at p (four bytes).
inline float grey_of(const std::uint8_t* p) {
    return (0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2])) / 255.0f;
}

}  // namespace vx

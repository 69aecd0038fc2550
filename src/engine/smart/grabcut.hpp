// Subject cut-out: iterated graph-cut segmentation on a reduced working copy. Every working pixel
// carries a four-valued label; foreground-like and background-like colours are each modelled by a
// five-component mixture, a graph of 8-neighbour links (cheap to cut across colour edges) and
// terminal links from the two mixtures is cut at its minimum, the probable labels follow the
// cut and the models are refitted. The labels are then smoothed, enlarged to full size,
// optionally snapped to the picture's edges by the guided filter and feathered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <atomic>
#include <stop_token>
#include <utility>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/smart/colour_model.hpp"

namespace vx {

struct GrabCutParams {
    std::uint64_t iterations = 5;  // model-and-cut rounds; 0 counts as 1
    std::uint32_t size = 360;      // longest side of the working copy
    float feather = 1.5f;          // sigma of a final blur in full-size pixels, used above 0.3
    std::uint8_t edge_aware = 1;   // run the guided edge refinement
};

// A rectangle of the input bitmap in pixels.
struct CutBox {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
};

// Hint bytes, one per input pixel.
enum CutHint : std::uint8_t { kCutHintNone = 0, kCutHintKeep = 1, kCutHintErase = 2 };

// Working labels; bit 1 clear and value 1 means foreground-like (1 and 3).
enum CutLabel : std::uint8_t {
    SureBackground = 0,
    SureForeground = 1,
    ProbableBackground = 2,
    ProbableForeground = 3,
};
inline bool is_foreground_like(std::uint8_t label) { return (label & ~std::uint8_t(2)) == 1; }

// The hard-link capacity of the definite labels.
inline constexpr float kCutHardLink = 450.0f;

// The subject mask of the input's size (255 subject, 0 background). Hints that are not exactly
// width x height bytes are ignored.
GrayMask grabcut(const RgbaBitmap& input, const std::optional<CutBox>& box,
                 const std::optional<std::vector<std::uint8_t>>& hints, const GrabCutParams& params);
// The same, ending early with no mask once `stop` is requested (between and inside the cuts).
// With `progress` the share of the work done so far (0 to 1, never going back) is stored there
// as it goes: the working copy, each cut, the refinement at full size a band at a time, the
// feathering and the output.
std::optional<GrayMask> grabcut(const RgbaBitmap& input, const std::optional<CutBox>& box,
                                const std::optional<std::vector<std::uint8_t>>& hints, const GrabCutParams& params,
                                const std::stop_token& stop, std::atomic<float>* progress = nullptr);

// Indices, ascending, of the foreground-like labels (foreground set) or the background-like ones.
std::vector<std::size_t> collect_label_indices(std::span<const std::uint8_t> labels, bool foreground);

// What one iteration's terminal capacities are computed from.
struct CutContext {
    std::span<const std::uint8_t> labels;
    std::span<const ColorSample> samples;
    const Gmm* foreground = nullptr;
    const Gmm* background = nullptr;
    float hard_cap = kCutHardLink;
};

// (source capacity, sink capacity) of a working pixel; the source side is the foreground.
std::pair<float, float> terminal_caps(std::size_t index, const CutContext& context);

}  // namespace vx

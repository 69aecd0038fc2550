// Object removal by patch search: for every pixel whose patch touches the hole, the position of
// a fully known patch elsewhere (a nearest-neighbour field), improved by propagation and random
// search and turned into colours by letting the overlapping patches vote. The search runs on a
// pyramid, coarse to fine, inside a working rectangle around the hole; the coarsest level is
// first filled from its border inwards by copying the best matches of the known surroundings
// (the search starts on the coarsest level that has enough known patches to choose from; there
// patches are compared by the texture energy of their fine pixels too, carried into the hole
// from its border, so that a textured surrounding is not continued by a smooth one); the finer
// levels refine the matches carried up to them within a short reach instead of searching anew,
// so no structure appears at full size that the coarse level did not choose. The finished fill
// is rebuilt from the steps its sources take, so that neighbours copied from unlike sources meet
// in a ramp rather than a jump, and blended into its border in the gradient domain. The working
// rectangle's margin follows the hole's shorter side, so a strip takes its patches from beside
// it. A long thin hole (a stroke) keeps only the detail of the patch fill, on the smooth fill
// from its borders. The fast fill is the fast mode and the fallback.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/smart/fast_fill.hpp"

namespace vx {

struct InpaintParams {
    std::uint64_t radius = 3;      // patch radius; 0 counts as 1
    std::uint64_t iterations = 4;  // + 2 on the coarser levels, at least 2 on the finest
    std::uint64_t passes = 4;      // scans per iteration, alternately forward and backward
    std::uint64_t seed = 1234;
};

// One level of the pyramid: its pixels and hole flags (1 hole, 0 known).
struct PyramidLevel {
    FloatRegion region;
    std::vector<std::uint8_t> hole;
};

// Source position per pixel of a level; (-1, -1) for none.
struct MatchField {
    std::uint32_t width = 0, height = 0;
    std::vector<std::int32_t> xy;  // x, y pairs
    MatchField(std::uint32_t w, std::uint32_t h) : width(w), height(h), xy(std::size_t(w) * h * 2, -1) {}
};

// The fast fill with radius 6 when `fast`, else the patch search with {3, 4, 4, 1234}.
RgbaBitmap remove_object(const RgbaBitmap& picture, const GrayMask& mask, bool fast);
// The same, ending early with no picture once `stop` is requested (the patch search looks
// between tiles, rows and sweeps; the fast fill is short and runs to its end). With `progress`
// given, the share of the work done (0 to 1) is stored there as the work goes on.
std::optional<RgbaBitmap> remove_object(const RgbaBitmap& picture, const GrayMask& mask, bool fast,
                                        const std::stop_token& stop, std::atomic<float>* progress = nullptr);

// A hole given by the bytes of a box of the picture's mask (128 and more in the hole): the box's
// top-left corner lies at (x, y) of the picture, and no pixel outside it is in the hole.
struct HoleMask {
    std::uint32_t x = 0, y = 0;
    GrayMask mask;
};
// The box of a mask holding its hole (none for a mask without one).
HoleMask hole_of(const GrayMask& mask);

// New pixels for a box of a picture: its top-left corner at (x, y).
struct PicturePatch {
    std::uint32_t x = 0, y = 0;
    RgbaBitmap pixels;  // empty when nothing changes
};
// Writes the patch into the picture (the part inside it).
void paste_patch(RgbaBitmap& picture, const PicturePatch& patch);

// remove_object over a hole given as a box of its mask, returning only the box of the pixels
// it changes (the hole grown by one for the patch search): pasted into the picture, the patch
// gives remove_object's picture byte for byte. Only the working rectangle around the hole is
// read, so the picture may be shared with the document while the job works. A hole whose box
// reaches past the picture changes nothing.
std::optional<PicturePatch> remove_object_patch(const RgbaBitmap& picture, const HoleMask& hole, bool fast,
                                                const std::stop_token& stop, std::atomic<float>* progress = nullptr);

// The patch search; pixels outside the hole grown by one keep their values. A mask of another
// size than the picture gives an unchanged copy.
RgbaBitmap inpaint(const RgbaBitmap& picture, const GrayMask& mask, const InpaintParams& params);
std::optional<RgbaBitmap> inpaint(const RgbaBitmap& picture, const GrayMask& mask, const InpaintParams& params,
                                  const std::stop_token& stop, std::atomic<float>* progress = nullptr);

// Flags dilated by a square of side 2 radius + 1 (row pass, then column pass); output 0 and 1.
std::vector<std::uint8_t> dilate_mask(std::span<const std::uint8_t> flags, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t radius);

// Mean squared RGB difference of the target's in-level pixels against the source patch; the
// largest finite float once a row ends above threshold x patch area.
float patch_distance(const FloatRegion& level, std::int64_t tx, std::int64_t ty, std::int64_t sx, std::int64_t sy,
                     std::int64_t r, float threshold);

}  // namespace vx

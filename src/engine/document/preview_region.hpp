// A tool's preview at full resolution, a part at a time: the pixels of one rectangle of an
// operation's result over a whole layer, computed from that rectangle of the layer's pixels (and
// whatever else of them the operation reads), equal byte for byte to the same rectangle of the
// whole result. Operations that change each pixel from that pixel (and its position) alone work
// on the rectangle; the others need the whole layer and are run over it.
//
// PreviewMaker runs such an operation in the background, on an arena of the pool of its own as
// the viewport's composites do, so the interface never waits on it in a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <tbb/task_arena.h>

#include "engine/core/bitmap.hpp"
#include "engine/document/live.hpp"
#include "engine/pixel/adjust_params.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// The rectangle's pixels of the bitmap, clipped to it (empty when nothing is left).
PixelRect clip_rect(PixelRect rect, std::uint32_t width, std::uint32_t height);
RgbaBitmap crop_rect(const RgbaBitmap& src, PixelRect rect);

// Whether apply_adjustments(src, params) can be made a rectangle at a time: every stage but
// clarity and sharpening (whose blurs reach across the picture with a radius that follows its
// size). The vignette and the grain follow each pixel's place in the whole picture.
bool adjustments_work_on_parts(const AdjustParams& params);
// The rectangle (clipped to src) of apply_adjustments(src, params), byte for byte; nothing when
// adjustments_work_on_parts is false.
std::optional<RgbaBitmap> adjustments_part(const RgbaBitmap& src, const AdjustParams& params, PixelRect rect);

// Whether the catalogue entry changes each pixel from that pixel alone, so that
// apply_filter_mixed can be made a rectangle at a time.
bool filter_works_on_parts(FilterKind kind);
// The rectangle (clipped to src) of apply_filter_mixed(src, kind, strength, setting), byte for
// byte; nothing when filter_works_on_parts is false.
std::optional<RgbaBitmap> filter_mixed_part(const RgbaBitmap& src, FilterKind kind, float strength, float setting,
                                            PixelRect rect);

// A preview's result made in the background: a rectangle of the layer's new pixels (the whole
// layer when `whole`), and the number its request carried.
struct MadePreview {
    RgbaBitmap pixels;
    PixelRect rect;
    bool whole = false;
    std::uint64_t ticket = 0;
};

class PreviewMaker {
public:
    using Make = std::function<RgbaBitmap()>;

    PreviewMaker();
    // Waits for the work still running.
    ~PreviewMaker();
    PreviewMaker(const PreviewMaker&) = delete;
    PreviewMaker& operator=(const PreviewMaker&) = delete;

    // Whether work was started and not taken yet.
    bool busy() const;
    // Starts `make` (which holds what it reads by value; it is let go on the worker); refused
    // (false) while busy.
    bool start(Make make, PixelRect rect, bool whole, std::uint64_t ticket);
    // The finished result, once; nothing while it runs or when nothing was started. Work that
    // ran out of memory gives empty pixels.
    std::optional<MadePreview> take();
    // Blocks until the running work (if any) has finished; for tests and shutdown.
    void wait() const;

private:
    struct Shared;
    std::unique_ptr<tbb::task_arena> arena_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vx

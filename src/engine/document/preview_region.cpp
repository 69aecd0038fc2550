// Previews a rectangle at a time: the rectangle forms of the adjustments and of the catalogue
// entries that allow one, and the background maker.
#include "engine/document/preview_region.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/core/parallel.hpp"
#include "engine/pixel/adjust.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {

PixelRect clip_rect(PixelRect rect, std::uint32_t width, std::uint32_t height) {
    PixelRect r{rect.x0, rect.y0, std::min(rect.x1, width), std::min(rect.y1, height)};
    if (r.empty()) return {};
    return r;
}

RgbaBitmap crop_rect(const RgbaBitmap& src, PixelRect rect) {
    const PixelRect r = clip_rect(rect, src.width, src.height);
    if (r.empty()) return RgbaBitmap();
    return sub_bitmap(src, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

namespace {

// A slider as apply_adjustments reads it: a value that is not a finite number acts as 0, and
// magnitudes are held within 100.
float as_applied(float v) { return std::isfinite(v) ? std::clamp(v, -100.0f, 100.0f) : 0.0f; }

}  // namespace

bool adjustments_work_on_parts(const AdjustParams& params) {
    return as_applied(params.clarity) == 0.0f && !(as_applied(params.sharpen) > 0.0f);
}

std::optional<RgbaBitmap> adjustments_part(const RgbaBitmap& src, const AdjustParams& params, PixelRect rect) {
    if (!adjustments_work_on_parts(params)) return std::nullopt;
    const PixelRect r = clip_rect(rect, src.width, src.height);
    if (r.empty()) return RgbaBitmap();
    const float vignette = as_applied(params.vignette), grain = as_applied(params.grain);
    if (vignette == 0.0f && !(grain > 0.0f)) return apply_adjustments(crop_rect(src, r), params);

    // The vignette follows the distance from the whole picture's centre and the grain is one
    // generator per row stepped from its first pixel: both run over whole rows of the picture,
    // at their own row numbers, after the colour stages.
    const std::uint32_t w = src.width, h = src.height;
    AdjustParams colour = params;
    colour.vignette = 0.0f;
    colour.grain = 0.0f;
    RgbaBitmap rows = apply_adjustments(sub_bitmap(src, 0, r.y0, w, r.y1 - r.y0), colour);
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f;
    const float reach = std::sqrt(cx * cx + cy * cy);
    parallel_rows(
        rows.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y)
                vignette_grain_row(rows.row(std::uint32_t(y)), w, r.y0 + std::uint32_t(y), cx, cy, reach, vignette,
                                   grain);
        },
        4);
    return sub_bitmap(rows, r.x0, 0, r.x1 - r.x0, rows.height);
}

bool filter_works_on_parts(FilterKind kind) {
    // Colour maps and the presets of the adjustments without a neighbourhood or place stage.
    switch (kind) {
        case 1:   // B&W
        case 3:   // Sepia
        case 6:   // X-Process
        case 7:   // Cinematic
        case 8:   // Warm
        case 9:   // Cool
        case 10:  // Fade
        case 15:  // Duotone
        case 18:  // Posterize
        case 22:  // Invert
        case 23:  // Solarize
        case 31:  // Mono
            return true;
        default: return false;
    }
}

std::optional<RgbaBitmap> filter_mixed_part(const RgbaBitmap& src, FilterKind kind, float strength, float setting,
                                            PixelRect rect) {
    if (kind == 0 || kind >= kFilterCount || !(strength > 0.0f)) return crop_rect(src, rect);
    if (!filter_works_on_parts(kind)) return std::nullopt;
    return apply_filter_mixed(crop_rect(src, rect), kind, strength, setting);
}

// ---- the background maker

struct PreviewMaker::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable done_cv;
    bool running = false;  // started, not finished
    bool started = false;  // started, not taken
    Make make;
    std::optional<MadePreview> result;
};

PreviewMaker::PreviewMaker() : arena_(std::make_unique<tbb::task_arena>()), shared_(std::make_shared<Shared>()) {}

PreviewMaker::~PreviewMaker() { wait(); }

bool PreviewMaker::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->started;
}

bool PreviewMaker::start(Make make, PixelRect rect, bool whole, std::uint64_t ticket) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->started) return false;
        shared_->started = true;
        shared_->running = true;
        shared_->make = std::move(make);
        shared_->result.reset();
    }
    std::shared_ptr<Shared> s = shared_;
    arena_->enqueue([s, rect, whole, ticket] {
        Make make;
        {
            std::lock_guard lock(s->mutex);
            make = std::move(s->make);
            s->make = nullptr;
        }
        MadePreview out;
        out.rect = rect;
        out.whole = whole;
        out.ticket = ticket;
        try {
            out.pixels = make();
        } catch (...) {
            out.pixels = RgbaBitmap();  // out of memory: empty pixels, which are never shown
        }
        // What the work read is let go before the interface hears of the result.
        make = nullptr;
        {
            std::lock_guard lock(s->mutex);
            s->result = std::move(out);
            s->running = false;
        }
        s->done_cv.notify_all();
    });
    return true;
}

std::optional<MadePreview> PreviewMaker::take() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->started || shared_->running) return std::nullopt;
    shared_->started = false;
    std::optional<MadePreview> out = std::move(shared_->result);
    shared_->result.reset();
    return out;
}

void PreviewMaker::wait() const {
    std::unique_lock lock(shared_->mutex);
    shared_->done_cv.wait(lock, [&] { return !shared_->running; });
}

}  // namespace vx

// A box of the document composited at full resolution in the background: the interface hands
// over a copy of the layer list (the bitmaps shared, so an edit made meanwhile copies its layer
// first and the copy here keeps the pixels it was given) and picks the picture up when it is
// ready, without ever waiting for it in a frame.
//
// The work runs on an arena of the oneTBB pool of its own, so a loop the interface thread runs
// meanwhile (a brush dab, a live refresh) never takes over this composite while it waits for its
// own rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <tbb/task_arena.h>

#include "engine/core/bitmap.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/document.hpp"
#include "engine/document/layer_cache.hpp"

namespace vx {

// A finished background composite: the box's pixels and the number its request carried.
struct ComposedBox {
    RgbaBitmap pixels;
    CanvasBox box;
    std::uint64_t ticket = 0;
};

class ViewportComposer {
public:
    ViewportComposer();
    // Waits for a composite still running (one box of the window's size: milliseconds).
    ~ViewportComposer();
    ViewportComposer(const ViewportComposer&) = delete;
    ViewportComposer& operator=(const ViewportComposer&) = delete;

    // Whether a composite was started and not taken yet.
    bool busy() const;
    // Starts compositing box of the document (flatten_document_region); the buffer's memory is
    // reused for the result. Refused (false) while busy.
    bool start(Document snapshot, CanvasBox box, std::uint64_t ticket, RgbaBitmap buffer = {});
    // The finished composite, once; nothing while it is still running or when none was started.
    std::optional<ComposedBox> take();
    // Blocks until the running composite (if any) has finished; for tests and shutdown.
    void wait() const;

private:
    struct Shared;
    // The arena is not part of what the work holds: its last task may end after the composer.
    std::unique_ptr<tbb::task_arena> arena_;
    std::shared_ptr<Shared> shared_;
};

// A finished background render of the whole reduced canvas: the flattened picture, the reduced
// layer cache it filled, and the factor and number its request carried.
struct ComposedCanvas {
    RgbaBitmap pixels;
    ReducedLayerCache reduced;
    std::uint32_t k = 1;
    std::uint64_t ticket = 0;
};

// The canvas's reduced copy flattened in the background, on an arena of its own like the
// viewport's composites. The render is handed a copy of the reduced layer cache (the reductions
// shared) to reuse and fill; the closure holds the layers it reads and is let go on the worker
// before the result is published.
class CanvasComposer {
public:
    using Render = std::function<RgbaBitmap(ReducedLayerCache&)>;

    CanvasComposer();
    // Waits for a render still running.
    ~CanvasComposer();
    CanvasComposer(const CanvasComposer&) = delete;
    CanvasComposer& operator=(const CanvasComposer&) = delete;

    // Whether a render was started and not taken yet.
    bool busy() const;
    // The factor of the render started and not taken yet (0 when none).
    std::uint32_t factor() const;
    // Starts the render; refused (false) while busy.
    bool start(Render render, ReducedLayerCache cache, std::uint32_t k, std::uint64_t ticket);
    // The finished render, once; nothing while it is still running or when none was started.
    std::optional<ComposedCanvas> take();
    // Blocks until the running render (if any) has finished; for tests and shutdown.
    void wait() const;

private:
    struct Shared;
    std::unique_ptr<tbb::task_arena> arena_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vx

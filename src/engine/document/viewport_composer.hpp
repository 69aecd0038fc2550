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
#include <memory>
#include <optional>

#include <tbb/task_arena.h>

#include "engine/core/bitmap.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/document.hpp"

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

}  // namespace vx

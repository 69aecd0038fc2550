/*
 * Runs composites on background arenas, one job at a time per composer, and returns each picture
 * by polling. start() moves the request into a mutex-guarded block and enqueues a task. The task
 * moves the request out, works with the lock released, then stores the result and clears running.
 * take() collects the result and clears started, and only then does start() accept another
 * request.
 */
#include "engine/document/viewport_composer.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

#include <tbb/task_arena.h>

namespace vx {

// The two flags give three states: neither set is idle, both set is working, started alone means a
// result waits for take().
struct ViewportComposer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable done_cv;
    bool running = false;  // started, not finished
    bool started = false;  // started, not taken
    // The request, written before the work is handed to the pool and read by it under the lock.
    Document snapshot;
    CanvasBox box;
    std::uint64_t ticket = 0;
    RgbaBitmap buffer;
    std::optional<ComposedBox> result;
};

ViewportComposer::ViewportComposer()
    : arena_(std::make_unique<tbb::task_arena>()), shared_(std::make_shared<Shared>()) {}

ViewportComposer::~ViewportComposer() { wait(); }

bool ViewportComposer::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->started;
}

bool ViewportComposer::start(Document snapshot, CanvasBox box, std::uint64_t ticket, RgbaBitmap buffer) {
    {
        std::lock_guard lock(shared_->mutex);
        // Tests started rather than running, so a finished result nobody has taken is not
        // overwritten. The arguments came by value: what a refused caller moved in is lost.
        if (shared_->started) return false;
        shared_->started = true;
        shared_->running = true;
        shared_->snapshot = std::move(snapshot);
        shared_->box = box;
        shared_->ticket = ticket;
        shared_->buffer = std::move(buffer);
        shared_->result.reset();
    }
    // The task holds the block itself, not the composer. wait() can return as soon as running is
    // false, while the task has yet to call notify_all, so the mutex and condition variable must
    // outlive the composer.
    std::shared_ptr<Shared> s = shared_;
    arena_->enqueue([s] {
        Document doc;
        CanvasBox box;
        std::uint64_t ticket = 0;
        RgbaBitmap pixels;
        {
            std::lock_guard lock(s->mutex);
            doc = std::move(s->snapshot);
            s->snapshot = Document();
            box = s->box;
            ticket = s->ticket;
            pixels = std::move(s->buffer);
        }
        ComposedBox out;
        // A throw must still reach the code that clears running, or wait() and the destructor
        // would block forever.
        try {
            flatten_document_region_into(doc, box, pixels);
            out.pixels = std::move(pixels);
        } catch (...) {
            out.pixels = RgbaBitmap();  // out of memory: an empty picture, which is never shown
        }
        // Reads doc, so it has to come before doc is emptied. The result carries the clipped box,
        // not the one requested.
        out.box = clip_to_canvas(doc, box);
        out.ticket = ticket;
        // The layers are let go here, before the interface hears of the result, so that its
        // next edit of a layer finds the bitmap unshared again.
        doc = Document();
        {
            std::lock_guard lock(s->mutex);
            // Stored under the same lock as the flag, so a take() that sees running false also
            // finds the result.
            s->result = std::move(out);
            s->running = false;
        }
        s->done_cv.notify_all();
    });
    return true;
}

std::optional<ComposedBox> ViewportComposer::take() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->started || shared_->running) return std::nullopt;
    shared_->started = false;
    std::optional<ComposedBox> out = std::move(shared_->result);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    shared_->result.reset();
    return out;
}

void ViewportComposer::wait() const {
    std::unique_lock lock(shared_->mutex);
    // Returns at once when nothing runs. started is left alone, so the result can still be taken
    // afterwards.
    shared_->done_cv.wait(lock, [&] { return !shared_->running; });
}

struct CanvasComposer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable done_cv;
    bool running = false;
    bool started = false;
    std::uint32_t k = 0;
    std::uint64_t ticket = 0;
    Render render;
    ReducedLayerCache cache;
    std::optional<ComposedCanvas> result;
};

CanvasComposer::CanvasComposer() : arena_(std::make_unique<tbb::task_arena>()), shared_(std::make_shared<Shared>()) {}

CanvasComposer::~CanvasComposer() { wait(); }

bool CanvasComposer::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->started;
}

std::uint32_t CanvasComposer::factor() const {
    std::lock_guard lock(shared_->mutex);
    // With k = 4 this gives 4 from start() until take(), including while a finished render waits,
    // then 0.
    return shared_->started ? shared_->k : 0;
}

bool CanvasComposer::start(Render render, ReducedLayerCache cache, std::uint32_t k, std::uint64_t ticket) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->started) return false;
        shared_->started = true;
        shared_->running = true;
        shared_->k = k;
        shared_->ticket = ticket;
        shared_->render = std::move(render);
        shared_->cache = std::move(cache);
        shared_->result.reset();
    }
    std::shared_ptr<Shared> s = shared_;
    arena_->enqueue([s] {
        Render render;
        ComposedCanvas out;
        {
            std::lock_guard lock(s->mutex);
            render = std::move(s->render);
            // A moved-from std::function is in an unspecified state; assigning null makes sure the
            // block keeps no captured layers.
            s->render = nullptr;
            out.reduced = std::move(s->cache);
            s->cache = ReducedLayerCache();
            out.k = s->k;
            out.ticket = s->ticket;
        }
        try {
            // The cache is filled in place inside out, so it travels back with the result even if
            // the render throws.
            out.pixels = render(out.reduced);
        } catch (...) {
            out.pixels = RgbaBitmap();  // out of memory: an empty picture, which is never shown
        }
        // The layers are let go before the interface hears of the result.
        render = nullptr;
        {
            std::lock_guard lock(s->mutex);
            s->result = std::move(out);
            s->running = false;
        }
        s->done_cv.notify_all();
    });
    return true;
}

std::optional<ComposedCanvas> CanvasComposer::take() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->started || shared_->running) return std::nullopt;
    shared_->started = false;
    shared_->k = 0;
    std::optional<ComposedCanvas> out = std::move(shared_->result);
    shared_->result.reset();
    return out;
}

void CanvasComposer::wait() const {
    std::unique_lock lock(shared_->mutex);
    shared_->done_cv.wait(lock, [&] { return !shared_->running; });
}

}  // namespace vx

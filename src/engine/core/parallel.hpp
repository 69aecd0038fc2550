// The one data-parallel loop of the engine: rows split over the oneTBB pool. Kernels take a
// half-open row range, so results never depend on how many threads ran them.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/task_arena.h>

#if defined(__SANITIZE_THREAD__)
#define VX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX_THREAD_SANITIZER 1
#endif
#endif
#if defined(VX_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace vx {

// The oneTBB library is not built with ThreadSanitizer, so the sanitizer cannot see the order the
// pool keeps: what the caller did before a loop happens before each of the loop's tasks, and each
// task happens before the loop returns. A PoolOrder tells it so. The two directions use marks of
// their own, so the tasks stay unordered among themselves and a race between two ranges is still
// found. In other builds it is empty and costs nothing.
class PoolOrder {
public:
    PoolOrder() { release(&start_); }
    void task_begins() { acquire(&start_); }
    void task_ends() { release(&end_); }
    void loop_ended() { acquire(&end_); }

private:
    static void release([[maybe_unused]] char* mark) {
#if defined(VX_THREAD_SANITIZER)
        __tsan_release(mark);
#endif
    }
    static void acquire([[maybe_unused]] char* mark) {
#if defined(VX_THREAD_SANITIZER)
        __tsan_acquire(mark);
#endif
    }
    char start_ = 0;
    char end_ = 0;
};

// A copy of something oneTBB wrote into a task and handed to another thread (a loop's body, a fed
// item). The hand-over happens inside the library, so this one read is kept out of the
// sanitizer's view; all the work done with the copy is checked.
template <class T>
__attribute__((no_sanitize("thread"))) T pool_handed(const T& v) {
    return v;
}

// parallel_rows' body as the pool copies it into each task.
template <class F>
struct RowsBody {
    F* fn;
    PoolOrder* order;
    void operator()(const tbb::blocked_range<std::size_t>& r) const {
        const RowsBody own = pool_handed(*this);
        own.order->task_begins();
        (*own.fn)(r.begin(), r.end());
        own.order->task_ends();
    }
};

// parallel_feed's body: each item it is given, with a way to feed more.
template <class Item, class F>
struct FeedBody {
    F* fn;
    PoolOrder* order;
    void operator()(const Item& given, tbb::feeder<Item>& feeder) const {
        const FeedBody own = pool_handed(*this);
        const Item item = pool_handed(given);
        own.order->task_begins();
        (*own.fn)(item, [&feeder](const Item& next) { feeder.add(next); });
        own.order->task_ends();
    }
};

// Calls fn(y0, y1) over disjoint ranges covering [0, rows); returns when all are done.
// min_rows is the smallest range worth a task (raise it for very cheap rows).
template <class F>
void parallel_rows(std::size_t rows, F&& fn, std::size_t min_rows = 1) {
    if (rows == 0) return;
    if (rows <= min_rows) {
        fn(std::size_t(0), rows);
        return;
    }
    PoolOrder order;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, min_rows),
                      RowsBody<std::remove_reference_t<F>>{&fn, &order});
    order.loop_ended();
}

// Calls fn(item, feed) for each of `first` and for each item any call passes to feed(item), on
// the pool; returns when all are done. Items that depend on each other are ordered by the
// caller's own atomics: the call that starts an item should acquire what made it ready.
template <class Item, class F>
void parallel_feed(const Item* first, std::size_t count, F&& fn) {
    PoolOrder order;
    tbb::parallel_for_each(first, first + count, FeedBody<Item, std::remove_reference_t<F>>{&fn, &order});
    order.loop_ended();
}

// The number of threads the pool may use from here.
inline int current_thread_count() { return tbb::this_task_arena::max_concurrency(); }

// Runs fn with the pool limited to `threads` workers (tests use it to prove results do not
// depend on the thread count).
template <class F>
void with_thread_limit(int threads, F&& fn) {
    tbb::task_arena arena(threads);
    PoolOrder order;
    arena.execute([&] {
        order.task_begins();
        std::forward<F>(fn)();
        order.task_ends();
    });
    order.loop_ended();
}

}  // namespace vx

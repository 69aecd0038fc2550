// The one data-parallel loop of the engine: rows split over the oneTBB pool. Kernels take a
// half-open row range, so results never depend on how many threads ran them.
#pragma once

#include <cstddef>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace vx {

// Calls fn(y0, y1) over disjoint ranges covering [0, rows); returns when all are done.
// min_rows is the smallest range worth a task (raise it for very cheap rows).
template <class F>
void parallel_rows(std::size_t rows, F&& fn, std::size_t min_rows = 1) {
    if (rows == 0) return;
    if (rows <= min_rows) {
        fn(std::size_t(0), rows);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, min_rows),
                      [&](const tbb::blocked_range<std::size_t>& r) { fn(r.begin(), r.end()); });
}

// The number of threads the pool may use from here.
inline int current_thread_count() { return tbb::this_task_arena::max_concurrency(); }

// Runs fn with the pool limited to `threads` workers (tests use it to prove results do not
// depend on the thread count).
template <class F>
void with_thread_limit(int threads, F&& fn) {
    tbb::task_arena arena(threads);
    arena.execute(std::forward<F>(fn));
}

}  // namespace vx

/*
 * Reports a failed check and flushes it before aborting, since abort need not flush streams.
 */
#include "engine/core/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace vx {

void assert_failed(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vx

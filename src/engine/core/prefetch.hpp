// Asking for the cache lines of a stretch of memory ahead of its use: where a loop reads short
// stretches a row apart, the hardware's own prefetch does not see the next one coming.
#pragma once

#include <cstddef>

namespace vx {

// Every 64-byte line of the `bytes` bytes from p on. Inline, so the compiler keeps the requests
// (a call it cannot see into has no effect it would have to keep).
inline void prefetch_span(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t i = 0; i < bytes; i += 64) __builtin_prefetch(c + i);
}

}  // namespace vx

// A sweep that leaves nothing of a benchmark's own buffers in the caches, so that the call timed
// next starts from memory, as an editor's operation on a picture far larger than the caches does.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// The sweep's size: twice the last-level cache the processor reports (some have hundreds of
// megabytes of it), and never under 256 MB.
inline std::size_t sweep_bytes() {
    long llc = 0;
#ifdef _SC_LEVEL3_CACHE_SIZE
    llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
#endif
    return std::max(std::size_t(256) << 20, std::size_t(std::max(llc, 0L)) * 2);
}

// Reads the sweep one word a cache line: only clean lines are left behind, so nothing is written
// back during the call timed next.
inline void evict_caches() {
    static const std::vector<std::uint64_t> sweep(sweep_bytes() / 8, 1);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < sweep.size(); i += 8) sum += sweep[i];
    static volatile std::uint64_t sink;
    sink = sum;
}

}  // namespace bench

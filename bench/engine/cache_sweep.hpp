// A sweep that leaves nothing of a benchmark's own buffers in the caches, so that the call timed
// next starts from memory, as an editor's operation on a picture far larger than the caches does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Reads 256 MB, far beyond any last-level cache, one word a cache line: only clean lines are
// left behind, so nothing is written back during the call timed next.
inline void evict_caches() {
    static const std::vector<std::uint64_t> sweep(std::size_t(256) << 17, 1);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < sweep.size(); i += 8) sum += sweep[i];
    static volatile std::uint64_t sink;
    sink = sum;
}

}  // namespace bench

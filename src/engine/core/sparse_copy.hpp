// The copy behind copy-on-write and the history's rebuilt layers: mostly transparent layers
// (a Drawing layer, a Brushes layer) stay mostly unfaulted when copied.
#pragma once

#include <cstddef>

namespace vx {

// Copies `bytes` bytes into a buffer this thread has just allocated from huge_alloc, on the
// pool. Where the source has an all-zero 2 MiB run the buffer's pages are left unfaulted (or, in
// a block used before, given back to the kernel). A run where at most half of the 4 KiB pages
// hold anything is faulted in those pages alone, in small pages, so a copy of a mostly
// transparent layer keeps resident only the pages that hold paint: a Drawing layer with a
// stroke across every 2 MiB of it costs its strokes, not the whole layer, each time it is
// copied on write.
void copy_into_new_buffer(void* dst, const void* src, std::size_t bytes);

}  // namespace vx

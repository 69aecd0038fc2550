// Comparing the styled runs of two text records. The text option sheets compare the record being
// edited with the one stored on the layer and record an undo step only when they differ.
#pragma once

#include <span>

#include "engine/document/document.hpp"

namespace vx {

// Equal when both lists have the same length and each pair of runs agrees on start, end, bold,
// underline, font name (both absent, or the same bytes) and colour (both absent, or the same
// four bytes). An absent font name differs from an empty one.
bool text_runs_equal(std::span<const TextRun> a, std::span<const TextRun> b);

}  // namespace vx

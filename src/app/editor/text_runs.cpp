// Styled-run comparison.
#include "app/editor/text_runs.hpp"

#include <algorithm>

namespace vx {

// Compares the runs pairwise in order; passing both end iterators makes lists of different lengths
// unequal without reading past the shorter one.
bool text_runs_equal(std::span<const TextRun> a, std::span<const TextRun> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TextRun& x, const TextRun& y) {
        return x.start == y.start && x.end == y.end && x.bold == y.bold && x.underline == y.underline &&
               x.font_name == y.font_name && x.color == y.color;
    });
}

}  // namespace vx

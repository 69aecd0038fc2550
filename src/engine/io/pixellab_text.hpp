// PixelLab text objects as TextSpec records: size, alignment, stroke, spacing and the styled
// ranges (colour, font, bold, underline) stored as sets of intervals; and the layer name taken
// from the text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/document.hpp"
#include "engine/io/pixellab_json.hpp"

namespace vx {

// Members of an interval set read at most.
inline constexpr std::size_t kMaxPixellabIntervals = 2048;

struct TextInterval {
    std::uint64_t start = 0;  // in characters of the text
    std::uint64_t end = 0;
    const JsonValue* object = nullptr;  // the interval object, for its attributes
};

// A font reference (possibly empty) to a registered font name, or none for the fallback.
using PixellabFontResolver = std::function<std::optional<std::string>(std::string_view)>;

TextSpec pixellab_text_spec(const PixellabFontResolver& resolve_font, const JsonValue& object, float scale);
// The intervals of one set, sorted by start (stable).
std::vector<TextInterval> pixellab_text_runs(const JsonValue& object, std::string_view key);
// The first n characters that are not control characters (U+0000-U+001F, U+007F-U+009F).
std::string printable_prefix(std::string_view text, std::size_t n);

}  // namespace vx

// The records of Markup: its tab (kept between uses) and the layer it draws on while open.
#pragma once

#include <cstdint>
#include <optional>

namespace vx {

enum class MarkupTab : std::uint8_t { Pen, Shapes, Text, Emoji };

struct MarkupChoices {
    MarkupTab tab = MarkupTab::Pen;
};

struct MarkupWorking {
    std::optional<std::uint64_t> layer;  // the "Markup" layer the strokes go on
};

}  // namespace vx

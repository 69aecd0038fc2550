// The records of Markup: its tab (kept between uses) and the layer it draws on while open.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/document/document.hpp"

namespace vx {

enum class MarkupTab : std::uint8_t { Pen, Shapes, Text, Emoji };

struct MarkupChoices {
    MarkupTab tab = MarkupTab::Pen;
};

// Draw's choice between the brush and a shape (none: the brush).
struct DrawChoices {
    std::optional<ShapeKind> shape;
};

struct MarkupWorking {
    std::optional<std::uint64_t> layer;  // the "Markup" layer the strokes go on
};

}  // namespace vx

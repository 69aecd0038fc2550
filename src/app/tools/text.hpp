// The Text tool: its records (the tab of its sheet, kept for the run; the text layer it edits
// and the record being edited; the layer's refresh after each change is update_text_layer in
// tools/brush_stroke.hpp), and the rules its sheet shows things by. Also the comparison
// of styled runs the text sheets use to tell an edited record from the stored one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/document/document.hpp"

namespace vx {

class EditorContext;

// The tabs of the Text sheet by code, and their chips in the order shown (Curve third).
enum : std::uint64_t {
    kTextTabEdit = 0,
    kTextTabFont,
    kTextTabColor,
    kTextTabStroke,
    kTextTabShadow,
    kTextTabHighlight,
    kTextTabAlign,
    kTextTabCurve,
};
struct TextTabChip {
    std::string_view label;
    std::uint64_t code;
};
inline constexpr TextTabChip kTextTabChips[] = {
    {"Edit", kTextTabEdit},     {"Font", kTextTabFont},     {"Curve", kTextTabCurve},         {"Color", kTextTabColor},
    {"Stroke", kTextTabStroke}, {"Shadow", kTextTabShadow}, {"Highlight", kTextTabHighlight}, {"Align", kTextTabAlign},
};
// The tab whose controls a stored code shows: a code above the last tab shows Align's.
std::uint64_t shown_text_tab(std::uint64_t code);

struct TextChoices {
    std::uint64_t tab = kTextTabEdit;
};

struct TextWorking {
    std::optional<std::uint64_t> layer;  // the text layer being edited
    TextSpec spec;                       // its text as the tool found or started it, as edited
};

// Equal when both lists have the same length and each pair of runs agrees on start, end, bold,
// underline, font name (both absent, or the same bytes) and colour (both absent, or the same
// four bytes). An absent font name differs from an empty one.
bool text_runs_equal(std::span<const TextRun> a, std::span<const TextRun> b);

// ---- the rows of the sheet (inside its layout)
// "text-tabs": the eight tabs; a tap writes its code at once.
void text_tab_row(std::uint64_t& tab);
// The six font chips under a section key ("fonts", "callout-fonts"); a tap writes the index and
// sets `changed`, also for the chip already chosen.
void font_row(std::string_view key, std::uint64_t& font, bool& changed);

}  // namespace vx

// Look-ups over the tool catalogue table.
#include "app/framework/tool_catalogue.hpp"

#include <string>

#include "app/shell/cli.hpp"

namespace vx {
namespace {

struct ToolAlias {
    std::string_view word;
    Tool tool;
};

// Short words --tool takes besides each tool's own catalogue word and label.
constexpr ToolAlias kToolAliases[] = {
    {"move", Tool::None},           {"select", Tool::Selection}, {"rotate", Tool::Transform},
    {"transform", Tool::Transform}, {"fx", Tool::Effects},       {"bg", Tool::RemoveBg},
    {"stickers", Tool::Sticker},    {"mask", Tool::Masks},       {"flare", Tool::LensFlare},
    {"frames", Tool::Frame},        {"grid", Tool::Collage},     {"layer", Tool::LayerEdit},
};

std::span<const ToolInfo> g_scratch_rows;

// A word as --tool compares it: ASCII letters lowered, everything but letters and digits dropped.
std::string word_key(std::string_view word) {
    std::string lowered(word);
    for (char& ch : lowered)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return keep_alphanumeric(lowered);
}

// The row, shipped or scratch, whose column (as word_key gives it) is `key`.
template <typename Column>
const ToolInfo* row_where(std::string_view key, Column column) {
    for (const ToolInfo& t : kToolCatalogue)
        if (word_key(column(t)) == key) return &t;
    for (const ToolInfo& t : g_scratch_rows)
        if (word_key(column(t)) == key) return &t;
    return nullptr;
}

}  // namespace

std::span<const ToolInfo> scratch_tool_rows() { return g_scratch_rows; }

ScratchToolRows::ScratchToolRows(std::span<const ToolInfo> rows) : previous_(g_scratch_rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) VX_ASSERT(std::size_t(rows[i].tool) == kToolCount + i);
    g_scratch_rows = rows;
}
ScratchToolRows::~ScratchToolRows() { g_scratch_rows = previous_; }

static_assert(
    [] {
        for (std::size_t i = 0; i < kToolCatalogue.size(); ++i)
            if (std::size_t(kToolCatalogue[i].tool) != i) return false;
        return true;
    }(),
    "catalogue rows must follow the Tool codes");

Tool tool_from_name(std::string_view name, bool* found) {
    for (const ToolInfo& t : kToolCatalogue)
        if (t.name == name) {
            if (found) *found = true;
            return t.tool;
        }
    if (found) *found = false;
    return Tool::None;
}

std::optional<Tool> tool_from_word(std::string_view word) {
    const std::string key = word_key(word);
    if (key.empty()) return std::nullopt;
    // A tool's word first, then its label as shown ("Free Crop", "Edit Layer"), then the short
    // words: every row answers to both of its own with no list to keep.
    if (const ToolInfo* t = row_where(key, [](const ToolInfo& r) { return r.name; })) return t->tool;
    if (const ToolInfo* t = row_where(key, [](const ToolInfo& r) { return r.label; })) return t->tool;
    for (const ToolAlias& a : kToolAliases)
        if (a.word == key) return a.tool;
    return std::nullopt;
}

}  // namespace vx

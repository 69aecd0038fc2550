// Undo and redo stacks of document snapshots.
#include "engine/document/history.hpp"

#include <utility>

namespace vx {

namespace {
HistoryEntry snapshot(std::string_view label, const std::vector<Layer>& layers, std::uint32_t w, std::uint32_t h) {
    return HistoryEntry{std::string(label), layers, w, h};
}

// Moves the newest entry of `from` onto `to` in exchange for the current document.
std::optional<Document> step(std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to, const Document& current) {
    if (from.empty()) return std::nullopt;
    HistoryEntry e = std::move(from.back());
    from.pop_back();
    to.push_back(snapshot(e.label, current.layers, current.width, current.height));
    return Document{std::move(e.layers), e.width, e.height};
}
}  // namespace

void History::push(std::string_view label, const Document& before) {
    push(label, before.layers, before.width, before.height);
}

void History::push(std::string_view label, const std::vector<Layer>& layers, std::uint32_t width,
                   std::uint32_t height) {
    undo_.push_back(snapshot(label, layers, width, height));
    if (undo_.size() > limit_) undo_.erase(undo_.begin());
    redo_.clear();
}

std::optional<Document> History::undo(const Document& current) { return step(undo_, redo_, current); }

// Not trimmed to the limit: a push empties the redo stack, so both stacks together never hold
// more than the limit.
std::optional<Document> History::redo(const Document& current) { return step(redo_, undo_, current); }

void History::clear() {
    undo_.clear();
    redo_.clear();
}

std::optional<std::string_view> History::undo_label() const {
    if (undo_.empty()) return std::nullopt;
    return std::string_view(undo_.back().label);
}

std::optional<std::string_view> History::redo_label() const {
    if (redo_.empty()) return std::nullopt;
    return std::string_view(redo_.back().label);
}

}  // namespace vx

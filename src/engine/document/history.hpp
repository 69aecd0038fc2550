// The undo history: two stacks of labelled document snapshots with a size limit. A snapshot
// copies layer records and strings but shares every bitmap, so keeping forty steps costs little
// beyond the pixels that later steps change (copy-on-write through bitmap_make_mut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/document.hpp"

namespace vx {

// One step: on the undo stack the document before the step, on the redo stack the document
// after it.
struct HistoryEntry {
    std::string label;
    std::vector<Layer> layers;  // copies: ids kept, bitmaps shared
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    Document document() const { return Document{layers, width, height}; }
};

inline constexpr std::size_t kHistoryLimit = 40;

class History {
public:
    explicit History(std::size_t limit = kHistoryLimit) : limit_(limit) {}

    // Records a step: `before` is the document as it was before the step. Drops the oldest
    // entry beyond the limit and empties the redo stack.
    void push(std::string_view label, const Document& before);
    // The same from a snapshot taken earlier (a tool's opening snapshot).
    void push(std::string_view label, const std::vector<Layer>& layers, std::uint32_t width, std::uint32_t height);

    // The document to show after undoing the newest step, which moves to the redo stack with a
    // copy of `current`; none (and nothing changes) when there is nothing to undo.
    std::optional<Document> undo(const Document& current);
    // The mirror image of undo.
    std::optional<Document> redo(const Document& current);

    void clear();

    std::size_t undo_count() const { return undo_.size(); }
    std::size_t redo_count() const { return redo_.size(); }
    // Labels of the steps Undo and Redo would take next.
    std::optional<std::string_view> undo_label() const;
    std::optional<std::string_view> redo_label() const;
    std::size_t limit() const { return limit_; }

    // Oldest first; the last element is taken first.
    const std::vector<HistoryEntry>& undo_entries() const { return undo_; }
    const std::vector<HistoryEntry>& redo_entries() const { return redo_; }

private:
    std::vector<HistoryEntry> undo_;
    std::vector<HistoryEntry> redo_;
    std::size_t limit_;
};

}  // namespace vx

// The undo history: two stacks of labelled document versions with a size limit. A version copies
// layer records and strings; of a layer's pixels it keeps only the 64 x 64 tiles where they
// differ from the version next to it (the one a step on from it, or the document itself for the
// newest), so forty strokes on a large photo keep forty sets of touched tiles, not forty copies
// of the layer. A layer a step changed nearly all over (Adjust, Effects) is kept whole, as one
// bitmap shared with whatever else holds it, and so is a layer with no like-sized counterpart
// in the next version. Undo and redo give back the very pixels of each version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bitmap_tiles.hpp"
#include "engine/document/document.hpp"

namespace vx {

// The pixels of one layer of a version kept as the tiles where they differ from the same layer
// (by id) in the next version; the layer's own bitmap handle is empty meanwhile.
struct LayerTiles {
    std::size_t layer = 0;  // index into HistoryEntry::layers
    TileDelta delta;        // the version's own pixels under its differing tiles
    // The bitmap these tiles stand for: while someone else still holds it unchanged (its write
    // stamp as it was), undo and redo hand it back instead of building it again.
    std::weak_ptr<const RgbaBitmap> was;
    std::uint64_t stamp = 0;
};

// One step: on the undo stack the document before the step, on the redo stack the document
// after it.
struct HistoryEntry {
    std::string label;
    std::vector<Layer> layers;  // copies: ids kept, bitmaps shared or (see `tiles`) left empty
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<LayerTiles> tiles;

    // The bytes of pixels this version keeps as tiles.
    std::size_t tile_bytes() const;
};

inline constexpr std::size_t kHistoryLimit = 40;

class History {
public:
    explicit History(std::size_t limit = kHistoryLimit) : limit_(limit) {}

    // Records a step: `before` is the document as it was before the step, `after` the document
    // it left. Drops the oldest entry beyond the limit and empties the redo stack.
    void push(std::string_view label, const Document& before, const Document& after);
    // The same when the document the step left is not at hand: the version is kept with its
    // bitmaps as they are until the next step, undo or redo tells it what came after.
    void push(std::string_view label, const Document& before);
    // The same from a snapshot taken earlier (a tool's opening snapshot).
    void push(std::string_view label, const std::vector<Layer>& layers, std::uint32_t width, std::uint32_t height);

    // The document moved on without a step of its own (an edit merged into the newest step):
    // the newest versions are kept against it from here.
    void follow(const Document& current);

    // Undoes the newest step on the document itself, which moves to the redo stack with the
    // document as it was; false (and nothing changes) when there is nothing to undo. A layer's
    // pixels that only the document and the history hold are turned back in place, under the
    // tiles the step changed, instead of being copied.
    bool undo_into(Document& document);
    // The mirror image of undo_into.
    bool redo_into(Document& document);
    // The same on a copy: the document to show after undoing the newest step, or none; `current`
    // is left as it is.
    std::optional<Document> undo(const Document& current);
    std::optional<Document> redo(const Document& current);

    void clear();

    std::size_t undo_count() const { return undo_.size(); }
    std::size_t redo_count() const { return redo_.size(); }
    // Labels of the steps Undo and Redo would take next.
    std::optional<std::string_view> undo_label() const;
    std::optional<std::string_view> redo_label() const;
    std::size_t limit() const { return limit_; }

    // The bytes of pixels the history keeps that `current` does not hold: every tile, and every
    // whole bitmap of a version (or of the document version the newest ones are kept against)
    // that is not one of the document's, each counted once.
    std::size_t kept_bytes(const Document& current) const;

    // Oldest first; the last element is taken first.
    const std::vector<HistoryEntry>& undo_entries() const { return undo_; }
    const std::vector<HistoryEntry>& redo_entries() const { return redo_; }

private:
    bool step(std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to, Document& document);

    std::vector<HistoryEntry> undo_;
    std::vector<HistoryEntry> redo_;
    // The layers the newest entry of either stack is kept against: the document as the history
    // last saw it. Holding them keeps their pixels unchanged (bitmaps are copied before writing
    // while shared).
    std::vector<Layer> current_;
    std::size_t limit_;
};

}  // namespace vx

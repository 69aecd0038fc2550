// Undo and redo stacks of document versions kept in tiles against their neighbours.
//
// Every entry is kept against the version next to it: an entry of the undo stack against the
// entry above it, the newest entry of either stack against `current_`, the document as the
// history last saw it. When the version next to an entry changes (a step is recorded on top of
// it, or it is undone), the entry is kept against the new one from then on ("rebased"); when
// its layers still share their bitmaps with the new one, nothing needs doing.
#include "engine/document/history.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace vx {

namespace {

// A step that changed at least three quarters of a layer's tiles keeps the layer whole: its
// tiles would cost about as much, and the bitmap is shared, not copied.
constexpr std::size_t kWholeNumerator = 3, kWholeDenominator = 4;

// The first layer with this id, as Document::layer_by_id finds it; keeping and restoring both
// look a layer's counterpart up this way.
const Layer* find_layer(const std::vector<Layer>& layers, std::uint64_t id) {
    for (const Layer& l : layers)
        if (l.id == id) return &l;
    return nullptr;
}

bool same_size(const SharedBitmap& a, const SharedBitmap& b) {
    return a && b && a->width == b->width && a->height == b->height;
}

std::vector<LayerTiles>::iterator tiles_of(HistoryEntry& e, std::size_t i) {
    return std::find_if(e.tiles.begin(), e.tiles.end(), [i](const LayerTiles& t) { return t.layer == i; });
}
const LayerTiles* tiles_of(const HistoryEntry& e, std::size_t i) {
    for (const LayerTiles& t : e.tiles)
        if (t.layer == i) return &t;
    return nullptr;
}

// The whole bitmap of layer i of an entry whose next version has the layers `next`.
SharedBitmap whole_bitmap(const HistoryEntry& e, std::size_t i, const std::vector<Layer>& next) {
    const Layer& l = e.layers[i];
    const LayerTiles* t = tiles_of(e, i);
    if (!t) return l.bitmap;
    if (SharedBitmap alive = t->was.lock(); alive && alive->stamp.value == t->stamp) return alive;
    const Layer* r = find_layer(next, l.id);
    if (!r || !r->bitmap || r->bitmap->width != t->delta.width || r->bitmap->height != t->delta.height)
        return nullptr;  // never: tiles are only kept against a like-sized layer held unchanged
    if (t->delta.tiles.empty()) return r->bitmap;
    return share_bitmap(patched_copy(*r->bitmap, t->delta));
}

// Layer i of the entry holds its whole bitmap: keeps it as tiles against the layer `r` of the
// next version when that is worth it. `known`, when given, holds every tile where the two may
// differ (the tiles of the step just crossed), so they need not be compared.
void keep_against(HistoryEntry& e, std::size_t i, const Layer* r, const std::vector<std::uint32_t>* known) {
    Layer& l = e.layers[i];
    if (!r || !same_size(l.bitmap, r->bitmap)) return;
    const RgbaBitmap& mine = *l.bitmap;
    if (l.bitmap == r->bitmap) {
        e.tiles.push_back(LayerTiles{i, TileDelta{mine.width, mine.height, {}, {}}, {}, 0});
        l.bitmap.reset();
        return;
    }
    std::vector<std::uint32_t> differ = known ? *known : differing_tiles(mine, *r->bitmap);
    if (differ.size() * kWholeDenominator >= tile_count(mine.width, mine.height) * kWholeNumerator) return;
    LayerTiles t{i, gather_tiles(mine, std::move(differ)), l.bitmap, mine.stamp.value};
    l.bitmap.reset();
    e.tiles.push_back(std::move(t));
}

// The entry was kept against `old_next`; keeps it against `new_next` instead.
void rebase(HistoryEntry& e, const std::vector<Layer>& old_next, const std::vector<Layer>& new_next) {
    for (std::size_t i = 0; i < e.layers.size(); ++i) {
        Layer& l = e.layers[i];
        const Layer* was = find_layer(old_next, l.id);
        const Layer* now = find_layer(new_next, l.id);
        const bool same_reference = was && now && was->bitmap == now->bitmap;
        if (auto t = tiles_of(e, i); t != e.tiles.end()) {
            if (same_reference) continue;
            l.bitmap = whole_bitmap(e, i, old_next);
            e.tiles.erase(t);
        } else if (!l.bitmap || (same_reference && l.bitmap != now->bitmap)) {
            continue;  // no pixels, or kept whole against this very layer already
        }
        keep_against(e, i, now, nullptr);
    }
}

// True when layers[i] is the first layer with its id (the one lookups by id find).
bool first_with_id(const std::vector<Layer>& layers, std::size_t i) { return find_layer(layers, layers[i].id) == &layers[i]; }

}  // namespace

std::size_t HistoryEntry::tile_bytes() const {
    std::size_t n = 0;
    for (const LayerTiles& t : tiles) n += t.delta.byte_size();
    return n;
}

void History::push(std::string_view label, const Document& before, const Document& after) {
    if (!undo_.empty()) rebase(undo_.back(), current_, before.layers);
    HistoryEntry e{std::string(label), before.layers, before.width, before.height, {}};
    for (std::size_t i = 0; i < e.layers.size(); ++i) keep_against(e, i, find_layer(after.layers, e.layers[i].id), nullptr);
    undo_.push_back(std::move(e));
    if (undo_.size() > limit_) undo_.erase(undo_.begin());
    redo_.clear();
    current_ = after.layers;
}

void History::push(std::string_view label, const Document& before) {
    push(label, before.layers, before.width, before.height);
}

void History::push(std::string_view label, const std::vector<Layer>& layers, std::uint32_t width,
                   std::uint32_t height) {
    // Kept whole against itself until the next step, undo or redo says what came after it.
    if (!undo_.empty()) rebase(undo_.back(), current_, layers);
    undo_.push_back(HistoryEntry{std::string(label), layers, width, height, {}});
    if (undo_.size() > limit_) undo_.erase(undo_.begin());
    redo_.clear();
    current_ = layers;
}

void History::follow(const Document& current) {
    if (!undo_.empty()) rebase(undo_.back(), current_, current.layers);
    if (!redo_.empty()) rebase(redo_.back(), current_, current.layers);
    current_ = current.layers;
}

// Undo and redo: the newest entry of `from` becomes the document, and the document as it was
// goes on `to`, kept against it.
bool History::step(std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to, Document& document) {
    if (from.empty()) return false;
    HistoryEntry e = std::move(from.back());
    from.pop_back();
    if (!to.empty()) rebase(to.back(), current_, document.layers);

    Document result{e.layers, e.width, e.height};
    // Layers of the document turned back in place: their index and the tiles they gave up.
    std::vector<std::pair<std::size_t, TileDelta>> in_place;
    // Where the document still holds the very layer an entry's tiles were kept against, the
    // two differ under those tiles alone.
    std::vector<std::pair<std::uint64_t, const std::vector<std::uint32_t>*>> known;
    for (LayerTiles& t : e.tiles) {
        const std::uint64_t id = e.layers[t.layer].id;
        const Layer* kept_against = find_layer(current_, id);
        const Layer* now = find_layer(document.layers, id);
        const bool same = first_with_id(e.layers, t.layer) && kept_against && now && kept_against->bitmap &&
                          kept_against->bitmap == now->bitmap;
        const SharedBitmap alive = t.was.lock();
        const bool alive_unchanged = alive && alive->stamp.value == t.stamp;
        // Held by the document's layer and `current_` alone: nobody else can see the pixels change.
        if (same && !alive_unchanged && !t.delta.tiles.empty() && now->bitmap.use_count() == 2) {
            RgbaBitmap& pixels = const_cast<RgbaBitmap&>(*now->bitmap);
            exchange_tiles(pixels, t.delta);
            pixels.stamp.value = next_write_stamp();
            result.layers[t.layer].bitmap = now->bitmap;
            in_place.emplace_back(std::size_t(now - document.layers.data()), std::move(t.delta));
            continue;
        }
        result.layers[t.layer].bitmap = whole_bitmap(e, t.layer, current_);
        if (same) known.emplace_back(id, &t.delta.tiles);
    }

    HistoryEntry back{e.label, document.layers, document.width, document.height, {}};
    for (auto& [j, tiles] : in_place) {
        back.layers[j].bitmap.reset();
        back.tiles.push_back(LayerTiles{j, std::move(tiles), {}, 0});
    }
    for (std::size_t j = 0; j < back.layers.size(); ++j) {
        if (!back.layers[j].bitmap) continue;
        const std::vector<std::uint32_t>* hint = nullptr;
        if (first_with_id(back.layers, j))
            for (const auto& [id, tiles] : known)
                if (id == back.layers[j].id) hint = tiles;
        keep_against(back, j, find_layer(result.layers, back.layers[j].id), hint);
    }
    to.push_back(std::move(back));
    document = std::move(result);
    current_ = document.layers;
    return true;
}

bool History::undo_into(Document& document) { return step(undo_, redo_, document); }

// Not trimmed to the limit: a push empties the redo stack, so both stacks together never hold
// more than the limit.
bool History::redo_into(Document& document) { return step(redo_, undo_, document); }

std::optional<Document> History::undo(const Document& current) {
    Document d = current;  // shares the pixels, so none is changed in place
    if (!undo_into(d)) return std::nullopt;
    return d;
}

std::optional<Document> History::redo(const Document& current) {
    Document d = current;
    if (!redo_into(d)) return std::nullopt;
    return d;
}

void History::clear() {
    undo_.clear();
    redo_.clear();
    current_.clear();
}

std::optional<std::string_view> History::undo_label() const {
    if (undo_.empty()) return std::nullopt;
    return std::string_view(undo_.back().label);
}

std::optional<std::string_view> History::redo_label() const {
    if (redo_.empty()) return std::nullopt;
    return std::string_view(redo_.back().label);
}

std::size_t History::kept_bytes(const Document& current) const {
    std::unordered_set<const RgbaBitmap*> seen;
    for (const Layer& l : current.layers) {
        seen.insert(l.bitmap.get());
        seen.insert(l.original.get());
    }
    std::size_t bytes = 0;
    auto count = [&](const SharedBitmap& b) {
        if (b && seen.insert(b.get()).second) bytes += b->byte_size();
    };
    auto count_layers = [&](const std::vector<Layer>& layers) {
        for (const Layer& l : layers) {
            count(l.bitmap);
            count(l.original);
        }
    };
    count_layers(current_);
    for (const auto* stack : {&undo_, &redo_})
        for (const HistoryEntry& e : *stack) {
            bytes += e.tile_bytes();
            count_layers(e.layers);
        }
    return bytes;
}

}  // namespace vx

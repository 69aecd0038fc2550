// Layer-stack operations of Document and Layer: lookups, hit tests, stack edits, merging and
// transform baking. Every operation addressed by an id the document does not hold changes
// nothing.
#include "engine/document/layer_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/document/composite.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

// ---- lookups and hit tests

Layer* Document::layer_by_id(std::uint64_t id) {
    // The pointer leads into the layers vector, so adding, removing or reordering layers can leave
    // it dangling; look the id up again after a stack edit.
    for (Layer& l : layers)
        if (l.id == id) return &l;
    return nullptr;
}

const Layer* Document::layer_by_id(std::uint64_t id) const {
    for (const Layer& l : layers)
        if (l.id == id) return &l;
    return nullptr;
}

std::optional<std::size_t> Document::layer_index(std::uint64_t id) const {
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].id == id) return i;
    return std::nullopt;
}

// Takes the alpha of the single bitmap pixel under the canvas point, without interpolation. No
// bitmap or a point outside it reads as fully transparent.
std::uint8_t Layer::alpha_at(float px, float py) const {
    if (!bitmap) return 0;
    const PointF b = to_bitmap(px, py);
    // Written so that a not-a-number coordinate falls outside as well.
    if (!(b.x >= 0.0f && b.y >= 0.0f && b.x < float(bitmap->width) && b.y < float(bitmap->height))) return 0;
    // A very large side can round up when converted to float, so a coordinate that passed the test
    // may still truncate to the width itself; the min holds it on the last column.
    const auto i = std::min(std::uint32_t(b.x), bitmap->width - 1);
    const auto j = std::min(std::uint32_t(b.y), bitmap->height - 1);
    return bitmap->at(i, j)[3];
}

bool Layer::contains(float px, float py) const {
    if (!bitmap) return false;
    const PointF b = to_bitmap(px, py);
    // The left and top edges belong to the layer, the right and bottom ones do not. Transparent
    // pixels count as inside here, unlike in layer_at.
    return b.x >= 0.0f && b.y >= 0.0f && b.x < float(bitmap->width) && b.y < float(bitmap->height);
}

std::array<PointF, 4> Layer::corners() const {
    const float w = float(width()), h = float(height());
    return {to_canvas(0, 0), to_canvas(w, 0), to_canvas(w, h), to_canvas(0, h)};
}

std::optional<std::uint64_t> Document::layer_at(float px, float py) const {
    // The last layer is the topmost, so walking backwards finds the one in front first.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!it->visible || !layer_geometry_usable(*it)) continue;
        // Alpha 10 or less lets the hit fall through to the layer below; 11 is the faintest value
        // that catches it.
        if (it->alpha_at(px, py) > 10) return it->id;
    }
    return std::nullopt;
}

// ---- stack edits

std::uint64_t Document::add_image_layer(std::string_view name, LayerKind kind, RgbaBitmap picture, float fraction) {
    const std::uint32_t w = picture.width, h = picture.height;
    if (w > 0 && h > 0) {
        // The smaller ratio fits both sides and keeps the proportions. A 2000x1000 picture on a
        // 1000x800 canvas with fraction 0.5 gives min(0.25, 0.4) = 0.25, so it becomes 500x250 and
        // lands at (250, 275).
        float g = std::min(std::max(float(width) * fraction, 1.0f) / float(w),
                           std::max(float(height) * fraction, 1.0f) / float(h));
        g = std::min(g, 1.0f);
        if (g < 1.0f) {
            // Truncation could bring the short side of a very thin picture to 0, hence the floor
            // of one pixel.
            const auto nw = std::max<std::uint32_t>(std::uint32_t(g * float(w)), 1);
            const auto nh = std::max<std::uint32_t>(std::uint32_t(g * float(h)), 1);
            picture = resize_image(picture, nw, nh, ResizeFilter::Lanczos3);
        }
    }
    // Signed 64-bit arithmetic, because a picture larger than the canvas needs a negative offset
    // where unsigned subtraction would wrap.
    const auto x = std::int32_t((std::int64_t(width) - std::int64_t(picture.width)) / 2);
    const auto y = std::int32_t((std::int64_t(height) - std::int64_t(picture.height)) / 2);
    layers.push_back(new_layer_from_image(name, kind, std::move(picture), x, y));
    return layers.back().id;
}

void Document::remove_layer(std::uint64_t id) {
    if (auto i = layer_index(id)) layers.erase(layers.begin() + std::ptrdiff_t(*i));
}

namespace {
// The target is the layer's final index, counted after its removal: moving 0 to 2 in A B C D
// leaves B C D, then B C A D. Both indices must be below the layer count.
void move_to_index(std::vector<Layer>& layers, std::size_t from, std::size_t to) {
    if (from == to) return;
    Layer l = std::move(layers[from]);
    layers.erase(layers.begin() + std::ptrdiff_t(from));
    layers.insert(layers.begin() + std::ptrdiff_t(to), std::move(l));
}

std::int32_t add_saturating(std::int32_t a, std::int64_t d) {
    const std::int64_t v = std::int64_t(a) + d;
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

void Document::move_layer_by(std::uint64_t id, std::int32_t step) {
    const auto i = layer_index(id);
    if (!i) return;
    const std::int64_t n = std::int64_t(layers.size());
    // A found layer means n is at least 1, so the clamp range is valid; oversized steps stop at
    // the bottom or top.
    const std::int64_t to = std::clamp<std::int64_t>(std::int64_t(*i) + step, 0, n - 1);
    move_to_index(layers, *i, std::size_t(to));
}

void Document::move_layer_to(std::uint64_t id, std::size_t index) {
    const auto i = layer_index(id);
    if (!i) return;
    move_to_index(layers, *i, std::min(index, layers.size() - 1));
}

std::optional<std::uint64_t> Document::duplicate_layer(std::uint64_t id) {
    const auto i = layer_index(id);
    if (!i) return std::nullopt;
    Layer copy = layers[*i];
    copy.id = next_layer_id();
    copy.name += " copy";
    const float side = float(std::max(width, height));
    // The copy is offset by 3% of the longer canvas side, but at least 12 pixels: 1000 gives 30,
    // while 300 gives 12 instead of 9.
    const auto d = std::int64_t(std::max(side * 0.03f, 12.0f));
    copy.x = add_saturating(copy.x, d);
    copy.y = add_saturating(copy.y, d);
    const std::uint64_t new_id = copy.id;
    layers.insert(layers.begin() + std::ptrdiff_t(*i + 1), std::move(copy));
    return new_id;
}

std::optional<std::uint64_t> Document::merge_down(std::uint64_t id) {
    const auto j = layer_index(id);
    if (!j || *j == 0) return std::nullopt;
    const Layer& lower = layers[*j - 1];
    // The temporary document has the canvas size, so its flattened picture goes back at (0, 0).
    Document pair;
    pair.width = width;
    pair.height = height;
    pair.layers.push_back(lower);
    pair.layers.push_back(layers[*j]);
    RgbaBitmap merged = flatten_document(pair);
    const LayerKind kind = lower.kind == LayerKind::Text ? LayerKind::Photo : lower.kind;
    Layer result = new_layer_from_image(lower.name, kind, std::move(merged), 0, 0);
    const std::uint64_t new_id = result.id;
    // The reference to the lower layer must not be used from here on, as its slot is about to be
    // replaced. Erasing the upper index first leaves the lower one valid.
    layers.erase(layers.begin() + std::ptrdiff_t(*j));
    layers[*j - 1] = std::move(result);
    return new_id;
}

// ---- transform baking

bool layer_geometry_usable(const Layer& layer) {
    if (!layer.bitmap || layer.bitmap->empty()) return false;
    // A not-a-number scale would pass the non-zero test below, so finiteness is checked
    // separately.
    if (!std::isfinite(layer.sx) || !std::isfinite(layer.sy) || !std::isfinite(layer.rotation)) return false;
    return layer.sx != 0.0f && layer.sy != 0.0f;
}

bool bake_fits(const Layer& layer) {
    const CanvasBox b = transformed_bounds(layer);
    // The sides are widened to 64 bits so the product cannot wrap. A box 32768 wide fits at height
    // 3662 (119,996,416 pixels) but not at 3663 (120,029,184).
    const std::uint64_t w = b.width(), h = b.height();
    return w <= kMaxBakeSide && h <= kMaxBakeSide && w * h <= kMaxBakePixels;
}

bool Layer::bake_transform() {
    if (!is_transformed()) return true;
    if (!bake_fits(*this)) return false;
    // Rendering reads the current scale and rotation, so they are reset only afterwards; left in
    // place, they would be applied to the baked pixels a second time.
    TransformedRender r = render_transformed_layer(*this, std::nullopt);
    bitmap = share_bitmap(std::move(r.bitmap));
    x = r.x0;
    y = r.y0;
    sx = 1.0f;
    sy = 1.0f;
    rotation = 0.0f;
    if (kind == LayerKind::Text) kind = LayerKind::Sticker;
    text.reset();
    shape.reset();
    return true;
}

bool Document::bake_all_transforms() {
    bool all = true;
    // The bake stands left of the && so that one layer over the limits does not stop the others
    // from being baked.
    for (Layer& l : layers) all = l.bake_transform() && all;
    return all;
}

}  // namespace vx

// Constructors and small helpers of the document records.
#include "engine/doc.hpp"

#include <cmath>

namespace vx {

namespace {
// Atomic, so layers may be created on several threads without sharing an id.
std::atomic<std::uint64_t> g_next_layer_id{1};

// Indexed by LayerKind's value, so the order here must follow the enum.
constexpr std::string_view kLayerKindNames[] = {"Photo", "Text", "Drawing", "Sticker", "Frame", "Background", "Shape"};
constexpr std::string_view kBlendNames[] = {
    "Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn", "HardLight",
    "SoftLight", "Difference", "Exclusion", "Add", "Hue", "Saturation", "Color", "Luminosity"};
constexpr std::string_view kShapeNames[] = {"Rect", "Ellipse", "Line", "Arrow", "Star", "Heart"};
constexpr std::string_view kAlignNames[] = {"Left", "Center", "Right"};
}  // namespace

// The modulo keeps an out-of-range value inside the table: 7 would read as Photo. The literal must
// change along with the table's length.
std::string_view layer_kind_name(LayerKind k) { return kLayerKindNames[static_cast<int>(k) % 7]; }
std::string_view blend_mode_name(BlendMode m) { return kBlendNames[static_cast<int>(m) % 17]; }
std::string_view shape_kind_name(ShapeKind k) { return kShapeNames[static_cast<int>(k) % 6]; }
std::string_view text_align_name(TextAlign a) { return kAlignNames[static_cast<int>(a) % 3]; }

// Relaxed order is enough: the increment itself makes ids unique, and no other data is published
// through the counter.
std::uint64_t take_layer_id() { return g_next_layer_id.fetch_add(1, std::memory_order_relaxed); }

TextSpec default_text_spec() { return TextSpec{}; }
ToneCurves default_curves() { return ToneCurves{}; }

// Position does not count. A scale of 1.00005 passes as unscaled, while a mirrored -1 is a
// transform.
bool Layer::is_transformed() const {
    return std::fabs(sx - 1.0f) > 1e-4f || std::fabs(sy - 1.0f) > 1e-4f || std::fabs(rotation) > 0.001f;
}

// The other layer constructors end up here, so this is where a new layer gets its fresh id.
Layer new_layer_shared(std::string name, LayerKind kind, SharedBitmap bitmap, std::int32_t x, std::int32_t y) {
    Layer l;
    l.name = std::move(name);
    l.kind = kind;
    // A null handle becomes an empty bitmap, so layers made here have a bitmap to dereference,
    // with width and height 0.
    l.bitmap = bitmap ? std::move(bitmap) : share_bitmap(RgbaBitmap{});
    l.x = x;
    l.y = y;
    l.id = take_layer_id();
    return l;
}

Layer new_layer_from_image(std::string name, LayerKind kind, RgbaBitmap bitmap, std::int32_t x, std::int32_t y) {
    return new_layer_shared(std::move(name), kind, share_bitmap(std::move(bitmap)), x, y);
}

Layer new_named_layer(std::string_view name, LayerKind kind, RgbaBitmap bitmap, std::int32_t x, std::int32_t y) {
    return new_layer_from_image(std::string(name), kind, std::move(bitmap), x, y);
}

// Ids are copied too, so a clone can be looked up by the same id as its source.
std::vector<Layer> clone_layers(const std::vector<Layer>& layers) { return layers; }

Document Document::new_filled(std::uint32_t width, std::uint32_t height, Rgba color) {
    Document d;
    d.width = width;
    d.height = height;
    d.layers.push_back(new_named_layer("Background", LayerKind::Background, RgbaBitmap::filled(width, height, color), 0, 0));
    return d;
}

Document Document::from_image(RgbaBitmap picture, std::string_view layer_name) {
    Document d;
    // The size must be read before the picture is moved into the layer below.
    d.width = picture.width;
    d.height = picture.height;
    d.layers.push_back(new_named_layer(layer_name, LayerKind::Photo, std::move(picture), 0, 0));
    return d;
}

// Linear search from the bottom layer up; if an id occurs twice, the lower layer wins.
std::optional<std::size_t> Document::index_of(std::uint64_t id) const {
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].id == id) return i;
    return std::nullopt;
}

// The pointer goes into the layers vector, so adding or removing layers can leave it dangling;
// keep the id and look it up again.
Layer* Document::find(std::uint64_t id) {
    auto i = index_of(id);
    return i ? &layers[*i] : nullptr;
}

const Layer* Document::find(std::uint64_t id) const {
    auto i = index_of(id);
    return i ? &layers[*i] : nullptr;
}

}  // namespace vx

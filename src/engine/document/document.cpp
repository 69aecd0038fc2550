// Constructors of the document records, the layer id counter, the name tables of the enums
// and the layer geometry (forward and inverse map) that compositing and hit tests share.
#include "engine/document/document.hpp"

#include <cmath>

namespace vx {

namespace {
// Counting starts at 1, so 0 is not handed out unless the 64-bit counter wraps. Constant
// initialisation makes it usable even from other static initialisers.
std::atomic<std::uint64_t> g_next_layer_id{1};

// The name tables are indexed by enumerator value, so their order must follow the enums.
// Reordering entries still compiles but changes what both lookup directions return.
constexpr std::string_view kLayerKindNames[] = {"Photo", "Text", "Drawing", "Sticker", "Frame", "Background", "Shape"};
constexpr std::string_view kBlendNames[] = {
    "Normal",    "Multiply",   "Screen",    "Overlay", "Darken", "Lighten",    "ColorDodge", "ColorBurn", "HardLight",
    "SoftLight", "Difference", "Exclusion", "Add",     "Hue",    "Saturation", "Color",      "Luminosity"};
constexpr std::string_view kShapeNames[] = {"Rect", "Ellipse", "Line", "Arrow", "Star", "Heart"};
constexpr std::string_view kAlignNames[] = {"Left", "Center", "Right"};
}  // namespace

namespace {
template <class E, std::size_t N>
std::string_view name_of(const std::string_view (&names)[N], E e) {
    // A negative code becomes a huge index here, so it fails the range test like any other unknown
    // code and gets the first name: blend code 17 yields "Normal".
    const auto i = static_cast<std::size_t>(e);
    return i < N ? names[i] : names[0];
}

// The match is exact and case-sensitive; "normal" gives nullopt, where name_of would fall back to
// the first entry.
template <class E, std::size_t N>
std::optional<E> from_name(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}
}  // namespace

// These catch an enumerator added without a name, but not two names swapped.
static_assert(std::size(kLayerKindNames) == kLayerKindCount);
static_assert(std::size(kBlendNames) == kBlendModeCount);
static_assert(std::size(kShapeNames) == kShapeKindCount);
static_assert(std::size(kAlignNames) == kTextAlignCount);

std::string_view layer_kind_name(LayerKind k) { return name_of(kLayerKindNames, k); }
std::string_view blend_mode_name(BlendMode m) { return name_of(kBlendNames, m); }
std::string_view shape_kind_name(ShapeKind k) { return name_of(kShapeNames, k); }
std::string_view text_align_name(TextAlign a) { return name_of(kAlignNames, a); }

std::optional<LayerKind> layer_kind_from_name(std::string_view n) { return from_name<LayerKind>(kLayerKindNames, n); }
std::optional<BlendMode> blend_mode_from_name(std::string_view n) { return from_name<BlendMode>(kBlendNames, n); }
std::optional<ShapeKind> shape_kind_from_name(std::string_view n) { return from_name<ShapeKind>(kShapeNames, n); }
std::optional<TextAlign> text_align_from_name(std::string_view n) { return from_name<TextAlign>(kAlignNames, n); }

// Relaxed order is enough: the atomic increment alone makes ids distinct across threads, and no
// other data is published through the counter.
std::uint64_t next_layer_id() { return g_next_layer_id.fetch_add(1, std::memory_order_relaxed); }

TextSpec default_text_spec() { return TextSpec{}; }

bool Layer::is_transformed() const {
    // Negative scales count as transformed: sx = -1 differs from 1 by 2. Within the tolerances,
    // compositing reads the bitmap directly at integer offsets instead of sampling it.
    return std::fabs(sx - 1.0f) > 1e-4f || std::fabs(sy - 1.0f) > 1e-4f || std::fabs(rotation) > 0.001f;
}

// Every step below is one f32 operation in the written order: compositing, hit tests and the
// overlays must agree to the last bit on where a layer is.
PointF Layer::to_canvas(float u, float v) const {
    const float w = float(width()), h = float(height());
    const float theta = rotation * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float cx = float(x) + w / 2.0f, cy = float(y) + h / 2.0f;
    // Scaling comes before rotation, both about the layer's centre, which therefore stays put. A
    // 100 x 50 layer at (10, 20) with scale 2 and no rotation has centre (60, 45), so its corner
    // (0, 0) lands at (-40, -5).
    const float dx = (u - w / 2.0f) * sx;
    const float dy = (v - h / 2.0f) * sy;
    return {cx + (dx * c - dy * s), cy + (dx * s + dy * c)};
}

PointF Layer::to_bitmap(float qx, float qy) const {
    const float w = float(width()), h = float(height());
    const float theta = rotation * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float cx = float(x) + w / 2.0f, cy = float(y) + h / 2.0f;
    // Keeps the divisions below finite for a zero scale. make_sampler in composite.cpp applies the
    // same floor; the two must stay equal for hit tests to match the drawn pixels.
    const float sxp = std::fabs(sx) < 1e-6f ? 1e-6f : sx;
    const float syp = std::fabs(sy) < 1e-6f ? 1e-6f : sy;
    const float fx = qx - cx, fy = qy - cy;
    // Undoes to_canvas in reverse: translation, then rotation by -theta, then scale. In its
    // example (-40, -5) gives offsets (-100, -50), halved to (-50, -25), and so (0, 0) again.
    return {(fx * c + fy * s) / sxp + w / 2.0f, (fy * c - fx * s) / syp + h / 2.0f};
}

Layer new_layer_shared(std::string name, LayerKind kind, SharedBitmap bitmap, std::int32_t x, std::int32_t y) {
    Layer l;
    l.name = std::move(name);
    l.kind = kind;
    // A null handle becomes an empty bitmap, so layers built here can be dereferenced without a
    // null check.
    l.bitmap = bitmap ? std::move(bitmap) : share_bitmap(RgbaBitmap{});
    l.x = x;
    l.y = y;
    l.id = next_layer_id();
    return l;
}

Layer new_layer_from_image(std::string_view name, LayerKind kind, RgbaBitmap bitmap, std::int32_t x, std::int32_t y) {
    return new_layer_shared(std::string(name), kind, share_bitmap(std::move(bitmap)), x, y);
}

Document Document::new_filled(std::uint32_t width, std::uint32_t height, Rgba color) {
    Document d;
    d.width = width;
    d.height = height;
    d.layers.push_back(
        new_layer_from_image("Background", LayerKind::Background, RgbaBitmap::filled(width, height, color), 0, 0));
    return d;
}

Document Document::from_image(RgbaBitmap picture, std::string_view layer_name) {
    Document d;
    // The size must be read before the picture is moved into the layer below.
    d.width = picture.width;
    d.height = picture.height;
    d.layers.push_back(new_layer_from_image(layer_name, LayerKind::Photo, std::move(picture), 0, 0));
    return d;
}

}  // namespace vx

// The central records of the editor: Document, Layer and the specs from which text and shape
// layers are rendered again.
//
// Layers are addressed by id everywhere; an operation given an id the document does not hold
// changes nothing. A copy of a Layer or Document is what snapshots are made of: it keeps the
// ids and shares the pixels, which are held by reference count and only ever written through
// bitmap_make_mut (bitmap.hpp), so undo snapshots and job inputs keep the pixels they saw.
// The stack operations are defined in layer_ops.cpp, the geometry operations in geometry.cpp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/document/layer_fields.hpp"
#include "engine/pixel/adjust_params.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

enum class LayerKind : std::uint8_t { Photo, Text, Drawing, Sticker, Frame, Background, Shape };
inline constexpr int kLayerKindCount = 7;

enum class BlendMode : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Add,
    Hue,
    Saturation,
    Color,
    Luminosity,
};
inline constexpr int kBlendModeCount = 17;

enum class ShapeKind : std::uint8_t { Rect, Ellipse, Line, Arrow, Star, Heart };
enum class TextAlign : std::uint8_t { Left, Center, Right };

inline constexpr int kShapeKindCount = 6;
inline constexpr int kTextAlignCount = 3;

// The names project files use, indexed by the enum's value. A code outside the enum reads as
// the first name (Photo, Normal, Rect, Left), which is also how compositing treats it.
std::string_view layer_kind_name(LayerKind k);
std::string_view blend_mode_name(BlendMode m);
std::string_view shape_kind_name(ShapeKind k);
std::string_view text_align_name(TextAlign a);

// The reverse lookups over the same tables (exact, case-sensitive names).
std::optional<LayerKind> layer_kind_from_name(std::string_view name);
std::optional<BlendMode> blend_mode_from_name(std::string_view name);
std::optional<ShapeKind> shape_kind_from_name(std::string_view name);
std::optional<TextAlign> text_align_from_name(std::string_view name);

struct TextRun {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<std::string> font_name;
    std::optional<Rgba> color;
    bool bold = false;
    bool underline = false;
    bool operator==(const TextRun&) const = default;
};

struct TextSpec {
    std::string text = "Your text";
    std::uint64_t font = 1;
    float size = 96.0f;
    Rgba color{255, 255, 255, 255};
    TextAlign align = TextAlign::Center;
    float outline = 0.0f;
    Rgba outline_color{42, 30, 46, 255};
    bool shadow = true;
    std::optional<Rgba> background;
    float letter_spacing = 0.0f;
    float line_height = 1.2f;
    float curve = 0.0f;
    std::optional<std::string> font_name;
    std::vector<TextRun> runs;
    std::optional<float> max_width;
    bool font_padding = false;
    float line_extra = 0.0f;

    bool operator==(const TextSpec&) const = default;
};

TextSpec default_text_spec();

struct ShapeSpec {
    ShapeKind kind = ShapeKind::Rect;
    Rgba color{255, 255, 255, 255};
    float width = 0.0f;
    bool fill = false;
    std::array<float, 2> a{0.0f, 0.0f};
    std::array<float, 2> b{0.0f, 0.0f};
    bool operator==(const ShapeSpec&) const = default;
};

// The process-wide layer id counter: returns its current value and advances it by one in a
// single atomic step. The first id of the process is 1; no id is ever given twice.
std::uint64_t next_layer_id();

// A crop rectangle in canvas pixels; width and height may be negative (it is normalised).
struct CropRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Canvas position of a point of the layer (see Layer::to_canvas / Layer::to_bitmap).
struct PointF {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const PointF&) const = default;
};

// The members a project file keeps come from the stored-field rows (layer_fields.hpp): name,
// kind, bitmap, x, y, sx, sy, rotation, opacity, visible, locked, blend, text, shape, original
// (the picture before its edits, or none), edits (the records of the edits made to it, oldest
// first) and raw (the record an imported file held for it).
struct Layer {
#define VX_LAYER_VALUE_MEMBER(type, member, initial, key, required) type member = initial;
#define VX_LAYER_PICTURE_MEMBER(member, entry, key, required) SharedBitmap member;
    VX_LAYER_STORED_FIELDS(VX_LAYER_VALUE_MEMBER, VX_LAYER_PICTURE_MEMBER)
#undef VX_LAYER_VALUE_MEMBER
#undef VX_LAYER_PICTURE_MEMBER
    std::uint64_t id = 0;  // never stored: a layer opened from a file gets a fresh one

    std::uint32_t width() const { return bitmap ? bitmap->width : 0; }
    std::uint32_t height() const { return bitmap ? bitmap->height : 0; }
    // Scaled or rotated beyond the tolerances compositing uses.
    bool is_transformed() const;

    // Layer geometry: scale by sx, sy, then rotate clockwise on screen, both about the bitmap
    // centre. to_canvas maps a bitmap point onto the canvas, to_bitmap a canvas point back
    // (scales below 1e-6 in magnitude count as 1e-6 so the inverse always exists).
    PointF to_canvas(float u, float v) const;
    PointF to_bitmap(float x, float y) const;

    // Hit tests and handles (layer_ops.cpp). alpha_at is 0 outside the bitmap.
    std::uint8_t alpha_at(float x, float y) const;
    bool contains(float x, float y) const;
    // Top-left, top-right, bottom-right, bottom-left of the bitmap on the canvas.
    std::array<PointF, 4> corners() const;

    // Renders scale and rotation into the pixels; the layer then looks the same untransformed.
    // A Text layer becomes a Sticker (its text can no longer be re-rendered); specs are dropped.
    // Returns false, changing nothing, when the baked picture would exceed the bake limits of
    // layer_ops.hpp (the layer keeps its transform and still composites correctly).
    bool bake_transform();

    // Mirrors the bitmap, left-right when horizontal; the position is unchanged (geometry.cpp).
    void flip(bool horizontal);
};

Layer new_layer_from_image(std::string_view name, LayerKind kind, RgbaBitmap bitmap, std::int32_t x, std::int32_t y);
// The same with a bitmap already shared elsewhere.
Layer new_layer_shared(std::string name, LayerKind kind, SharedBitmap bitmap, std::int32_t x, std::int32_t y);

struct Document {
    std::vector<Layer> layers;  // index 0 at the bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    static Document new_filled(std::uint32_t width, std::uint32_t height, Rgba color);
    static Document from_image(RgbaBitmap picture, std::string_view layer_name);

    // ---- lookups (layer_ops.cpp)
    // The first layer with this id counted from the bottom, or null.
    Layer* layer_by_id(std::uint64_t id);
    const Layer* layer_by_id(std::uint64_t id) const;
    // Index of the layer with this id (0 = bottom), or nullopt.
    std::optional<std::size_t> layer_index(std::uint64_t id) const;
    // The topmost visible layer whose pixel under the canvas point has alpha above 10.
    std::optional<std::uint64_t> layer_at(float x, float y) const;

    // ---- stack edits (layer_ops.cpp); unknown ids change nothing
    // Appends the picture on top, shrunk (never enlarged) to fit fraction x the canvas on each
    // side and centred; returns the new layer's id.
    std::uint64_t add_image_layer(std::string_view name, LayerKind kind, RgbaBitmap picture, float fraction);
    void remove_layer(std::uint64_t id);
    // Moves the layer step places up (positive) or down, clamped to the stack.
    void move_layer_by(std::uint64_t id, std::int32_t step);
    // Moves the layer to min(index, last index).
    void move_layer_to(std::uint64_t id, std::size_t index);
    // Inserts a shifted copy named "{name} copy" just above the layer; returns the copy's id.
    std::optional<std::uint64_t> duplicate_layer(std::uint64_t id);
    // Replaces the layer and the one below by one canvas-sized layer of the two composited;
    // none when the id is absent or the layer is the bottom one.
    std::optional<std::uint64_t> merge_down(std::uint64_t id);
    // Layer::bake_transform on every layer, bottom to top; false when one had to stay transformed.
    bool bake_all_transforms();

    // ---- canvas geometry (declared here for geometry.cpp, which defines them; the free
    // operations straighten_document and fit_to_ratio are in geometry.hpp)
    // Mirrors the whole picture, left-right when horizontal; rotated layers turn the other way.
    void flip(bool horizontal);
    // Resamples every layer to a canvas of width x height (each at least 1), scaling positions,
    // text sizes and shape points with it. A canvas or layer that would exceed the import
    // limits (32768 a side, 120,000,000 pixels) leaves the document unchanged.
    void resize(std::uint32_t new_width, std::uint32_t new_height, ResizeFilter filter);
    // Turns the whole document by a quarter turn (true = clockwise); the canvas sides swap.
    void rotate_90(bool clockwise);
    // Cuts the canvas to the rectangle (normalised; at least 1 x 1). Layers sticking out are cut
    // to the canvas, except text and scaled or rotated layers, which are only moved. A
    // rectangle starting past the right or bottom edge leaves one pixel there; one with a
    // coordinate that is not finite or lies beyond kMaxEngineCoordinate changes nothing.
    void crop(const CropRect& rect);
};

}  // namespace vx

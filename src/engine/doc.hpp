// The central records of the editor: Document, Layer and the specs from which text and shape
// layers are rendered again, plus the adjustment record with its tone curves.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/bitmap.hpp"

namespace vx {

enum class LayerKind : std::uint8_t { Photo, Text, Drawing, Sticker, Frame, Background, Shape };
inline constexpr int kLayerKindCount = 7;

enum class BlendMode : std::uint8_t {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight,
    SoftLight, Difference, Exclusion, Add, Hue, Saturation, Color, Luminosity,
};
inline constexpr int kBlendModeCount = 17;

enum class ShapeKind : std::uint8_t { Rect, Ellipse, Line, Arrow, Star, Heart };
enum class TextAlign : std::uint8_t { Left, Center, Right };

// The names project files use, indexed by the enum's value.
std::string_view layer_kind_name(LayerKind k);
std::string_view blend_mode_name(BlendMode m);
std::string_view shape_kind_name(ShapeKind k);
std::string_view text_align_name(TextAlign a);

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

    TextSpec clone() const { return *this; }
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

using CurvePoint = std::array<float, 2>;  // (x, y) in 0..1
using Curve = std::vector<CurvePoint>;

struct ToneCurves {
    Curve master{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Curve red{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Curve green{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Curve blue{{0.0f, 0.0f}, {1.0f, 1.0f}};
    bool operator==(const ToneCurves&) const = default;
};

ToneCurves default_curves();

struct AdjustParams {
    float brightness = 0.0f;
    float contrast = 0.0f;
    float saturation = 0.0f;
    float exposure = 0.0f;
    float warmth = 0.0f;
    float tint = 0.0f;
    float highlights = 0.0f;
    float shadows = 0.0f;
    float hue = 0.0f;
    float fade = 0.0f;
    float clarity = 0.0f;
    float sharpen = 0.0f;
    float vignette = 0.0f;
    float grain = 0.0f;
    ToneCurves curves;

    static AdjustParams default_params() { return AdjustParams{}; }
    bool operator==(const AdjustParams&) const = default;
};

// Process-wide layer id counter; the first id is 1.
std::uint64_t take_layer_id();

struct Layer {
    std::string name;
    LayerKind kind = LayerKind::Photo;
    SharedBitmap bitmap;
    std::int32_t x = 0;
    std::int32_t y = 0;
    float sx = 1.0f;
    float sy = 1.0f;
    float rotation = 0.0f;
    float opacity = 1.0f;
    bool visible = true;
    bool locked = false;
    BlendMode blend = BlendMode::Normal;
    std::optional<TextSpec> text;
    std::optional<ShapeSpec> shape;
    SharedBitmap original;
    std::vector<std::string> edits;
    std::optional<std::string> raw;
    std::uint64_t id = 0;

    // A copy that shares the pixels and keeps the id (what snapshots are made of).
    Layer clone() const { return *this; }

    std::uint32_t width() const { return bitmap ? bitmap->width : 0; }
    std::uint32_t height() const { return bitmap ? bitmap->height : 0; }
    // Scaled or rotated beyond the tolerances compositing uses.
    bool is_transformed() const;
};

Layer new_layer_from_image(std::string name, LayerKind kind, RgbaBitmap bitmap, std::int32_t x, std::int32_t y);
Layer new_named_layer(std::string_view name, LayerKind kind, RgbaBitmap bitmap, std::int32_t x, std::int32_t y);
// The same with a bitmap already shared elsewhere.
Layer new_layer_shared(std::string name, LayerKind kind, SharedBitmap bitmap, std::int32_t x, std::int32_t y);

std::vector<Layer> clone_layers(const std::vector<Layer>& layers);

struct Document {
    std::vector<Layer> layers;  // index 0 at the bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    static Document new_filled(std::uint32_t width, std::uint32_t height, Rgba color);
    static Document from_image(RgbaBitmap picture, std::string_view layer_name);

    // Index of the layer with this id, or nullopt.
    std::optional<std::size_t> index_of(std::uint64_t id) const;
    Layer* find(std::uint64_t id);
    const Layer* find(std::uint64_t id) const;
};

}  // namespace vx

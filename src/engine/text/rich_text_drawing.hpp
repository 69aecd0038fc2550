// Painting laid-out rich text: glyph outlines filled in their colours, synthetic bold, outline
// stroke, blurred drop shadow, rounded background box and underlines, all through Cairo's
// anti-aliased path rasteriser on a premultiplied canvas that ends as a straight-alpha picture.
// Only the part of the canvas that something is drawn on is painted (and the shadow's part of
// its own canvas blurred); glyph fills and bold glyphs' strokes are laid from cached masks.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/text/paragraph_layout.hpp"

typedef struct _cairo cairo_t;

namespace vx {

struct DrawGlyph {
    std::uint64_t font = 0;
    std::uint16_t glyph = 0;
    float x = 0.0f;  // origin on the baseline, canvas pixels
    float y = 0.0f;
    Rgba color{0, 0, 0, 0};
    bool bold = false;
};

struct UnderlineRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    Rgba color{0, 0, 0, 0};
};

struct DrawBackground {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f, radius = 0.0f;
    Rgba color{0, 0, 0, 0};
};

struct DrawOutline {
    float width = 0.0f;
    Rgba color{0, 0, 0, 0};
};

struct DrawShadow {
    float dx = 0.0f, dy = 0.0f, blur = 0.0f;
    Rgba color{0, 0, 0, 0};
};

struct RichTextDrawing {
    std::uint32_t width = 1;  // canvas, each side at least 1
    std::uint32_t height = 1;
    float size = 0.0f;  // layout size S
    std::vector<DrawGlyph> glyphs;
    std::vector<UnderlineRect> underlines;
    std::optional<DrawBackground> background;
    std::optional<DrawOutline> outline;
    std::optional<DrawShadow> shadow;
    // Fills and bold strokes of glyphs whose origins lie on the 1/8-pixel grid (as laid-out
    // text's do) laid from the process's cache of glyph masks, each glyph rasterised once per
    // face, size, position within the pixel and emboldening, to the same pixels as its path
    // fill and stroke (an outline's stroke is still drawn from the path); false draws every
    // glyph as a path, but for the shadow's bold stroke, which is rasterised on its own either
    // way (uncached here).
    bool glyph_masks = true;
};

// The drawing as a width x height straight-alpha picture; empty (0 x 0) when the canvas cannot
// be made.
RgbaBitmap draw_rich_text(const RichTextDrawing& drawing, std::span<const ParsedFont> fonts);

// Receives one glyph outline in font units (y up) and appends it to the Cairo path with every
// point mapped to (x + px * scale, y - py * scale). A move-to right after another replaces it;
// a close is dropped when the path is empty or already ends in a close.
struct glyph_path_sink {
    cairo_t* path = nullptr;
    float x = 0.0f, y = 0.0f, scale = 1.0f;

    void move_to(float px, float py);
    void line_to(float px, float py);
    void quad_to(float cx, float cy, float px, float py);
    void curve_to(float c1x, float c1y, float c2x, float c2y, float px, float py);
    void close();

private:
    // A point in canvas pixels: the origin's whole pixels added to the fraction plus the
    // scaled offset, so that a path moved by whole pixels lands on the same sub-pixel
    // positions (a glyph's cached mask and its path fill cover the same pixels alike).
    double map_x(float px) const { return double(std::floor(x)) + double((x - std::floor(x)) + px * scale); }
    double map_y(float py) const { return double(std::floor(y)) + double((y - std::floor(y)) - py * scale); }

    enum class Last : std::uint8_t { None, Move, Draw, Close };
    Last last_ = Last::None;
    double cur_x_ = 0.0, cur_y_ = 0.0;  // current point, canvas pixels
    double start_x_ = 0.0, start_y_ = 0.0;
};

}  // namespace vx

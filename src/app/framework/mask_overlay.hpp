// The overlays of the tools that edit a coverage mask: the selection (dimmed outside, tinted
// inside, white edges) with its marching ants, the red mask of Free Crop, Dispersion, Motion and
// Remove, the dimmed outside of a shape, and the cut-out box and marking strokes. A mask becomes
// a small straight-alpha picture at a reduced size, uploaded once per change and stretched over
// its layer every frame; a brush stroke remakes and uploads only the part of the picture that
// reads the pixels it touched. The pictures, the outline points and the ants' timing are plain
// functions (tested and benchmarked without a window); the paint functions only draw.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/framework/canvas_gesture.hpp"
#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"
#include "engine/document/live.hpp"

struct ImDrawList;

namespace vx {

// ---- pictures of a mask
// The reduction c of a w x h mask: max(1, ceil(max(w, h) / 1200)); the picture is
// max(1, w / c) x max(1, h / c).
std::uint32_t mask_overlay_factor(std::uint32_t w, std::uint32_t h);
// Red RGB(235,64,52) at alpha 150 x m, every c-th mask pixel.
RgbaBitmap remove_mask_overlay(const FloatMask& mask);
// Outside dimmed (black at 130), inside tinted blue (RGB(62,108,242) at 34), edges white at
// 230; fully transparent when nothing is selected.
RgbaBitmap selection_overlay_image(const FloatMask& mask);
// RGB(8,6,10) at alpha 170 x (1 - m), one to one; empty unless the mask is w x h.
RgbaBitmap mask_dim_overlay(std::uint32_t w, std::uint32_t h, const FloatMask& mask);

// ---- a mask's picture kept between changes
enum class MaskPictureRule : std::uint8_t { Tint, Selection };

// The picture of a mask under one rule and its texture, made anew only where the mask changed:
// a gesture marks the box of mask pixels it changed, and the next refresh remakes the reduced
// pixels that sample that box and patches them into the texture, so a brush frame costs what
// the brush touched, not the photo's size.
class MaskOverlayCache {
public:
    // A gesture changed the mask inside `box` (mask pixels); the boxes of a frame add up.
    void mark(const PixelRect& box) { marked_ = union_rect(marked_, box); }
    const PixelRect& marked() const { return marked_; }
    // Brings the picture and texture up to the mask: everything when `whole`, the first time,
    // or when the mask's size or the rule changed; otherwise the marked box only. Clears the mark.
    // `name` is the texture's ("t2-sel", "t2-mask", "mask-overlay").
    void refresh(const FloatMask& mask, MaskPictureRule rule, bool whole, std::string_view name);
    const RgbaBitmap& picture() const { return picture_; }
    const Texture& texture() const { return texture_; }
    // Whether the picture shows anything: a selection with no value above 0 shows nothing.
    bool shown() const { return bool(texture_) && !(rule_ == MaskPictureRule::Selection && empty_); }

private:
    void settle_emptiness(const FloatMask& mask, const PixelRect& box, bool was_empty);

    RgbaBitmap picture_;
    RgbaBitmap patch_;  // the remade rows, uploaded into the texture
    Texture texture_;
    std::vector<std::uint8_t> samples_;   // Selection: per picture pixel, whether a sample read is above 0
    std::size_t sampled_ = 0;             // how many of them are
    std::vector<std::uint32_t> columns_;  // mask column of each picture column's left sample, and one more
    std::uint32_t mask_w_ = 0, mask_h_ = 0;
    MaskPictureRule rule_ = MaskPictureRule::Tint;
    PixelRect marked_;
    bool empty_ = false;
    // A mask position known to be above 0 while no sample is (every other value stays unread).
    std::optional<std::size_t> positive_at_;
};

// ---- outlines
// The rectangle (4 points from the top-left, clockwise) or ellipse (96 points from the
// right-hand point, clockwise on screen) between two corners.
std::vector<ScreenPoint> canvas_polygon_points(bool ellipse, float x0, float y0, float x1, float y1);

// ---- the marching ants: 6-point dashes and gaps crawling at 24 points a second, repainted
// every 50 ms while they show
inline constexpr float kAntsDash = 6.0f;
inline constexpr double kAntsRepaintSeconds = 0.05;
float ants_phase(double seconds);
// The dashes of an open path shifted along it by `phase` points: each a run of points.
std::vector<std::vector<ScreenPoint>> dash_path(std::span<const ScreenPoint> path, float dash, float gap, float phase);

// ---- painting
// A mask picture over the rectangle of its layer (bitmap pixels from the layer's position).
void paint_mask_texture(ImDrawList* painter, const ViewTransform& view, const Texture& texture, const Layer& layer);
void paint_mask_texture(ImDrawList* painter, const ViewTransform& view, const MaskOverlayCache& cache,
                        const Layer& layer);
// The ants over a path of screen points: 1.5 black under 1.5 white dashes.
void paint_marching_ants(ImDrawList* painter, std::span<const ScreenPoint> path, double seconds);
void paint_open_path(ImDrawList* painter, std::span<const ScreenPoint> path, float width, std::uint32_t straight_rgba);

// The cut-out box and marking strokes (canvas pixels): Keep and Restore green, Remove and Erase
// red; a one-point stroke is a dot, a longer one a line never thinner than 2 points.
struct CutoutStrokeView {
    float size = 0;
    std::uint8_t mode = 0;
    std::span<const ScreenPoint> points;
};
void paint_cutout_marks(ImDrawList* painter, const ViewTransform& view, const CropRect* box,
                        std::span<const CutoutStrokeView> strokes);

// Whether a stroke of the mode is drawn green (Keep, Restore) rather than red.
inline bool cutout_stroke_keeps(std::uint8_t mode) { return mode == 1 || mode == 3; }

}  // namespace vx

// The crop box and layer outline overlays.
#include "app/framework/crop_overlay.hpp"

#include <cstdio>

#include <imgui.h>

#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"

namespace vx {
namespace {

// Turns the crop box and the selected layer's bounds into screen shapes and draws them through
// ImGui. Each plan function maps image corners through the view and returns a plain record; the
// matching paint function only reads that record and adds shapes to the draw list, so what it adds
// later lies on top. Colours here have their alpha multiplied into the channels, which is why
// white at 110 is 110 throughout.
constexpr Color white_at(std::uint8_t a) { return Color{a, a, a, a}; }
constexpr Color black_at(std::uint8_t a) { return Color{0, 0, 0, a}; }

ImVec2 im(ScreenPoint p) { return ImVec2(p[0], p[1]); }

}  // namespace

CropOverlayPlan crop_overlay_plan(const ViewTransform& view, const CropRect& crop) {
    CropOverlayPlan plan;
    const ScreenPoint lt = view.image_to_screen({crop.x, crop.y});
    const ScreenPoint rb = view.image_to_screen({crop.x + crop.width, crop.y + crop.height});
    const ScreenPoint LT = view.image_to_screen({0.0f, 0.0f});
    const ScreenPoint RB = view.image_to_screen({view.canvas_w, view.canvas_h});
    const float l = lt[0], t = lt[1], r = rb[0], b = rb[1];
    const float L = LT[0], T = LT[1], R = RB[0], B = RB[1];
    // The upper and lower strips take the canvas's full width and the side strips only the box's
    // height, so a box inside the canvas gets an even shade with no overlap.
    plan.dim = {{{L, T, R, t}, {L, b, R, B}, {L, t, l, b}, {r, t, R, b}}};
    plan.box = {l, t, r, b};
    const float w = r - l, h = b - t;
    // A box from 10 to 100 across the screen gets its vertical lines at 40 and 70.
    plan.thirds = {{{{l + w / 3, t}, {l + w / 3, b}},
                    {{l + 2 * w / 3, t}, {l + 2 * w / 3, b}},
                    {{l, t + h / 3}, {r, t + h / 3}},
                    {{l, t + 2 * h / 3}, {r, t + 2 * h / 3}}}};
    // Same order as crop_grab_points, so square i marks the point that grab i takes.
    const ScreenPoint grabs[8] = {{l, t},           {r, t},           {r, b},           {l, b},
                                  {(l + r) / 2, t}, {r, (t + b) / 2}, {(l + r) / 2, b}, {l, (t + b) / 2}};
    for (std::size_t i = 0; i < 8; ++i)
        plan.squares[i] = {grabs[i][0] - 5, grabs[i][1] - 5, grabs[i][0] + 5, grabs[i][1] + 5};
    char buf[64];
    // The size is in canvas pixels, not screen points, and is rounded: 99.6 by 50 reads 100 × 50.
    // The escaped bytes are the multiplication sign in UTF-8.
    std::snprintf(buf, sizeof buf, "%.0f \xC3\x97 %.0f", double(crop.width), double(crop.height));
    plan.label = buf;
    plan.label_at = {l + 6, t + 6};
    return plan;
}

void paint_crop_overlay(ImDrawList* painter, const CropOverlayPlan& plan) {
    const ImU32 dim = im_color(black_at(150));
    // A box that touches the canvas edge leaves a strip with no width or height, which is skipped.
    for (const ScreenRect& d : plan.dim)
        if (d.x1 > d.x0 && d.y1 > d.y0) painter->AddRectFilled(ImVec2(d.x0, d.y0), ImVec2(d.x1, d.y1), dim);
    painter->AddRect(ImVec2(plan.box.x0, plan.box.y0), ImVec2(plan.box.x1, plan.box.y1), im_color(kWhite), 0.0f, 0,
                     2.0f);
    const ImU32 thirds = im_color(white_at(110));
    for (const ScreenLine& line : plan.thirds) painter->AddLine(im(line.a), im(line.b), thirds, 1.0f);
    const ImU32 white = im_color(kWhite);
    for (const ScreenRect& s : plan.squares)
        painter->AddRectFilled(ImVec2(s.x0, s.y0), ImVec2(s.x1, s.y1), white, 2.0f);
    painter->AddText(font(FontFamily::Proportional, 13.0f), 13.0f, im(plan.label_at), white, plan.label.c_str());
}

std::optional<LayerOutlinePlan> layer_outline_plan(const ViewTransform& view, const Layer& layer) {
    const float w = float(layer.width()), h = float(layer.height());
    if (layer.x == 0 && layer.y == 0 && w == view.canvas_w && h == view.canvas_h) return std::nullopt;
    const ScreenPoint lt = view.image_to_screen({float(layer.x), float(layer.y)});
    const ScreenPoint rb = view.image_to_screen({float(layer.x) + w, float(layer.y) + h});
    LayerOutlinePlan plan;
    plan.rect = {lt[0], lt[1], rb[0], rb[1]};
    plan.dots = {{{lt[0], lt[1]}, {rb[0], lt[1]}, {rb[0], rb[1]}, {lt[0], rb[1]}}};
    return plan;
}

void paint_layer_outline(ImDrawList* painter, const LayerOutlinePlan& plan) {
    const ScreenRect& r = plan.rect;
    // Both strokes lie outside their rectangles: the white line hugs the layer's edge, the dark
    // halo runs from 1 to 4 points out.
    painter->AddRect(ImVec2(r.x0 - 1 - 1.5f, r.y0 - 1 - 1.5f), ImVec2(r.x1 + 1 + 1.5f, r.y1 + 1 + 1.5f),
                     im_color(black_at(70)), 0.0f, 0, 3.0f);
    // The offset is half the stroke, so the line runs from the edge to 1.5 points out and covers
    // the halo's innermost half point.
    painter->AddRect(ImVec2(r.x0 - 0.75f, r.y0 - 0.75f), ImVec2(r.x1 + 0.75f, r.y1 + 0.75f), im_color(kWhite), 0.0f, 0,
                     1.5f);
    for (const ScreenPoint& d : plan.dots) {
        painter->AddCircleFilled(im(d), 5.0f, im_color(kWhite), 16);
        // The ring is centred on the disc's rim and covers radius 4 to 6.
        painter->AddCircle(im(d), 5.0f, im_color(kAccentFixed), 16, 2.0f);
    }
}

}  // namespace vx

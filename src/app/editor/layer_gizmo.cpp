// The layer gizmo's painting.
#include "app/editor/layer_gizmo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/layer_actions.hpp"
#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/icons.hpp"

namespace vx {
namespace {

// Paints the selected layer's outline, handles, snap guides and drag readout into the caller's
// draw list, from the gesture state kept in App. It changes neither the layer nor the gestures; it
// only reads which handle is hovered or dragged and sets the mouse cursor to suit. Two factors run
// through the painting: e, the eased appearance, and f, which is e dimmed further during a move or
// rotate drag. Colours are premultiplied, so fading scales all channels and not just alpha. Later
// shapes cover earlier ones, which puts the readout on top.
constexpr Color kAccent = rgb(45, 91, 227);
constexpr Color kDarkSurface = rgb(31, 25, 36);
constexpr Color kDeleteColour = rgb(224, 80, 58);

// Clamps before the cast, because converting an out of range float to an integer type is
// undefined. The fraction is cut off, not rounded: 254.9 gives 254.
std::uint8_t byte_of(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }
Color white_at(float a) {
    // Premultiplied white has colour channels equal to its alpha, so one byte serves all four: a =
    // 127.5 gives 127 in each.
    const std::uint8_t b = byte_of(a);
    return Color{b, b, b, b};
}
Color black_at(float a) { return Color{0, 0, 0, byte_of(a)}; }
// All four premultiplied channels scaled by f.
Color scaled(Color c, float f) {
    // Adding 0.5 rounds to the nearest byte. At f = 0.5 the opaque accent (45, 91, 227, 255)
    // becomes (23, 46, 114, 128).
    const float k = std::clamp(f, 0.0f, 1.0f);
    auto ch = [k](std::uint8_t v) { return std::uint8_t(float(v) * k + 0.5f); };
    return Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}
// Blends the colour channels and forces alpha to 255, so it suits opaque colours only; a fade is
// applied afterwards with scaled. t isn't clamped and must lie in 0 to 1. Half way from
// kDarkSurface to kDeleteColour is (128, 53, 47).
Color mix(Color a, Color b, float t) {
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        return std::uint8_t(std::lround(float(x) + (float(y) - float(x)) * t));
    };
    return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
}
ImVec2 v2(ScreenPoint p) { return ImVec2(p[0], p[1]); }

// Builds an animation id from the current window's id stack, the layer id and, when kind is given,
// the handle. Another layer therefore gets animations of its own, and the handles of one layer
// light up independently. With kind left at -1 the id stands for the layer as a whole.
ImGuiID gizmo_id(const char* prefix, std::uint64_t layer, int kind = -1, int index = -1) {
    const ImGuiID base = ImGui::GetID(prefix);
    ImGuiID id = ImHashData(&layer, sizeof layer, base);
    if (kind >= 0) {
        const int k[2] = {kind, index};
        id = ImHashData(k, sizeof k, id);
    }
    return id;
}

}  // namespace

// Also the guard for paint_layer_gizmo, which dereferences the selection and the looked-up layer
// without checking again. A selected id that is no longer in the document gives a null layer and
// hides the gizmo.
bool layer_gizmo_shown(const App& app) {
    if (!tool_can_edit_layer(app) || !app.selected_layer) return false;
    const Layer* l = app.document.layer_by_id(*app.selected_layer);
    return l && layer_geometry_usable(*l);
}

void paint_layer_gizmo(App& app, ImDrawList* painter, const ViewTransform& view, float x0, float y0, float x1, float y1,
                       std::optional<ScreenPoint> pointer) {
    if (!layer_gizmo_shown(app)) return;
    const Layer& layer = *app.document.layer_by_id(*app.selected_layer);
    const LayerGestureState& g = app.gestures;
    // The cursor the hovered handle asks for.
    switch (g.cursor) {
        // Sets nothing, so a cursor chosen earlier in the frame stays.
        case HandleCursor::Unchanged: break;
        case HandleCursor::Grab: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll); break;
        case HandleCursor::ResizeNwSe: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE); break;
        case HandleCursor::ResizeNeSw: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNESW); break;
        case HandleCursor::ResizeHorizontal: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW); break;
        case HandleCursor::ResizeVertical: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS); break;
        case HandleCursor::Rotate:
        case HandleCursor::Button: ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); break;
    }
    // Keyed by layer id, so selecting a different layer has its own appearance.
    const float p = animate_appear(gizmo_id("giz-in", layer.id), 0.16f);
    const float e = cubic_bezier_ease(0.23f, 1.0f, 0.32f, p);

    // Centre snap guides.
    const Color guide = lerp_color(rgb(108, 151, 253), rgb(45, 91, 227));
    // The guides run through the canvas centre but span the whole area passed in, from y0 to y1
    // and from x0 to x1, and don't fade with e.
    const ScreenPoint centre = view.image_to_screen({view.canvas_w / 2.0f, view.canvas_h / 2.0f});
    if (g.guides.v) painter->AddLine(ImVec2(centre[0], y0), ImVec2(centre[0], y1), im_color(guide), 1.0f);
    if (g.guides.h) painter->AddLine(ImVec2(x0, centre[1]), ImVec2(x1, centre[1]), im_color(guide), 1.0f);

    // Outline, grown from 96 % as the gizmo appears.
    const std::array<ScreenPoint, 4> corners = layer_screen_corners(view, layer);
    // Corners 0 and 2 are diagonal opposites, so their midpoint is the layer's centre at any
    // rotation, and the outline grows about it.
    const ScreenPoint mid{(corners[0][0] + corners[2][0]) / 2.0f, (corners[0][1] + corners[2][1]) / 2.0f};
    const std::array<ScreenPoint, 4> quad = appear_scale_quad(corners, mid, e);
    ImVec2 pts[4];
    for (int i = 0; i < 4; ++i) pts[i] = v2(quad[std::size_t(i)]);
    // The wider dark line goes under the white one and leaves a dark rim on both sides, which
    // keeps the outline visible over bright pictures.
    painter->AddPolyline(pts, 4, im_color(black_at(80.0f * e)), ImDrawFlags_Closed, 3.0f);
    painter->AddPolyline(pts, 4, im_color(white_at(255.0f * e)), ImDrawFlags_Closed, 1.5f);

    const CanvasHandle dragged = g.handle_drag.dragged_handle;
    const bool fading = dragged.kind == HandleKind::Move || dragged.kind == HandleKind::Rotate;
    // Moving or rotating dims the handles to 30 % so they hide less of the picture. The outline
    // uses e and keeps its full strength.
    const float f = fading ? 0.3f * e : e;
    IconCache& icons = app.icons;
    auto icon_of = [&](const char* name) { return icon(icons, name, 16, 16, IconTone::Dark); };

    for (const HandleSpot& s : layer_handle_spots(view, layer)) {
        // The dragged handle stays lit even when the pointer runs ahead of it and no longer hovers
        // it.
        const bool lit = s.handle.matches(g.hovered_handle) || s.handle.matches(dragged);
        const float h =
            animate_value(gizmo_id("giz-h", layer.id, int(s.handle.kind), s.handle.index), lit, 0.1f, 0.16f);
        const ImVec2 at(s.x, s.y);
        switch (s.handle.kind) {
            // Neither has a mark of its own; a move takes hold of the layer itself.
            case HandleKind::Move:
            case HandleKind::None: break;
            case HandleKind::Corner: {
                const float r = 6.5f + 2.0f * h;
                painter->AddCircleFilled(ImVec2(s.x, s.y + 1.0f), r + 1.5f, im_color(black_at(60.0f * f)), 24);
                Color fill = white_at(255.0f * f);
                // The dragged corner turns from white to the accent as f rises: f = 1 gives
                // exactly (45, 91, 227), f = 0.5 gives (150, 173, 241). Alpha stays at 255
                // throughout.
                if (dragged.kind == HandleKind::Corner && dragged.index == s.handle.index)
                    fill = Color{byte_of(std::round(255.0f - 210.0f * f)), byte_of(std::round(255.0f - 164.0f * f)),
                                 byte_of(std::round(255.0f - 28.0f * f)), 255};
                painter->AddCircleFilled(at, r, im_color(fill), 24);
                painter->AddCircle(at, r, im_color(scaled(kAccent, f)), 24, 2.0f);
                break;
            }
            case HandleKind::Edge: {
                // Edge i joins corner i to the next one, and the modulo closes the ring: edge 3
                // runs from corner 3 to corner 0.
                const ScreenPoint a = corners[s.handle.index], b = corners[(s.handle.index + 1u) % 4u];
                float dx = b[0] - a[0], dy = b[1] - a[1];
                const float len = std::hypot(dx, dy);
                // An edge of no length keeps a zero direction, which avoids a division by zero;
                // the band then collapses to a point.
                if (len > 0.0f) {
                    dx /= len;
                    dy /= len;
                }
                const float hl = 9.0f + 2.0f * h, hw = 3.5f;
                // A rectangle turned along the edge: hl steps along the unit direction, hw across
                // it. For a level edge at rest the corners lie at 9 points left and right and 3.5
                // above and below the spot, and hovering lengthens it from 18 to 22 points.
                const ImVec2 band[4] = {ImVec2(s.x - dx * hl - dy * hw, s.y - dy * hl + dx * hw),
                                        ImVec2(s.x + dx * hl - dy * hw, s.y + dy * hl + dx * hw),
                                        ImVec2(s.x + dx * hl + dy * hw, s.y + dy * hl - dx * hw),
                                        ImVec2(s.x - dx * hl + dy * hw, s.y - dy * hl - dx * hw)};
                painter->AddConvexPolyFilled(band, 4, im_color(white_at(255.0f * f)));
                painter->AddPolyline(band, 4, im_color(scaled(kAccent, f)), ImDrawFlags_Closed, 1.5f);
                break;
            }
            case HandleKind::Rotate: {
                // The stem starts on the scaled outline, not on the final corners, so it stays
                // attached while the gizmo grows in. The disc drawn next covers its other end.
                const ScreenPoint top{(quad[0][0] + quad[1][0]) / 2.0f, (quad[0][1] + quad[1][1]) / 2.0f};
                painter->AddLine(v2(top), at, im_color(white_at(200.0f * f)), 1.5f);
                const float r = 12.0f + 2.0f * h;
                // While it is being dragged the disc is the solid accent, exempt from the dimming
                // that the drag itself causes in f.
                const Color body =
                    dragged.kind == HandleKind::Rotate ? kAccent : scaled(kDarkSurface, 235.0f * f / 255.0f);
                painter->AddCircleFilled(at, r, im_color(body), 32);
                painter->AddCircle(at, r, im_color(white_at(255.0f * f)), 32, 1.5f);
                painter->AddImage(icon_of("rotate"), ImVec2(s.x - 7, s.y - 7), ImVec2(s.x + 7, s.y + 7), ImVec2(0, 0),
                                  ImVec2(1, 1), im_color(white_at(255.0f * f)));
                break;
            }
            case HandleKind::Delete:
            case HandleKind::Duplicate:
            case HandleKind::Flip: {
                // These buttons vanish entirely during a move or rotate drag. Past this point f
                // equals e, so e is used directly.
                if (fading) break;
                const float r = 12.0f * (1.0f + 0.1f * h);
                painter->AddCircleFilled(ImVec2(s.x, s.y + 1.5f), r + 1.0f, im_color(black_at(70.0f * e)), 32);
                const Color button = s.handle.kind == HandleKind::Delete ? kDeleteColour : kAccent;
                // Hovering blends the disc from the dark surface to its button colour; the opaque
                // result is then scaled for the appearance fade.
                painter->AddCircleFilled(at, r, im_color(scaled(mix(kDarkSurface, button, h), e)), 32);
                painter->AddCircle(at, r, im_color(white_at(235.0f * e)), 32, 1.5f);
                const char* name = s.handle.kind == HandleKind::Delete      ? "close"
                                   : s.handle.kind == HandleKind::Duplicate ? "duplicate"
                                                                            : "flip_h";
                painter->AddImage(icon_of(name), ImVec2(s.x - 7, s.y - 7), ImVec2(s.x + 7, s.y + 7), ImVec2(0, 0),
                                  ImVec2(1, 1), im_color(white_at(255.0f * e)));
                break;
            }
        }
    }

    // The readout of the value being dragged.
    if (dragged.is_none() || !pointer) return;
    const std::string text = drag_readout_text(dragged, layer);
    if (text.empty()) return;
    ImFont* fnt = font(FontFamily::Medium, 12.0f);
    const ImVec2 ts = fnt->CalcTextSizeA(12.0f, 1e9f, 0.0f, text.c_str());
    // Centred 34 points above the pointer, with 9 points of padding at the sides and 5 above and
    // below. A text of 40 by 12 gets a 58 by 22 box whose lower edge is 23 points above the
    // pointer.
    const ImVec2 c((*pointer)[0], (*pointer)[1] - 34.0f);
    const ImVec2 half((ts.x + 18.0f) / 2.0f, (ts.y + 10.0f) / 2.0f);
    // The fill is kDarkSurface already premultiplied for an alpha of 230, so it must not be scaled
    // again.
    painter->AddRectFilled(ImVec2(c.x - half.x, c.y - half.y), ImVec2(c.x + half.x, c.y + half.y),
                           im_color(Color{28, 23, 32, 230}), 12.0f);
    painter->AddText(fnt, 12.0f, ImVec2(c.x - ts.x / 2.0f, c.y - ts.y / 2.0f), im_color(kWhite), text.c_str());
}

}  // namespace vx

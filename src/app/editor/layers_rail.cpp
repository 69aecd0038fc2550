// The layers rail's widget: the tab, the tiles with their thumbnails, eye and lock toggles and
// drag to reorder (the dragged tile painted above the others), scrolled in their region by the
// wheel and while a dragged tile nears an end, the drop line and the footer buttons. It paints
// from the App and returns what the user did as a RailResult (layers_rail_logic.hpp), which
// layers_rail_host applies.
#include "app/editor/layers_rail.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/overlays.hpp"
#include "app/room/app.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/pointer_pacing.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/flat_panel.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {
namespace {

// Each frame the host works out where the rail goes, lists the layer ids top first, paints the
// rail in its own borderless panel, and only after that panel is closed applies the returned
// result to the document. Painting doubles as input: each tab, tile, toggle and button is an
// invisible ImGui button sensed just before it is drawn. Between frames the drag lives in
// app.rail_drag, the scroll in the window's ImGui storage and the animations under hashed element
// ids. The scroll must be settled before the tiles are laid out, because slots, drop row and drop
// line share that offset.
constexpr float kOutBezier[4] = {0.23f, 1.0f, 0.32f, 0.0f};

// The clamp keeps an animation value outside 0..1 from reaching the curve.
float eased(float t) {
    return cubic_bezier_ease(kOutBezier[0], kOutBezier[1], kOutBezier[2], std::clamp(t, 0.0f, 1.0f));
}
// All four channels carry the same value, so this is white at opacity a with the colour already
// multiplied by its alpha.
Color white_at(std::uint8_t a) { return Color{a, a, a, a}; }
// Alpha is scaled along with the colour, so a factor below 1 also makes the result more
// transparent. Adding 0.5 rounds to nearest: 255 at 0.96 gives 245.3 and is stored as 245.
Color scaled(Color c, float f) {
    auto ch = [f](std::uint8_t v) { return std::uint8_t(std::clamp(float(v) * f + 0.5f, 0.0f, 255.0f)); };
    return Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}
Color mix(Color a, Color b, float t) { return lerp_color_at(a, b, std::clamp(t, 0.0f, 1.0f)); }
// Scales about the centre, so a pressed or lifted element shrinks or grows in place: a 76 by 78
// tile at 1.05 becomes 79.8 by 81.9.
ImRect scaled_rect(const ImRect& r, float s) {
    const ImVec2 c = r.GetCenter(), h((r.Max.x - r.Min.x) * s / 2.0f, (r.Max.y - r.Min.y) * s / 2.0f);
    return ImRect(ImVec2(c.x - h.x, c.y - h.y), ImVec2(c.x + h.x, c.y + h.y));
}
// The prefix seeds the hash, so one layer has separate ids for its row, lift, eye and lock. Keying
// on the layer id instead of the row lets hover and lift animations follow the layer when it is
// reordered.
ImGuiID element_id(const char* prefix, std::uint64_t key) { return ImHashData(&key, sizeof key, ImGui::GetID(prefix)); }
ImGuiID element_id(const char* prefix, const char* key) { return ImHashStr(key, 0, ImGui::GetID(prefix)); }

// A sensing rectangle: its hover, held and click state this frame. A drag starts once the
// pointer passed the drag threshold with the button held on it, or with a release that far from
// the press (a quick pull over slow frames, whose moves came with its release).
struct Sensed {
    bool hovered = false, held = false, clicked = false, drag_started = false, active = false;
};
// Submits one invisible button over r and reads its state back. The ids depend on the current
// ImGui window and id stack, so callers must sense from the same level each frame.
Sensed sense(ImGuiID id, const ImRect& r) {
    ImGui::SetCursorScreenPos(r.Min);
    ImGui::PushID(int(id));
    Sensed s;
    // Read before the button is submitted, because submitting it on the release frame clears the
    // active id. Without this the quick pull checked below could not be tied to this element.
    const bool held_before = ImGui::GetActiveID() == ImGui::GetID("##s");
    // ImGui does not accept a zero-sized invisible button, hence the minimum of one point each
    // way.
    s.clicked = ImGui::InvisibleButton("##s", ImVec2(std::max(r.GetWidth(), 1.0f), std::max(r.GetHeight(), 1.0f)));
    ImGui::SetItemAllowOverlap();  // a tile's eye and lock toggles, sensed after it, take the pointer over it
    s.hovered = ImGui::IsItemHovered();
    s.active = ImGui::IsItemActive();
    s.held = s.active && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    s.drag_started = s.active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    if (held_before && !s.active && released_pull(ImGui::GetIO(), ImGuiMouseButton_Left)) s.drag_started = true;
    ImGui::PopID();
    return s;
}

// The tiles' scroll, kept with the rail's window.
ImGuiID scroll_id() { return ImGui::GetID("rail-scroll"); }

// A missing texture draws nothing; sensing is done separately, so the button still responds.
void draw_icon(ImDrawList* dl, TextureId tex, ImVec2 centre, float size, Color tint) {
    if (!tex) return;
    dl->AddImage(tex, ImVec2(centre.x - size / 2, centre.y - size / 2),
                 ImVec2(centre.x + size / 2, centre.y + size / 2), ImVec2(0, 0), ImVec2(1, 1), im_color(tint));
}

}  // namespace

// Paints and senses the tab, then the clipped tiles, then the footer, and collects what happened
// in the result. The document is only read here; app.rail_drag is the App state this function
// starts or clears itself.
RailResult layers_rail(App& app, float x, float top, float bottom, const std::vector<std::uint64_t>& ids, float p) {
    RailResult result;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const IconTone tone = is_light_theme() ? IconTone::Light : IconTone::Dark;
    auto ic = [&](const char* name) { return icon(app.icons, name, 18, 18, tone); };
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool mouse_known = ImGui::IsMousePosValid();
    // A drag marked as ended stays recorded until the button comes up. While it is there no new
    // drag can start below, so the same press cannot pick up a tile again.
    if (app.rail_drag && app.rail_drag->ended && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) app.rail_drag.reset();

    // The tab, always.
    {
        // The tab hangs off the rail's right edge, 30 wide and 46 high, so it slides with the rail
        // and remains on screen when the rail is closed.
        const ImRect tab(ImVec2(x + kRailWidth, top + 14.0f), ImVec2(x + kRailWidth + 30.0f, top + 60.0f));
        const ImGuiID id = element_id("rail-tab", "tab");
        const Sensed s = sense(id, tab);
        const float hv = eased(animate_value(hover_id(id), s.hovered, 0.12f, 0.12f));
        const float pr = eased(animate_value(press_id(id), s.held, 0.08f, 0.16f));
        const ImRect painted = scaled_rect(tab, 1.0f - 0.04f * pr);
        dl->AddRectFilled(painted.Min, painted.Max, im_color(mix(sheet_color(), surface_hover_color(), hv)), 12.0f,
                          ImDrawFlags_RoundCornersRight);
        if (app.layers_rail_open)
            dl->AddRectFilled(ImVec2(painted.Min.x + 3, painted.Min.y + 3),
                              ImVec2(painted.Max.x - 3, painted.Max.y - 3), im_color(accent_glow_color()), 10.0f,
                              ImDrawFlags_RoundCornersRight);
        const ImVec2 c = painted.GetCenter();
        draw_icon(dl, ic("layers"), ImVec2(c.x, c.y - 6.0f), 18.0f, kWhite);
        const std::string count = std::to_string(ids.size());
        ImFont* f = font(FontFamily::Medium, 10.5f);
        const ImVec2 ts = f->CalcTextSizeA(10.5f, 1e9f, 0.0f, count.c_str());
        dl->AddText(f, 10.5f, ImVec2(c.x - ts.x / 2, c.y + 13.0f - ts.y / 2), im_color(muted_text_color()),
                    count.c_str());
        if (s.hovered) ImGui::SetTooltip("Layers");
        if (s.clicked) result.tab_clicked = true;
    }
    // With the rail practically closed only the tab exists; a click on it is already in the
    // result.
    if (p <= 0.01f) return result;

    dl->AddRectFilled(ImVec2(x, top), ImVec2(x + kRailWidth, bottom), im_color(scaled(sheet_color(), 0.96f)), 14.0f,
                      ImDrawFlags_RoundCornersRight);

    const std::size_t n = ids.size();
    const ImGuiIO& io = ImGui::GetIO();
    // The tiles scroll in their region above the footer: by the wheel over them, and while a
    // tile is dragged with the pointer near either end of the region.
    const float region_top = top + kRailTilesTop, region_bottom = bottom - kRailFooterHeight;
    ImGuiStorage* store = ImGui::GetStateStorage();
    const float limit = rail_scroll_limit(top, bottom, n);
    // Clamped again each frame, since the stored scroll may exceed the limit after layers were
    // removed or the rail became shorter.
    float scroll = std::clamp(store->GetFloat(scroll_id(), 0.0f), 0.0f, limit);
    const bool over_tiles = mouse_known && ImGui::IsWindowHovered() && mouse.x >= x && mouse.x < x + kRailWidth &&
                            mouse.y >= region_top && mouse.y < region_bottom;
    if (over_tiles && io.MouseWheel != 0.0f) scroll = rail_wheel_scroll(scroll, io.MouseWheel * 50.0f, limit);
    // This sees a drag begun in an earlier frame; one that starts in the loop below scrolls from
    // the next frame on.
    const bool tile_held =
        app.rail_drag && !app.rail_drag->ended && ImGui::IsMouseDown(ImGuiMouseButton_Left) && mouse_known;
    if (tile_held && limit > 0.0f) {
        const float speed = rail_edge_scroll_speed(top, bottom, mouse.y);
        if (speed != 0.0f) {
            // The frame time is capped at 0.1 s, so after a stall the tiles jump at most 72 points
            // at the top speed of 720 a second.
            scroll = std::clamp(scroll + speed * std::min(io.DeltaTime, 0.1f), 0.0f, limit);
            // Keeps frames coming while the pointer rests near an end, as no mouse event would
            // otherwise continue the scroll.
            request_repaint();
        }
    }
    store->SetFloat(scroll_id(), scroll);
    const float tiles_top = top - scroll;  // the rail's top as the scrolled slots see it
    const std::size_t drop = mouse_known ? rail_drop_index(tiles_top, mouse.y) : 0;
    std::optional<float> drop_line;
    // The tiles are clipped to their region (sensing too); the dragged one is painted above the
    // others, over the whole rail.
    const ImVec2 clip_min(x - 24.0f, scroll > 0.0f ? region_top : top), clip_max(x + kRailWidth + 24.0f, region_bottom);
    ImGui::PushClipRect(clip_min, clip_max, true);
    // Channel 0 takes the resting tiles and channel 1 the dragged one, which puts it on top
    // whatever its row. The split must be merged before anything that should lie over both.
    dl->ChannelsSplit(2);
    std::size_t slot = 0;
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint64_t id = ids[r];
        const Layer* layer = app.document.layer_by_id(id);
        if (!layer) continue;
        // The slot advances only for layers that exist, so an id without a layer leaves no gap.
        const float slot_top = rail_slot_top(tiles_top, slot++);
        const bool was_dragged = app.rail_drag && app.rail_drag->layer == id && !app.rail_drag->ended;
        const bool in_view = slot_top + kRailTileHeight > clip_min.y && slot_top < clip_max.y;
        // A dragged tile is handled even when its home slot has scrolled out of view: it is
        // painted at the pointer, and its release is noticed only in this loop.
        if (!in_view && !was_dragged) continue;
        const std::optional<TextureId> thumb =
            layer_thumbnail(app.layer_thumbs, app.document, id, app.canvas.live_preview.has_value());
        const ImRect home(ImVec2(x + 8.0f, slot_top), ImVec2(x + 84.0f, slot_top + kRailTileHeight));
        const ImGuiID row_id = element_id("rail-row", id);
        // Sensed at the home slot, not where the dragged tile floats; the button stays active from
        // the press, so the pointer may leave it.
        const Sensed s = sense(row_id, home);
        // A quick pull starts and ends its drag in this frame: the tile is dragged from here on.
        if (s.drag_started && !app.rail_drag) {
            const ImVec2 origin = io.MouseClickedPos[ImGuiMouseButton_Left];
            // The offset is taken from the press position, not the current one, so the tile does
            // not jump by the drag threshold. A press at 300 on a slot at 270 stores 30, and with
            // the pointer at 400 the tile's top is painted at 370.
            app.rail_drag = RailDrag{id, origin.y - slot_top};
        }
        const bool dragged = app.rail_drag && app.rail_drag->layer == id && !app.rail_drag->ended;
        dl->ChannelsSetCurrent(dragged ? 1 : 0);
        // Replaces the region's clip instead of intersecting with it, so the dragged tile can pass
        // over the footer. The matching pop comes after the lock icon, under the same condition.
        if (dragged) ImGui::PushClipRect(ImVec2(x - 24.0f, top), ImVec2(x + kRailWidth + 24.0f, bottom), false);
        ImRect tile = home;
        if (dragged && mouse_known) {
            tile.Min.y = mouse.y - app.rail_drag->grab_offset;
            tile.Max.y = tile.Min.y + kRailTileHeight;
        }
        // The lift fades out over 0.18 s after the drop, so a tile that is no longer dragged can
        // still be drawn enlarged and glowing.
        const float lift = animate_value(element_id("rail-lift", id), dragged, 0.12f, 0.18f);
        const ImRect painted = scaled_rect(tile, 1.0f + 0.05f * lift);
        const float hv = eased(animate_value(hover_id(row_id), s.hovered, 0.12f, 0.12f));
        if (lift > 0.01f) paint_glow_rings(dl, painted, 10.0f, lift);
        dl->AddRectFilled(painted.Min, painted.Max,
                          im_color(mix(surface_color(), surface_hover_color(), std::max(hv, lift))), 10.0f);
        const bool is_selected = app.selected_layer == id;
        if (is_selected) dl->AddRectFilled(painted.Min, painted.Max, im_color(accent_glow_color()), 10.0f);
        // The 56-point thumbnail cell starts 4 points below the tile's top and ends at 60, which
        // leaves the strip beneath it for the eye and lock.
        const ImVec2 cell_c(painted.GetCenter().x, painted.Min.y + 32.0f);
        paint_checkerboard(dl, cell_c.x - 28.0f, cell_c.y - 28.0f, cell_c.x + 28.0f, cell_c.y + 28.0f, 5.0f);
        if (thumb && *thumb) {
            // The longer side is fitted to 56 points and the shape kept: a 400 by 200 layer gets k
            // = 0.14 and is drawn 56 by 28. The floor of 1 avoids dividing by zero for an empty
            // layer.
            const float m = float(std::max({layer->width(), layer->height(), 1u}));
            const float k = 56.0f / m;
            const float hw = float(layer->width()) * k / 2.0f, hh = float(layer->height()) * k / 2.0f;
            dl->AddImage(*thumb, ImVec2(cell_c.x - hw, cell_c.y - hh), ImVec2(cell_c.x + hw, cell_c.y + hh),
                         ImVec2(0, 0), ImVec2(1, 1), im_color(layer->visible ? kWhite : white_at(70)));
        }
        if (is_selected) dl->AddRect(painted.Min, painted.Max, im_color(scaled(accent_color(), 0.6f)), 10.0f, 0, 1.0f);
        const ImVec2 eye_c(painted.Min.x + 17.0f, painted.Max.y - 11.0f),
            lock_c(painted.Max.x - 17.0f, painted.Max.y - 11.0f);
        // The toggles must be sensed after the row, which allows overlap, or the row would keep
        // the pointer. Their areas follow the painted tile, so they move with a lifted one.
        const Sensed eye = sense(element_id("rail-eye", id),
                                 ImRect(ImVec2(eye_c.x - 11, eye_c.y - 9), ImVec2(eye_c.x + 11, eye_c.y + 9)));
        const Sensed lock = sense(element_id("rail-lock", id),
                                  ImRect(ImVec2(lock_c.x - 11, lock_c.y - 9), ImVec2(lock_c.x + 11, lock_c.y + 9)));
        const Color eye_tint =
            layer->visible ? (eye.hovered ? kWhite : white_at(200)) : (eye.hovered ? white_at(140) : white_at(80));
        draw_icon(dl, ic("visibility"), eye_c, 15.0f, eye_tint);
        if (layer->locked) draw_icon(dl, ic("lock"), lock_c, 14.0f, kWhite);
        else draw_icon(dl, ic("unlock"), lock_c, 14.0f, lock.hovered ? white_at(220) : white_at(110));
        if (dragged) ImGui::PopClipRect();
        // The toggles are asked before the row, so a click on one of them is never reported as a
        // selection.
        if (eye.clicked) result.action = RailAction{"eye", id};
        else if (lock.clicked) result.action = RailAction{"lock", id};
        else if (s.clicked) result.action = RailAction{"select", id};
        if (dragged && mouse_known) {
            // The drop index has no upper bound of its own: with 5 rows, an index of 9 becomes row
            // 4.
            const std::size_t t = rail_target_row(drop, n);
            drop_line = rail_drop_line_y(tiles_top, t, r);
            // On the release frame the drag is still recorded, and that is what yields the
            // reorder; apply_rail_result then clears it.
            if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) result.reorder = RailReorder{id, t};
        }
    }
    // Merged before the drop line is added so the line lies above the dragged tile too, and added
    // before the pop so it stays clipped to the region.
    dl->ChannelsMerge();
    if (drop_line)
        dl->AddLine(ImVec2(x + 10.0f, *drop_line), ImVec2(x + 82.0f, *drop_line), im_color(accent_color()), 2.5f);
    ImGui::PopClipRect();

    for (std::size_t i = 0; i < kRailFooter.size(); ++i) {
        const RailFooterButton& b = kRailFooter[i];
        const float cy = rail_footer_centre_y(bottom, i), cx = x + kRailWidth / 2.0f;
        // Buttons are 32 high with centres 36 apart, which leaves 4 points between neighbours.
        const ImRect rect(ImVec2(cx - 36.0f, cy - 16.0f), ImVec2(cx + 36.0f, cy + 16.0f));
        const ImGuiID id = element_id("rail-act", b.key);
        const Sensed s = sense(id, rect);
        const float hv = eased(animate_value(hover_id(id), s.hovered, 0.12f, 0.12f));
        const float pr = eased(animate_value(press_id(id), s.held, 0.08f, 0.16f));
        const float k = 1.0f - 0.04f * pr;
        const ImRect painted = scaled_rect(rect, k);
        dl->AddRectFilled(painted.Min, painted.Max, im_color(mix(surface_color(), surface_hover_color(), hv)), 16.0f);
        // Compared as text; comparing the bare pointers would test addresses.
        const Color tint = std::string_view(b.key) == "trash" ? mix(kWhite, danger_color(), hv) : kWhite;
        draw_icon(dl, ic(b.key), painted.GetCenter(), 18.0f * k, tint);
        if (s.hovered) ImGui::SetTooltip("%s", b.tooltip);
        if (!s.clicked) continue;
        // Relies on the add photo entry being first in kRailFooter. The other buttons act on the
        // selected layer and do nothing without one.
        if (i == 0) result.add_photo = true;
        else if (app.selected_layer) result.action = RailAction{std::string(b.key), *app.selected_layer};
    }
    return result;
}

// Call it with the editor's window current and outside the rail's panel, since the slide's id
// comes from the surrounding window.
void layers_rail_host(App& app, float content_left, float content_top, float content_bottom, float sheet_height) {
    const bool tool_open = app.tool != Tool::None;
    if (tool_open && app.tool != Tool::Sticker && app.tool != Tool::Text && app.tool != Tool::LayerEdit &&
        app.tool != Tool::Markup)
        return;
    const RailBounds b = rail_bounds(content_top, content_bottom, tool_open, sheet_height);
    // A tall sheet or small window can leave no height; the rail is then skipped for the frame.
    if (b.bottom <= b.top) return;
    const float slide = animate_value(ImGui::GetID("layers-rail-slide"), app.layers_rail_open, 0.3f, 0.2f);
    const float p = cubic_bezier_ease(0.32f, 0.72f, 0.0f, slide);
    // Requests frames only while the slide is under way, so an open or closed rail at rest costs
    // no repaints.
    if (slide > 0.0f && slide < 1.0f) request_repaint();
    const float x = rail_left(content_left, p);
    const std::vector<std::uint64_t> ids = rail_row_ids(app.document);
    RailResult result;
    // When closed, the panel shrinks to the tab's 30 points and starts at the tab's left edge, so
    // it does not cover the canvas and take its input.
    const float w = p > 0.01f ? kRailWidth + 30.0f : 30.0f;
    const float left = p > 0.01f ? x : x + kRailWidth;
    // The rail scrolls its tiles itself: the window never scrolls with the wheel.
    if (begin_flat_panel("layers-rail", ImVec2(left, b.top), ImVec2(w, b.bottom - b.top), Color{0, 0, 0, 0},
                         ImVec2(0, 0), kFlatPanelFlags | ImGuiWindowFlags_NoScrollWithMouse)) {
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        result = layers_rail(app, x, b.top, b.bottom, ids, p);
    }
    // End must follow begin even when begin returned false, so it sits outside the condition.
    ImGui::End();
    // Applied once painting is over, so no layer changes or disappears while the tile loop still
    // holds a pointer to it. A default result changes nothing.
    apply_rail_result(app, result);
}

}  // namespace vx

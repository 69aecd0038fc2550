// The colour swatch row and the builders of panel thumbnails and icon lists.
#include "app/widgets/swatches.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/stickers.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// Edits a colour through fixed swatches or a free picker, and builds the textures and outlines
// that panels show. In the swatch row a click writes the colour at once, and the picker then works
// on a premultiplied copy that is converted back only when the user edits it. Thumbnails are made
// by running a filter or sticker renderer for each entry and uploading the result under a name
// derived from that entry. Shape outlines are sampled by searching for the boundary along evenly
// spaced rays.
int swatch_index_of(Rgba colour) {
    for (std::size_t i = 0; i < kSwatchColours.size(); ++i)
        if (kSwatchColours[i] == colour) return int(i);
    // Alpha counts in the match, so white at alpha 128 is no swatch and also gives -1.
    return -1;
}

Rgba premultiplied_for_picker(Rgba c) {
    if (c[3] == 0) return {0, 0, 0, 0};
    if (c[3] == 255) return c;
    Rgba out = c;
    // Adding 127 before the division rounds to the nearest value: 200 at alpha 128 becomes 100.
    for (int i = 0; i < 3; ++i) out[i] = std::uint8_t((unsigned(c[i]) * c[3] + 127) / 255);
    return out;
}

Rgba straight_from_picker(Rgba c) {
    // Alpha 0 has nothing to divide by, and at 255 the two forms are the same.
    if (c[3] == 0 || c[3] == 255) return c;
    Rgba out = c;
    // A channel larger than its alpha would overflow a byte, so 200 at alpha 100 stops at 255. The
    // way back is not exact: 200 at alpha 128 was stored as 100 and returns as 199.
    for (int i = 0; i < 3; ++i) out[i] = std::uint8_t(std::min(255.0f, float(c[i]) * 255.0f / float(c[3]) + 0.5f));
    return out;
}

bool colour_swatches_body(Rgba& colour) {
    bool changed = false;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    for (std::size_t i = 0; i < kSwatchColours.size(); ++i) {
        if (i) ImGui::SameLine();
        // The pushed index keeps the cell, press and selection identifiers of each swatch apart,
        // so their animations do not mix.
        ImGui::PushID("sw");
        ImGui::PushID(int(i));
        const ImGuiID id = ImGui::GetID("cell");
        const ImVec2 pos = w->DC.CursorPos;
        const ImRect cell(pos, ImVec2(pos.x + 28, pos.y + 28));
        ImGui::ItemSize(cell.GetSize(), 0.0f);
        bool hovered = false, held = false, pressed = false;
        if (ImGui::ItemAdd(cell, id)) pressed = ImGui::ButtonBehavior(cell, id, &hovered, &held);
        const Rgba sw = kSwatchColours[i];
        const float press =
            cubic_bezier_ease(0.23f, 1, 0.32f, animate_value(ImGui::GetID("press"), held, 0.08f, 0.08f));
        const float sel =
            cubic_bezier_ease(0.23f, 1, 0.32f, animate_value(ImGui::GetID("sel"), colour == sw, 0.16f, 0.16f));
        ImDrawList* dl = w->DrawList;
        const ImVec2 c = cell.GetCenter();
        // Only the disc shrinks, from 10.5 to 10.08 points at full press; the cell that senses the
        // pointer keeps its size.
        const float r = 10.5f * (1 - 0.04f * press);
        dl->AddCircleFilled(c, r, im_color(rgb(sw[0], sw[1], sw[2])), 32);
        dl->AddCircle(c, r, im_color(Color{40, 40, 40, 40}), 32, 1.0f);
        if (sel > 0.01f)
            dl->AddCircle(c, 12 + 1.5f * sel,
                          im_color(fade_color(lerp_color(rgb(244, 242, 245), rgb(30, 22, 34)), std::min(sel, 1.0f))),
                          32, 2.0f);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (pressed) {
            colour = sw;
            changed = true;
        }
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::SameLine();
    // Taken after the swatches have run, so a swatch clicked this frame already shows in the
    // picker.
    const Rgba pm = premultiplied_for_picker(colour);
    float v[4] = {pm[0] / 255.0f, pm[1] / 255.0f, pm[2] / 255.0f, pm[3] / 255.0f};
    const ImVec2 before = w->DC.CursorPos;
    w->DC.CursorPos.y = before.y + 3;
    // The colour is written back only on an edit; doing it each frame would let the rounding of
    // the premultiplied copy change a colour nobody touched.
    if (ImGui::ColorEdit4("##custom", v,
                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_NoLabel |
                              ImGuiColorEditFlags_AlphaPreviewHalf)) {
        Rgba out;
        for (int k = 0; k < 4; ++k) out[k] = std::uint8_t(std::clamp(v[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        colour = straight_from_picker(out);
        changed = true;
    }
    ImGui::PopStyleVar();
    return changed;
}

namespace {
// The position is the place in the list and the number is the effect itself. Each number from 0 to
// 67 appears once, so a move must not drop or repeat one.
constexpr std::array<std::uint8_t, 68> kEffectOrder{
    0,  1,  2,  31, 3,  4,  5,  6,  7,  8,  9,  30, 10, 11, 12, 13, 14, 15, 32, 16, 17, 33, 18,
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 59, 60, 61, 62, 42, 63, 64, 34, 35, 36, 37, 38,
    39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 65, 66, 67,
};
}  // namespace

std::span<const std::uint8_t> effect_thumbnail_order() { return kEffectOrder; }

RgbaBitmap effect_thumbnail_pixels(const RgbaBitmap& base, std::uint8_t effect) {
    // Entry 0 skips the filter and returns a copy of the base; other numbers are cast straight to
    // FilterKind, so they must be valid there.
    if (effect == 0) return base;
    return apply_filter(base, FilterKind(effect), 0.5f);
}

std::vector<EffectThumb> effect_thumbnails(std::span<const std::uint8_t> indices, const RgbaBitmap& base) {
    std::vector<EffectThumb> out;
    out.reserve(indices.size());
    char name[16];
    for (std::uint8_t i : indices) {
        // The name follows the effect number, not the position, so reordering the list does not
        // rename a texture.
        std::snprintf(name, sizeof name, "fx-%u", unsigned(i));
        const RgbaBitmap px = effect_thumbnail_pixels(base, i);
        out.push_back({i, create_texture(name, px, AlphaMode::Straight)});
    }
    return out;
}

void tile_icons(std::span<const std::pair<std::string_view, std::string_view>> pairs, IconCache& cache,
                std::vector<TileIcon>& out) {
    out.clear();
    const IconTone tone = is_light_theme() ? IconTone::Light : IconTone::Dark;
    // The entries keep views of the caller's text, so that text must outlive `out`. The tone is
    // fixed here, so a change of theme needs a new call.
    for (const auto& [name, label] : pairs) out.push_back({name, label, icon(cache, name, 22, 22, tone)});
}

std::vector<std::pair<std::string, Texture>> sticker_thumbnails(std::span<const std::string_view> names) {
    std::vector<std::pair<std::string, Texture>> out;
    out.reserve(names.size());
    for (std::string_view name : names) {
        const std::string texture_name = "st-" + std::string(name);
        out.emplace_back(std::string(name), create_texture(texture_name, render_sticker(name, kStickerThumbnailSide),
                                                           AlphaMode::Straight));
    }
    return out;
}

namespace {

// The boundary radius along (c, s): a first bracket from probes at 0.8 and then 1.2 or 0.4, then
// twelve halvings keeping the last radius known to be inside.
float outline_radius(CropShape shape, float c, float s) {
    const auto inside = [&](float r) { return shape_sdf(shape, r * c, r * s) < 0.0f; };
    // Each starting bracket is 0.4 wide, so twelve halvings narrow it to about 0.0001. For a
    // boundary at 1.0 the probes choose 0.8 to 1.2.
    float in = 0.0f, out = 0.4f;
    if (inside(0.8f)) {
        if (inside(1.2f)) {
            in = 1.2f, out = 1.6f;
        } else {
            in = 0.8f, out = 1.2f;
        }
    } else if (inside(0.4f)) {
        in = 0.4f, out = 0.8f;
    }
    for (int i = 0; i < 12; ++i) {
        const float m = (in + out) / 2.0f;
        if (inside(m)) {
            in = m;
        } else {
            out = m;
        }
    }
    return in;
}

}  // namespace

std::vector<std::array<float, 2>> shape_outline_points(CropShape shape, std::array<float, 2> centre, float scale,
                                                       int first, int last) {
    std::vector<std::array<float, 2>> points;
    if (last < first) return points;
    points.reserve(std::size_t(last - first) + 1);
    constexpr float kTurn = 6.28318530717958647692f;
    for (int k = first; k <= last; ++k) {
        // k = 16 is a quarter turn and points down the screen; k = 64 would repeat the point of k
        // = 0.
        const float theta = float(k) / 64.0f * kTurn;
        const float c = std::cos(theta), s = std::sin(theta);
        const float r = outline_radius(shape, c, s);
        points.push_back({centre[0] + c * r * scale, centre[1] + s * r * scale});
    }
    return points;
}

}  // namespace vx

// The creative tools' style rows.
#include "app/widgets/creative_rows.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/theme.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/creative/stretch.hpp"
#include "engine/smart/retouch.hpp"

namespace vx {

// Draws the style rows of the creative tools and applies the rules behind a tap. Rows that set a
// single code build label and code pairs and hand them to chip_section, while the mask texture and
// crop shape rows run their own loops because a tap there changes more than one value. Each row
// marks the entry equal to the caller's code and writes the tapped code back. Texture codes
// outside kMaskTextures fall back to entry 0, both for the label here and for the blend mode in
// pick_overlay_texture.
std::string overlay_chip_label(std::uint8_t texture) {
    const MaskTextureInfo& info = kMaskTextures[texture < kMaskTextureCount ? texture : 0];
    std::string label(info.group);
    label += " · ";
    label += info.name;
    return label;
}

void pick_overlay_texture(std::uint8_t tapped, std::uint8_t& texture, BlendMode& blend, std::uint64_t& seed) {
    // Tapping the chosen texture again asks for a variation: with texture 3 and seed 7, a tap on 3
    // only makes the seed 8, while a tap on 5 sets the texture and its blend and leaves the seed
    // at 7.
    if (tapped == texture) {
        ++seed;
        return;
    }
    texture = tapped;
    // A new texture brings its own blend mode, which replaces whatever blend the caller held.
    blend = kMaskTextures[tapped < kMaskTextureCount ? tapped : 0].blend;
}

namespace {

// A scrolling section of text chips, one per (label, code), the code's chip selected.
template <class Labels>
void chip_section(std::string_view key, std::uint8_t& value, Labels&& entries, bool* changed) {
    panel_section(key, [&](std::string_view group) {
        selection_indicator_begin(group);
        bool first = true;
        for (const auto& [label, code] : entries) {
            if (!first) ImGui::SameLine();
            first = false;
            if (option_chip(label, value == code).clicked) {
                // Also runs for the chip already selected, so `changed` means tapped and not
                // necessarily different.
                value = code;
                // Null is allowed, for rows whose caller does not ask about taps.
                if (changed) *changed = true;
            }
        }
        selection_indicator_end();
    });
}

}  // namespace

void stretch_mode_row(std::uint8_t& mode) {
    std::array<std::pair<std::string_view, std::uint8_t>, kStretchModeCount> entries;
    // The table index is the stored code, so reordering kStretchModes would change what an
    // existing code selects.
    for (std::size_t i = 0; i < kStretchModeCount; ++i) entries[i] = {kStretchModes[i].label, std::uint8_t(i)};
    chip_section("stretch", mode, entries, nullptr);
}

void retouch_mode_row(std::uint8_t& mode) {
    std::array<std::pair<std::string_view, std::uint8_t>, kRetouchModeCount> entries;
    for (int i = 0; i < kRetouchModeCount; ++i) entries[i] = {retouch_mode_label(RetouchMode(i)), std::uint8_t(i)};
    chip_section("retouch", mode, entries, nullptr);
}

void deco_kind_row(std::uint8_t& kind) {
    std::array<std::pair<std::string_view, std::uint8_t>, kBrushKindCount> entries;
    // display_position counts from 1, so position 1 lands in slot 0. The positions must be
    // distinct and within the array: a duplicate would overwrite one chip and leave another slot
    // with an empty label. The stored code is the kind, so the display order can change without
    // touching it.
    for (const BrushKindInfo& info : kBrushKinds)
        entries[info.display_position - 1] = {info.label, std::uint8_t(info.kind)};
    chip_section("deco", kind, entries, nullptr);
}

void flare_style_row(std::uint8_t& style, bool& changed) {
    std::array<std::pair<std::string_view, std::uint8_t>, kFlareStyleCount> entries;
    for (std::size_t i = 0; i < kFlareStyleCount; ++i) entries[i] = {kFlareStyles[i].label, std::uint8_t(i)};
    chip_section("flare", style, entries, &changed);
}

void mask_texture_row(std::uint8_t& texture, BlendMode& blend, std::uint64_t& seed, bool& changed) {
    panel_section("ov", [&](std::string_view group) {
        selection_indicator_begin(group);
        bool first = true;
        // The loop follows the display order, while the value compared and stored is the texture's
        // own code.
        for (MaskTexture t : mask_texture_display_order()) {
            if (!first) ImGui::SameLine();
            first = false;
            const auto code = std::uint8_t(t);
            if (option_chip(overlay_chip_label(code), texture == code).clicked) {
                pick_overlay_texture(code, texture, blend, seed);
                // Set for a repeated tap as well, since that changes the seed.
                changed = true;
            }
        }
        selection_indicator_end();
    });
}

void crop_shape_row(std::uint8_t& shape, bool& shape_dirty, bool& changed) {
    const Color tile = lerp_color(rgb(46, 41, 52), rgb(236, 230, 220));
    const Color hovered = lerp_color(rgb(57, 51, 63), rgb(224, 217, 205));
    const Color picked = lerp_color(Color{17, 35, 86, 97}, Color{11, 22, 55, 62});
    const Color picked_line = lerp_color(rgb(244, 242, 245), rgb(30, 22, 34));
    const Color other_line = rgb(200, 200, 200);
    panel_section("shapes", [&](std::string_view) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
        ImDrawList* painter = ImGui::GetWindowDrawList();
        bool first = true;
        for (CropShape kind : crop_shape_display_order()) {
            if (!first) ImGui::SameLine();
            first = false;
            const auto code = std::uint8_t(kind);
            // The buttons share the name "tile", so the shape code is needed to give each its own
            // id.
            ImGui::PushID(code);
            // The button only reserves the space and takes the input; the tile is painted over it
            // by hand. The hover state and rectangle below refer to the last item, so they must be
            // read before another item is submitted.
            const bool tapped = ImGui::InvisibleButton("tile", ImVec2(56, 56));
            const bool over = ImGui::IsItemHovered();
            const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            const bool selected = shape == code;
            // Selected wins over hovered, so the chosen tile keeps its fill under the pointer.
            painter->AddRectFilled(r.Min, r.Max, im_color(selected ? picked : over ? hovered : tile), 12.0f);
            const auto points = shape_outline_points(kind, {r.GetCenter().x, r.GetCenter().y}, 17.0f, 0, 64);
            std::vector<ImVec2> line;
            line.reserve(points.size());
            for (const auto& p : points) line.emplace_back(p[0], p[1]);
            painter->AddPolyline(line.data(), int(line.size()), im_color(selected ? picked_line : other_line),
                                 ImDrawFlags_Closed, 1.8f);
            // Copied into a string because the "%s" format needs a terminated one; the temporary
            // lives until the call has returned.
            if (over) ImGui::SetTooltip("%s", std::string(kCropShapes[code].label).c_str());
            if (tapped) {
                shape = code;
                // Raised on every tap, even on the shape already chosen.
                shape_dirty = true;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::PopStyleVar();
    });
}

}  // namespace vx

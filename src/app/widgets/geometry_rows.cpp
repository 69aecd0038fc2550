// The geometry and layout chip rows.
#include "app/widgets/geometry_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/theme.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/collage.hpp"
#include "engine/creative/frames.hpp"

namespace vx {

// Chip and tile rows choose crop, resize, fit, frame and collage settings, with the arithmetic
// kept in functions that need no window. A row walks its table, marks the entry at the current
// index and, on a tap, returns that index, stores it or stores the size worked out from it. Rows
// that take a change flag set it on a tap even when the chosen entry was already current. Table
// order is therefore part of the contract, since the stored codes are table positions.
float crop_preset_ratio(std::size_t preset) {
    if (preset >= kCropPresets.size() || !kCropPresets[preset].has_ratio) return 0.0f;
    return kCropPresets[preset].ratio_w / kCropPresets[preset].ratio_h;
}

CropRect crop_preset_rect(std::size_t preset, float W, float H) {
    const float a = crop_preset_ratio(preset);
    // A ratio of 0 stands for "no ratio" and must leave here before the division below. The
    // negated test also catches a NaN height, not just zero and negative ones.
    if (a == 0.0f || !(H > 0.0f)) return CropRect{0.0f, 0.0f, W, H};
    // Full width is tried first and kept when the box is at least as wide in shape as the canvas:
    // 16:9 on 1600 x 1600 gives 1600 x 900 at y 350.
    float w = W, h = W / a;
    // A narrower ratio would overrun the height, so the height is filled instead: 4:5 on 1000 x
    // 1000 gives 800 x 1000 at x 100.
    if (a < W / H) {
        w = H * a;
        h = H;
    }
    return CropRect{(W - w) / 2.0f, (H - h) / 2.0f, w, h};
}

std::string crop_hint(const CropRect& rect) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.0f \xC3\x97 %.0f px \xC2\xB7 drag the corners, edges or the whole box",
                  double(rect.width), double(rect.height));
    return buf;
}

namespace {

// A chip of a row: on the line of the one before it.
bool chip(std::string_view label, bool selected, bool first) {
    if (!first) ImGui::SameLine();
    return option_chip(label, selected).clicked;
}

std::uint32_t round_u32(double v) {
    // Written as a negation so that NaN returns 0 along with zero and negatives.
    if (!(v > 0.0)) return 0;
    const double r = std::round(v);
    // Converting a double beyond the range of the integer type is undefined, so large values are
    // capped before the cast.
    if (r >= double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(r);
}

}  // namespace

// The current preset is only read; the tapped index goes back to the caller, also when it is the
// one already selected.
std::optional<std::size_t> crop_preset_row(std::size_t preset) {
    std::optional<std::size_t> tapped;
    panel_section("crop-presets", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < kCropPresets.size(); ++i)
            if (chip(kCropPresets[i].label, i == preset, i == 0)) tapped = i;
        selection_indicator_end();
    });
    return tapped;
}

std::array<std::uint32_t, 2> resize_preset_target(std::size_t preset, std::uint32_t W, std::uint32_t H) {
    if (preset >= kResizePresets.size()) return {W, H};
    const ResizePreset& p = kResizePresets[preset];
    // A zero width marks a factor preset, which scales both sides on their own: 75% of 1001 x 500
    // is 750.75 x 375, rounded to 751 x 375.
    if (p.width == 0) return {round_u32(double(float(W) * p.factor)), round_u32(double(float(H) * p.factor))};
    const double n = double(p.width);
    // The height follows the canvas ratio: 1080 wide on 4000 x 3000 gives 1080 x 810. A canvas of
    // zero width gets height 0 instead of a division by zero.
    return {p.width, W == 0 ? 0u : round_u32(double(float(n * double(H) / double(W))))};
}

void resize_preset_row(std::array<std::uint32_t, 2>& target, std::uint32_t W, std::uint32_t H) {
    panel_section("resize-presets", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < kResizePresets.size(); ++i)
            if (chip(kResizePresets[i].label, false, i == 0)) target = resize_preset_target(i, W, H);
        selection_indicator_end();
    });
}

const FitRatio& fit_ratio(std::size_t index) { return kFitRatios[index < kFitRatios.size() ? index : 0]; }

void fit_ratio_row(std::uint8_t& ratio, bool& changed) {
    panel_section("fit-ar", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < kFitRatios.size(); ++i)
            if (chip(kFitRatios[i].label, i == ratio, i == 0)) {
                ratio = std::uint8_t(i);
                changed = true;
            }
        selection_indicator_end();
    });
}

void frame_style_row(bool border, std::uint8_t& style, bool& changed) {
    panel_section("frames", [&](std::string_view group) {
        selection_indicator_begin(group);
        // Both rows share one table and store its index, not the place in the row, so the first
        // chip of the Frame row writes 2.
        const std::size_t first = border ? 0 : 2, last = border ? 2 : kFrameStyles.size();
        for (std::size_t i = first; i < last; ++i)
            if (chip(kFrameStyles[i].label, i == style, i == first)) {
                style = std::uint8_t(i);
                changed = true;
            }
        selection_indicator_end();
    });
}

void collage_layout_row(std::uint8_t& layout, bool& changed) {
    const std::span<const CollageLayout> layouts = collage_layouts();
    panel_section("layouts", [&](std::string_view group) {
        selection_indicator_begin(group);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            // The buttons share one label, so the index on the id stack is what tells them apart.
            ImGui::PushID(int(i));
            const bool clicked = ImGui::InvisibleButton("layout", ImVec2(54, 54));
            const bool hovered = ImGui::IsItemHovered();
            ImGui::PopID();
            const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            const bool selected = i == layout;
            const Color tile = selected ? lerp_color(Color{17, 35, 86, 97}, Color{11, 22, 55, 62})
                                        : lerp_color(rgb(46, 41, 52), rgb(236, 230, 220));
            dl->AddRectFilled(r.Min, r.Max, im_color(tile), 10.0f);
            const Color cell = lerp_color(rgb(244, 242, 245), rgb(30, 22, 34));
            const float left = r.Min.x + 8, top = r.Min.y + 8;
            // Cell positions and sizes are fractions of the 38 points left in the 54-point tile
            // after a margin of 8 on each side. The inset of 1.5 leaves a gap of 3 between
            // neighbours: a half-width cell is 19 - 3 = 16 points wide.
            for (const CollageCell& c : layouts[i].cells)
                dl->AddRectFilled(ImVec2(left + c.x * 38 + 1.5f, top + c.y * 38 + 1.5f),
                                  ImVec2(left + (c.x + c.w) * 38 - 1.5f, top + (c.y + c.h) * 38 - 1.5f), im_color(cell),
                                  2.0f);
            // The name is a string view that need not end in a null, so its length is passed
            // along.
            if (hovered) ImGui::SetTooltip("%.*s", int(layouts[i].name.size()), layouts[i].name.data());
            if (clicked) {
                layout = std::uint8_t(i);
                changed = true;
            }
        }
        selection_indicator_end();
    });
}

void rotate_photos_left(std::vector<SharedBitmap>& photos) {
    // The size test keeps begin() + 1 valid on an empty list. A, B, C becomes B, C, A, so as many
    // taps as there are photos restore the order.
    if (photos.size() > 1) std::rotate(photos.begin(), photos.begin() + 1, photos.end());
}

void collage_ratio_row(std::uint8_t& canvas_preset, std::vector<SharedBitmap>& photos, bool& changed,
                       bool& add_request) {
    static constexpr std::string_view kLabels[] = {"1:1", "4:5", "9:16", "16:9"};
    panel_section("col-ar", [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < 4; ++i)
            if (chip(kLabels[i], i == canvas_preset, i == 0)) {
                canvas_preset = std::uint8_t(i);
                changed = true;
            }
        // The last two chips are actions and are never marked. Asking for photos does not set the
        // change flag, as nothing in the collage has changed yet.
        if (chip("+ Photos", false, false)) add_request = true;
        if (chip("Shuffle", false, false)) {
            rotate_photos_left(photos);
            changed = true;
        }
        selection_indicator_end();
    });
}

std::optional<FlipRotate> flip_rotate_row(IconCache& icons) {
    static constexpr std::pair<std::string_view, std::string_view> kTiles[] = {
        {"rotate_left", "Left"}, {"rotate_right", "Right"}, {"flip_h", "Flip H"}, {"flip_v", "Flip V"}};
    std::optional<FlipRotate> tapped;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) ImGui::SameLine(0, 4);
        if (option_tile(icon_plain(icons, kTiles[i].first, 22, 22), kTiles[i].second, false).clicked)
            tapped = FlipRotate(i);
    }
    return tapped;
}

UpscaleHint upscale_hint(std::uint32_t W, std::uint32_t H, std::uint32_t factor) {
    const std::uint32_t w2 = W * factor, h2 = H * factor;  // 32-bit products, as the sheet shows them
    UpscaleHint hint;
    // The product is taken in 64 bits so that it cannot wrap. Exactly 120,000,000 pixels still
    // pass: 4000 x 3000 by 2 gives 48,000,000 and passes, by 4 it gives 192,000,000 and is too
    // large.
    hint.too_large = std::uint64_t(w2) * h2 >= 120'000'001ull;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%u\xC3\x97%u \xE2\x86\x92 %u\xC3\x97%u px%s \xC2\xB7 tap \xE2\x9C\x93 to run", W, H,
                  w2, h2, hint.too_large ? " (too large)" : "");
    hint.text = buf;
    return hint;
}

}  // namespace vx

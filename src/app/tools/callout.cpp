// Callout: a speech bubble on a layer of its own, re-rendered about its centre at every change;
// the layer gestures move and scale it.
#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>

#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/option_sheet.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_start.hpp"
#include "app/framework/tool_target.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/theme.hpp"
#include "app/tools/text.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/callout.hpp"
#include "engine/creative/crop_shapes.hpp"

namespace vx {
namespace {

// Used as the moves_layers hook: the answer does not depend on the context, so it is the same
// whichever tab is open.
bool always(const EditorContext&) { return true; }

// The "Callout" bubble, its text sized for the canvas, centred on it.
void add_callout_layer(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    // The size is 7% of the shorter side, but at least 18: a 1000 x 800 document gives 56, a 200 x
    // 200 one gives 14 and so 18. It is set before the render below, which already uses it.
    s.callout.size = std::max(0.07f * float(std::min(app.document.width, app.document.height)), 18.0f);
    const std::uint64_t id =
        app.document.add_image_layer("Callout", LayerKind::Sticker, render_callout(s.callout), 1.0f);
    // callout_result finds the layer through this id, and the text field's key is built from it
    // too.
    s.tool_target_layer = id;
    app.selected_layer = id;
}

// The bubble again; the layer's centre stays where it was.
bool callout_result(EditorContext& app) {
    // Runs as the creative preview hook, reached through apply_creative_tool. It answers false and
    // changes nothing when the target layer is gone.
    ToolSettings& s = app.tool_settings;
    Layer* layer = tool_target(app);
    if (!layer) return false;
    // The size is limited on a copy, so the value in the settings stays as the slider left it. A
    // size of 5000 renders as 2000, and one that is not finite as 72.
    CalloutSpec spec = s.callout;
    spec.size = std::isfinite(spec.size) ? std::clamp(spec.size, 1.0f, 2000.0f) : 72.0f;
    RgbaBitmap bubble = render_callout(spec);
    // Half the difference in size moves the corner so that the centre holds: a layer at x = 100,
    // 200 wide, that becomes 260 wide gives dx = -30 and x = 70, with the centre still at 200. The
    // widths are made signed first, because an unsigned difference would wrap when the bubble
    // grows. The old size must be read before the bitmap is replaced below.
    const std::int64_t dx = (std::int64_t(layer->width()) - std::int64_t(bubble.width)) / 2;
    const std::int64_t dy = (std::int64_t(layer->height()) - std::int64_t(bubble.height)) / 2;
    // The sum is made in 64 bits and clamped before narrowing, so a layer far off the canvas stops
    // at the limit instead of wrapping to the other side.
    layer->x = std::int32_t(std::clamp<std::int64_t>(layer->x + dx, INT32_MIN, INT32_MAX));
    layer->y = std::int32_t(std::clamp<std::int64_t>(layer->y + dy, INT32_MIN, INT32_MAX));
    layer->bitmap = share_bitmap(std::move(bubble));
    return true;
}

// One row of chips, the index of the clicked one written to value. changed is set but not cleared,
// so several rows can share one flag. A click on the chip already chosen counts as a change, and a
// value past the last label marks no chip.
template <std::size_t N>
void chips(std::string_view key, const std::array<std::string_view, N>& labels, std::uint64_t& value, bool& changed) {
    panel_section(key, [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < N; ++i) {
            if (i) ImGui::SameLine();
            if (option_chip(labels[i], value == i).clicked) {
                value = i;
                changed = true;
            }
        }
        selection_indicator_end();
    });
}

void callout_sheet(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    CalloutSpec& c = s.callout;
    // tab_changed is not read afterwards: switching tabs alters what the sheet shows, not the
    // bubble, so it causes no render.
    bool changed = false, tab_changed = false;
    chips("callout-tabs", std::array<std::string_view, 3>{"Style", "Text", "Colors"}, s.callout_tab, tab_changed);
    ImGui::Dummy(ImVec2(1, 4));
    if (s.callout_tab == 0) {
        std::uint64_t style = std::uint64_t(c.style);
        std::array<std::string_view, kCalloutStyleCount> labels;
        for (std::size_t i = 0; i < kCalloutStyleCount; ++i) labels[i] = kCalloutStyles[i].label;
        chips("callout-styles", labels, style, changed);
        // The limit keeps the index inside the style table even if the stored style lay outside
        // it.
        c.style = CalloutStyle(std::min<std::uint64_t>(style, kCalloutStyleCount - 1));
        callout_tail_row(c.tail_left, changed);
        changed |= param_slider("Text size", c.size, 10, 300, SliderDisplay::Whole);
    } else if (s.callout_tab == 1) {
        // The buffer starts zeroed and takes at most 511 bytes, so a terminating zero remains.
        // c.text is replaced only when the field reports an edit.
        std::array<char, 512> text{};
        std::copy_n(c.text.begin(), std::min(c.text.size(), text.size() - 1), text.begin());
        ImGui::PushFont(font(FontFamily::Proportional, 16.0f));
        {
            // The bubble's own field: its caret and typing undo stay with this bubble and opening.
            const TextFieldScope field(TextFieldKey{s.tool_target_layer.value_or(0), app.tools.session}, c.text);
            if (ImGui::InputTextMultiline("##callout-text", text.data(), text.size(),
                                          ImVec2(ImGui::GetContentRegionAvail().x, 2 * 16.0f + 12.0f))) {
                c.text = text.data();
                changed = true;
            }
        }
        ImGui::PopFont();
        font_row("callout-fonts", c.font, changed);
    } else {
        hint_line("Bubble");
        changed |= option_row_changed(c.bubble);
        hint_line("Outline & text");
        // One row edits both colours: it starts from the outline, and a change is written to the
        // outline and the text together.
        Rgba outline = unpacked_colour(c.outline);
        if (option_row_changed(outline)) {
            c.outline = c.text_colour = packed_colour(outline);
            changed = true;
        }
    }
    // The rows above only gather changes, so the bubble is rendered at most once per pass however
    // many of them changed.
    if (changed) apply_creative_tool(app);
}

// --run: a bubble of its own words near the top-left corner.
void callout_run(EditorContext& app) {
    ToolSettings& s = app.tool_settings;
    s.callout.text = "What a view!";
    apply_creative_tool(app);
    // The position is set after the render, since callout_result itself shifts x and y to keep the
    // old centre.
    if (Layer* layer = tool_target(app)) {
        const ScriptCanvas k = script_canvas(app);
        // The value is capped at INT32_MAX while still unsigned, so the cast cannot turn it
        // negative. A canvas 1000 wide puts the bubble at about 80.
        layer->x = std::int32_t(std::min<std::uint32_t>(saturating_u32(0.08f * k.W), INT32_MAX));
        layer->y = std::int32_t(std::min<std::uint32_t>(saturating_u32(0.08f * k.H), INT32_MAX));
    }
    app.needs_render = true;
}

}  // namespace

// No pointer hook is set: dragging is left to the edit gestures, while the sheet's changes go
// through callout_result.
constinit const ToolHooks kCalloutHooks{
    .start = prepare_open_tool,
    .prepare = {.working_layer = add_callout_layer},
    .sheet = {.draw = callout_sheet},
    .canvas = {.dispatch = CanvasDispatch::First, .edit_gestures = true, .moves_layers = always},
    .preview = {.creative = callout_result, .creative_at_once = true},
    .scripted = {.run = callout_run}};

}  // namespace vx

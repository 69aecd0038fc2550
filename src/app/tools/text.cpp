// The Text tool: a new text layer or the selected one, edited tab by tab in its sheet and
// rendered again after every change.
#include "app/tools/text.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/framework/editor_context.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/shell/fonts.hpp"
#include "app/tools/brush_stroke.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {

// Edits one text layer through a tabbed sheet. start_text_edit takes the selected text layer or
// adds a new one, and leaves its id and a copy of its spec in TextWorking. text_sheet draws the
// rows of the stored tab, which edit that copy, and calls update_text_layer at most once per frame
// when a row reports a change. The tab is kept apart from the working record, and a code past the
// last tab is mapped to Align here before the sheet uses it.
std::uint64_t shown_text_tab(std::uint64_t code) { return code > kTextTabCurve ? kTextTabAlign : code; }

bool text_runs_equal(std::span<const TextRun> a, std::span<const TextRun> b) {
    // Passing both end iterators makes std::equal compare lengths too, so a list that is only the
    // beginning of the other is unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TextRun& x, const TextRun& y) {
        return x.start == y.start && x.end == y.end && x.bold == y.bold && x.underline == y.underline &&
               x.font_name == y.font_name && x.color == y.color;
    });
}

void text_tab_row(std::uint64_t& tab) {
    panel_section("text-tabs", [&](std::string_view group) {
        selection_indicator_begin(group);
        bool first = true;
        for (const TextTabChip& c : kTextTabChips) {
            if (!first) ImGui::SameLine();
            first = false;
            if (option_chip(c.label, tab == c.code).clicked) tab = c.code;
        }
        selection_indicator_end();
    });
}

void font_row(std::string_view key, std::uint64_t& font, bool& changed) {
    panel_section(key, [&](std::string_view group) {
        selection_indicator_begin(group);
        for (std::size_t i = 0; i < kEmbeddedFontLabels.size(); ++i) {
            if (i) ImGui::SameLine();
            // The tap is handled after the chip was drawn with the old choice, so the new one
            // shows as selected from the next frame.
            if (option_chip(kEmbeddedFontLabels[i], font == i).clicked) {
                font = i;
                changed = true;
            }
        }
        selection_indicator_end();
    });
}

namespace {

// Text edits the selected text layer, or starts a new "Your text" layer centred on the canvas.
void start_text_edit(EditorContext& app) {
    TextWorking& w = app.tools.working<TextWorking>();
    // A selected layer that is missing or carries no text falls through, and a new text layer is
    // added instead.
    if (app.selected_layer)
        if (const Layer* l = app.document.layer_by_id(*app.selected_layer); l && l->text) {
            w.layer = l->id;
            // A copy: the sheet's edits go to the working spec, and reach the layer through
            // update_text_layer.
            w.spec = *l->text;
            return;
        }
    TextSpec spec = default_text_spec();
    spec.text = "Your text";
    // A tenth of the shorter side, but at least 16: a 1080 by 1920 canvas gives 108, a 100 by 100
    // one gives 16 instead of 10.
    spec.size = std::max(0.1f * float(std::min(app.document.width, app.document.height)), 16.0f);
    const std::uint64_t id = app.document.add_image_layer("Text", LayerKind::Text, render_text_layer(spec), 10.0f);
    // Storing the spec in the layer is what lets a later start recognise it as text and edit it
    // again.
    if (Layer* l = app.document.layer_by_id(id)) l->text = spec;
    w.layer = id;
    app.selected_layer = id;
    // Moved last, because the rendering and the layer's own copy above still need the spec.
    w.spec = std::move(spec);
}

bool slider(const char* label, float& v, float lo, float hi, SliderDisplay rule) {
    return param_slider(label, v, lo, hi, rule);
}

void text_sheet(EditorContext& app) {
    std::uint64_t& tab = app.tools.kept<TextChoices>().tab;
    TextWorking& w = app.tools.working<TextWorking>();
    TextSpec& spec = w.spec;
    bool changed = false;
    text_tab_row(tab);
    ImGui::Dummy(ImVec2(1, 6));
    switch (shown_text_tab(tab)) {
        case kTextTabEdit: {
            ImGui::PushFont(font(FontFamily::Proportional, 16.0f));
            // Three lines of text plus the frame padding. It is measured after PushFont so that it
            // uses the field's own font.
            const float h = ImGui::GetTextLineHeight() * 3 + ImGui::GetStyle().FramePadding.y * 2;
            // The key joins layer id and tool session, so another layer or another session gives a
            // different key. The braces of this case are needed because the later labels may not
            // jump past this initialisation.
            const TextFieldScope field(TextFieldKey{w.layer.value_or(0), app.tools.session}, spec.text);
            changed |= ImGui::InputTextMultiline("##text-edit", &spec.text, ImVec2(-1, h));
            ImGui::PopFont();
            break;
        }
        case kTextTabFont:
            font_row("fonts", spec.font, changed);
            // `|=` evaluates its right side even when `changed` is already true; with `||` the
            // slider would not be drawn in that frame.
            changed |= slider("Size", spec.size, 8.0f, 600.0f, SliderDisplay::Whole);
            changed |= slider("Spacing", spec.letter_spacing, -10.0f, 60.0f, SliderDisplay::Whole);
            break;
        case kTextTabColor:
            changed |= option_row_changed(spec.color);
            changed |= slider("Line height", spec.line_height, 0.8f, 2.5f, SliderDisplay::OneDecimal);
            break;
        case kTextTabStroke:
            changed |= slider("Stroke", spec.outline, 0.0f, 30.0f, SliderDisplay::Whole);
            changed |= option_row_changed(spec.outline_color);
            break;
        case kTextTabShadow: text_shadow_row(spec, changed); break;
        case kTextTabHighlight:
            text_highlight_row(spec, changed);
            // Tested after the highlight row, which is handed the spec to edit, so the colour row
            // follows the background's state in the same frame.
            if (spec.background) changed |= option_row_changed(*spec.background);
            break;
        case kTextTabCurve:
            changed |= slider("Curve", spec.curve, -1.0f, 1.0f, SliderDisplay::Hundredths);
            text_curve_row(spec, changed);
            break;
        default: text_align_row(spec, changed); break;
    }
    if (changed) update_text_layer(app);
}

bool always(const EditorContext&) { return true; }

// --run: a curved, outlined "Golden hour" in Outfit, with the Curve tab shown.
void text_run(EditorContext& app) {
    TextSpec& spec = app.tools.working<TextWorking>().spec;
    spec.text = "Golden hour";
    spec.outline = 4.0f;
    spec.font = 4;
    spec.curve = 0.35f;
    app.tools.kept<TextChoices>().tab = kTextTabCurve;
    // The fields were written directly and not through the sheet, so the layer has to be refreshed
    // here.
    update_text_layer(app);
}

}  // namespace

constinit const ToolHooks kTextHooks{
    .start = start_text_edit,
    .sheet = {.draw = text_sheet},
    .canvas = {.dispatch = CanvasDispatch::First, .edit_gestures = true, .moves_layers = always},
    .scripted = {.run = text_run}};

}  // namespace vx

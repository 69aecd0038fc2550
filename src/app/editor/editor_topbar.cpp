// The editor's top bars and the discard dialog, drawn with the themed widgets. The bars act on
// the App directly (undo, redo, apply, cancel, export); the dialog hands its answer back.
#include "app/editor/editor_topbar.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/framework/tool_lifecycle.hpp"
#include "app/room/app.hpp"
#include "app/room/document_actions.hpp"
#include "app/room/picture_export.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {
namespace {

// Lays out ImGui items at absolute screen positions measured from the cursor the caller left, so
// both bars take that cursor as their top left corner. A bar draws a button, reads its answer and
// runs the action in the same frame, so whatever is drawn after a click already sees the changed
// App. Cancel and Export return at once instead and leave the rest of the bar undrawn for that
// frame. The dialog touches no App state: it reports the pressed button, and the caller acts on
// it. The animations keep no state here; they are looked up by ImGui id.
IconTone bar_tone() { return is_light_theme() ? IconTone::Light : IconTone::Dark; }

TextureId bar_icon(App& app, std::string_view name, float size) {
    return icon(app.icons, name, size, size, bar_tone());
}

// The icon plus 18 points of padding, but at least 40. Sizes 20 and 22 both come out at 40, so the
// two bars share one button size. The bars use this value to place the next button, so it has to
// agree with the side icon_button really takes.
float icon_button_side(float icon_size) { return std::max(18.0f + icon_size, 40.0f); }

// Apply: the accent disc with a check, dimmed while a job is awaited.
void apply_button(App& app, ImVec2 centre) {
    // A pending job only masks the press: the invisible button is still submitted, so the tooltip
    // keeps working while held and clicked are forced to false.
    const bool busy = app.job.has_value();
    const ImVec2 cell_min(centre.x - 21.0f, centre.y - 21.0f);
    ImGui::SetCursorScreenPos(cell_min);
    ImGui::InvisibleButton("tool-apply", ImVec2(42, 42));
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive() && !busy;
    // IsItemClicked is true on the frame the mouse goes down over the item, so Apply acts on the
    // press, not on the release. These queries refer to the last submitted item and must stay
    // directly after the InvisibleButton.
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left) && !busy;
    const ImGuiID id = ImGui::GetItemID();
    // The ids id + 1 and id + 2 keep the press and hover animations apart; with one shared id they
    // would drive the same value.
    const float press = cubic_bezier_ease(0.23f, 1.0f, 0.32f, animate_value(id + 1, held, 0.08f, 0.16f));
    const float hover = cubic_bezier_ease(0.23f, 1.0f, 0.32f, animate_value(id + 2, hovered && !busy, 0.12f, 0.12f));
    // A full press shrinks the disc to 0.96, from radius 19 to 18.24, and the check shrinks with
    // it. The clickable cell stays 42 by 42, so the target doesn't move under the pointer.
    const float scale = 1.0f - 0.04f * press;
    Color fill;
    if (busy) fill = lerp_color(rgb(46, 41, 52), rgb(236, 230, 220));
    else if (held) fill = rgb(36, 80, 204);
    else fill = mix_colors(rgb(45, 91, 227), rgb(58, 102, 234), hover);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(centre, 19.0f * scale, im_color(fill), 40);
    const Color tint = busy ? lerp_color(rgb(107, 101, 113), rgb(142, 134, 147)) : kWhite;
    const float half = 11.0f * scale;
    paint_image(dl, icon(app.icons, "check", 22, 22, IconTone::Dark),
                ImRect(ImVec2(centre.x - half, centre.y - half), ImVec2(centre.x + half, centre.y + half)), tint);
    if (hovered) ImGui::SetTooltip("Apply (Enter)");
    // Runs last, after the button is fully painted, because applying may change the state that the
    // painting reads.
    if (clicked) apply_tool(app);
}

}  // namespace

// Leaves 40 points on either side within the limits: a 360 point screen gives 280, a 1000 point
// one stops at 340. Below 320 the floor of 240 wins and the margins shrink.
float discard_dialog_width(float screen_width) { return std::clamp(screen_width - 80.0f, 240.0f, 340.0f); }

// Without a step to name, the label falls back to nothing and the tooltip is just the verb with
// its trailing space.
std::string undo_tooltip(const App& app) { return "Undo " + std::string(app.history.undo_label().value_or("")); }
std::string redo_tooltip(const App& app) { return "Redo " + std::string(app.history.redo_label().value_or("")); }

// Half a sine wave: 1 at t = 0, about 1.13 at 0.25, the peak of 1.18 at 0.5, then back down. From
// t = 1 on it returns exactly 1, so the resting badge carries no rounding residue of the sine.
float layer_badge_bump(float t) { return t < 1.0f ? 1.0f + 0.18f * std::sin(3.14159265f * t) : 1.0f; }

void editor_tool_bar(App& app, float bar_width) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float height = kBarContentHeight;
    // The tool's name, centred on the whole bar.
    const std::string label(tool_history_label(app.tool));
    ImFont* f = font(FontFamily::Display, 18.0f);
    const ImVec2 ts = f->CalcTextSizeA(18.0f, 1e9f, 0.0f, label.c_str());
    // The name is centred on the window's width, while the buttons are placed from origin and
    // bar_width, so side margins or unequal button groups don't shift it. It goes straight to the
    // draw list and takes no layout space.
    const ImVec2 win = ImGui::GetWindowPos();
    const float full = ImGui::GetWindowWidth();
    ImGui::GetWindowDrawList()->AddText(f, 18.0f,
                                        ImVec2(win.x + (full - ts.x) / 2.0f, origin.y + (height - ts.y) / 2.0f),
                                        im_color(text_color()), label.c_str());

    ImGui::SetCursorScreenPos(origin);
    Response cancel = icon_button(bar_icon(app, "close", 22), 22, true);
    hover_tooltip(cancel, "Cancel (Esc)");
    if (cancel.clicked) {
        cancel_tool(app);
        // The tool was just cancelled, so Apply and the tool's own Undo and Redo must not be
        // offered for it in this frame.
        return;
    }

    const float right = origin.x + bar_width;
    apply_button(app, ImVec2(right - 21.0f, origin.y + height / 2.0f));
    if (tool_has_own_undo(app.tool)) {
        const float side = icon_button_side(20);
        // Placed from the right edge leftwards, Redo first so that Undo ends up left of it. With
        // the right edge at 400, Apply covers 358 to 400, Redo 314 to 354 and Undo 274 to 314.
        float x = right - 42.0f - 4.0f - side;
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (height - side) / 2.0f));
        // The tool's own stacks decide whether the buttons are enabled, not the document history
        // that the main bar asks.
        Response redo_b = icon_button(bar_icon(app, "redo", 20), 20, !app.tools.tool_redo.empty());
        hover_tooltip(redo_b, "Redo");
        if (redo_b.clicked) redo(app);
        x -= side;
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (height - side) / 2.0f));
        Response undo_b = icon_button(bar_icon(app, "undo", 20), 20, !app.tools.tool_undo.empty());
        hover_tooltip(undo_b, "Undo");
        if (undo_b.clicked) undo(app);
    }
}

void editor_main_bar(App& app, float bar_width) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float height = kBarContentHeight;
    const float side = icon_button_side(22);
    float x = origin.x;
    // Draws at the running x and then advances it by the side plus a 2 point gap. It captures x by
    // reference, so the calls must come in the order the buttons appear. From origin 0, Close
    // starts at 0, Undo at 48 (with the extra 6 points) and Redo at 90.
    auto left_button = [&](std::string_view name, bool enabled) {
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (height - side) / 2.0f));
        Response r = icon_button(bar_icon(app, name, 22), 22, enabled);
        x += side + 2.0f;
        return r;
    };
    Response close = left_button("close", true);
    hover_tooltip(close, "Close");
    if (close.clicked) leave_editor(app);
    x += 6.0f;
    Response undo_b = left_button("undo", app.history.undo_count() > 0);
    // The tooltip text is built before the click is handled, so it names the step this click
    // undoes and not the one after it.
    hover_tooltip(undo_b, undo_tooltip(app));
    if (undo_b.clicked) undo(app);
    Response redo_b = left_button("redo", app.history.redo_count() > 0);
    hover_tooltip(redo_b, redo_tooltip(app));
    if (redo_b.clicked) redo(app);

    // Right-aligned group, from the right edge leftwards.
    float rx = origin.x + bar_width;
    const float export_w = 92.0f, export_h = 38.0f;
    // rx is the left edge of the button about to be drawn, so it is lowered before each one. With
    // the right edge at 600, Export starts at 508, quick export at 464, layers at 420 and the
    // theme switch at 376.
    rx -= export_w;
    ImGui::SetCursorScreenPos(ImVec2(rx, origin.y + (height - export_h) / 2.0f));
    const PillColors export_colors{rgb(45, 91, 227), rgb(58, 102, 234), rgb(36, 80, 204)};
    Response exp = pill_button("Export", export_w, export_h, export_colors, kWhite, medium_font(14));
    hover_tooltip(exp, "Export image or save a project (Ctrl+E)");
    if (exp.clicked) {
        open_export_screen(app);
        return;
    }
    rx -= 4.0f + side;
    ImGui::SetCursorScreenPos(ImVec2(rx, origin.y + (height - side) / 2.0f));
    Response quick = icon_button(bar_icon(app, "download", 22), 22, true);
    hover_tooltip(quick, "Quick export (flattened image)");
    if (quick.clicked) {
        // While full resolution rendering is pending, the click only sets a status message and
        // nothing is saved.
        if (full_resolution_pending(app)) app.set_status(kFinishRenderingFirst);
        else (void)save_to_device(app);
    }
    rx -= 4.0f + side;
    ImGui::SetCursorScreenPos(ImVec2(rx, origin.y + (height - side) / 2.0f));
    Response layers = icon_button(bar_icon(app, "layers", 22), 22, true);
    hover_tooltip(layers, "Layers");
    if (layers.clicked) app.layers_rail_open = !app.layers_rail_open;
    const std::size_t count = app.document.layers.size();
    if (count >= 2) {
        const ImVec2 c(layers.rect.Max.x - 9.0f, layers.rect.Min.y + 9.0f);
        const std::string text = std::to_string(count);
        // The count is part of the animation id, so going from 2 to 3 layers looks up a different
        // animation. ImHashStr is called without a seed, so the id doesn't depend on the current
        // window.
        const float t = animate_appear(ImHashStr(("layer-badge" + text).c_str()), 0.24f);
        const float bump = layer_badge_bump(t);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddCircleFilled(c, 8.5f * bump, im_color(rgb(245, 117, 95)), 24);
        ImFont* f = font(FontFamily::Medium, 10.5f * bump);
        const ImVec2 ts = f->CalcTextSizeA(10.5f * bump, 1e9f, 0.0f, text.c_str());
        dl->AddText(f, 10.5f * bump, ImVec2(c.x - ts.x / 2.0f, c.y - ts.y / 2.0f), im_color(rgb(18, 13, 22)),
                    text.c_str());
        // Asks for further frames until the bump has finished; without this it could freeze half
        // way when no input arrives.
        if (t < 1.0f) request_repaint();
    }
    rx -= 4.0f + side;
    ImGui::SetCursorScreenPos(ImVec2(rx, origin.y + (height - side) / 2.0f));
    theme_toggle_button(app.icons);
}

DiscardAnswer discard_changes_dialog(float appear, bool closing, float screen_width) {
    DiscardAnswer answer = DiscardAnswer::None;
    // std::clamp would pass a NaN through, since its comparisons are all false, so NaN is turned
    // into full opacity first. The result multiplies the current style alpha, which keeps an outer
    // fade in effect.
    const float alpha = std::isnan(appear) ? 1.0f : std::clamp(appear, 0.0f, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * alpha);
    if (closing) ImGui::BeginDisabled();
    const float w = discard_dialog_width(screen_width);
    // The wrap position is in window coordinates, hence the cursor's x plus the width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::PushFont(font(FontFamily::Display, 18.0f));
    ImGui::TextUnformatted("Discard changes?");
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(w, 4.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, im_color(muted_text_color()));
    ImGui::TextUnformatted("Save the editable project to keep your layers and changes.");
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(w, 14.0f));
    const PillColors save_colors{rgb(45, 91, 227), rgb(58, 102, 234), rgb(36, 80, 204)};
    // The !closing test backs up the disabled state, so a dialog that is fading out can't give a
    // second answer.
    if (pill_button("Save project", w, 42, save_colors, kWhite, display_font(15)).clicked && !closing)
        answer = DiscardAnswer::SaveProject;
    ImGui::Dummy(ImVec2(w, 6.0f));
    const Color rest = lerp_color(rgb(46, 41, 52), rgb(236, 230, 220));
    const PillColors plain{rest, lerp_color(rgb(57, 51, 63), rgb(224, 217, 205)), rest};
    if (pill_button("Discard", w, 42, plain, text_color(), medium_font(14)).clicked && !closing)
        answer = DiscardAnswer::Discard;
    ImGui::Dummy(ImVec2(w, 6.0f));
    if (pill_button("Keep editing", w, 42, plain, text_color(), medium_font(14)).clicked && !closing)
        answer = DiscardAnswer::KeepEditing;
    // Must come before PopStyleVar: EndDisabled restores the alpha saved at BeginDisabled, which
    // is the faded one. In the other order that faded alpha would stay in the style after the
    // dialog.
    if (closing) ImGui::EndDisabled();
    ImGui::PopStyleVar();
    return answer;
}

}  // namespace vx

// Edit Layer: the selected layer's opacity, blend mode, border, shadow, crop, flips and turns,
// its duplicate, and the hand-over to Adjust, Effects or Eraser (Edit Layer opens again when
// that tool closes). Every change is one step of the tool's own.
#include "app/tools/layeredit.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/framework/canvas_gesture.hpp"
#include "app/framework/creative_preview.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/layer_actions.hpp"
#include "app/framework/layer_crop_box.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/creative/crop_shapes.hpp"
#include "engine/creative/stickers.hpp"
#include "engine/pixel/raster.hpp"

namespace vx {
namespace {

// Edits the selected layer through sub-modes held in LayerEditWorking, the state that the sheet,
// the pointer, the overlay and the commit share. A tap on the strip chooses the mode,
// mode_controls draws its sliders or chips, and their changes go through commit_step. Border and
// shadow are drawn again from a kept plain picture, at once for small pictures and on a job for
// larger ones. The crop box only lives in the working state until crop_layer cuts the pixels,
// which happens on Apply, on "Apply crop" or when another strip entry is tapped.
Layer* selected(EditorContext& app) {
    return app.selected_layer ? app.document.layer_by_id(*app.selected_layer) : nullptr;
}

// An edit of one layer as a step; nothing when the layer is gone.
template <class Edit>
void layer_step(EditorContext& app, std::string_view label, Edit&& edit, StepRule rule = StepRule::Plain) {
    if (!selected(app)) return;
    // The edit receives the layer as found inside the step, not the pointer from the check above.
    const std::uint64_t id = *app.selected_layer;
    commit_step(
        app, label, [&] { edit(*app.document.layer_by_id(id)); }, rule);
}

// The selection is saved before apply_tool and put back after it, so the next tool opens on the
// same layer whatever closing did to it. The pending flag is set once this tool has closed and
// before the other opens.
void hand_over(EditorContext& app, Tool tool) {
    const auto id = app.selected_layer;
    apply_tool(app);
    app.selected_layer = id;
    app.edit_layer_pending = true;
    open_tool(app, tool);
}

// Gives the start hook a plain function, since begin_layer_edit is overloaded. click_selection
// calls the same entry when another layer is clicked with the tool open.
void start_layer_edit(EditorContext& app) { begin_layer_edit(app); }

// The job check comes first, so an Apply that has to wait leaves the mode and the crop box
// untouched.
CommitAnswer commit_layer_edit(EditorContext& app) {
    // Apply while a border or shadow is drawn waits for it.
    if (apply_after_open_tool_job(app)) return CommitAnswer::StayOpen;
    // Apply while cropping cuts the layer first.
    if (app.tools.working<LayerEditWorking>().mode == LayerEditMode::Crop && app.selected_layer)
        crop_layer(app, *app.selected_layer);
    // Cleared after the cut, because Crop mode is what tells this function that there is a box to
    // cut.
    app.tools.working<LayerEditWorking>().mode = LayerEditMode::None;
    return CommitAnswer::Done;
}

// While the layer is being cropped the wheel and the layer gestures leave it alone.
bool layer_edit_moves_layers(const EditorContext& app) {
    return app.tools.working<LayerEditWorking>().mode != LayerEditMode::Crop;
}

// With no mode open only the strip needs room. Shadow is the tallest with its three sliders;
// Opacity, Blend, Border, Crop and Flip/Rotate share the default height.
float layer_edit_sheet_height(const EditorContext& app) {
    switch (app.tools.working<LayerEditWorking>().mode) {
        case LayerEditMode::None: return 108;
        case LayerEditMode::Shadow: return 214;
        default: return 172;
    }
}

// Outside its crop the pointer goes on to the layer gestures of "Edit"; while cropping the
// crop box holds it.
PointerAnswer layer_edit_pointer(EditorContext& app, const CanvasFrame& frame) {
    LayerEditState& st = app.tools.working<LayerEditWorking>();
    if (st.mode != LayerEditMode::Crop) return PointerAnswer::PassThrough;
    // An undo or redo while the box is held takes the drag back: the box records no step.
    if (frame.input.taken_back && st.crop_drag.active) st.crop = st.crop_drag.start;
    if (const Layer* layer = selected(app)) layer_crop_pointer(st, editor_view(app, frame.area), *layer, frame.sample);
    // Taken even without a selected layer, so no layer gesture can start while the mode is Crop.
    return PointerAnswer::Taken;
}

// Only the drag ends; the box and the mode stay, so cropping can go on afterwards.
void layer_edit_stop(EditorContext& app) { app.tools.working<LayerEditWorking>().crop_drag.active = false; }

// The crop box inside the selected layer, turning and scaling with it: the dimmed bands outside
// the box, the layer's outline, the box with its thirds and a dot at each corner.
void layer_edit_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view) {
    const LayerEditState& st = app.tools.working<LayerEditWorking>();
    const Layer* layer = selected(app);
    if (st.mode != LayerEditMode::Crop || !layer || !layer_geometry_usable(*layer)) return;
    // Maps a point in the layer's own pixels to the canvas and then to the screen. Everything
    // below is drawn through it, which is why the box follows the layer's rotation and scale.
    auto at = [&](float u, float v) {
        const PointF c = layer->to_canvas(u, v);
        const ScreenPoint s = view.image_to_screen({c.x, c.y});
        return ImVec2(s[0], s[1]);
    };
    const float W = float(layer->width()), H = float(layer->height());
    const LayerCropRect& r = st.crop;
    const float x = r.x, y = r.y, w = r.w, h = r.h;
    auto band = [&](float u0, float v0, float u1, float v1) {
        const ImVec2 q[4] = {at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)};
        painter->AddConvexPolyFilled(q, 4, IM_COL32(0, 0, 0, 150));
    };
    // The top and bottom bands span the full width and the side bands only the box's height, so no
    // area is dimmed twice. For a 200 by 100 layer and a box at 20, 15 sized 150 by 70, they cover
    // y 0 to 15, y 85 to 100, x 0 to 20 and x 170 to 200.
    band(0, 0, W, y);
    band(0, y + h, W, H);
    band(0, y, x, y + h);
    band(x + w, y, W, y + h);
    const ImVec2 outline[4] = {at(0, 0), at(W, 0), at(W, H), at(0, H)};
    painter->AddPolyline(outline, 4, IM_COL32(255, 255, 255, 90), ImDrawFlags_Closed, 1.0f);
    const ImVec2 box[4] = {at(x, y), at(x + w, y), at(x + w, y + h), at(x, y + h)};
    painter->AddPolyline(box, 4, IM_COL32_WHITE, ImDrawFlags_Closed, 2.0f);
    const ImU32 thirds = IM_COL32(255, 255, 255, 100);
    for (const float f : {1.0f / 3.0f, 2.0f / 3.0f}) {
        painter->AddLine(at(x + w * f, y), at(x + w * f, y + h), thirds, 1.0f);
        painter->AddLine(at(x, y + h * f), at(x + w, y + h * f), thirds, 1.0f);
    }
    const ImU32 accent = im_color(lerp_color(rgb(108, 151, 253), rgb(45, 91, 227)));
    for (const ImVec2& c : box) {
        // The radius is in screen units, so the dots keep their size at any zoom.
        painter->AddCircleFilled(c, 7.0f, IM_COL32_WHITE);
        painter->AddCircle(c, 7.0f, accent, 0, 2.0f);
    }
}

void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

void mode_controls(EditorContext& app, Layer& layer) {
    LayerEditState& st = app.tools.working<LayerEditWorking>();
    switch (st.mode) {
        case LayerEditMode::None: break;
        case LayerEditMode::Opacity: {
            space(10);
            // The slider works on a copy. The layer itself changes only inside the step that
            // layer_edit_set_opacity records, so undo has the old value.
            float v = layer.opacity;
            if (param_slider("Opacity", v, 0.0f, 1.0f, SliderDisplay::Hundredths)) layer_edit_set_opacity(app, v);
            space(6);
            break;
        }
        case LayerEditMode::Blend: {
            space(8);
            std::optional<BlendMode> picked;
            panel_section("le-blend", [&](std::string_view group) {
                selection_indicator_begin(group);
                // The numbers 0 to 16 are cast straight to BlendMode, so this limit has to follow
                // the enum when modes are added or removed.
                for (std::uint8_t m = 0; m < 17; ++m) {
                    if (m) ImGui::SameLine();
                    const BlendMode mode = BlendMode(m);
                    if (option_chip(blend_mode_label(mode), layer.blend == mode).clicked) picked = mode;
                }
                selection_indicator_end();
            });
            space(8);
            // The choice is carried out after the section is closed, so the row is drawn to its
            // end with one and the same blend mode.
            if (picked) layer_edit_set_blend(app, *picked);
            break;
        }
        case LayerEditMode::Border: {
            space(4);
            float size = st.border_size;
            Rgba colour = st.border_colour;
            const bool a = param_slider("Size", size, 0.0f, 40.0f, SliderDisplay::Whole);
            // Both results are stored before they are combined. Writing the calls inside the ||
            // would skip the swatches in each frame in which the slider moved.
            const bool b = colour_swatches_body(colour);
            if (a || b) {
                st.border_size = size;
                st.border_colour = colour;
                // Border and shadow have one drawing function, which reads both sets of values
                // from the state; a new border size therefore keeps the shadow.
                apply_layer_shadow(app, layer.id);
            }
            break;
        }
        case LayerEditMode::Shadow: {
            float o = st.shadow_opacity, bl = st.shadow_blur, d = st.shadow_distance;
            const bool a = param_slider("Opacity", o, 0.0f, 1.0f, SliderDisplay::Hundredths);
            const bool b = param_slider("Blur", bl, 0.0f, 1.0f, SliderDisplay::Hundredths);
            const bool c = param_slider("Distance", d, 0.0f, 1.0f, SliderDisplay::Hundredths);
            // As with the border, each slider is drawn first and the results are joined
            // afterwards. The state is written only on a change, so merely opening the mode draws
            // nothing and records no step.
            if (a || b || c) {
                st.shadow_opacity = o;
                st.shadow_blur = bl;
                st.shadow_distance = d;
                apply_layer_shadow(app, layer.id);
            }
            break;
        }
        case LayerEditMode::Crop: {
            // The ratio row, the size line and "Apply crop" sit close, so the strip below keeps
            // its labels within the sheet's height.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
            space(6);
            std::optional<std::size_t> preset;
            panel_section("le-crop", [&](std::string_view group) {
                selection_indicator_begin(group);
                for (std::size_t i = 0; i < kLayerCropPresetCount; ++i) {
                    if (i) ImGui::SameLine();
                    // The chips are never shown as chosen: a ratio only places the box, which can
                    // be dragged to another shape afterwards.
                    if (option_chip(kCropPresets[i].label, false).clicked) preset = i;
                }
                selection_indicator_end();
            });
            // Only the box changes here; the pixels are cut when "Apply crop" sets the flag below
            // or the mode is left.
            if (preset) st.crop = layer_crop_preset_rect(layer.width(), layer.height(), *preset);
            space(4);
            bool apply = false;
            layer_crop_row(st.crop.w, st.crop.h, apply);
            // Popped before the cut, so the push above is matched whether or not the button was
            // pressed.
            ImGui::PopStyleVar();
            if (apply) {
                crop_layer(app, layer.id);
                st.mode = LayerEditMode::None;
            }
            break;
        }
        case LayerEditMode::FlipRotate: {
            space(6);
            static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTiles{
                {{"flip_h", "Flip H"},
                 {"flip_v", "Flip V"},
                 {"rotate_left", "Left"},
                 {"rotate_right", "Right"},
                 {"reset", "Reset"}}};
            // Kept between frames so the list can reuse its storage.
            thread_local std::vector<TileIcon> tiles;
            tile_icons(kTiles, app.icons, tiles);
            const std::string_view pick = layer_transform_tiles(tiles);
            // An empty name means that no tile was tapped in this frame.
            if (!pick.empty()) layer_edit_flip_rotate(app, pick);
            break;
        }
    }
}

void layer_edit_sheet(EditorContext& app) {
    Layer* layer = selected(app);
    if (!layer) {
        ImGui::PushStyleColor(ImGuiCol_Text, im_color_vec4(muted_text_color()));
        ImGui::TextUnformatted("Select a layer");
        ImGui::PopStyleColor();
        return;
    }
    mode_controls(app, *layer);
    // The controls may have recorded steps, so the selection is looked up again and the earlier
    // pointer is not used past this point.
    if (!selected(app)) return;
    std::optional<std::string_view> tapped;
    const bool light = is_light_theme();
    panel_section("le-strip", [&](std::string_view group) {
        selection_indicator_begin(group);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
        // The row is as tall as the chips' labels reach, so the section does not cut them off.
        ImGui::Dummy(ImVec2(0, 64));
        ImGui::SameLine();
        bool first = true;
        for (const LayerEditStripEntry& e : kLayerEditStrip) {
            if (!first) ImGui::SameLine();
            first = false;
            // Entries that open no sub-mode carry None. Without the first test all of them would
            // light up whenever no mode is open.
            const bool on = e.mode != LayerEditMode::None && app.tools.working<LayerEditWorking>().mode == e.mode;
            const IconTone tone = on ? (light ? IconTone::AccentLight : IconTone::AccentDark)
                                     : (light ? IconTone::Light : IconTone::Dark);
            if (tab_button(icon(app.icons, e.id, 24, 24, tone), e.label, on, 74.0f, 24.0f).clicked) tapped = e.id;
        }
        ImGui::PopStyleVar();
        selection_indicator_end();
    });
    // Handled after the whole strip is drawn, since a tap can change the mode, cut the layer or
    // open another tool.
    if (tapped) layer_edit_strip_tap(app, *tapped);
}

// --run: a layer to work on (the selected one, else a smiley photo on top), turned and enlarged a
// little, then the sub-mode of --step: 1 Blend, 2 Crop with a box inside the picture, 3 a border,
// 4 a drop shadow.
void layer_edit_run(EditorContext& app) {
    LayerEditState& st = app.tools.working<LayerEditWorking>();
    const ScriptCanvas k = script_canvas(app);
    Layer* layer = selected(app);
    const auto index = layer ? app.document.layer_index(layer->id) : std::nullopt;
    // A running job, a crop under way, or a layer that is locked, hidden or as large as the canvas
    // rules the selection out, and a new photo is added instead.
    const bool usable = !app.job && st.mode != LayerEditMode::Crop && layer && !layer->locked && layer->visible &&
                        !(index && layer_covers_canvas(app, *index));
    if (!usable) {
        RgbaBitmap smiley = trim_transparent(render_sticker("Smiley", saturating_u32(0.5f * k.m)), 2);
        // Centres the picture: on a canvas 1000 wide, a smiley 300 wide is placed at x 350.
        const std::int32_t x = round_i32(k.W / 2.0f - float(smiley.width) / 2.0f);
        const std::int32_t y = round_i32(k.H / 2.0f - float(smiley.height) / 2.0f);
        Layer photo = new_layer_from_image("Photo 2", LayerKind::Photo, std::move(smiley), x, y);
        // The id is read before the layer is moved into the list.
        app.selected_layer = photo.id;
        app.document.layers.push_back(std::move(photo));
        // The pointer is taken after push_back, which may move the list's elements to new storage.
        layer = &app.document.layers.back();
    }
    layer->rotation = -12.0f;
    layer->sx *= 1.1f;
    layer->sy *= 1.1f;
    const float w = float(layer->width()), h = float(layer->height());
    switch (app.launch.step) {
        case 1: st.mode = LayerEditMode::Blend; break;
        case 2:
            st.mode = LayerEditMode::Crop;
            // The box is a share of the layer's own pixels: a 200 by 100 layer gets one at 20, 15
            // that is 150 wide and 70 high.
            st.crop = {0.1f * w, 0.15f * h, 0.75f * w, 0.7f * h};
            break;
        case 3:
            st.mode = LayerEditMode::Border;
            st.border_size = 12.0f;
            break;
        case 4:
            st.mode = LayerEditMode::Shadow;
            st.shadow_blur = 0.45f;
            st.shadow_distance = 0.5f;
            st.shadow_opacity = 0.9f;
            st.border_size = 6.0f;
            break;
        default: break;
    }
    if (app.launch.step == 3 || app.launch.step == 4) {
        // The plain picture and its centre have to be kept before the call below, which returns at
        // once without them. A layer at x 350 and 300 wide has its centre at x 500.
        st.kept = KeptPicture{layer->bitmap, layer->id, {float(layer->x) + w / 2.0f, float(layer->y) + h / 2.0f}};
        apply_layer_shadow(app, layer->id);
    }
    app.needs_render = true;
}

}  // namespace

// The selected layer may be null here, and is handed on as such.
void begin_layer_edit(EditorContext& app) { begin_layer_edit(app.tools.working<LayerEditWorking>(), selected(app)); }

void crop_layer(EditorContext& app, std::uint64_t id) {
    // The kept picture has the pixels from before the crop; drawing a border from it later would
    // bring the cut parts back. It is dropped even when there turns out to be nothing to cut.
    app.tools.working<LayerEditWorking>().kept.reset();
    const Layer* layer = app.document.layer_by_id(id);
    if (!layer) return;
    const auto box = pending_layer_crop(*layer, app.tools.working<LayerEditWorking>().crop);
    // Without a pending box no step is recorded, so leaving Crop with nothing to cut adds nothing
    // to undo.
    if (!box) return;
    commit_step(app, "Crop layer", [&] { crop_layer_to(*app.document.layer_by_id(id), *box); });
    // The layer's pixels now start at the box's corner, so the box is set to the whole new layer.
    // A cut from 20, 15 to 170, 85 leaves 0, 0 and a size of 150 by 70.
    app.tools.working<LayerEditWorking>().crop = {0.0f, 0.0f, float(box->x1 - box->x0), float(box->y1 - box->y0)};
}

namespace {

// The label holds the layer's id, so the many frames of one slider drag merge into one undo step,
// while a border on another layer begins its own. The layer must exist; both callers look it up
// just before.
void put_decorated(EditorContext& app, std::uint64_t id, DecoratedPicture pic) {
    commit_step(
        app, "border" + std::to_string(id),
        [&] {
            Layer& l = *app.document.layer_by_id(id);
            l.bitmap = share_bitmap(std::move(pic.bitmap));
            // The position is replaced along with the pixels, as a border or shadow can change the
            // bitmap's size and the layer would otherwise appear to shift.
            l.x = pic.x;
            l.y = pic.y;
        },
        StepRule::MergeSameLabel);
}

// A slider moved while the border job worked: the border is drawn again when the job lands.
struct BorderRedraw {
    // One flag is enough for any number of changes: the redraw reads the newest values from the
    // state, so the values in between need no drawing.
    bool again = false;
};

// Opacity and blend mode are not compared. Changing them during the job does not discard the
// drawing, and put_decorated leaves them as they are.
bool same_place(const Layer& a, const Layer& b) {
    return a.bitmap == b.bitmap && a.x == b.x && a.y == b.y && a.sx == b.sx && a.sy == b.sy && a.rotation == b.rotation;
}

}  // namespace

void apply_layer_shadow(EditorContext& app, std::uint64_t id) {
    const LayerEditState& st = app.tools.working<LayerEditWorking>();
    // The kept picture has to belong to this layer. Drawing from it, and not from the layer's
    // present pixels, keeps a border from being laid over the previous one with each slider move.
    if (!st.kept || st.kept->layer_id != id || !st.kept->bitmap) return;
    const Layer* layer = app.document.layer_by_id(id);
    if (!layer) return;
    // A layer the size of a canvas the creative tools preview at once gets its border and shadow
    // in the slider's own frame; a larger one on a job (a 24 MP photo's shadow is about a second).
    if (creative_preview_at_once(st.kept->bitmap->width, st.kept->bitmap->height)) {
        put_decorated(app, id, decorate_layer(*layer, *st.kept, st, app.document.width, app.document.height));
        return;
    }
    // One job at a time: a change while it works is drawn after it. The picture is drawn from
    // copies (the pixels shared); a step that changed the layer meanwhile (an undo, a move)
    // leaves what was drawn unused.
    if (open_tool_job_running(app)) {
        app.tools.working<BorderRedraw>().again = true;
        return;
    }
    const Layer at = *layer;
    // The job reads this copy, so sliders can go on changing the working state while it draws.
    const LayerEditState state = st;
    const std::uint32_t w = app.document.width, h = app.document.height;
    start_preview_job(app, "Drawing the border", [at, state, w, h]() -> PreviewLanding {
        // The landing lambda is not mutable, so a picture captured by value could not be moved out
        // of it; through the pointer it can.
        auto pic = std::make_shared<DecoratedPicture>(decorate_layer(at, *state.kept, state, w, h));
        return [at, pic](EditorContext& app) {
            const Layer* now = app.document.layer_by_id(at.id);
            if (now && same_place(*now, at)) put_decorated(app, at.id, std::move(*pic));
            // The flag is cleared before the call, as the call may set it again. The redraw is
            // asked for even when the finished picture was dropped, because the newer values still
            // have to be drawn.
            if (std::exchange(app.tools.working<BorderRedraw>().again, false)) apply_layer_shadow(app, at.id);
        };
    });
}

void layer_edit_strip_tap(EditorContext& app, std::string_view id) {
    Layer* layer = selected(app);
    if (!layer) return;
    const std::uint64_t layer_id = layer->id;
    const bool was_cropping = app.tools.working<LayerEditWorking>().mode == LayerEditMode::Crop;
    // Leaving Crop for another entry cuts the layer first, so a duplicate or the next tool gets
    // the cropped pixels. A tap on "crop" itself is left out here, so that the cut is not made
    // both here and by the ApplyCrop answer below.
    if (was_cropping && id != "crop") crop_layer(app, layer_id);
    // Looked up again because the cut may have recorded a step since the first lookup.
    layer = app.document.layer_by_id(layer_id);
    if (!layer) return;
    // This updates the mode in the working state itself; what also needs the document or another
    // tool comes back as the follow-up.
    const StripOutcome out = pick_layer_edit_strip(app.tools.working<LayerEditWorking>(), id, *layer);
    switch (out.follow_up) {
        case StripFollowUp::None: break;
        case StripFollowUp::ApplyCrop: crop_layer(app, layer_id); break;
        case StripFollowUp::Duplicate: {
            std::optional<std::uint64_t> copy;
            commit_step(app, "Duplicate", [&] { copy = app.document.duplicate_layer(layer_id); });
            // Selection goes to the copy, so further edits leave the original alone.
            if (copy) app.selected_layer = copy;
            break;
        }
        case StripFollowUp::HandToAdjust: hand_over(app, Tool::Adjust); break;
        case StripFollowUp::HandToEffects: hand_over(app, Tool::Effects); break;
        case StripFollowUp::HandToEraser: hand_over(app, Tool::Eraser); break;
    }
}

// Each tap, Reset included, is a step of its own under the plain rule, so undo takes back one turn
// or flip at a time.
void layer_edit_flip_rotate(EditorContext& app, std::string_view action) {
    layer_step(app, "Flip/Rotate layer", [&](Layer& l) { flip_rotate_layer(l, action); });
}

void layer_edit_set_blend(EditorContext& app, BlendMode mode) {
    layer_step(app, "Blend mode", [&](Layer& l) { l.blend = mode; });
}

void layer_edit_set_opacity(EditorContext& app, float opacity) {
    // layer_step checks the selection too, but the label below reads the id before that check is
    // reached.
    if (!app.selected_layer) return;
    layer_step(
        app, "opacity" + std::to_string(*app.selected_layer), [&](Layer& l) { l.opacity = opacity; },
        StepRule::MergeSameLabel);
}

// The pointer hook passes everything on outside Crop, and edit_gestures goes with that: the layer
// gestures then move and select layers while this tool stays open.
constinit const ToolHooks kLayerEditHooks{.flags = {.own_undo = true},
                                          .start = start_layer_edit,
                                          .commit = commit_layer_edit,
                                          .sheet = {.draw = layer_edit_sheet, .height_now = layer_edit_sheet_height},
                                          .canvas = {.dispatch = CanvasDispatch::First,
                                                     .edit_gestures = true,
                                                     .pointer = layer_edit_pointer,
                                                     .stop = layer_edit_stop,
                                                     .moves_layers = layer_edit_moves_layers,
                                                     .overlay = layer_edit_overlay},
                                          .scripted = {.run = layer_edit_run}};

}  // namespace vx

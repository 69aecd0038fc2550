// The layout tools, which change the canvas around the picture: Fit (a ratio on a blurred or
// colour background), Border and Frame (a decorative band). Every preview starts again from the
// opening snapshot, so changes never stack (on a large canvas on a job); apply keeps the last
// preview and fits the view.
#include "app/editor/tools/layout.hpp"

#include <functional>
#include <memory>

#include <imgui.h>

#include "app/editor/tools/tool_records.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "app/widgets/option_rows.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/creative/frames.hpp"

namespace vx {
namespace {

// The document as the tool found it (layers shared), or false without a snapshot.
bool restore_opening_snapshot(App& app) {
    if (!app.tools.tool_opening_snapshot) return false;
    const Document& snap = *app.tools.tool_opening_snapshot;
    app.document.layers = snap.layers;
    app.document.width = snap.width;
    app.document.height = snap.height;
    return true;
}

std::uint32_t packed(Rgba c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

CommitAnswer commit_layout(App& app) {
    if (apply_after_open_tool_job(app)) return CommitAnswer::StayOpen;
    app.fit_view = true;
    return CommitAnswer::Done;
}

// The preview made by `make` from the opening snapshot: at once on a small canvas; on a large one
// (the blurred background of a 24-megapixel photo takes longer than a frame) on a job, from a
// copy of the snapshot whose bitmaps are shared, the canvas showing the document as the tool
// found it until the job's document lands (the last preview goes at once: its background is as
// large as the photo, or larger).
void layout_preview(App& app, const char* label, std::function<void(Document&)> make) {
    if (!restore_opening_snapshot(app)) return;
    app.fit_view = true;
    app.needs_render = true;
    if (std::uint64_t(app.document.width) * app.document.height <= kReducePreviewAbove) {
        make(app.document);
        return;
    }
    auto made = std::make_shared<Document>(*app.tools.tool_opening_snapshot);
    start_preview_job(app, label, [made, make = std::move(make)]() -> PreviewLanding {
        make(*made);
        return [made](App& app) {
            app.document.layers = std::move(made->layers);
            app.document.width = made->width;
            app.document.height = made->height;
            app.fit_view = true;
        };
    });
}

// Border keeps its own style and thickness; coming from a Frame style it starts plain.
void start_border(App& app) {
    FrameChoices& f = app.tools.kept().frame;
    if (f.style >= 2) {
        f.style = 0;
        f.thickness = 0.03f;
    }
    refresh_frame_preview(app);
}

void start_frame(App& app) {
    if (app.tools.kept().frame.style < 2) app.tools.kept().frame.style = 2;
    refresh_frame_preview(app);
}

void fit_sheet(App& app) {
    FitChoices& fit = app.tools.kept().fit;
    bool changed = false;
    fit_ratio_row(fit.ratio, changed);
    ImGui::Dummy(ImVec2(1, 6));
    bool blur = fit.background.kind == FitBackground::Kind::Blur;
    Rgba colour = fit.background.color;
    fit_background_row(blur, colour, changed);
    fit.background = blur ? FitBackground::blurred() : FitBackground::solid(colour);
    if (changed) refresh_fit_preview(app);
}

void frame_sheet(App& app) {
    FrameChoices& f = app.tools.kept().frame;
    bool changed = false;
    frame_style_row(app.tool == Tool::Border, f.style, changed);
    ImGui::Dummy(ImVec2(1, 4));
    changed |= param_slider("Size", f.thickness, 0.005f, 0.25f, SliderDisplay::OneDecimalX100);
    changed |= option_row_changed(f.colour1);
    if (changed) refresh_frame_preview(app);
}

// --run: the plain Border or the Polaroid frame in warm white.
void frame_run(App& app) {
    FrameChoices& f = app.tools.kept().frame;
    f.style = app.tool == Tool::Border ? 0 : 2;
    f.colour1 = Rgba{250, 248, 242, 255};
    refresh_frame_preview(app);
}

}  // namespace

void refresh_fit_preview(App& app) {
    const FitChoices& fit = app.tools.kept().fit;
    const FitRatio& r = fit_ratio(fit.ratio);
    layout_preview(app, kFitJobLabel, [a = r.a, b = r.b, background = fit.background](Document& doc) {
        (void)fit_to_ratio(doc, a, b, background);
    });
}

void refresh_frame_preview(App& app) {
    const FrameChoices& f = app.tools.kept().frame;
    const std::uint8_t style = f.style < kFrameStyleCount ? f.style : 0;
    layout_preview(app, kFrameJobLabel,
                   [style, thickness = f.thickness, c1 = packed(f.colour1), c2 = packed(f.colour2)](Document& doc) {
                       (void)render_frame(doc, FrameStyle(style), thickness, c1, c2);
                   });
}

constexpr ToolFlags kLayoutFlags{.bakes_layers = true, .fit_on_cancel = true};
constinit const ToolHooks kFitHooks{.flags = kLayoutFlags,
                                    .start = refresh_fit_preview,
                                    .commit = commit_layout,
                                    .sheet = {.draw = fit_sheet, .height = 130}};
constinit const ToolHooks kBorderHooks{.flags = kLayoutFlags,
                                       .start = start_border,
                                       .commit = commit_layout,
                                       .sheet = {.draw = frame_sheet, .height = 160},
                                       .scripted = {.run = frame_run}};
constinit const ToolHooks kFrameHooks{.flags = kLayoutFlags,
                                      .start = start_frame,
                                      .commit = commit_layout,
                                      .sheet = {.draw = frame_sheet, .height = 160},
                                      .scripted = {.run = frame_run}};

}  // namespace vx

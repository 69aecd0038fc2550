// Markup (a "Markup" layer, dropped again when nothing was drawn on it) with the scripted stroke
// it starts for VELUNATRIX_AUTOSTROKE.
#include <algorithm>

#include "app/editor/tools/tool_records.hpp"
#include "app/editor/document_actions.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/room/app.hpp"
#include "app/framework/document_steps.hpp"

namespace vx {
namespace {

void start_markup(App& app) { app.tools.working().markup.layer.reset(); }

// A Markup layer left fully transparent is dropped.
CommitAnswer commit_markup(App& app) {
    if (app.tools.working().markup.layer) {
        if (const Layer* l = app.document.layer_by_id(*app.tools.working().markup.layer); l && l->bitmap) {
            const RgbaBitmap& b = *l->bitmap;
            bool empty = true;
            for (std::size_t i = 3; i < b.byte_size() && empty; i += 4) empty = b.pixels[i] == 0;
            if (empty) app.document.remove_layer(l->id);
        }
    }
    app.tools.working().markup.layer.reset();
    return CommitAnswer::Done;
}

float markup_sheet_height(const App& app) {
    switch (app.tools.kept().markup.tab) {
        case MarkupTab::Text: return 214;
        case MarkupTab::Emoji: return 236;
        case MarkupTab::Pen:
        case MarkupTab::Shapes: break;
    }
    return 178;
}

// The Pen tab draws; the other tabs leave the wheel to the selected layer.
bool markup_moves_layers(const App& app) { return app.tools.kept().markup.tab != MarkupTab::Pen; }

// The Markup layer the stroke paints on, added when there is none yet; the step recorded next
// holds it.
std::uint64_t ensure_markup_layer_stub(App& app) {
    for (const Layer& l : app.document.layers)
        if (l.kind == LayerKind::Drawing && l.name == "Markup") return l.id;
    Layer layer = new_layer_from_image("Markup", LayerKind::Drawing, RgbaBitmap(app.document.width, app.document.height), 0, 0);
    const std::uint64_t id = layer.id;
    app.document.layers.push_back(std::move(layer));
    return id;
}

void begin_markup_stroke(App& app) {
    const std::uint64_t id = ensure_markup_layer_stub(app);
    app.tools.working().markup.layer = id;
    // The stroke is one step of the tool's own, holding the Markup layer: the dabs are its edit.
    commit_step(app, tool_label(app.tool), [] {}, StepRule::OnOpenTool);
    const Layer* layer = app.document.layer_by_id(id);
    if (!layer || !layer->bitmap) return;
    const float longer = float(std::max(app.document.width, app.document.height));
    BrushParams pen;  // pen choice 0 in the default Markup colour
    pen.size = std::max(longer * 0.004f, 2.0f);
    pen.hardness = 0.92f;
    pen.flow = 1.0f;
    pen.color = {229, 57, 53, 255};
    pen.mode = BrushMode::Paint;
    app.tools.active_stroke.emplace(*layer->bitmap, pen);
    app.selected_layer = id;
}

}  // namespace

constinit const ToolHooks kMarkupHooks{
    .flags = {.own_undo = true},
    .start = start_markup,
    .commit = commit_markup,
    .sheet = {.height_now = markup_sheet_height},
    .canvas = {.dispatch = CanvasDispatch::First, .moves_layers = markup_moves_layers},
    .scripted = {.begin_stroke = begin_markup_stroke}};

}  // namespace vx

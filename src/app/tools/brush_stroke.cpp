// The stroke start of Draw and Eraser, the waiting stroke's pointer, its pages and its replay,
// and the Text tool's layer refresh.
#include "app/tools/brush_stroke.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/shell/motion.hpp"
#include "app/tools/pen.hpp"
#include "app/tools/text.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {
namespace {

// The byte length of the first n characters of UTF-8 text (a broken sequence counts its bytes
// one by one, so no cut ever lands inside a character that is whole).
std::size_t utf8_prefix_bytes(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t chars = 0; chars < n && i < s.size(); ++chars) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t len = lead < 0x80           ? 1
                                : (lead >> 5) == 0x6  ? 2
                                : (lead >> 4) == 0xE  ? 3
                                : (lead >> 3) == 0x1E ? 4
                                                      : 1;
        std::size_t j = 1;
        while (j < len && i + j < s.size() && (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80) ++j;
        i += j;
    }
    return i;
}

}  // namespace

std::string text_layer_name(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return "Text: " + std::string(line.substr(0, utf8_prefix_bytes(line, 14)));
}

void begin_brush_stroke(EditorContext& app) {
    std::optional<std::uint64_t> target = app.selected_layer;
    if (!target) {
        target = ensure_selected_layer(app);
        if (!target) {
            app.selected_layer.reset();
            return;
        }
    }
    const std::uint64_t id = *target;
    // The layer list before the stroke is one step of the tool's own; painted text is plain
    // pixels from here on.
    commit_step(
        app, tool_label(app.tool),
        [&] {
            if (Layer* layer = app.document.layer_by_id(id)) layer->text.reset();
        },
        StepRule::OnOpenTool);
    const BrushParams brush = stroke_brush(app.tools.kept<DrawChoices>(), app.tool == Tool::Eraser);
    const Layer* layer = app.document.layer_by_id(id);
    if (!layer || !layer->bitmap) return;
    app.tools.active_stroke.emplace(*layer->bitmap, brush);
}

namespace {

// The time a frame gives to painting the kept points of a stroke that waited.
constexpr auto kReplayShare = std::chrono::milliseconds(12);

// Paints kept points until the frame's share is spent; the stroke ends (and waits no more) after
// its last point when the button went up, or stops waiting once it has caught up. The end (the
// step gathering the stroke's saved tiles, the live preview let go) takes a frame of its own
// when this one painted: the two together came near a frame's whole budget on a large photo.
void continue_waiting_stroke(EditorContext& app) {
    PendingStroke& pending = *app.tools.pending_stroke;
    const auto start = std::chrono::steady_clock::now();
    const std::size_t first = pending.painted;
    while (pending.painted < pending.points.size() && std::chrono::steady_clock::now() - start < kReplayShare)
        pending.paint(app, pending.points[pending.painted++]);
    if (pending.painted < pending.points.size() || (pending.released && pending.painted > first)) {
        request_repaint();
        return;
    }
    PendingStroke done = std::move(pending);
    app.tools.pending_stroke.reset();
    if (done.released) done.end(app);
}

}  // namespace

void wait_for_stroke_source(EditorContext& app, std::array<float, 2> q) {
    app.tools.pending_stroke = PendingStroke{.points = {q}, .session = app.tools.session};
}

bool keep_point_for_waiting_stroke(EditorContext& app, std::array<float, 2> q) {
    std::optional<PendingStroke>& pending = app.tools.pending_stroke;
    if (!pending || pending->paint || !app.job || pending->session != app.tools.session) return false;
    if (pending->points.empty() || pending->points.back() != q) pending->points.push_back(q);
    return true;
}

bool stroke_waits(EditorContext& app) {
    std::optional<PendingStroke>& pending = app.tools.pending_stroke;
    if (pending && (pending->session != app.tools.session || (!pending->paint && !app.job))) pending.reset();
    return pending && pending->paint;
}

bool stroke_takes_pointer(EditorContext& app) {
    stroke_waits(app);
    return app.tools.pending_stroke && !app.tools.pending_stroke->released;
}

void keep_waiting_stroke_point(EditorContext& app, const CanvasArea& area, const CanvasInput& in) {
    if (!stroke_takes_pointer(app)) return;
    PendingStroke& pending = *app.tools.pending_stroke;
    if (in.pointer && (in.primary_down || in.primary_released)) {
        const std::array<float, 2> q = screen_to_image(app, area, *in.pointer);
        if (pending.points.empty() || pending.points.back() != q) pending.points.push_back(q);
    }
    if (!in.primary_down) pending.released = true;
}

void paint_waiting_stroke(EditorContext& app) {
    if (stroke_waits(app)) continue_waiting_stroke(app);
}

void keep_waiting_stroke_sample(EditorContext& app, const CanvasArea& area, const CanvasInput& in) {
    keep_waiting_stroke_point(app, area, in);
    paint_waiting_stroke(app);
}

void replay_waiting_stroke(EditorContext& app, std::function<void(EditorContext&, std::array<float, 2>)> paint,
                           std::function<void(EditorContext&)> end) {
    std::optional<PendingStroke>& pending = app.tools.pending_stroke;
    if (!pending) return;
    pending->paint = std::move(paint);
    pending->end = std::move(end);
}

namespace {

// The stroke's tiles live in 2 MiB slabs; the first frames of a stroke painted from its press
// with a large brush fill a few.
constexpr std::size_t kTileSlabBytes = std::size_t(2) << 20;
constexpr std::size_t kFirstSlabs = 6;

std::uint32_t ceil_div(std::uint32_t a, std::uint32_t k) { return a / k + (a % k != 0); }

}  // namespace

StrokePages plan_stroke_pages(const EditorContext& app, const Layer& layer) {
    StrokePages pages;
    const std::uint32_t k = std::max<std::uint32_t>(app.canvas.preview_factor, 1);
    const std::size_t floats = std::size_t(ceil_div(app.document.width, k)) * ceil_div(app.document.height, k) * 4;
    if (app.canvas.spare_live_base.size() != floats) pages.live_floats = floats;
    // At factor 1 the proxy is a copy of the layer itself, made where the stroke begins.
    if (k >= 2) pages.block_bytes.push_back(std::size_t(ceil_div(layer.width(), k)) * ceil_div(layer.height(), k) * 4);
    pages.block_bytes.insert(pages.block_bytes.end(), kFirstSlabs, kTileSlabBytes);
    return pages;
}

void fault_in_stroke_pages(StrokePages& pages) {
    if (pages.live_floats) pages.live_base = HugeVec<float>(pages.live_floats, 0.0f);
    for (const std::size_t bytes : pages.block_bytes) {
        HugeVec<std::uint8_t>& block = pages.blocks.emplace_back(bytes);
        std::memset(block.data(), 0, bytes);
    }
}

void hand_over_stroke_pages(EditorContext& app, StrokePages pages) {
    const std::uint32_t k = std::max<std::uint32_t>(app.canvas.preview_factor, 1);
    const std::size_t floats = std::size_t(ceil_div(app.document.width, k)) * ceil_div(app.document.height, k) * 4;
    if (!pages.live_base.empty() && pages.live_base.size() == floats && app.canvas.spare_live_base.size() != floats)
        app.canvas.spare_live_base = std::move(pages.live_base);
}

void update_text_layer(EditorContext& app) {
    TextWorking& text = app.tools.working<TextWorking>();
    if (!text.layer) return;
    RgbaBitmap picture = render_text_layer(text.spec);
    Layer* layer = app.document.layer_by_id(*text.layer);
    app.needs_render = true;
    if (!layer) return;
    // The centre stays: each half truncated toward zero.
    const std::int64_t old_w = layer->width(), old_h = layer->height();
    const std::int64_t new_w = picture.width, new_h = picture.height;
    layer->x = saturate_i32(std::int64_t(layer->x) + old_w / 2 - new_w / 2);
    layer->y = saturate_i32(std::int64_t(layer->y) + old_h / 2 - new_h / 2);
    layer->bitmap = share_bitmap(std::move(picture));
    layer->text = text.spec;
    layer->name = text_layer_name(text.spec.text);
}

}  // namespace vx

// The canvas viewport: at 100 % and above the editor draws the document's own pixels (a pure
// translation of the full composite on screen), not the reduced copy enlarged; the fitted view
// draws the reduced copy as before; pans, edits and brush patches keep what is drawn equal to the
// document. Driven through App::update in the headless harness; what is drawn is read back from
// the toolkit's draw data and the pixels of the textures it names.
#include "app/framework/canvas_viewport.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/editor.hpp"
#include "app/framework/canvas.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/adjust.hpp"
#include "app/tools/colour_hooks.hpp"
#include "app/tools/effects.hpp"
#include "app/widgets/choosers.hpp"
#include "app/widgets/curves_editor.hpp"
#include "app/widgets/param_slider.hpp"
#include "engine/document/composite.hpp"
#include "tests/app/framework/pixel_textures.hpp"
#include "tests/app/program/job_frames.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using test::noise;
using test::PixelTextures;

// A 5000 x 3000 photo of noise (every pixel differs from its neighbours) under a rotated, faded
// Screen layer and a moved Multiply one.
Document photo_document() {
    Document d = Document::from_image(noise(5000, 3000, 7), "Photo");
    Layer turned = new_layer_from_image("turned", LayerKind::Sticker, noise(900, 700, 3), 2000, 1100);
    turned.rotation = 21.0f;
    turned.sx = 1.3f;
    turned.opacity = 0.7f;
    turned.blend = BlendMode::Screen;
    d.layers.push_back(std::move(turned));
    Layer moved = new_layer_from_image("moved", LayerKind::Photo, noise(700, 500, 11), 2300, 1300);
    moved.opacity = 0.5f;
    moved.blend = BlendMode::Multiply;
    d.layers.push_back(std::move(moved));
    return d;
}

// The textured triangle of the draw data on top at a screen pixel's centre, among those of the
// two canvas textures, sampled at its nearest texel.
std::optional<Rgba> drawn_at(const PixelTextures& textures, TextureId canvas, TextureId viewport, float x, float y) {
    const ImDrawData* dd = ImGui::GetDrawData();
    std::optional<Rgba> top;
    if (!dd) return top;
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        const ImDrawList* list = dd->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || !cmd.TextureId) continue;
            if (cmd.TextureId != canvas && cmd.TextureId != viewport) continue;
            if (x < cmd.ClipRect.x || y < cmd.ClipRect.y || x >= cmd.ClipRect.z || y >= cmd.ClipRect.w) continue;
            const auto it = textures.store.find(cmd.TextureId);
            if (it == textures.store.end()) continue;
            const RgbaBitmap& tex = it->second;
            for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert& a = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i)])];
                const ImDrawVert& b = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i + 1)])];
                const ImDrawVert& c = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i + 2)])];
                const float d = (b.pos.y - c.pos.y) * (a.pos.x - c.pos.x) + (c.pos.x - b.pos.x) * (a.pos.y - c.pos.y);
                if (d == 0.0f) continue;
                const float wa = ((b.pos.y - c.pos.y) * (x - c.pos.x) + (c.pos.x - b.pos.x) * (y - c.pos.y)) / d;
                const float wb = ((c.pos.y - a.pos.y) * (x - c.pos.x) + (a.pos.x - c.pos.x) * (y - c.pos.y)) / d;
                const float wc = 1.0f - wa - wb;
                if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
                const float u = wa * a.uv.x + wb * b.uv.x + wc * c.uv.x;
                const float v = wa * a.uv.y + wb * b.uv.y + wc * c.uv.y;
                const auto tx = std::uint32_t(std::clamp(std::floor(u * float(tex.width)), 0.0f, float(tex.width - 1)));
                const auto ty =
                    std::uint32_t(std::clamp(std::floor(v * float(tex.height)), 0.0f, float(tex.height - 1)));
                top = tex.pixel(tx, ty);
            }
        }
    }
    return top;
}

class CanvasViewportDrive : public test::ShellTest {
protected:
    // Frames until no background composite runs (each one is a few milliseconds).
    static void settle(HeadlessHarness& h) {
        for (int i = 0; i < 50; ++i) {
            h.run_frames(1);
            if (!h.app().canvas.viewport.composer || !h.app().canvas.viewport.composer->busy()) break;
            wait_for_viewport(h.app().canvas.viewport);
        }
        h.run_frames(1);
    }

    // The editor's canvas area in a 1280 x 800 window without an open tool.
    static CanvasArea area() { return {0.0f, kTopBarHeight, 1280.0f, 800.0f - kStripHeight}; }

    // Of a grid of screen pixels in the box, how many show the full composite's pixel under a
    // whole-pixel shift of the document (the best of the shifts within a pixel of the view's),
    // and how many show a canvas texture at all.
    static std::pair<int, int> own_pixels(const PixelTextures& textures, const App& app, const RgbaBitmap& full, int x0,
                                          int y0, int x1, int y1) {
        return same_pixels(drawn(textures, app, area(), x0, y0, x1, y1), full);
    }

    // A grid of screen pixels in the box: where each lies in the document under the view of the
    // area, and what the draw data shows there (pixels that show no canvas texture are left out).
    using Seen = std::vector<std::pair<ScreenPoint, Rgba>>;
    static Seen drawn(const PixelTextures& textures, const App& app, const CanvasArea& area, int x0, int y0, int x1,
                      int y1) {
        const TextureId canvas = app.canvas.canvas_texture.id(), viewport = app.canvas.viewport.texture.id();
        Seen seen;
        for (int y = y0; y < y1; y += 7)
            for (int x = x0; x < x1; x += 5) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                if (const std::optional<Rgba> c = drawn_at(textures, canvas, viewport, cx, cy))
                    seen.push_back({screen_to_image(app, area, {cx, cy}), *c});
            }
        return seen;
    }

    // How many of the pixels seen show the full composite's pixel under a whole-pixel shift of the
    // document (the best of the shifts within a pixel of the view's), and how many were seen.
    static std::pair<int, int> same_pixels(const Seen& seen, const RgbaBitmap& full) {
        int best = 0;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                int same = 0;
                for (const auto& [q, c] : seen) {
                    const long dx = long(std::floor(q[0])) + ox, dy = long(std::floor(q[1])) + oy;
                    if (dx < 0 || dy < 0 || dx >= long(full.width) || dy >= long(full.height)) continue;
                    if (c == full.pixel(std::uint32_t(dx), std::uint32_t(dy))) ++same;
                }
                best = std::max(best, same);
            }
        return {best, int(seen.size())};
    }

    PixelTextures textures_;
};

TEST_F(CanvasViewportDrive, ZoomOneShowsTheDocumentsOwnPixelsAndTheFittedViewTheReducedCopy) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    set_texture_backend(&textures_);
    App& app = h.app();
    start_document(app, photo_document(), "Photo");
    const RgbaBitmap full = flatten_document(app.document);
    settle(h);
    // Fitted: the reduced copy alone, over the whole document, as before.
    EXPECT_LT(app.zoom, 0.5f);
    EXPECT_FALSE(viewport_shows(app.canvas.viewport));
    EXPECT_FALSE(app.canvas.viewport.texture);
    const ViewTransform fitted = editor_view(app, area());
    const std::vector<CanvasQuad> quads =
        canvas_quads(app.canvas.canvas_texture.id(), app.canvas.viewport, fitted, 1.0f);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, app.canvas.canvas_texture.id());
    EXPECT_FLOAT_EQ(quads[0].x0, fitted.image_to_screen({0, 0})[0]);
    EXPECT_FLOAT_EQ(quads[0].y1, fitted.image_to_screen({5000, 3000})[1]);

    // "0": zoom 1. Every screen pixel of the canvas area is the composite's own.
    h.press_key(Key::Num0);
    settle(h);
    ASSERT_FLOAT_EQ(app.zoom, 1.0f);
    EXPECT_EQ(app.canvas.preview_factor, 2u);  // the reduced copy stays what it was
    EXPECT_TRUE(viewport_shows(app.canvas.viewport));
    auto [same, looked] = own_pixels(textures_, app, full, 60, 70, 1270, 700);
    EXPECT_GT(looked, 20000);
    EXPECT_EQ(same, looked);

    // A pan past the composited box: the box already composited is drawn meanwhile, then the new one.
    app.pan = {-900.0f, 500.0f};
    h.run_frames(1);
    std::tie(same, looked) = own_pixels(textures_, app, full, 60, 70, 1270, 700);
    EXPECT_GT(looked, 20000);
    settle(h);
    std::tie(same, looked) = own_pixels(textures_, app, full, 60, 70, 1270, 700);
    EXPECT_GT(looked, 20000);
    EXPECT_EQ(same, looked);

    // 300 %: still the composite's own pixels, each drawn three screen pixels wide.
    app.zoom = 3.0f;
    settle(h);
    EXPECT_FALSE(app.canvas.viewport.texture_linear);
    std::tie(same, looked) = own_pixels(textures_, app, full, 60, 70, 1270, 700);
    EXPECT_GT(looked, 20000);
    EXPECT_EQ(same, looked);
    set_texture_backend(nullptr);
}

TEST_F(CanvasViewportDrive, EditsAndBrushPatchesAreDrawnAtFullResolution) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    set_texture_backend(&textures_);
    App& app = h.app();
    start_document(app, photo_document(), "Photo");
    settle(h);
    h.press_key(Key::Num0);
    settle(h);
    ASSERT_TRUE(viewport_shows(app.canvas.viewport));

    // A brush paints the middle layer's pixels where the view shows them: the next frame draws them.
    Layer& moved = app.document.layers[2];
    RgbaBitmap& px = bitmap_make_mut(moved.bitmap);
    for (std::uint32_t y = 100; y < 160; ++y)
        for (std::uint32_t x = 50; x < 400; ++x) px.set_pixel(x, y, Rgba{250, 10, 10, 255});
    mark_dirty_rect(app, moved.id, PixelRect{50, 100, 400, 160});
    h.run_frames(1);
    RgbaBitmap full = flatten_document(app.document);
    auto [same, looked] = own_pixels(textures_, app, full, 60, 70, 1270, 700);
    EXPECT_GT(looked, 20000);
    EXPECT_EQ(same, looked);

    // A change of the whole document (as undo makes): drawn in the same frame.
    moved.x -= 37;
    moved.opacity = 0.9f;
    app.needs_render = true;
    h.run_frames(1);
    full = flatten_document(app.document);
    std::tie(same, looked) = own_pixels(textures_, app, full, 60, 70, 1270, 700);
    EXPECT_GT(looked, 20000);
    EXPECT_EQ(same, looked);

    // A pan starts a background composite; the document changes before it lands: what lands is
    // the changed document, never the composite of the one before.
    app.pan = {700.0f, -400.0f};
    h.run_frames(1);
    ASSERT_TRUE(app.canvas.viewport.composer);
    app.document.layers[2].opacity = 0.2f;
    app.needs_render = true;
    settle(h);
    full = flatten_document(app.document);
    std::tie(same, looked) = own_pixels(textures_, app, full, 60, 70, 1270, 700);
    EXPECT_GT(looked, 20000);
    EXPECT_EQ(same, looked);
    set_texture_backend(nullptr);
}

// Zooming out below half size on a large photo: the frame of the key press draws the copy at
// hand over the whole document (scaled to the new zoom) rather than rendering the copy at the
// new factor there; that one is rendered in the background and lands in a later frame, with the
// bytes the render in the frame made before. An edit made while it is rendered wins over it.
TEST_F(CanvasViewportDrive, AZoomOutShowsTheCopyAtHandUntilTheNewFactorLands) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    set_texture_backend(&textures_);
    App& app = h.app();
    start_document(app, photo_document(), "Photo");
    settle(h);
    const std::uint32_t k0 = app.canvas.preview_factor;
    ASSERT_GE(k0, 2u);
    ASSERT_EQ(app.canvas.texture_factor, k0);
    const TextureId id = app.canvas.canvas_texture.id();
    const RgbaBitmap before = textures_.store.at(id);

    h.press_key(Key::Minus);
    h.run_frames(1);
    const std::uint32_t k1 = app.canvas.preview_factor;
    ASSERT_GT(k1, k0);
    ASSERT_LT(app.zoom, 0.5f);
    EXPECT_FALSE(viewport_shows(app.canvas.viewport));
    // The same frame: the texture is still the copy at k0, drawn over the document's rectangle.
    ASSERT_EQ(app.canvas.canvas_texture.id(), id);
    EXPECT_EQ(app.canvas.texture_factor, k0);
    EXPECT_TRUE(textures_.store.at(id) == before);
    const ViewTransform view = editor_view(app, area());
    const std::vector<CanvasQuad> quads = canvas_quads(id, app.canvas.viewport, view, 1.0f);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].x0, view.image_to_screen({0, 0})[0]);
    EXPECT_FLOAT_EQ(quads[0].x1, view.image_to_screen({5000, 3000})[0]);
    EXPECT_FLOAT_EQ(quads[0].y1, view.image_to_screen({5000, 3000})[1]);
    const ScreenPoint mid = view.image_to_screen({2500, 1500});
    EXPECT_TRUE(drawn_at(textures_, id, nullptr, mid[0] + 0.5f, mid[1] + 0.5f).has_value());

    // A later frame: the copy at k1, byte for byte what rendering it in the frame makes.
    wait_for_canvas(app.canvas);
    h.run_frames(1);
    EXPECT_EQ(app.canvas.texture_factor, k1);
    ReducedLayerCache fresh;
    const RgbaBitmap want = composite_canvas(app.document, k1, fresh, nullptr);
    EXPECT_EQ(want.width, (5000 + k1 - 1) / k1);
    EXPECT_TRUE(textures_.store.at(app.canvas.canvas_texture.id()) == want);

    // Zooming in again while a brush paints: the render started before the stroke never lands.
    h.press_key(Key::Equals);
    h.run_frames(1);
    const std::uint32_t k2 = app.canvas.preview_factor;
    ASSERT_LT(k2, k1);
    ASSERT_LT(app.zoom, 0.5f);
    EXPECT_EQ(app.canvas.texture_factor, k1);
    ASSERT_NE(canvas_render_factor(app.canvas), 0u);
    Layer& photo = app.document.layers[0];
    RgbaBitmap& px = bitmap_make_mut(photo.bitmap);
    for (std::uint32_t y = 1000; y < 1400; ++y)
        for (std::uint32_t x = 1000; x < 2200; ++x) px.set_pixel(x, y, Rgba{250, 10, 10, 255});
    mark_dirty_rect(app, photo.id, PixelRect{1000, 1000, 2200, 1400});
    wait_for_canvas(app.canvas);
    h.run_frames(1);
    EXPECT_EQ(app.canvas.texture_factor, k1);  // the render of before the stroke was dropped
    for (int i = 0; i < 5 && app.canvas.texture_factor != k2; ++i) {
        wait_for_canvas(app.canvas);
        h.run_frames(1);
    }
    EXPECT_EQ(app.canvas.texture_factor, k2);
    ReducedLayerCache fresh2;
    EXPECT_TRUE(textures_.store.at(app.canvas.canvas_texture.id()) ==
                composite_canvas(app.document, k2, fresh2, nullptr));
    set_texture_backend(nullptr);
}

// The live previews of Adjust, Curves and Effects on a photo large enough for their preview to be
// made on the reduced copy: at 100 % ("0") and at 200 %, once a slider (or the curve) has moved,
// the window draws what Apply then makes, byte for byte, composited with the layer above; the
// reduced preview is drawn only for the frames the full-resolution one takes.
class LivePreviewDrive : public CanvasViewportDrive {
protected:
    // The editor's canvas area as the last frame laid it out.
    static CanvasArea area_now() {
        const ImGuiWindow* w = ImGui::FindWindowByName("editor-canvas");
        if (!w) return {};
        auto snap = [](float v) { return std::round(v * 32.0f) / 32.0f; };
        return {snap(w->Pos.x), snap(w->Pos.y), snap(w->Pos.x + w->Size.x), snap(w->Pos.y + w->Size.y)};
    }

    // The open tool's sheet, where its first row starts.
    static const ImGuiWindow* sheet() {
        const ImGuiWindow* found = nullptr;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string_view name(w->Name);
            if (w->Active && name.substr(name.rfind('/') + 1).starts_with("tool-options")) found = w;
        }
        return found;
    }

    // A press at `from`, moves in four frames and the release at `to`, through the toolkit's
    // pointer as the window system hands it over.
    static void pull(HeadlessHarness& h, ImVec2 from, ImVec2 to) {
        h.move_pointer(from.x, from.y);
        h.run_frames(2);
        h.press_at(from.x, from.y);
        h.run_frames(1);
        for (int i = 1; i <= 4; ++i) {
            h.move_pointer(from.x + (to.x - from.x) * float(i) / 4.0f, from.y + (to.y - from.y) * float(i) / 4.0f);
            h.run_frames(1);
        }
        h.release_at(to.x, to.y);
        h.run_frames(1);
    }

    // The sheet's first slider (value in min..max) pulled from its knob by dx points.
    static void pull_first_slider(HeadlessHarness& h, float value, float min, float max, float dx) {
        const ImGuiWindow* w = sheet();
        ASSERT_NE(w, nullptr);
        const float top = w->DC.CursorStartPos.y;
        const SliderGeometry g =
            slider_geometry(w->DC.CursorStartPos.x, w->WorkRect.Max.x, top, top + kSliderRowHeight, value, min, max, 0);
        const float y = std::floor(top + kSliderRowHeight / 2);
        pull(h, ImVec2(std::floor(g.knob_x), y), ImVec2(std::floor(g.knob_x + dx), y));
    }

    // Frames until the full-resolution preview is drawn and nothing runs in the background (a
    // few frames of milliseconds each; a whole-layer operation's background work is waited for).
    static void settle_preview(HeadlessHarness& h) {
        for (int i = 0; i < 200; ++i) {
            h.run_frames(1);
            const CanvasViewport& vp = h.app().canvas.viewport;
            const bool busy = (vp.composer && vp.composer->busy()) || (vp.maker && vp.maker->busy());
            if (!busy && viewport_shows(vp)) break;
            wait_for_viewport(vp);
        }
        h.run_frames(1);
    }

    // A 5000 x 3000 photo of noise under a moved, faded Multiply layer, the photo selected.
    static Document preview_document() {
        Document d = Document::from_image(noise(5000, 3000, 17), "Photo");
        Layer moved = new_layer_from_image("moved", LayerKind::Photo, noise(700, 500, 11), 2300, 1300);
        moved.opacity = 0.5f;
        moved.blend = BlendMode::Multiply;
        d.layers.push_back(std::move(moved));
        return d;
    }
};

TEST_F(LivePreviewDrive, AtOneHundredPercentAndAboveThePreviewIsWhatApplyMakes) {
    struct Case {
        const char* name;
        Tool tool;
        std::function<void(App&)> choose;              // what the sheet shows before the pull
        std::function<void(HeadlessHarness&)> change;  // the pull
        ScreenPoint pan{0.0f, 0.0f};                   // where the view looks after "0"
    };
    auto adjust_row = [](std::uint32_t row, float dx) {
        return Case{"", Tool::Adjust, [row](App& app) { app.tools.kept<AdjustChoices>().row = row; },
                    [row, dx](HeadlessHarness& h) {
                        const AdjustSlider& s = adjust_slider_row(row);
                        pull_first_slider(h, 0.0f, s.min, s.max, dx);
                    }};
    };
    auto effect = [](std::uint8_t kind, float dx) {
        return Case{"", Tool::Effects,
                    [kind](App& app) {
                        effect_picked(app, kind);
                        effect_picked(app, kind);  // the chosen one again: its sliders
                    },
                    [dx](HeadlessHarness& h) { pull_first_slider(h, 1.0f, 0.0f, 1.0f, dx); }};
    };
    std::vector<Case> cases;
    cases.push_back(adjust_row(0, 60));    // Brightness: each pixel on its own
    cases.push_back(adjust_row(11, 90));   // Vignette: each pixel by its place in the whole picture
    cases.back().pan = {1400.0f, 900.0f};  // towards a corner, where it darkens
    cases.push_back(adjust_row(9, 70));    // Clarity: a blur across the whole layer
    cases.push_back({"", Tool::Curves, [](App&) {},
                     [](HeadlessHarness& h) {
                         const ImGuiWindow* w = sheet();
                         ASSERT_NE(w, nullptr);
                         const ImVec2 g(w->DC.CursorStartPos.x + 6, w->DC.CursorStartPos.y + 6);
                         // A point added in the middle of the graph and pulled up.
                         const ImVec2 from(std::floor(g.x + kCurveGraphSize / 2),
                                           std::floor(g.y + kCurveGraphSize / 2));
                         pull(h, from, ImVec2(from.x, from.y - 40));
                     }});
    cases.push_back(effect(1, -80));   // B&W, a colour map
    cases.push_back(effect(25, -60));  // Blur
    cases.push_back(effect(51, -50));  // Fisheye, a distortion of the whole picture
    cases.push_back(effect(38, -40));  // Light Rays
    // Lens Flare: a canvas-sized layer of its own over the photo, its flare where the view looks.
    cases.push_back({"", Tool::LensFlare, [](App&) {}, [](HeadlessHarness&) {}, {-1100.0f, 600.0f}});
    const char* names[] = {"Adjust brightness", "Adjust vignette", "Adjust clarity",     "Curves",    "Effects B&W",
                           "Effects Blur",      "Effects Fisheye", "Effects Light Rays", "Lens Flare"};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(names[c]);
        HeadlessHarness h({}, 1280.0f, 800.0f);
        set_texture_backend(&textures_);
        App& app = h.app();
        start_document(app, preview_document(), "Photo");
        app.selected_layer = app.document.layers[0].id;
        settle(h);
        open_tool(app, cases[c].tool);
        cases[c].choose(app);
        h.run_frames(40);  // the sheet slides in
        h.press_key(Key::Num0);
        settle_preview(h);
        ASSERT_FLOAT_EQ(app.zoom, 1.0f);
        app.pan = cases[c].pan;
        settle_preview(h);
        cases[c].change(h);
        settle_preview(h);
        ASSERT_TRUE(app.tools.reduced_preview) << "the preview is made on the reduced copy";
        // ... at the factor of the copy around the viewport, which is all that is seen of it.
        EXPECT_EQ(app.tools.reduced_preview->factor, backdrop_factor(app.document, app.canvas.preview_factor));
        EXPECT_TRUE(viewport_shows(app.canvas.viewport));
        const CanvasArea at100 = area_now();
        ASSERT_GT(at100.height(), 300.0f);
        const Seen seen100 = drawn(textures_, app, at100, int(at100.x0) + 40, int(at100.y0) + 30, int(at100.x1) - 40,
                                   int(at100.y1) - 30);
        app.zoom = 2.0f;
        settle_preview(h);
        EXPECT_TRUE(viewport_shows(app.canvas.viewport));
        const CanvasArea at200 = area_now();
        const Seen seen200 = drawn(textures_, app, at200, int(at200.x0) + 40, int(at200.y0) + 30, int(at200.x1) - 40,
                                   int(at200.y1) - 30);

        // Zoomed out below half size and fitted: the canvas copy shows the preview at its own
        // factor again (no longer the full-resolution one).
        if (c == 0) {
            for (float zoom : {0.4f, 0.0f}) {
                if (zoom > 0.0f) app.zoom = zoom;
                else h.press_key(Key::F);
                settle(h);
                h.run_frames(3);
                wait_for_canvas(app.canvas);
                h.run_frames(2);
                EXPECT_FALSE(viewport_shows(app.canvas.viewport)) << zoom;
                ASSERT_TRUE(app.tools.reduced_preview) << zoom;
                EXPECT_EQ(app.tools.reduced_preview->factor, app.canvas.preview_factor) << zoom;
                EXPECT_EQ(app.canvas.texture_factor, app.canvas.preview_factor) << zoom;
                const auto it = textures_.store.find(app.canvas.canvas_texture.id());
                ASSERT_NE(it, textures_.store.end());
                ReducedLayerCache cache;
                const RgbaBitmap want =
                    composite_canvas(app.document, app.canvas.preview_factor, cache, &*app.tools.reduced_preview);
                EXPECT_TRUE(it->second == want) << zoom;
            }
            h.press_key(Key::Num0);
            settle_preview(h);
            app.zoom = 2.0f;
            settle_preview(h);
            ASSERT_TRUE(viewport_shows(app.canvas.viewport));
        }

        // Apply (Enter): what it makes is what was drawn.
        h.press_key(Key::Enter);
        ASSERT_TRUE(test::run_until_no_job(h));
        h.run_frames(2);
        ASSERT_EQ(app.tool, Tool::None);
        const RgbaBitmap applied = flatten_document(app.document);
        // The pull changed the picture: the preview shown is not the photo as it was.
        const RgbaBitmap untouched = flatten_document(preview_document());
        EXPECT_LT(same_pixels(seen100, untouched).first, int(seen100.size()));
        auto [same, looked] = same_pixels(seen100, applied);
        EXPECT_GT(looked, 12000);
        EXPECT_EQ(same, looked) << "at 100 %";
        std::tie(same, looked) = same_pixels(seen200, applied);
        EXPECT_GT(looked, 12000);
        EXPECT_EQ(same, looked) << "at 200 %";
        set_texture_backend(nullptr);
    }
}

TEST(CanvasViewportRules, WhenFullResolutionIsWanted) {
    struct Case {
        std::uint32_t k;
        float zoom, density;
        std::uint64_t pixels;
        bool wanted;
    };
    constexpr std::uint64_t k24 = 24'000'000, k9 = 4096 * 2304, k2 = 1920 * 1080;
    for (const Case& c : std::vector<Case>{{1, 1.0f, 1.0f, k2, false},   // a small photo is flattened whole
                                           {1, 1.0f, 1.0f, k9, true},    // a 4096-px one is not
                                           {1, 0.4f, 1.0f, k9, false},   // below half size
                                           {2, 1.0f, 1.0f, k24, true},   // a 6000-px photo at 100 %
                                           {2, 0.5f, 1.0f, k24, false},  // one copy pixel a screen pixel
                                           {2, 0.6f, 1.0f, k24, true},
                                           {3, 0.34f, 1.0f, k24, false},  // below half size
                                           {2, 0.5f, 2.0f, k24, true},    // 50 % on a dense screen
                                           {4, 32.0f, 1.0f, k24, true},
                                           {2, std::nanf(""), 1.0f, k24, false}})
        EXPECT_EQ(viewport_wanted(c.k, c.zoom, c.density, c.pixels), c.wanted)
            << c.k << " " << c.zoom << " " << c.density << " " << c.pixels;
}

TEST(CanvasViewportRules, VisibleAndComposedBoxes) {
    ViewTransform v;
    v.zoom = 1.0f;
    v.canvas_w = 5000;
    v.canvas_h = 3000;
    v.area_centre = {640.0f, 386.0f};
    const CanvasArea area{0.0f, 56.0f, 1280.0f, 716.0f};
    CanvasBox b = visible_box(v, area, 5000, 3000);
    EXPECT_EQ(b.x0, 1860);
    EXPECT_EQ(b.x1, 3140);
    EXPECT_EQ(b.y0, 1170);
    EXPECT_EQ(b.y1, 1830);
    CanvasBox c = viewport_box_for(b, 5000, 3000);
    EXPECT_EQ(c.x0, 1860 - kViewportMargin);
    EXPECT_EQ(c.y1, 1830 + kViewportMargin);
    EXPECT_TRUE(box_holds(c, b));
    EXPECT_FALSE(box_holds(b, c));
    // Near a corner the boxes stop at the canvas; off it they are empty.
    v.pan = {2400.0f, 1400.0f};
    b = visible_box(v, area, 5000, 3000);
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.y0, 0);
    EXPECT_EQ(viewport_box_for(b, 5000, 3000).x0, 0);
    v.pan = {9000.0f, 0.0f};
    EXPECT_EQ(visible_box(v, area, 5000, 3000).width(), 0u);
    EXPECT_EQ(viewport_box_for(visible_box(v, area, 5000, 3000), 5000, 3000).width(), 0u);
}

}  // namespace
}  // namespace vx

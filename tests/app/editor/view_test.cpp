// The editor's view transform from plain inputs: the fit, zoom about the pointer and its
// limits, the wheel over the selected layer (scale, turn, pinch, the smallest size), panning,
// and the busy spinner's points.
#include "app/editor/editor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/framework/canvas.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

// Drives the view with hand-built CanvasInput values instead of window events, so a test sets the
// pointer, wheel and pinch exactly and checks the App's state after a step.
class View : public test::ShellTest {
protected:
    // Left, top, right and bottom edges, which puts the centre at (552, 408). The top is not zero,
    // so mixing up area and window coordinates shows up in the results.
    static constexpr CanvasArea kArea{0.0f, 56.0f, 1104.0f, 760.0f};  // 1104 x 704
    static CanvasInput hover_at(float x, float y) {
        CanvasInput in;
        in.hovered = true;
        in.pointer = ScreenPoint{x, y};
        return in;
    }
    // A 1080 x 1080 background with a 200 x 100 sticker in the middle, selected.
    static Layer& with_sticker(App& app) {
        app.document = Document::new_filled(1080, 1080, Rgba{255, 255, 255, 255});
        // The corner (440, 490) is (1080 - 200) / 2 and (1080 - 100) / 2, so the sticker's centre
        // is (540, 540), the image point the tests aim at.
        Layer s = new_layer_from_image("Sticker", LayerKind::Sticker, RgbaBitmap::filled(200, 100, Rgba{1, 2, 3, 255}),
                                       440, 490);
        app.selected_layer = s.id;
        app.document.layers.push_back(s);
        app.zoom = 0.5f;
        app.pan = {0.0f, 0.0f};
        // A pending fit would replace the zoom and pan set just above on the next step.
        app.fit_view = false;
        // The reference points into the layers vector: adding a layer or replacing the document
        // can leave it dangling.
        return app.document.layers.back();
    }
};

TEST_F(View, FitCentresWithAMarginAndNeverEnlargesPastEight) {
    // The height decides here: 704 less a margin of 24 leaves 680, and 680 / 1080 is about 0.63.
    EXPECT_NEAR(fit_zoom(1104, 704, 1080, 1080), 680.0f / 1080.0f, 1e-6);
    EXPECT_FLOAT_EQ(fit_zoom(100000, 100000, 10, 10), 8.0f);
    EXPECT_FLOAT_EQ(fit_zoom(10, 10, 1080, 1080), 0.02f);  // smaller than the margins
    HeadlessHarness h({});
    App& app = h.app();
    app.pan = {30.0f, -4.0f};
    app.fit_view = true;
    editor_view_step(app, kArea, CanvasInput{});
    // The fit request is used up by one step; left set, it would undo the user's later zooming and
    // panning.
    EXPECT_FALSE(app.fit_view);
    EXPECT_EQ(app.pan, (std::array<float, 2>{0.0f, 0.0f}));
}

TEST_F(View, WheelZoomKeepsThePixelUnderThePointerAndStopsAtTheLimits) {
    HeadlessHarness h({});
    App& app = h.app();
    app.document = Document::new_filled(1080, 1080, Rgba{255, 255, 255, 255});
    // With a layer selected under the pointer, the wheel would go to that layer instead of the
    // view.
    app.selected_layer.reset();
    app.fit_view = false;
    app.zoom = 0.6f;
    app.pan = {10.0f, 20.0f};
    CanvasInput in = hover_at(300.0f, 200.0f);
    in.wheel_y = 50.0f;
    // Taken before the step, since the zoom changes the transform. Mapping the same image point
    // back afterwards must land on the pointer again.
    const ScreenPoint under = editor_view(app, kArea).screen_to_image(*in.pointer);
    editor_view_step(app, kArea, in);
    // A wheel travel of 50 at 0.0025 per unit gives the exponent 0.125, so the zoom goes from 0.6
    // to about 0.68.
    EXPECT_NEAR(app.zoom, 0.6f * std::exp(0.125f), 1e-5);
    const ScreenPoint after = editor_view(app, kArea).image_to_screen(under);
    EXPECT_NEAR(after[0], 300.0f, 1e-3);
    EXPECT_NEAR(after[1], 200.0f, 1e-3);

    // Clearing the wheel leaves the zoom factor as the only input. About 0.68 times 1000 is held
    // at 32, and 32 times 0.000001 is raised to 0.02.
    in.wheel_y = 0.0f;
    in.zoom_factor = 1000.0f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.zoom, 32.0f);
    in.zoom_factor = 1e-6f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.zoom, 0.02f);

    in.hovered = false;  // off the canvas nothing zooms
    in.zoom_factor = 2.0f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.zoom, 0.02f);
}

TEST_F(View, WheelOverTheSelectedLayerScalesOrTurnsIt) {
    HeadlessHarness h({});
    App& app = h.app();
    with_sticker(app);
    const std::uint64_t id = *app.selected_layer;
    const ScreenPoint centre = editor_view(app, kArea).image_to_screen({540.0f, 540.0f});
    CanvasInput in = hover_at(centre[0], centre[1]);
    in.wheel_y = 50.0f;
    editor_view_step(app, kArea, in);
    // For a layer the same travel of 50 counts 0.0022 per unit: exp(0.11) is about 1.116, applied
    // to both axes so the proportions stay.
    EXPECT_NEAR(app.document.layer_by_id(id)->sx, std::exp(0.11f), 1e-5);
    EXPECT_NEAR(app.document.layer_by_id(id)->sy, std::exp(0.11f), 1e-5);
    EXPECT_FLOAT_EQ(app.zoom, 0.5f);  // the view did not zoom
    EXPECT_EQ(app.history.undo_label().value_or(""), "wheel" + std::to_string(id));

    // The wheel is still at 50, and with Alt held it turns the layer by -0.12 degrees per unit,
    // which makes -6.
    in.alt = true;
    editor_view_step(app, kArea, in);
    EXPECT_NEAR(app.document.layer_by_id(id)->rotation, -6.0f, 1e-4);
    EXPECT_EQ(app.history.undo_count(), 1u);  // one burst, one undo step

    // A pinch scales by its factor and turns by its angle in the same frame.
    CanvasInput pinch = hover_at(centre[0], centre[1]);
    pinch.zoom_factor = 1.5f;
    // The pinch angle is in radians while the layer's rotation is in degrees: 0.1 becomes
    // 5.729578, added to the -6 already there.
    pinch.pinch_rotation = 0.1f;
    const float sx = app.document.layer_by_id(id)->sx;
    editor_view_step(app, kArea, pinch);
    EXPECT_NEAR(app.document.layer_by_id(id)->sx, sx * 1.5f, 1e-4);
    EXPECT_NEAR(app.document.layer_by_id(id)->rotation, -6.0f + 5.729578f, 1e-3);
}

TEST_F(View, WheelKeepsTheLayerAboveFourPixels) {
    HeadlessHarness h({});
    App& app = h.app();
    Layer& s = with_sticker(app);
    s.sx = s.sy = 0.0201f;  // 200 px wide: 4.02 px on screen
    const ScreenPoint centre = editor_view(app, kArea).image_to_screen({540.0f, 540.0f});
    CanvasInput in = hover_at(centre[0], centre[1]);
    // The step would take the width from 4.02 to 3.618 pixels, so it is dropped whole: the scale
    // stays at 0.0201 and is not clamped to 0.02, which would be exactly four.
    in.zoom_factor = 0.9f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.document.layers.back().sx, 0.0201f);
}

TEST_F(View, WheelStopsWhereTheBakedLayerWouldPassTheLimits) {
    HeadlessHarness h({});
    App& app = h.app();
    Layer& s = with_sticker(app);
    s.sx = s.sy = 75.0f;  // 15000 x 7500 px; grown by 1.1 it would pass 120 megapixels
    const ScreenPoint centre = editor_view(app, kArea).image_to_screen({540.0f, 540.0f});
    CanvasInput in = hover_at(centre[0], centre[1]);
    // Both sides grow, so the area grows by 1.21: 112.5 megapixels would become about 136. The
    // step is refused and the scale keeps its value.
    in.zoom_factor = 1.1f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.document.layers.back().sx, 75.0f);
    in.zoom_factor = 0.5f;  // shrinking still works
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.document.layers.back().sx, 37.5f);
    // The factor refused before now passes, because 8250 x 4125 is only about 34 megapixels. The
    // limit depends on the resulting size, not on an earlier refusal.
    in.zoom_factor = 1.1f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.document.layers.back().sx, 37.5f * 1.1f);
}

TEST_F(View, TheBackgroundLayerAndLockedLayersLetTheViewZoom) {
    HeadlessHarness h({});
    App& app = h.app();
    Layer& s = with_sticker(app);
    s.locked = true;
    const ScreenPoint centre = editor_view(app, kArea).image_to_screen({540.0f, 540.0f});
    CanvasInput in = hover_at(centre[0], centre[1]);
    in.wheel_y = 50.0f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.document.layers.back().sx, 1.0f);
    EXPECT_GT(app.zoom, 0.5f);

    app.selected_layer = app.document.layers[0].id;  // fills the canvas untransformed
    // The step above has already raised the zoom, so it is reset to make the second check prove
    // something.
    app.zoom = 0.5f;
    editor_view_step(app, kArea, in);
    EXPECT_FLOAT_EQ(app.document.layers[0].sx, 1.0f);
    EXPECT_GT(app.zoom, 0.5f);
}

TEST_F(View, PanningNeedsTheMiddleOrSecondaryButtonOrSpace) {
    struct Case {
        bool primary, middle, secondary, space, text_focus, pans;
    };
    // The last two rows differ only in text focus: while a text field has it, the space bar is
    // typing and must not turn a primary drag into a pan.
    const Case cases[] = {
        {true, false, false, false, false, false}, {false, true, false, false, false, true},
        {false, false, true, false, false, true},  {true, false, false, true, false, true},
        {true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        HeadlessHarness h({});
        App& app = h.app();
        app.fit_view = false;
        app.pan = {0.0f, 0.0f};
        CanvasInput in;
        in.dragging = true;
        in.primary_down = c.primary;
        in.middle_down = c.middle;
        in.secondary_down = c.secondary;
        in.space_held = c.space;
        in.text_focus = c.text_focus;
        in.pointer_delta = {7.0f, -3.0f};
        // The return value tells the caller whether the step panned, and the pan moves by the
        // pointer's delta unscaled.
        EXPECT_EQ(editor_view_step(app, kArea, in), c.pans);
        EXPECT_EQ(app.pan[0], c.pans ? 7.0f : 0.0f);
    }
}

TEST_F(View, InsideTestFollowsRotationAndScale) {
    ViewTransform v;
    v.zoom = 1.0f;
    v.canvas_w = v.canvas_h = 100.0f;
    // At zoom 1 with the 100 x 100 canvas centred on (50, 50), screen and image coordinates
    // coincide, so the points below can be read as image pixels.
    v.area_centre = {50.0f, 50.0f};
    // Covers x 30 to 70 and y 45 to 55 around the centre (50, 50). Turned by 90 degrees about that
    // centre it covers x 45 to 55 and y 30 to 70, which swaps the answers.
    Layer l = new_layer_from_image("a", LayerKind::Sticker, RgbaBitmap(40, 10), 30, 45);
    EXPECT_TRUE(point_in_layer(v, l, {50.0f, 50.0f}));
    EXPECT_FALSE(point_in_layer(v, l, {50.0f, 60.0f}));
    l.rotation = 90.0f;  // now 10 wide, 40 high
    EXPECT_TRUE(point_in_layer(v, l, {50.0f, 65.0f}));
    EXPECT_FALSE(point_in_layer(v, l, {65.0f, 50.0f}));
    l.sx = 0.0f;  // a collapsed scale is guarded, never a division by zero
    EXPECT_FALSE(point_in_layer(v, l, {50.0f, 65.0f}));
}

TEST_F(View, SpinnerPointsAndBusyText) {
    const auto pts = ring_points(0, 24, 0.0f, 3.14159265f, {100.0f, 50.0f});
    // An arc of 24 segments has 25 points because both ends are included. Half a turn at radius 20
    // runs from x 120 to x 80.
    ASSERT_EQ(pts.size(), 25u);
    EXPECT_NEAR(pts.front()[0], 120.0f, 1e-4);
    EXPECT_NEAR(pts.back()[0], 80.0f, 1e-3);
    EXPECT_TRUE(ring_points(3, 2, 0, 1, {0, 0}).empty());
    // 1.25 lies exactly between 1.2 and 1.3, and the expected text takes the lower one, so
    // rounding halves up would fail here.
    EXPECT_EQ(busy_text("Applying at full resolution", 1.25f), "Applying at full resolution\u2026 1.2s");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A large photo's first frame shows the canvas at the factor of the fitted view; rendering it
// first at the zoom before the fit would cost a second full render.
TEST_F(View, FirstFrameRendersTheCanvasAtTheFittedView) {
    HeadlessHarness h({}, 1280.0f, 800.0f);
    App& app = h.app();
    start_document(app, Document::new_filled(6000, 4000, Rgba{40, 90, 160, 255}), "Photo");
    // Just one frame: a canvas rendered first at the zoom before the fit would still show its
    // factor here, while a second frame could hide it.
    h.run_frames(1);
    EXPECT_FALSE(app.fit_view);
    // Computed from the zoom as the frame left it, which is the fitted one.
    const std::uint32_t k = preview_factor_for(6000, 4000, app.zoom, 1.0f);
    EXPECT_GT(k, 2u);
    EXPECT_EQ(app.canvas.preview_factor, k);
    // The division rounds up so that a partial last column keeps its texel: a factor of 7 would
    // give 858, not 857.
    EXPECT_EQ(app.canvas.texture_width, (6000 + k - 1) / k);
}

}  // namespace
}  // namespace vx

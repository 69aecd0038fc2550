// Transform handles: the spots and the 56-point edge rule, the nearest-spot hit test, Move with
// the centre snap, corner and edge drags with their floors and mirrors, the rotation steps and
// the growth limit.
#include "app/framework/layer_handles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vx {
namespace {

// A 1000 x 1000 canvas shown at the given zoom with its centre at (500, 500) on screen.
ViewTransform view_at(float zoom) {
    ViewTransform v;
    v.zoom = zoom;
    v.canvas_w = 1000.0f;
    v.canvas_h = 1000.0f;
    v.area_centre = {500.0f, 500.0f};
    return v;
}

Document doc_with(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) {
    Document d = Document::new_filled(1000, 1000, Rgba{255, 255, 255, 255});
    d.layers.push_back(
        new_layer_from_image("Sticker", LayerKind::Sticker, RgbaBitmap::filled(w, h, Rgba{9, 9, 9, 255}), x, y));
    return d;
}

TEST(LayerHandles, SpotsInOrderWithEdgesOnlyWhenBothSidesReach56Points) {
    const Document d = doc_with(100, 100, 450, 450);
    const Layer& l = d.layers.back();
    const HandleSpots at1 = layer_handle_spots(view_at(1.0f), l);
    ASSERT_EQ(at1.count, 12u);
    const HandleKind order[] = {HandleKind::Delete, HandleKind::Duplicate, HandleKind::Flip,   HandleKind::Rotate,
                                HandleKind::Corner, HandleKind::Corner,    HandleKind::Corner, HandleKind::Corner,
                                HandleKind::Edge,   HandleKind::Edge,      HandleKind::Edge,   HandleKind::Edge};
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(at1.spots[i].handle.kind, order[i]) << i;
    // Delete 26 points out along the top-left diagonal, the knob 34 above the top edge.
    EXPECT_NEAR(at1.spots[0].x, 450.0f - 26.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(at1.spots[3].x, 500.0f, 1e-3f);
    EXPECT_NEAR(at1.spots[3].y, 450.0f - 34.0f, 1e-3f);
    EXPECT_EQ(at1.spots[4].radius, 12.0f);
    EXPECT_EQ(at1.spots[8].radius, 11.0f);
    EXPECT_EQ(at1.spots[0].radius, 14.0f);
    // At zoom 0.5 the layer is 50 points on screen: no edge handles.
    EXPECT_EQ(layer_handle_spots(view_at(0.5f), l).count, 8u);
    // Exactly 56 points keeps them.
    EXPECT_EQ(layer_handle_spots(view_at(0.56f), l).count, 12u);
}

TEST(LayerHandles, LayersOfZeroOrNonFiniteScaleHaveNoSpotsAndAreNeverHit) {
    Document d = doc_with(100, 100, 450, 450);
    for (float s : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Layer l = d.layers.back();
        l.sx = s;
        EXPECT_EQ(layer_handle_spots(view_at(1.0f), l).count, 0u);
        EXPECT_FALSE(canvas_handle_hit(view_at(1.0f), l, {500.0f, 500.0f}));
        EXPECT_FALSE(layer_geometry_usable(l));
    }
}

TEST(LayerHandles, HitTakesTheNearestSpotEarlierWinningTiesElseMoveInsideElseNothing) {
    const Document d = doc_with(100, 100, 450, 450);
    const Layer& l = d.layers.back();
    const ViewTransform v = view_at(1.0f);
    // The knob sits at (500, 416), corner 0 at (450, 450), edge 0 at (500, 450).
    EXPECT_EQ(canvas_handle_hit(v, l, {500.0f, 420.0f})->kind, HandleKind::Rotate);
    EXPECT_EQ(*canvas_handle_hit(v, l, {451.0f, 451.0f}), (CanvasHandle{HandleKind::Corner, 0}));
    EXPECT_EQ(*canvas_handle_hit(v, l, {500.0f, 448.0f}), (CanvasHandle{HandleKind::Edge, 0}));
    // At zoom 1/8 the layer is 12.5 points wide: both top corners reach the middle of the top edge,
    // which is as far from each, so the earlier one wins; a point nearer the second takes it.
    const ViewTransform small = view_at(0.125f);
    EXPECT_EQ(*canvas_handle_hit(small, l, {500.0f, 493.75f}), (CanvasHandle{HandleKind::Corner, 0}));
    EXPECT_EQ(*canvas_handle_hit(small, l, {501.0f, 493.75f}), (CanvasHandle{HandleKind::Corner, 1}));
    EXPECT_EQ(canvas_handle_hit(v, l, {480.0f, 490.0f})->kind, HandleKind::Move);
    EXPECT_FALSE(canvas_handle_hit(v, l, {300.0f, 300.0f}));
}

TEST(LayerHandles, DebugTextNamesTheVariantAndIndex) {
    EXPECT_EQ(handle_debug_text({HandleKind::Corner, 2}), "Corner(2)");
    EXPECT_EQ(handle_debug_text({HandleKind::Edge, 0}), "Edge(0)");
    EXPECT_EQ(handle_debug_text({HandleKind::Flip, 0}), "Flip");
    EXPECT_EQ(handle_debug_text(kNoHandle), "None");
    EXPECT_TRUE((CanvasHandle{HandleKind::Rotate, 0}).matches({HandleKind::Rotate, 3}));
    EXPECT_FALSE((CanvasHandle{HandleKind::Corner, 0}).matches({HandleKind::Corner, 1}));
}

TEST(LayerHandles, MoveSnapsTheCentreWithinSevenScreenPoints) {
    struct Case {
        float zoom, offset_points;
        bool snaps;
    };
    for (const Case c :
         {Case{1.0f, 6.9f, true}, Case{1.0f, 7.0f, false}, Case{0.5f, 6.9f, true}, Case{2.0f, 7.1f, false}}) {
        Document d = doc_with(100, 100, 100, 100);
        const Layer& l = d.layers.back();
        const HandleDrag drag = start_handle_drag(l, {150.0f, 150.0f}, {HandleKind::Move, 0});
        // Drag the centre to offset_points screen points right of the canvas centre line.
        const float x = 500.0f + c.offset_points / c.zoom;
        SnapGuides g;
        ASSERT_TRUE(drag_layer_handle(d, drag, {x, 300.0f}, false, c.zoom, g));
        EXPECT_EQ(g.v, c.snaps) << c.zoom << " " << c.offset_points;
        EXPECT_FALSE(g.h);
        if (c.snaps) {
            EXPECT_EQ(d.layers.back().x, 450);
        }
        EXPECT_EQ(d.layers.back().y, 250);
    }
}

TEST(LayerHandles, CornerScalesUniformlyStopsAtItsFloorAndKeepsTheMirror) {
    Document d = doc_with(100, 50, 450, 475);  // centre (500, 500)
    d.layers.back().sx = -1.0f;
    const HandleDrag drag = start_handle_drag(d.layers.back(), {550.0f, 525.0f}, {HandleKind::Corner, 2});
    SnapGuides g;
    drag_layer_handle(d, drag, {600.0f, 550.0f}, false, 1.0f, g);
    EXPECT_FLOAT_EQ(d.layers.back().sx, -2.0f);
    EXPECT_FLOAT_EQ(d.layers.back().sy, 2.0f);
    EXPECT_EQ(d.layers.back().x, 450);  // the centre stays
    // Past the centre: the floor of 6 screen points on the longer side, no flip through zero.
    drag_layer_handle(d, drag, {501.0f, 500.0f}, false, 1.0f, g);
    EXPECT_NEAR(d.layers.back().sx, -0.06f, 1e-5f);
    EXPECT_NEAR(d.layers.back().sy, 0.06f, 1e-5f);
    // A zero zoom divides nothing by zero.
    drag_layer_handle(d, drag, {600.0f, 550.0f}, false, 0.0f, g);
    EXPECT_TRUE(std::isfinite(d.layers.back().sx));
}

TEST(LayerHandles, EdgeStretchesOneAxisSymmetricallyWithItsFloorAndMirror) {
    Document d = doc_with(100, 50, 450, 475);
    d.layers.back().sy = -1.0f;
    const HandleDrag right = start_handle_drag(d.layers.back(), {550.0f, 500.0f}, {HandleKind::Edge, 1});
    SnapGuides g;
    drag_layer_handle(d, right, {600.0f, 520.0f}, false, 1.0f, g);
    EXPECT_FLOAT_EQ(d.layers.back().sx, 2.0f);
    EXPECT_FLOAT_EQ(d.layers.back().sy, -1.0f);
    const HandleDrag bottom = start_handle_drag(d.layers.back(), {500.0f, 525.0f}, {HandleKind::Edge, 2});
    drag_layer_handle(d, bottom, {500.0f, 500.5f}, false, 1.0f, g);
    EXPECT_FLOAT_EQ(d.layers.back().sy, -3.0f / 25.0f);  // half-extent at least 3 screen points
    // The rotated frame: a 90-degree layer's right edge follows the pointer's y.
    d.layers.back().rotation = 90.0f;
    const HandleDrag turned = start_handle_drag(d.layers.back(), {500.0f, 550.0f}, {HandleKind::Edge, 1});
    drag_layer_handle(d, turned, {510.0f, 600.0f}, false, 1.0f, g);
    EXPECT_NEAR(d.layers.back().sx, 2.0f, 1e-5f);
}

TEST(LayerHandles, RotationStepsUnderShiftAndSnapsToUprightWithinFourDegrees) {
    Document d = doc_with(100, 100, 450, 450);  // centre (500, 500)
    const HandleDrag drag = start_handle_drag(d.layers.back(), {600.0f, 500.0f}, {HandleKind::Rotate, 0});
    auto at_angle = [&](float degrees, bool shift) {
        const float r = degrees / 57.29577951308232f;
        SnapGuides g;
        drag_layer_handle(d, drag, {500.0f + 100.0f * std::cos(r), 500.0f + 100.0f * std::sin(r)}, shift, 1.0f, g);
        return d.layers.back().rotation;
    };
    EXPECT_NEAR(at_angle(87.0f, false), 90.0f, 1e-4f);
    EXPECT_NEAR(at_angle(85.0f, false), 85.0f, 1e-3f);
    EXPECT_NEAR(at_angle(-177.0f, false), -180.0f, 1e-4f);
    EXPECT_NEAR(at_angle(190.0f, false), -170.0f, 1e-3f);
    EXPECT_NEAR(at_angle(37.0f, true), 30.0f, 1e-4f);
    EXPECT_NEAR(at_angle(38.0f, true), 45.0f, 1e-4f);
    // Shift only in some frames quantises only those frames.
    EXPECT_NEAR(at_angle(37.0f, false), 37.0f, 1e-3f);
    EXPECT_EQ(d.layers.back().x, 450);
}

TEST(LayerHandles, CornerAndEdgeDragsStopWhereTheBakedLayerWouldPassTheLimits) {
    Document d = doc_with(1000, 1000, 0, 0);  // centre (500, 500)
    const HandleDrag drag = start_handle_drag(d.layers.back(), {1000.0f, 1000.0f}, {HandleKind::Corner, 2});
    SnapGuides g;
    drag_layer_handle(d, drag, {5500.0f, 5500.0f}, false, 1.0f, g);  // 10x: 10000 x 10000, fits
    EXPECT_FLOAT_EQ(d.layers.back().sx, 10.0f);
    drag_layer_handle(d, drag, {50500.0f, 50500.0f}, false, 1.0f, g);  // 100x would be 100000 a side
    EXPECT_FLOAT_EQ(d.layers.back().sx, 10.0f);
    drag_layer_handle(d, drag, {3000.0f, 3000.0f}, false, 1.0f, g);  // shrinking is always allowed
    EXPECT_FLOAT_EQ(d.layers.back().sx, 5.0f);
    const HandleDrag edge = start_handle_drag(d.layers.back(), {500.0f, 3000.0f}, {HandleKind::Edge, 2});
    drag_layer_handle(d, edge, {500.0f, 500.0f + 40000.0f}, false, 1.0f, g);  // 80000 px tall
    EXPECT_FLOAT_EQ(d.layers.back().sy, 5.0f);
}

TEST(LayerHandles, ADragWhoseLayerIsGoneChangesNothingAndButtonsOnlyRender) {
    Document d = doc_with(100, 100, 450, 450);
    HandleDrag drag = start_handle_drag(d.layers.back(), {500.0f, 500.0f}, {HandleKind::Move, 0});
    drag.layer_id = 999999;
    SnapGuides g;
    EXPECT_FALSE(drag_layer_handle(d, drag, {600.0f, 600.0f}, false, 1.0f, g));
    drag = start_handle_drag(d.layers.back(), {500.0f, 500.0f}, {HandleKind::Flip, 0});
    EXPECT_TRUE(drag_layer_handle(d, drag, {600.0f, 600.0f}, false, 1.0f, g));
    EXPECT_EQ(d.layers.back().x, 450);
}

TEST(LayerHandles, ReadoutShowsScaleSizeOrAngle) {
    Document d = doc_with(200, 100, 0, 0);
    Layer& l = d.layers.back();
    l.sx = -1.5f;
    l.sy = 0.5f;
    l.rotation = -45.0f;
    EXPECT_EQ(drag_readout_text({HandleKind::Corner, 1}, l), "150%");
    EXPECT_EQ(drag_readout_text({HandleKind::Edge, 1}, l), "300 \u00d7 50");
    EXPECT_EQ(drag_readout_text({HandleKind::Rotate, 0}, l), "-45\u00b0");
    EXPECT_EQ(drag_readout_text({HandleKind::Move, 0}, l), "");
}

}  // namespace
}  // namespace vx

// Tests of curve point editing on a 210-point graph at (100, 50): adding and picking on a press,
// the x limits a drag keeps between neighbours, deleting inner points only, the presets and the
// polyline that is drawn.
#include <gtest/gtest.h>

#include "app/widgets/choosers.hpp"
#include "app/widgets/curves_editor.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

const ImRect kGraph(ImVec2(100, 50), ImVec2(310, 260));

ImVec2 at(float x, float y) { return curve_to_screen({x, y}, kGraph); }

TEST(CurvesEditor, PressAddsOrPicks) {
    Curve c{{0, 0}, {1, 1}};
    EXPECT_EQ(curve_pick_or_add(c, kGraph, at(0.5f, 0.5f)), 1u);
    EXPECT_EQ(c, (Curve{{0, 0}, {0.5f, 0.5f}, {1, 1}}));
    // Within 12 points of a point: that point, nothing added; the nearest wins.
    EXPECT_EQ(curve_pick_or_add(c, kGraph, ImVec2(at(0.5f, 0.5f).x + 11, at(0.5f, 0.5f).y)), 1u);
    EXPECT_EQ(c.size(), 3u);
    Curve close{{0, 0}, {0.5f, 0.5f}, {0.53f, 0.5f}, {1, 1}};
    EXPECT_EQ(curve_pick_or_add(close, kGraph, ImVec2(at(0.53f, 0.5f).x - 1, at(0.5f, 0.5f).y)), 2u);
    // Outside the graph the new point is clamped into 0..1.
    Curve d{{0, 0}, {1, 1}};
    const std::size_t i = curve_pick_or_add(d, kGraph, ImVec2(200, 400));
    EXPECT_EQ(d[i][1], 0.0f);
    // An equal x lands after the older point.
    Curve e{{0, 0}, {0.5f, 0.2f}, {1, 1}};
    EXPECT_EQ(curve_pick_or_add(e, kGraph, at(0.5f, 0.9f)), 2u);
    EXPECT_EQ(e[1], (CurvePoint{0.5f, 0.2f}));
}

TEST(CurvesEditor, DragKeepsPointsBetweenNeighbours) {
    struct Case {
        const char* what;
        Curve curve;
        std::size_t index;
        ImVec2 pointer;
        CurvePoint expected;
    };
    const Case cases[] = {
        {"middle to the far right", {{0, 0}, {0.5f, 0.5f}, {1, 1}}, 1, ImVec2(1000, at(0, 0.5f).y), {0.99f, 0.5f}},
        {"first past the second, above the top",
         {{0, 0}, {0.5f, 0.5f}, {1, 1}},
         0,
         ImVec2(at(0.8f, 0).x, -100),
         {0.49f, 1.0f}},
        {"last to the left", {{0, 0}, {0.5f, 0.5f}, {1, 1}}, 2, at(0.2f, 0.3f), {0.51f, 0.3f}},
        {"first moves freely off x 0", {{0, 0}, {1, 1}}, 0, at(0.3f, 0.1f), {0.3f, 0.1f}},
        {"stacked neighbours: x stays",
         {{0, 0}, {0.5f, 0.2f}, {0.505f, 0.8f}, {0.51f, 0.5f}, {1, 1}},
         2,
         at(0.9f, 0.4f),
         {0.505f, 0.4f}},
    };
    for (const Case& c : cases) {
        Curve curve = c.curve;
        curve_drag_point(curve, c.index, kGraph, c.pointer);
        EXPECT_NEAR(curve[c.index][0], c.expected[0], 1e-5f) << c.what;
        EXPECT_NEAR(curve[c.index][1], c.expected[1], 1e-5f) << c.what;
        for (std::size_t k = 1; k < curve.size(); ++k) EXPECT_LE(curve[k - 1][0], curve[k][0]) << c.what;
    }
    Curve single{{0.5f, 0.5f}};
    curve_drag_point(single, 0, kGraph, at(0.1f, 0.1f));  // no neighbour: left alone, no crash
    EXPECT_EQ(single, (Curve{{0.5f, 0.5f}}));
}

TEST(CurvesEditor, DoubleClickDeletesInnerPointsOnly) {
    Curve c{{0, 0}, {0.5f, 0.6f}, {1, 1}};
    EXPECT_FALSE(curve_delete_near(c, kGraph, at(0, 0)));
    EXPECT_FALSE(curve_delete_near(c, kGraph, at(1, 1)));
    EXPECT_FALSE(curve_delete_near(c, kGraph, at(0.25f, 0.9f)));
    EXPECT_EQ(c.size(), 3u);
    EXPECT_TRUE(curve_delete_near(c, kGraph, at(0.5f, 0.6f)));
    EXPECT_EQ(c, (Curve{{0, 0}, {1, 1}}));
}

TEST(CurvesEditor, PointsSortByXKeepingEqualXInOrder) {
    Curve c{{0.5f, 0.2f}, {0.25f, 0.9f}, {0.5f, 0.7f}};
    sort_curve_points(c);
    EXPECT_EQ(c, (Curve{{0.25f, 0.9f}, {0.5f, 0.2f}, {0.5f, 0.7f}}));
}

TEST(CurvesEditor, DoubleClickNeedsAClickCompletingASecondPrimaryClick) {
    struct Case {
        CurveGraphResponse r;
        bool double_clicked;
    } cases[] = {
        {{true, true, 2}, true},   {{true, true, 1}, false},  // a single click
        {{true, true, 3}, false},                             // a triple click is no double click
        {{false, true, 2}, false},                            // released off the graph, or dragged
        {{true, false, 2}, false},                            // the click came from another button
    };
    for (const Case& c : cases)
        EXPECT_EQ(curve_graph_double_clicked(c.r), c.double_clicked)
            << c.r.clicked << c.r.primary_released << c.r.click_count;
}

TEST(CurvesEditor, PolylineAndPresets) {
    std::array<float, 256> v{};
    for (int k = 0; k < 256; ++k) v[std::size_t(k)] = float(k) / 255.0f;
    const auto pts = curve_polyline_points(v, kGraph);
    EXPECT_FLOAT_EQ(pts[0].x, 100);
    EXPECT_FLOAT_EQ(pts[0].y, 260);
    EXPECT_FLOAT_EQ(pts[255].x, 310);
    EXPECT_FLOAT_EQ(pts[255].y, 50);

    ASSERT_EQ(kCurvePresets[5].label, "Invert");
    ToneCurves curves;
    curve_of(curves, 2).assign(kCurvePresets[5].points.begin(), kCurvePresets[5].points.end());
    EXPECT_EQ(curves.green, (Curve{{0, 1}, {1, 0}}));
    EXPECT_EQ(curves.master, (Curve{{0, 0}, {1, 1}}));
    EXPECT_EQ(&curve_of(curves, 9), &curves.blue);
}

// The graph's own frames: the point follows the pointer to where the button went up, though the
// release came with the last move.
class CurvesGraphFrames : public testing_support::ImGuiTest {};

// A quick pull over slow frames: the press has a frame and the release the next, far from it
// and with no frame of the drag between. The point lands at the release, also when the pull
// comes right after a click there (its release completes a second click: no double click).
TEST_F(CurvesGraphFrames, AQuickPullRightAfterAClickMovesThePoint) {
    install_interface_fonts();
    build_font_atlas();
    ToneCurves curves;
    std::uint32_t channel = 0;
    std::optional<std::size_t> drag;
    bool changed = false;
    const ImRect graph(ImVec2(6, 6), ImVec2(6 + kCurveGraphSize, 6 + kCurveGraphSize));
    auto frame = [&](CurvePoint p, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = curve_to_screen(p, graph);
        io.MouseDown[0] = down;
        window_frame(600, 300, [&] { curves_editor(curves, channel, drag, changed); });
    };
    frame({0.5f, 0.5f}, false);
    frame({0.5f, 0.5f}, true);  // a click adds the point
    frame({0.5f, 0.5f}, false);
    ASSERT_EQ(curves.master.size(), 3u);
    frame({0.5f, 0.5f}, true);   // picks it again at once
    frame({0.5f, 0.75f}, false);  // and lets go 52 points higher
    ASSERT_EQ(curves.master.size(), 3u);
    EXPECT_NEAR(curves.master[1][0], 0.5f, 5e-3f);  // the toolkit floors the pointer to whole points
    EXPECT_NEAR(curves.master[1][1], 0.75f, 5e-3f);
    EXPECT_FALSE(drag);
    // A real double click still deletes it.
    frame({0.5f, 0.75f}, false);
    for (int i = 0; i < 30; ++i) frame({0.5f, 0.75f}, false);
    for (int k = 0; k < 2; ++k) {
        frame({0.5f, 0.75f}, true);
        frame({0.5f, 0.75f}, false);
    }
    EXPECT_EQ(curves.master.size(), 2u);
}

TEST_F(CurvesGraphFrames, ADraggedPointEndsWhereThePointerWasReleased) {
    install_interface_fonts();
    build_font_atlas();
    ToneCurves curves;
    std::uint32_t channel = 0;
    std::optional<std::size_t> drag;
    bool changed = false;
    const ImRect graph(ImVec2(6, 6), ImVec2(6 + kCurveGraphSize, 6 + kCurveGraphSize));
    auto frame = [&](CurvePoint p, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = curve_to_screen(p, graph);
        io.MouseDown[0] = down;
        window_frame(600, 300, [&] { curves_editor(curves, channel, drag, changed); });
    };
    frame({0.5f, 0.5f}, false);
    frame({0.5f, 0.5f}, true);  // the press adds the point
    frame({0.5f, 0.6f}, true);
    frame({0.5f, 0.8f}, false);  // the release, with the last move
    ASSERT_EQ(curves.master.size(), 3u);
    EXPECT_NEAR(curves.master[1][1], 0.8f, 1e-3f);
    EXPECT_FALSE(drag);
}

}  // namespace
}  // namespace vx

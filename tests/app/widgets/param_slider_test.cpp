// Tests of the parameter slider: its geometry, one frame of behaviour (jump or no jump at a drag
// start, drags measured from the anchor with and without Shift, clamping, clicks, the double
// click back to the reset value), the value texts, and the widget driven through a headless
// ImGui context with real pointer events.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/param_slider.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

// A 400-point row from x 0: track zone 86..350, track 95..341, W 246, zone 78..358.
SliderGeometry row(float value, float min, float max) { return slider_geometry(0, 400, 0, 34, value, min, max, 0); }

TEST(ParamSlider, Geometry) {
    const SliderGeometry g = row(0.5f, 0, 1);
    EXPECT_FLOAT_EQ(g.x0, 86);
    EXPECT_FLOAT_EQ(g.x1, 350);
    EXPECT_FLOAT_EQ(g.track_start, 95);
    EXPECT_FLOAT_EQ(g.track_end, 341);
    EXPECT_FLOAT_EQ(g.usable, 246);
    EXPECT_FLOAT_EQ(g.zone_left, 78);
    EXPECT_FLOAT_EQ(g.zone_right, 358);
    EXPECT_FLOAT_EQ(g.knob_x, 95 + 123);
    EXPECT_FLOAT_EQ(g.zero_x, 95);  // 0..1 fills from the track's start
    EXPECT_FALSE(g.straddles_zero);
    const SliderGeometry s = row(-45, -45, 45);
    EXPECT_TRUE(s.straddles_zero);
    EXPECT_FLOAT_EQ(s.zero_x, 95 + 123);
    EXPECT_FLOAT_EQ(s.knob_x, 95);
    // A value the caller set past the range sits at the end of the track.
    EXPECT_FLOAT_EQ(row(500, 1, 400).knob_x, 341);
    EXPECT_FLOAT_EQ(slider_geometry(0, 400, 0, 34, 0, 0, 1, 1).knob_radius, 10.5f);
}

TEST(ParamSlider, OneFrameOfBehaviour) {
    struct Case {
        const char* what;
        float value;
        SliderInput in;
        SliderMemory memory;
        float expected;
    };
    const float knob = 95 + 123;  // value 0.5 on 0..1
    SliderMemory anchored{0.2f, 0.5f, knob};
    const Case cases[] = {
        {"press near the knob keeps the value", 0.5f, {.drag_started = true, .press_x = knob + 12}, {}, 0.5f},
        {"press 13 away jumps there", 0.5f, {.drag_started = true, .press_x = knob + 13}, {}, (123 + 13) / 246.0f},
        {"the frame the drag starts in follows the pointer",
         0.5f,
         {.drag_started = true, .press_x = knob + 12, .pointer_x = knob + 12 + 61.5f},
         {},
         0.75f},
        {"drag by W/2", 0.5f, {.dragging = true, .pointer_x = knob - 61.5f}, anchored, 0.25f},
        {"fine drag of W is a tenth", 0.5f, {.dragging = true, .pointer_x = knob + 246, .shift = true}, anchored, 0.6f},
        {"released Shift rescales the whole move",
         0.6f,
         {.dragging = true, .pointer_x = knob + 100},
         anchored,
         0.5f + 100 / 246.0f},
        {"drag beyond the end clamps", 0.5f, {.dragging = true, .pointer_x = 2000}, anchored, 1.0f},
        {"drag without an anchor does nothing", 0.5f, {.dragging = true, .pointer_x = 0}, {}, 0.5f},
        {"click left of the track sets min", 0.5f, {.clicked = true, .click_x = 80}, {}, 0.0f},
        {"click right of the track sets max", 0.5f, {.clicked = true, .click_x = 355}, {}, 1.0f},
        {"click near the knob still moves to the point",
         0.5f,
         {.clicked = true, .click_x = knob + 2},
         {},
         (123 + 2) / 246.0f},
        {"double click restores the reset value",
         0.9f,
         {.double_click = true, .clicked = true, .click_x = 100},
         anchored,
         0.2f},
        {"hover only", 0.5f, {}, {}, 0.5f},
    };
    for (const Case& c : cases) {
        SliderMemory m = c.memory;
        const SliderGeometry g = row(c.value, 0, 1);
        EXPECT_NEAR(slider_step(c.value, 0, 1, g, c.in, m), c.expected, 1e-5f) << c.what;
    }
    // A drag start stores the anchor it will measure from.
    SliderMemory m;
    slider_step(0.5f, 0, 1, row(0.5f, 0, 1), {.drag_started = true, .press_x = 300}, m);
    ASSERT_TRUE(m.anchor_value && m.anchor_x);
    EXPECT_FLOAT_EQ(*m.anchor_x, 300);
    EXPECT_NEAR(*m.anchor_value, (300 - 95) / 246.0f, 1e-6f);
}

TEST(ParamSlider, ValueTexts) {
    struct Case {
        SliderDisplay rule;
        float value, min, max;
        std::string expected;
    };
    const Case cases[] = {
        {SliderDisplay::Whole, -0.3f, -10, 10, "-0"},
        {SliderDisplay::Whole, 500, 1, 400, "500"},
        {SliderDisplay::Hundredths, 0.5f, 0, 1, "50"},
        {SliderDisplay::SignedDegrees180, 0.5f, -1, 1, "+90\xC2\xB0"},
        {SliderDisplay::Degrees, -45, -45, 45, "-45\xC2\xB0"},
        {SliderDisplay::OneDecimal, 1.25f, 0.8f, 2.5f, "1.2"},
        {SliderDisplay::OneDecimalX100, 0.03f, 0.005f, 0.25f, "3.0"},
        {SliderDisplay::Thousandths, 0.02f, 0, 0.08f, "20"},
        {SliderDisplay::AdjustRule, 90, -180, 180, "90"},
        {SliderDisplay::AdjustRule, 0.3f, -1, 1, "30"},
    };
    for (const Case& c : cases) {
        char buf[32];
        const std::size_t n = slider_text(c.rule, c.value, c.min, c.max, buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), c.expected);
    }
    char tiny[3];
    EXPECT_EQ(slider_text(SliderDisplay::Whole, 12345, 0, 1e6f, tiny, sizeof tiny), 2u);
    EXPECT_STREQ(tiny, "12");
}

// The widget in a 400-point window at the origin, driven frame by frame.
class SliderWidget : public testing_support::ImGuiTest {
protected:
    void SetUp() override {
        ImGuiTest::SetUp();
        install_interface_fonts();
        build_font_atlas();
    }
    // One frame with the pointer at x (row centre) and the button state; returns the flag.
    bool frame(float x, bool down, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, 17);
        io.MouseDown[0] = down;
        io.KeyShift = shift;
        bool changed = false;
        window_frame(400, 100, [&] { changed = param_slider("Exposure", value, 0, 1, SliderDisplay::Hundredths); });
        return changed;
    }
    float value = 0.5f;
};

TEST_F(SliderWidget, DragFromTheKnobMovesByTheDisplacement) {
    const float knob = 95 + 123;
    EXPECT_FALSE(frame(knob + 5, false));
    EXPECT_FALSE(frame(knob + 5, true));  // pressed near the knob: no jump
    EXPECT_FLOAT_EQ(value, 0.5f);
    // The toolkit floors pointer positions: whole points keep the sums exact.
    frame(knob + 5 + 41, true);
    frame(knob + 5 + 41, true);
    EXPECT_NEAR(value, 0.5f + 41 / 246.0f, 1e-5f);
    frame(knob + 5 + 41, false);
    EXPECT_NEAR(value, 0.5f + 41 / 246.0f, 1e-5f);  // the release is no click
}

TEST_F(SliderWidget, TheKnobFollowsFromTheThresholdFrameToTheRelease) {
    const float knob = 95 + 123;
    frame(knob, false);
    frame(knob, true);
    frame(knob + 20, true);  // past the drag threshold: the knob is under the pointer at once
    EXPECT_NEAR(value, 0.5f + 20 / 246.0f, 1e-5f);
    frame(knob + 61, false);  // the release came with the last move
    EXPECT_NEAR(value, 0.5f + 61 / 246.0f, 1e-5f);
}

// A quick pull over slow frames: the press has a frame, its moves and its release come in the
// next one. The knob lands where the button went up, from the knob or from a jump on the track,
// also when the release lies off the slider's zone; a release within the drag threshold is
// still a click.
TEST_F(SliderWidget, APullWhoseMovesCameWithTheReleaseEndsAtTheRelease) {
    const float knob = 95 + 123;
    struct Case {
        float press_x, release_x, release_y, expected;
    };
    const Case cases[] = {
        {knob, knob - 61, 17, 0.5f - 61 / 246.0f},             // from the knob, leftwards
        {knob + 4, knob + 4 + 80, 17, 0.5f + 80 / 246.0f},     // near the knob: no jump first
        {150, 150 + 40, 17, (150 - 95) / 246.0f + 40 / 246.0f},  // a jump to the press, then the pull
        {knob, knob + 50, 60, 0.5f + 50 / 246.0f},             // let go below the row
        {knob + 2, knob + 5, 17, 0.5f},                        // within the threshold: a click at the knob
    };
    for (const Case& c : cases) {
        value = 0.5f;
        frame(c.press_x, false);
        frame(c.press_x, true);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(c.release_x, c.release_y);
        io.MouseDown[0] = false;
        window_frame(400, 100, [&] { param_slider("Exposure", value, 0, 1, SliderDisplay::Hundredths); });
        EXPECT_NEAR(value, c.expected, 1e-4f) << c.press_x << " -> " << c.release_x;
        frame(500, false);
        frame(500, false);
    }
}

TEST_F(SliderWidget, ADragLetGoOfByTheEditorMovesNothingMore) {
    // What undo by key does to a held slider: the toolkit lets go of it.
    const float knob = 95 + 123;
    frame(knob, false);
    frame(knob, true);
    frame(knob + 20, true);
    const float held = value;
    ImGui::ClearActiveID();
    frame(knob + 60, true);
    frame(knob + 80, false);
    EXPECT_FLOAT_EQ(value, held);
}

TEST_F(SliderWidget, DoubleClickRestoresTheFirstValue) {
    frame(300, false);
    frame(300, true);
    EXPECT_TRUE(frame(300, false));  // a click moves to the point
    EXPECT_NEAR(value, (300 - 95) / 246.0f, 1e-4f);
    frame(300, true);
    EXPECT_TRUE(frame(300, false));  // the second click of a double click resets
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(SliderWidget, LabelAndValueColumnsIgnoreThePointer) {
    for (float x : {40.0f, 380.0f}) {
        frame(x, false);
        frame(x, true);
        EXPECT_FALSE(frame(x, false));
        EXPECT_FLOAT_EQ(value, 0.5f);
    }
}

}  // namespace
}  // namespace vx

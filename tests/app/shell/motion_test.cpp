// Easing curves, frame-stepped animations, Reduced motion and the colour ramp, driven through a
// headless ImGui context whose frame time the tests set directly.
#include "app/shell/motion.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

namespace vx {
namespace {

// Checks the motion helpers by calling them as a frame loop would and comparing what they return.
// The fixture gives each test a fresh ImGui context with a step of 1/60 s. No ImGui frame is ever
// begun: each call to an animate function counts as one frame and advances its identifier by the
// current DeltaTime. The first call for an identifier records where it rests, so tests make that
// call before changing the goal. The easing and colour ramp tests need no context and use plain
// TEST.
class MotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        // With no file name ImGui neither reads nor writes its settings file, so runs leave
        // nothing on disk.
        ImGui::GetIO().IniFilename = nullptr;
        set_reduced_motion(false);
        // Taking a flag also clears it, so whatever an earlier test raised cannot fail this one's
        // checks that nothing moved.
        take_animation_flag();
        take_repaint_request();
        step(1.0f / 60.0f);
    }
    void TearDown() override {
        set_reduced_motion(false);
        // A test may have replaced ctx_, so this destroys whichever context is current by then.
        ImGui::DestroyContext(ctx_);
    }
    static void step(float dt) { ImGui::GetIO().DeltaTime = dt; }

    ImGuiContext* ctx_ = nullptr;
};

TEST(Easing, EndpointsAreExact) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float t;
        float want;
    };
    for (const Case c : {Case{-1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{-0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{1.5f, 1.0f},
                         Case{nan, 0.0f}}) {
        // Compared without tolerance: outside 0..1 the curves must hold their end values, and NaN
        // must come out as 0 rather than spread into layout.
        EXPECT_EQ(ease_in_out_quart(c.t), c.want) << c.t;
        EXPECT_EQ(ease_out_emphasized(c.t), c.want) << c.t;
        EXPECT_EQ(ease_out_quint(c.t), c.want) << c.t;
    }
}

TEST(Easing, KnownValuesOfTheNamedCurves) {
    EXPECT_NEAR(ease_in_out_quart(0.5f), 0.596f, 0.001f);
    EXPECT_NEAR(ease_out_emphasized(0.25f), 0.779f, 0.001f);
    EXPECT_NEAR(ease_out_quint(0.1f), 0.398f, 0.001f);
}

TEST(Easing, DiagonalControlPointsGiveTheIdentityAndCurvesRiseMonotonically) {
    for (int i = 0; i <= 100; ++i) {
        const float t = i / 100.0f;
        // With the control points on the diagonal, x and y are the same polynomial of the curve
        // parameter, so solving for x = t and reading y gives t back.
        EXPECT_NEAR(cubic_bezier_ease(0.0f, 0.0f, 1.0f, t), t, 1e-4f) << t;
    }
    // Steep and flat stretches push Newton outside 0..1; the bisection must still follow the curve.
    for (auto curve : {ease_in_out_quart, ease_out_emphasized, ease_out_quint}) {
        float prev = 0.0f;
        for (int i = 1; i <= 1000; ++i) {
            const float v = curve(i / 1000.0f);
            // The small slack absorbs the solver's rounding between neighbouring samples.
            EXPECT_GE(v, prev - 1e-4f) << i;
            EXPECT_LE(v, 1.0f + 1e-4f);
            prev = v;
        }
    }
}

TEST_F(MotionTest, NewValueStartsAtItsGoalWithoutMoving) {
    EXPECT_EQ(animate_value(1, true, 0.2f, 0.2f), 1.0f);
    EXPECT_EQ(animate_value(2, false, 0.2f, 0.2f), 0.0f);
    EXPECT_FALSE(take_animation_flag());
    EXPECT_FALSE(take_repaint_request());
    EXPECT_EQ(animate_value(1, true, 0.2f, 0.2f), 1.0f);  // at its goal: nothing to do
    EXPECT_FALSE(take_animation_flag());
}

TEST_F(MotionTest, PressAndReleaseTakeTheirFrameCountsAt60Hz) {
    const ImGuiID id = 77;
    // Registers the value at rest at 0. Without this call the first pressed call would start at 1
    // and the loop would end after one frame.
    animate_value(id, false, 0.08f, 0.16f);
    int frames = 0;
    float v = 0.0f;
    // The cap of 100 turns a stalled animation into a failed count instead of an endless loop.
    while (v < 1.0f && frames < 100) {
        v = animate_value(id, true, 0.08f, 0.16f);
        ++frames;
        if (frames == 4) {
            EXPECT_NEAR(v, 4 * 0.2083f, 0.001f);
        }
    }
    // One frame is (1/60) / 0.08 = 0.2083 of the way, so four frames reach 0.833 and the fifth is
    // cut off at 1.
    EXPECT_EQ(frames, 5);
    EXPECT_TRUE(take_animation_flag());
    EXPECT_TRUE(take_repaint_request());

    frames = 0;
    while (v > 0.0f && frames < 100) {
        v = animate_value(id, false, 0.08f, 0.16f);
        ++frames;
    }
    // Release takes 0.16 s, or 0.1042 a frame: nine frames leave 0.0625 and the tenth ends at 0.
    EXPECT_EQ(frames, 10);
}

TEST_F(MotionTest, ReversedHalfwayContinuesFromWhereItIsAtTheOtherRate) {
    animate_value(5, false, 0.1f, 0.4f);
    step(0.05f);
    EXPECT_NEAR(animate_value(5, true, 0.1f, 0.4f), 0.5f, 1e-6f);
    // Up by 0.05 / 0.1 = 0.5, then down by 0.05 / 0.4 = 0.125, which leaves 0.375.
    EXPECT_NEAR(animate_value(5, false, 0.1f, 0.4f), 0.375f, 1e-6f);
}

TEST_F(MotionTest, FrameStepIsClampedAndZeroDurationsTakeOneFrame) {
    animate_value(10, false, 1.0f, 1.0f);
    step(0.3f);
    EXPECT_NEAR(animate_value(10, true, 1.0f, 1.0f), 0.05f, 1e-6f);  // 0.3 s counts as 0.05 s
    step(-1.0f);
    EXPECT_NEAR(animate_value(10, true, 1.0f, 1.0f), 0.05f, 1e-6f);  // a negative step moves nothing

    step(1.0f / 60.0f);
    animate_value(11, false, 0.0f, 0.0f);
    EXPECT_EQ(animate_value(11, true, 0.0f, 0.0f), 1.0f);
    // A negative duration behaves like zero: the goal is reached in one call.
    EXPECT_EQ(animate_value(11, false, -2.0f, -2.0f), 0.0f);
}

TEST_F(MotionTest, AppearStartsFromZeroOnceAndThenStays) {
    step(0.02f);
    EXPECT_NEAR(animate_appear(20, 0.2f), 0.1f, 1e-6f);  // the first call is already one step in
    float v = 0.0f;
    for (int i = 0; i < 20; ++i) v = animate_appear(20, 0.2f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(animate_appear(20, 0.2f), 1.0f);

    // A rectangle stored under the identifier is replaced, not misread as a value.
    animate_rect(21, {0, 0, 1, 1}, 0.2f);
    // The step is still 0.02 s, so 0.02 / 0.2 = 0.1, the same as for an identifier never seen.
    EXPECT_NEAR(animate_appear(21, 0.2f), 0.1f, 1e-6f);
}

TEST_F(MotionTest, RectangleEasesToItsTargetAndRetargetsWithoutJumping) {
    const AnimRect a{0, 0, 100, 40};
    const AnimRect b{200, 10, 300, 50};
    EXPECT_EQ(animate_rect(30, a, 0.22f), a);  // first sight: already there
    // Cleared here so that the later check speaks only for the move to b.
    take_animation_flag();

    AnimRect shown = animate_rect(30, b, 0.22f);
    EXPECT_GT(shown.min_x, 0.0f);
    EXPECT_LT(shown.min_x, 200.0f);
    EXPECT_TRUE(take_animation_flag());

    // A target that moves every frame: each frame's rectangle stays close to the previous one.
    for (int i = 0; i < 60; ++i) {
        const AnimRect target{200.0f + 10.0f * i, 10, 300.0f + 10.0f * i, 50};
        const AnimRect next = animate_rect(30, target, 0.22f);
        // The target moves 10 a frame; the bound of 60 leaves room to catch up but not to jump,
        // and the next check rules out slipping backwards.
        EXPECT_LT(std::fabs(next.min_x - shown.min_x), 60.0f) << i;
        EXPECT_GE(next.min_x, shown.min_x - 1e-3f) << i;
        shown = next;
    }
    AnimRect last{};
    for (int i = 0; i < 30; ++i) last = animate_rect(30, {900, 0, 1000, 40}, 0.22f);
    // Thirty frames are 0.5 s, well past the 0.22 s duration, so the rectangle must rest exactly
    // on its target, with no rounding left over.
    EXPECT_EQ(last, (AnimRect{900, 0, 1000, 40}));
}

TEST_F(MotionTest, ReducedMotionJumpsToGoalsAndLeavesTheFlagClear) {
    animate_value(40, false, 0.3f, 0.3f);
    animate_rect(41, {0, 0, 10, 10}, 0.3f);
    animate_rect(42, {0, 0, 10, 10}, 0.3f);
    animate_rect(42, {50, 0, 60, 10}, 0.3f);  // mid-run when the choice is made
    // The run just started has raised both flags; they are emptied so the checks at the end see
    // only calls made under reduced motion.
    take_animation_flag();
    take_repaint_request();

    set_reduced_motion(true);
    EXPECT_TRUE(reduced_motion_enabled());
    EXPECT_EQ(animate_value(40, true, 0.3f, 0.3f), 1.0f);
    EXPECT_EQ(animate_rect(41, {100, 100, 110, 110}, 0.3f), (AnimRect{100, 100, 110, 110}));
    // The target is the same as before the switch, so a run already under way must be cut short
    // too, not just new ones.
    EXPECT_EQ(animate_rect(42, {50, 0, 60, 10}, 0.3f), (AnimRect{50, 0, 60, 10}));
    EXPECT_EQ(animate_appear(43, 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(press_scale(44, true), 0.96f);
    EXPECT_FALSE(take_animation_flag());
    EXPECT_FALSE(take_repaint_request());
}

TEST_F(MotionTest, PressAndHoverKeepSeparateStatePerWidget) {
    // Both animations of a widget are kept by identifier, so equal ones would make press and hover
    // overwrite each other's progress.
    EXPECT_NE(press_id(100), hover_id(100));
    EXPECT_NE(press_id(100), press_id(101));
    EXPECT_EQ(press_scale(100, false), 1.0f);
    EXPECT_EQ(hover_amount(100, false), 0.0f);
    float s = 1.0f, h = 0.0f;
    for (int i = 0; i < 20; ++i) {
        s = press_scale(100, true);
        h = hover_amount(100, true);
    }
    EXPECT_FLOAT_EQ(s, 0.96f);
    EXPECT_EQ(h, 1.0f);
    EXPECT_EQ(hover_amount(101, false), 0.0f);  // a neighbour is untouched
}

TEST_F(MotionTest, StateDoesNotOutliveItsContext) {
    animate_value(50, false, 1.0f, 1.0f);
    animate_value(50, true, 1.0f, 1.0f);  // now part-way
    // The old context has to go first: CreateContext makes the new one current only when no other
    // is.
    ImGui::DestroyContext(ctx_);
    ctx_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Had the state survived, this third call would return about 0.033, two steps of 1/60.
    EXPECT_EQ(animate_value(50, true, 1.0f, 1.0f), 1.0f);  // unseen in the new context
}

TEST(ProgressColorRamp, KeyPointsOfTheRamp) {
    struct Case {
        float x;
        Rgba want;
    };
    // Inputs below 0 and above 1 take the colours of the ends, white and black.
    for (const Case c : {Case{-1.0f, {255, 255, 255, 255}}, Case{0.0f, {255, 255, 255, 255}},
                         Case{0.06f, {255, 0, 0, 255}}, Case{1.0f, {0, 0, 0, 255}}, Case{2.0f, {0, 0, 0, 255}}}) {
        EXPECT_EQ(progress_color_ramp(c.x), c.want) << c.x;
    }
    // Half-saturated red is encoded with the sRGB curve, not linearly: 0.5 linear is 188.
    const Rgba half = progress_color_ramp(0.03f);
    EXPECT_EQ(half[0], 255);
    // White turns to red over the first 0.06, so 0.03 is halfway: red stays full while green and
    // blue stand at 0.5 linear.
    EXPECT_NEAR(half[1], 188, 1);
    // A third of a turn is green.
    const Rgba green = progress_color_ramp(0.06f + (1.0f / 3.0f) / 0.83f * 0.84f);
    // The input is about 0.397: after 0.06 the hue covers 0.83 of a turn over the next 0.84, so
    // 0.337 further on it has gone one third.
    EXPECT_LE(green[0], 2);
    EXPECT_EQ(green[1], 255);
    EXPECT_LE(green[2], 2);
}

}  // namespace
}  // namespace vx

// Callout: the body, outline and picture measures of every style, the tail's side, Shout's empty
// tail room, Whisper's dashes, the opaque bubble whatever its fourth byte, an empty text, a
// large bubble made on the pool, and the bubble worked out near its edges against every pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/creative/callout.hpp"
#include "tests/engine/creative/creative_fixture.hpp"

namespace vx {
namespace {

TEST(Callout, MeasuresOfEveryStyle) {
    struct Case {
        CalloutStyle style;
        float w, h;
    };
    // A 100 x 50 text at size 20: 1.2 s = 24.
    const Case cases[] = {
        {CalloutStyle::Speech, 124.0f * 1.25f, 74.0f * 1.3f},
        {CalloutStyle::Thought, 124.0f * 1.3f, 74.0f * 1.45f},
        {CalloutStyle::Box, 124.0f, 50.0f + 19.2f},
        {CalloutStyle::Shout, 124.0f * 1.45f, 74.0f * 1.6f},
        {CalloutStyle::Whisper, 124.0f * 1.25f, 74.0f * 1.3f},
    };
    ASSERT_EQ(std::size(cases), kCalloutStyleCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kCalloutStyles[std::size_t(c.style)].label));
        const CalloutGeometry g = callout_geometry(c.style, 100.0f, 50.0f, 20.0f);
        EXPECT_NEAR(g.w, c.w, 1e-3f);
        EXPECT_NEAR(g.h, c.h, 1e-3f);
        EXPECT_FLOAT_EQ(g.o, 2.0f);
        EXPECT_EQ(g.W, std::uint32_t(std::ceil(c.w + 8.0f)));
        EXPECT_EQ(g.H, std::uint32_t(std::ceil(c.h * 1.55f + 8.0f)));
        EXPECT_FLOAT_EQ(g.cx, 2.0f * 2.0f + c.w / 2.0f);
    }
    EXPECT_FLOAT_EQ(callout_geometry(CalloutStyle::Speech, 10, 10, 10.0f).o, 2.0f);
    EXPECT_FLOAT_EQ(callout_geometry(CalloutStyle::Speech, 10, 10, 100.0f).o, 8.0f);
}

CalloutSpec spec_of(CalloutStyle style, bool tail_left = false) {
    CalloutSpec s;
    s.text = "Hi";
    s.size = 30.0f;
    s.bubble = {250, 240, 200, 0};  // the fourth byte is not read
    s.outline = 0xFF201010u;
    s.text_colour = 0xFF00C000u;
    s.style = style;
    s.tail_left = tail_left;
    return s;
}

TEST(Callout, OpaqueBubbleAndTheTailSide) {
    for (const CalloutStyleInfo& info : kCalloutStyles) {
        SCOPED_TRACE(std::string(info.label));
        const RgbaBitmap right = render_callout(spec_of(info.style, false));
        const RgbaBitmap left = render_callout(spec_of(info.style, true));
        ASSERT_EQ(right.width, left.width);
        ASSERT_EQ(right.height, left.height);
        // The body's middle row is the same either way; the tail room differs where there is a tail.
        const std::uint32_t W = right.width, H = right.height;
        const float o = 2.4f;
        const float h = float(H - std::uint32_t(std::ceil(4.0f * o))) / 1.55f;
        const auto mid = std::uint32_t(2.0f * o + h / 2.0f);
        for (std::uint32_t x = 0; x < W; ++x) ASSERT_EQ(right.pixel(x, mid)[3], left.pixel(x, mid)[3]) << x;
        bool room_differs = false, room_painted = false;
        const auto below = std::uint32_t(2.0f * o + h + 3.0f);
        for (std::uint32_t y = below; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                room_differs |= right.pixel(x, y) != left.pixel(x, y);
                room_painted |= right.pixel(x, y)[3] != 0;
            }
        EXPECT_EQ(room_differs, info.tail);
        EXPECT_EQ(room_painted, info.tail);
        // Deep inside the body: the bubble colour, opaque although its fourth byte is 0.
        const Rgba centre = right.pixel(W / 2, std::uint32_t(2.0f * o + h * 0.2f));
        EXPECT_EQ(centre, Rgba({250, 240, 200, 255}));
        // The right tail's tip lies right of the middle, the left one's left of it.
        if (info.tail) {
            const auto tip_row = std::uint32_t(2.0f * o + h + 0.4f * h);
            std::uint32_t r_min = W, l_max = 0;
            for (std::uint32_t x = 0; x < W; ++x) {
                if (right.pixel(x, tip_row)[3]) r_min = std::min(r_min, x);
                if (left.pixel(x, tip_row)[3]) l_max = std::max(l_max, x);
            }
            EXPECT_GT(r_min, W / 2);
            EXPECT_LT(l_max, W / 2);
        }
    }
}

// A 24-megapixel photo's bubble is drawn in bands over the pool: every style, either tail, the
// same bytes as on one thread.
TEST(Callout, LargeBubblesAreTheSameOnOneThread) {
    for (const CalloutStyleInfo& info : kCalloutStyles)
        for (bool left : {false, true}) {
            SCOPED_TRACE(std::string(info.label) + (left ? " left" : " right"));
            CalloutSpec s = spec_of(info.style, left);
            s.text = "What a view!";
            s.size = 160.0f;
            EXPECT_TRUE(creative_fixture::same_on_one_thread([&] { return render_callout(s); }));
        }
}

// The usual bubble, worked out only where its edge or tail passes, is the bubble worked out at
// every pixel: every style, either tail, sizes from a small one to a 24-megapixel photo's, one
// line of text and two.
TEST(Callout, NearTheEdgesIsEveryPixel) {
    for (const CalloutStyleInfo& info : kCalloutStyles)
        for (bool left : {false, true})
            for (float size : {9.0f, 30.0f, 280.0f})
                for (const char* text : {"What a view!", "Two\nlines"}) {
                    SCOPED_TRACE(std::string(info.label) + (left ? " left " : " right ") + std::to_string(size) + " " +
                                 text);
                    CalloutSpec s = spec_of(info.style, left);
                    s.text = text;
                    s.size = size;
                    const RgbaBitmap usual = render_callout(s);
                    const RgbaBitmap every = render_callout(s, CalloutFill::EveryPixel);
                    ASSERT_EQ(usual.width, every.width);
                    ASSERT_EQ(usual.height, every.height);
                    std::size_t differ = 0;
                    for (std::size_t i = 0; i < usual.pixels.size(); ++i) differ += usual.pixels[i] != every.pixels[i];
                    EXPECT_EQ(differ, 0u);
                }
}

TEST(Callout, WhisperDashesAlternateAlongTheOutline) {
    CalloutSpec s = spec_of(CalloutStyle::Whisper);
    s.size = 50.0f;  // o = 4, dashes 16 px
    const RgbaBitmap b = render_callout(s);
    const float o = 4.0f;
    int outline = 0, bubble_in_band = 0;
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) {
            const Rgba p = b.pixel(x, y);
            if (p[3] != 255) continue;
            const bool odd = std::int64_t((float(x) + 0.5f + float(y) + 0.5f) / (4.0f * o)) % 2 == 1;
            if (p[0] == 0x10 && p[1] == 0x10 && p[2] == 0x20) {
                ++outline;
                EXPECT_TRUE(odd) << x << "," << y;
            }
            if (p == Rgba({250, 240, 200, 255}) && odd) ++bubble_in_band;
        }
    EXPECT_GT(outline, 50);
    // Speech draws the same band in the outline colour everywhere: more of it.
    const RgbaBitmap speech = render_callout([&] {
        CalloutSpec t = s;
        t.style = CalloutStyle::Speech;
        return t;
    }());
    int speech_outline = 0;
    for (std::size_t k = 0; k < speech.pixel_count(); ++k)
        speech_outline += speech.pixels[k * 4] == 0x10 && speech.pixels[k * 4 + 3] == 255;
    EXPECT_GT(speech_outline, outline + outline / 2);
    (void)bubble_in_band;
}

TEST(Callout, TheTextIsDrawnInTheBodysCentreAndSizesIt) {
    CalloutSpec s = spec_of(CalloutStyle::Box);
    s.text = "Hello";
    const RgbaBitmap one = render_callout(s);
    s.text = "Hello there";
    const RgbaBitmap longer = render_callout(s);
    EXPECT_GT(longer.width, one.width);
    EXPECT_EQ(longer.height, one.height);
    s.text = "Hello\nthere";
    EXPECT_GT(render_callout(s).height, one.height);
    // The text colour appears, and only around the middle of the body.
    int green = 0;
    for (std::uint32_t y = 0; y < one.height; ++y)
        for (std::uint32_t x = 0; x < one.width; ++x) {
            const Rgba p = one.pixel(x, y);
            if (p[1] > 150 && p[0] < 60 && p[2] < 60) {
                ++green;
                EXPECT_GT(x, one.width / 8);
                EXPECT_LT(x, one.width * 7 / 8);
            }
        }
    EXPECT_GT(green, 20);
}

TEST(Callout, EmptyTextAndBrokenSizesStillGiveABubble) {
    CalloutSpec s = spec_of(CalloutStyle::Box);
    s.text.clear();
    const RgbaBitmap b = render_callout(s);
    EXPECT_GT(b.width, 30u);
    EXPECT_GT(b.height, 30u);
    for (float size : {0.0f, -4.0f, std::nanf("")}) {
        s.size = size;
        const RgbaBitmap x = render_callout(s);
        EXPECT_GT(x.width, 10u) << size;
    }
}

}  // namespace
}  // namespace vx

// The pointer pacer: each button changes at most once a frame, in the order the events came,
// the pointer sits where the frame's events happened, and frames are asked for while changes
// wait or a change has not been drawn yet.
#include "app/shell/pointer_pacing.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

namespace vx {
namespace {

TEST(PointerPacer, ButtonsChangeOnceAFrame) {
    struct Case {
        const char* name;
        std::vector<PointerButtonEvent> events;  // all arrive before the first frame
        std::vector<std::string> frames;         // per frame: primary and secondary, 'd' down, 'u' up
        std::vector<bool> wants;                 // wants_frame() after each frame
    };
    const Case cases[] = {
        {"tap", {{0, true}, {0, false}}, {"uu", "du", "uu", "uu"}, {false, true, true, false}},
        {"double tap", {{0, true}, {0, false}, {0, true}, {0, false}}, {"uu", "du", "uu", "du", "uu", "uu"},
         {false, true, true, true, true, false}},
        {"press held", {{0, true}}, {"uu", "du", "du"}, {false, true, false}},
        {"two buttons together", {{0, true}, {1, true}, {1, false}}, {"uu", "dd", "du", "du"},
         {false, true, true, false}},
        {"unknown buttons ignored", {{7, true}, {-1, true}}, {"uu", "uu"}, {false, false}},
    };
    for (const Case& c : cases) {
        ImGuiIO io;
        PointerPacer pacer;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            if (f == 1)
                for (const PointerButtonEvent& e : c.events) pacer.push(e);
            pacer.deliver(io);
            std::string got;
            for (int b = 0; b < 2; ++b) got += io.MouseDown[b] ? 'd' : 'u';
            EXPECT_EQ(got, c.frames[f]) << c.name << ", frame " << f;
            EXPECT_EQ(pacer.wants_frame(), c.wants[f]) << c.name << ", frame " << f;
        }
    }
}

TEST(PointerPacer, PointerSitsWhereTheFramesEventsHappened) {
    ImGuiIO io;
    io.MousePos = ImVec2(500, 500);
    PointerPacer pacer;
    pacer.push({0, true, 10, 20});
    pacer.push({0, false, 30, 40});
    pacer.deliver(io);
    EXPECT_EQ(io.MousePos.x, 10);
    EXPECT_EQ(io.MousePos.y, 20);
    pacer.deliver(io);
    EXPECT_EQ(io.MousePos.x, 30);
    EXPECT_EQ(io.MousePos.y, 40);
    // Without events the platform's pointer and button state stand.
    io.MousePos = ImVec2(7, 8);
    io.MouseDown[2] = true;
    pacer.deliver(io);
    EXPECT_EQ(io.MousePos.x, 7);
    EXPECT_TRUE(io.MouseDown[2]);
    EXPECT_TRUE(pacer.wants_frame());  // the middle button changed
}

}  // namespace
}  // namespace vx

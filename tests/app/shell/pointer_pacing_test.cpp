// The pointer and key pacers: each button or key changes at most once a frame, in the order the
// events came, the pointer sits where the frame's events happened, a chord's modifier is held in
// the frame its key goes down, and frames are asked for while changes wait or a change has not
// been drawn yet.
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
        {"double tap",
         {{0, true}, {0, false}, {0, true}, {0, false}},
         {"uu", "du", "uu", "du", "uu", "uu"},
         {false, true, true, true, true, false}},
        {"press held", {{0, true}}, {"uu", "du", "du"}, {false, true, false}},
        {"two buttons together",
         {{0, true}, {1, true}, {1, false}},
         {"uu", "dd", "du", "du"},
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

// Codes as a window system would give them: 1 and 2 the control keys, 3 shift, 10 and 11 letters.
constexpr int kCtrl = 1, kShift = 3, kA = 10, kB = 11;
const KeyPacer::ModifierKeys kModifiers{{kCtrl, 2}, {kShift, 4}, {5, 6}, {7, 8}};

KeyEvent key(int code, bool down, Key press = Key::Unknown, Modifiers mods = {}) {
    KeyEvent e{code, down, std::nullopt};
    if (press != Key::Unknown) e.press = KeyPress{press, mods, false, code};
    return e;
}

TEST(KeyPacer, KeysChangeOnceAFrameAndChordsKeepTheirModifier) {
    const Modifiers ctrl{true, false, false};
    struct Case {
        const char* name;
        std::vector<KeyEvent> events;     // all arrive before the first frame
        std::vector<std::string> frames;  // per frame: Ctrl flag, A, B ('d' down, 'u' up), then the presses
        std::vector<bool> wants;
    };
    const Case cases[] = {
        {"ctrl+a in one burst",
         {key(kCtrl, true), key(kA, true, Key::A, ctrl), key(kA, false), key(kCtrl, false)},
         {"uuu", "ddu ^A", "uuu", "uuu"},
         {false, true, true, false}},
        {"ctrl let go before its key, as xdotool sends a chord",
         {key(kCtrl, true), key(kA, true, Key::A, ctrl), key(kCtrl, false), key(kA, false)},
         {"uuu", "ddu ^A", "uuu", "uuu"},
         {false, true, true, false}},
        {"a key waiting behind another stays up until its frame",
         {key(kShift, true), key(kA, true, Key::A), key(kA, false), key(kB, true, Key::B)},
         {"uuu", "udu A", "uud B", "uud"},
         {false, true, true, false}},
        {"a tapped twice",
         {key(kA, true, Key::A), key(kA, false), key(kA, true, Key::A), key(kA, false)},
         {"uuu", "udu A", "uuu", "udu A", "uuu", "uuu"},
         {false, true, true, true, true, false}},
        {"auto-repeat never waits",
         {key(kA, true, Key::A), key(kA, true, Key::A), key(kB, true, Key::B)},
         {"uuu", "udd A A B", "udd"},
         {false, true, false}},
        {"keys outside the table ignored", {key(-1, true), key(512, true)}, {"uuu", "uuu"}, {false, false}},
    };
    for (const Case& c : cases) {
        ImGuiIO io;
        KeyPacer pacer(kModifiers);
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            if (f == 1) {
                for (const KeyEvent& e : c.events) {
                    pacer.push(e);
                    // The toolkit's own handler has already applied every event when the frame starts.
                    if (e.key >= 0 && e.key < KeyPacer::kKeys) io.KeysDown[e.key] = e.down;
                }
            }
            const std::vector<KeyPress> presses = pacer.deliver(io);
            std::string got;
            got += io.KeyCtrl ? 'd' : 'u';
            for (int k : {kA, kB}) got += io.KeysDown[k] ? 'd' : 'u';
            for (const KeyPress& p : presses)
                got += std::string(" ") + (p.mods.ctrl ? "^" : "") + char('A' + int(p.key) - int(Key::A));
            EXPECT_EQ(got, c.frames[f]) << c.name << ", frame " << f;
            EXPECT_EQ(pacer.wants_frame(), c.wants[f]) << c.name << ", frame " << f;
        }
    }
}

// The modifier went down in an earlier frame; its key and its release arrive together.
TEST(KeyPacer, AModifierHeldSinceAnEarlierFrameStaysHeldForItsKey) {
    ImGuiIO io;
    KeyPacer pacer(kModifiers);
    auto arrive = [&](const KeyEvent& e) {
        pacer.push(e);
        io.KeysDown[e.key] = e.down;  // as the toolkit's own handler leaves it
    };
    arrive(key(kCtrl, true));
    pacer.deliver(io);
    EXPECT_TRUE(io.KeyCtrl);
    arrive(key(kA, true, Key::A, {true, false, false}));
    arrive(key(kCtrl, false));
    arrive(key(kA, false));
    EXPECT_EQ(pacer.deliver(io).size(), 1u);
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_TRUE(io.KeysDown[kA]);
    pacer.deliver(io);
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_FALSE(io.KeysDown[kA]);
}

TEST(KeyPacer, KeysWithoutEventsFollowThePlatform) {
    ImGuiIO io;
    KeyPacer pacer(kModifiers);
    io.KeysDown[kShift] = true;  // held since before: the flag follows the key
    EXPECT_TRUE(pacer.deliver(io).empty());
    EXPECT_TRUE(io.KeyShift);
    EXPECT_TRUE(pacer.wants_frame());
    io.KeysDown[kShift] = false;  // the toolkit let it go (focus lost): nothing holds it down
    pacer.deliver(io);
    EXPECT_FALSE(io.KeyShift);
    pacer.deliver(io);
    EXPECT_FALSE(pacer.wants_frame());
}

}  // namespace
}  // namespace vx

// The canvas gesture frame on a headless App, driven through the frame's input record: the
// pointer sample and its widened forms, both dispatches with the previous pointer, the first
// taker and the stop hook, the pick rule, the mappings, the input queries and the option-sheet
// height of every tool.
#include "app/framework/canvas_gesture.hpp"

#include "app/tools/crop.hpp"
#include "app/tools/effects.hpp"
#include "app/tools/fliprotate.hpp"
#include "app/tools/layeredit.hpp"
#include "app/tools/markup.hpp"
#include "app/tools/pen.hpp"
#include "app/tools/resize.hpp"
#include "app/tools/upscale.hpp"

#include <gtest/gtest.h>

#include <span>

#include "app/framework/option_sheet.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_target.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/creative/decorative_brushes.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

// What the test rows saw.
struct Seen {
    int frames = 0, stops = 0, edit_frames = 0;
    PointerSample last;
    ScreenPoint segment_start{0, 0};
    PointerAnswer answer = PointerAnswer::Taken;
};
Seen seen;

PointerAnswer record(EditorContext&, const CanvasFrame& f) {
    ++seen.frames;
    seen.last = f.sample;
    seen.segment_start = f.segment_start;
    return seen.answer;
}
PointerAnswer record_edit(EditorContext&, const CanvasFrame&) {
    ++seen.edit_frames;
    return PointerAnswer::Taken;
}
void count_stop(EditorContext&) { ++seen.stops; }

constexpr ToolHooks kFirstRow{.canvas = {.dispatch = CanvasDispatch::First, .pointer = record, .stop = count_stop}};
constexpr ToolHooks kFirstPassingRow{
    .canvas = {.dispatch = CanvasDispatch::First, .edit_gestures = true, .pointer = record, .stop = count_stop}};
constexpr ToolHooks kSecondRow{.canvas = {.dispatch = CanvasDispatch::Second, .pointer = record, .stop = count_stop}};
constexpr ToolHooks kEditRow{.canvas = {.dispatch = CanvasDispatch::First, .pointer = record_edit}};

// A canvas area 400 x 300 at (0, 56) over a 200 x 100 document at zoom 2, no pan.
class CanvasGesture : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        harness_ = std::make_unique<HeadlessHarness>(LaunchOptions{});
        app().document = Document::new_filled(200, 100, Rgba{255, 255, 255, 255});
        app().zoom = 2.0f;
        app().pan = {0.0f, 0.0f};
        app().fit_view = false;
        seen = {};
    }
    void TearDown() override {
        harness_.reset();
        ShellTest::TearDown();
    }
    App& app() { return harness_->app(); }

    enum class Event { None, Hover, Press, Drag, Release, Tap, KeyClick };
    static CanvasInput input(Event e, ScreenPoint at = {220, 206}) {
        CanvasInput in;
        in.pointer = at;
        in.hovered = true;
        in.hover_pos = at;
        switch (e) {
            case Event::None:
                in.hovered = false;
                in.hover_pos.reset();
                break;
            case Event::Hover: break;
            case Event::Press: in.drag_started = in.dragged = in.primary_down = true; break;
            case Event::Drag: in.dragged = in.primary_down = true; break;
            case Event::Release: in.drag_stopped = in.primary_released = true; break;
            case Event::Tap: in.clicked = in.primary_released = true; break;
            case Event::KeyClick: in.synthesised_click = true; break;
        }
        if (e != Event::None && e != Event::Hover) {
            in.interact_pos = at;
            in.press_pos = ScreenPoint{200, 200};
        }
        return in;
    }
    void frame(const ToolHooks& row, const CanvasInput& in) { canvas_dispatch(app(), row, kEditRow, area_, in); }

    CanvasArea area_{0, 56, 400, 356};
    std::unique_ptr<HeadlessHarness> harness_;
};

TEST_F(CanvasGesture, TheSampleOfEachKindOfFrame) {
    struct Case {
        Event event;
        bool press, drag, release, click, press_wide, release_wide;
    } cases[] = {
        {Event::Hover, false, false, false, false, false, false},
        {Event::Press, true, true, false, false, true, false},
        {Event::Drag, false, true, false, false, false, false},
        {Event::Release, false, false, true, false, false, true},
        {Event::Tap, false, false, false, true, true, true},
        {Event::KeyClick, false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.event));
        const auto s = pointer_sample(app(), area_, input(c.event));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->press, c.press);
        EXPECT_EQ(s->drag, c.drag);
        EXPECT_EQ(s->release, c.release);
        EXPECT_EQ(s->click, c.click);
        EXPECT_EQ(s->press_wide(), c.press_wide);
        EXPECT_EQ(s->release_wide(), c.release_wide);
        // (220 - 200) / 2 + 100, (206 - 206) / 2 + 50
        EXPECT_FLOAT_EQ(s->q[0], 110.0f);
        EXPECT_FLOAT_EQ(s->q[1], 50.0f);
    }
    // A drag of the secondary button is no primary press; Shift and Alt are told apart.
    CanvasInput secondary = input(Event::Press);
    secondary.primary_down = false;
    secondary.shift = true;
    const auto s = pointer_sample(app(), area_, secondary);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->press);
    EXPECT_TRUE(s->shift);
    EXPECT_FALSE(s->alt);
    EXPECT_EQ(s->press_origin, (ScreenPoint{200, 200}));
    // The interaction position wins over the hover position.
    CanvasInput both = input(Event::Drag, {240, 206});
    both.hover_pos = ScreenPoint{0, 0};
    EXPECT_FLOAT_EQ(pointer_sample(app(), area_, both)->q[0], 120.0f);
}

TEST_F(CanvasGesture, AFrameWithoutAPositionDoesNothing) {
    app().tool_settings.prev_pointer = {true, {5, 5}};
    frame(kSecondRow, input(Event::None));
    EXPECT_EQ(seen.frames, 0);
    EXPECT_TRUE(app().tool_settings.prev_pointer.held);
    EXPECT_EQ(app().tool_settings.prev_pointer.point, (std::array<float, 2>{5, 5}));
}

TEST_F(CanvasGesture, TheSecondDispatchWidensATapAndKeepsThePreviousPointer) {
    frame(kSecondRow, input(Event::Tap));
    EXPECT_TRUE(seen.last.press_wide());
    EXPECT_TRUE(seen.last.release_wide());
    EXPECT_TRUE(app().tool_settings.prev_pointer.held);  // press' or drag
    // A stroke: the press starts its segment at its origin (200, 200), so the frame that passed
    // the threshold paints from there; each drag frame starts at the previous point.
    frame(kSecondRow, input(Event::Press, {220, 206}));
    EXPECT_EQ(seen.segment_start, (ScreenPoint{100, 47}));
    frame(kSecondRow, input(Event::Drag, {260, 226}));
    EXPECT_EQ(seen.segment_start, (ScreenPoint{110, 50}));
    EXPECT_EQ(app().tool_settings.prev_pointer.point, (std::array<float, 2>{130, 60}));
    frame(kSecondRow, input(Event::Release, {260, 226}));
    EXPECT_EQ(seen.segment_start, (ScreenPoint{130, 60}));
    EXPECT_FALSE(app().tool_settings.prev_pointer.held);
    // After the release the next hover starts its segment at q.
    frame(kSecondRow, input(Event::Hover, {300, 206}));
    EXPECT_EQ(seen.segment_start, (ScreenPoint{150, 50}));
    // A handler that ends the frame early leaves the previous pointer as it was.
    seen.answer = PointerAnswer::TakenEndsFrame;
    frame(kSecondRow, input(Event::Press, {320, 206}));
    EXPECT_EQ(app().tool_settings.prev_pointer.point, (std::array<float, 2>{150, 50}));
    // Tools without a hook in the second dispatch still keep the previous pointer.
    frame(ToolHooks{}, input(Event::Press, {340, 206}));
    EXPECT_TRUE(app().tool_settings.prev_pointer.held);
    EXPECT_EQ(app().tool_settings.prev_pointer.point, (std::array<float, 2>{170, 50}));
}

TEST_F(CanvasGesture, TheFirstDispatchSeesNoPressOnATapAndHandsOnWhatItPasses) {
    app().tool_settings.prev_pointer = {false, {1, 1}};
    frame(kFirstRow, input(Event::Tap));
    EXPECT_FALSE(seen.last.press);
    EXPECT_TRUE(seen.last.click);
    EXPECT_EQ(app().tool_settings.prev_pointer.point, (std::array<float, 2>{1, 1}));  // not written
    seen.answer = PointerAnswer::PassThrough;
    frame(kFirstRow, input(Event::Press));
    EXPECT_EQ(seen.edit_frames, 0);  // the tool does not hand on
    frame(kFirstPassingRow, input(Event::Press));
    EXPECT_EQ(seen.edit_frames, 2);  // the press at its origin, and the move
    seen.answer = PointerAnswer::Taken;
    frame(kFirstPassingRow, input(Event::Drag));
    EXPECT_EQ(seen.edit_frames, 2);  // the first taker owns the pointer
}

TEST_F(CanvasGesture, EveryDragSeesItsEnd) {
    // A pan in the middle of a drag stops the owner once.
    frame(kFirstRow, input(Event::Press));
    frame(kFirstRow, input(Event::Drag));
    canvas_pointer_taken_by_pan(app());
    canvas_pointer_taken_by_pan(app());
    EXPECT_EQ(seen.stops, 1);
    // A drag that ended, or one nobody took, is not stopped.
    frame(kFirstRow, input(Event::Press));
    frame(kFirstRow, input(Event::Release));
    canvas_pointer_taken_by_pan(app());
    seen.answer = PointerAnswer::PassThrough;
    frame(kFirstRow, input(Event::Press));
    canvas_pointer_taken_by_pan(app());
    EXPECT_EQ(seen.stops, 1);
}

// What a row of the first dispatch is handed, edge by edge.
std::vector<PointerSample> edges;
PointerAnswer log_edge(EditorContext&, const CanvasFrame& f) {
    edges.push_back(f.sample);
    return PointerAnswer::Taken;
}
constexpr ToolHooks kLogRow{.canvas = {.dispatch = CanvasDispatch::First, .pointer = log_edge}};

TEST_F(CanvasGesture, ADragStartsAtItsPressAndEndsAtItsRelease) {
    edges.clear();
    struct Edge {
        bool press, drag, release;
        ScreenPoint p;
    };
    auto expect = [](std::initializer_list<Edge> want) {
        ASSERT_EQ(edges.size(), want.size());
        std::size_t i = 0;
        for (const Edge& e : want) {
            SCOPED_TRACE(i);
            EXPECT_EQ(edges[i].press, e.press);
            EXPECT_EQ(edges[i].drag, e.drag);
            EXPECT_EQ(edges[i].release, e.release);
            EXPECT_EQ(edges[i].p, e.p);
            ++i;
        }
        edges.clear();
    };
    // The frame in which the drag passed the threshold: the press where the button went down
    // (200, 200), then the move to the pointer.
    frame(kLogRow, input(Event::Press, {220, 206}));
    expect({{true, true, false, {200, 200}}, {false, true, false, {220, 206}}});
    frame(kLogRow, input(Event::Drag, {240, 206}));
    expect({{false, true, false, {240, 206}}});
    // The release came away from the last move: the move there, then the release.
    frame(kLogRow, input(Event::Release, {260, 230}));
    expect({{false, true, false, {260, 230}}, {false, false, true, {260, 230}}});
    // The button went down and up with no frame of the drag between: the whole drag at once.
    CanvasInput whole = input(Event::Release, {260, 230});
    whole.drag_started = true;
    frame(kLogRow, whole);
    expect({{true, true, false, {200, 200}}, {false, true, false, {260, 230}}, {false, false, true, {260, 230}}});
    // A press at its origin and a release where the last move left the pointer are one edge each.
    CanvasInput press = input(Event::Press, {200, 200});
    frame(kLogRow, press);
    frame(kLogRow, input(Event::Release, {200, 200}));
    expect({{true, true, false, {200, 200}}, {false, false, true, {200, 200}}});

    // Ended while held (an undo; the open tool takes that release): the rest of the drag only
    // hovers, and the next press starts a drag again.
    frame(kLogRow, press);
    frame(kLogRow, input(Event::Drag, {230, 210}));
    edges.clear();
    release_canvas_pointer(app());
    for (const Event e : {Event::Drag, Event::Release}) {
        frame(kLogRow, input(e, {250, 220}));
        ASSERT_FALSE(edges.empty());
        EXPECT_FALSE(edges.back().press || edges.back().drag || edges.back().release);
    }
    edges.clear();
    frame(kLogRow, press);
    expect({{true, true, false, {200, 200}}});
}

// Every tool's drag on slow frames: the grab and the start are where the button went down, the
// end is where it went up, though the first frame came past the threshold and the release away
// from the last move.
class QuickDrag : public test::ToolCanvasTest {};

float alpha_at(const Layer& l, float x, float y) {
    return float(l.bitmap->pixel(std::uint32_t(x - float(l.x)), std::uint32_t(y - float(l.y)))[3]);
}

// The shape frame (40, 20, 100, 50) resized from its knob at (140, 70) to the release at 160.
void resized(App& a, std::uint64_t) {
    const auto& f = a.tool_settings.shape_frame;
    EXPECT_FLOAT_EQ(f[0], 40.0f);
    EXPECT_FLOAT_EQ(f[2], 125.5f);
}
// The 40 x 20 photo at (60, 30) moved from (80, 40) to (110, 45).
void moved(App& a, std::uint64_t photo) {
    const Layer* l = a.document.layer_by_id(photo);
    EXPECT_EQ(l->x, 90);
    EXPECT_EQ(l->y, 35);
}
// A stroke pressed at (20, 50) and released at (140, 50), past its last move at (100, 50).
void stroke_ends(const Layer& l) {
    EXPECT_GT(alpha_at(l, 20, 50), 0.0f) << "start";
    EXPECT_GT(alpha_at(l, 120, 50), 0.0f) << "last segment";
    EXPECT_GT(alpha_at(l, 140, 50), 0.0f) << "end";
}

TEST_F(QuickDrag, EveryGestureGoesFromThePressToTheRelease) {
    struct Case {
        const char* name;
        void (*setup)(App&, std::uint64_t photo);
        ScreenPoint from, first, next, to;  // canvas points
        void (*check)(App&, std::uint64_t photo);
    };
    // The shape knobs: the press 11 points (5.5 canvas px) off the knob, the first frame 10
    // points further.
    const Case cases[] = {
        {"crop corner",
         [](App& a, std::uint64_t) { open_tool(a, Tool::Crop); },
         {200, 100},
         {170, 85},
         {150, 80},
         {140, 70},
         [](App& a, std::uint64_t) {
             const CropRect r = a.tools.working<CropWorking>().rect;
             EXPECT_FLOAT_EQ(r.x, 0.0f);
             EXPECT_FLOAT_EQ(r.width, 140.0f);
             EXPECT_FLOAT_EQ(r.height, 70.0f);
         }},
        {"shape crop knob",
         [](App& a, std::uint64_t) {
             open_tool(a, Tool::ShapeCrop);
             a.tool_settings.shape_frame = {40, 20, 100, 50};
         },
         {134.5f, 70},
         {129.5f, 70},
         {150, 70},
         {160, 70},
         resized},
        {"shape mask knob",
         [](App& a, std::uint64_t) {
             open_tool(a, Tool::ShapeMask);
             a.tool_settings.shape_frame = {40, 20, 100, 50};
         },
         {134.5f, 70},
         {129.5f, 70},
         {150, 70},
         {160, 70},
         resized},
        {"Edit Layer crop corner",
         [](App& a, std::uint64_t photo) {
             a.selected_layer = photo;
             open_tool(a, Tool::LayerEdit);
             a.tools.working<LayerEditWorking>().mode = LayerEditMode::Crop;
             a.tools.working<LayerEditWorking>().crop = {0, 0, 40, 20};
         },
         {100, 50},
         {95, 47},
         {90, 45},
         {85, 42},
         [](App& a, std::uint64_t) {
             EXPECT_EQ(a.tools.working<LayerEditWorking>().crop, (LayerCropRect{0, 0, 25, 12}));
         }},
        {"plain layer move",
         [](App& a, std::uint64_t) { a.selected_layer.reset(); },
         {80, 40},
         {84, 40},
         {95, 40},
         {110, 45},
         moved},
        {"selected layer's body",
         [](App& a, std::uint64_t photo) { a.selected_layer = photo; },
         {80, 40},
         {84, 40},
         {95, 40},
         {110, 45},
         moved},
        {"draw stroke",
         [](App& a, std::uint64_t) {
             open_tool(a, Tool::Draw);
             a.tools.kept<DrawChoices>().pen.size = 6;
         },
         {20, 50},
         {60, 50},
         {100, 50},
         {140, 50},
         [](App& a, std::uint64_t) { stroke_ends(a.document.layers.back()); }},
        {"neon brush",
         [](App& a, std::uint64_t) {
             open_tool(a, Tool::Brushes);
             a.tool_settings.brush_kind = std::uint8_t(BrushKind::Neon);
             a.tool_settings.brush_size = 8;
         },
         {20, 50},
         {60, 50},
         {100, 50},
         {140, 50},
         [](App& a, std::uint64_t) { stroke_ends(*tool_target(a)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        add_photo(RgbaBitmap::filled(40, 20, Rgba{10, 20, 30, 255}), 60, 30);
        c.setup(app(), photo_);
        app().zoom = 2.0f;
        app().pan = {0, 0};
        app().fit_view = false;
        test::pointer_quick_drag(app(), screen(c.from[0], c.from[1]),
                                 {screen(c.first[0], c.first[1]), screen(c.next[0], c.next[1])},
                                 screen(c.to[0], c.to[1]));
        c.check(app(), photo_);
    }
}

TEST_F(CanvasGesture, AStrokeEndsWithItsTool) {
    app().screen = Screen::Editor;
    struct Case {
        const char* name;
        void (*end)(EditorContext&);
    } cases[] = {{"apply", apply_tool}, {"cancel", cancel_tool}, {"open another", [](EditorContext& a) {
                                                                      open_tool(a, Tool::Adjust);
                                                                  }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_tool(app(), Tool::Draw);
        ASSERT_EQ(app().tool, Tool::Draw);
        const Layer& layer = app().document.layers.back();
        app().tools.active_stroke.emplace(*layer.bitmap, BrushParams{});
        app().tool_settings.prev_pointer = {true, {3, 3}};
        c.end(app());
        EXPECT_FALSE(app().tools.active_stroke);
        EXPECT_FALSE(app().tool_settings.prev_pointer.held);
        EXPECT_FALSE(app().canvas.live_preview);
        if (app().tool != Tool::None) cancel_tool(app());
    }
}

TEST_F(CanvasGesture, TheToolsOfEachDispatch) {
    const Tool first[] = {Tool::None,   Tool::Sticker,  Tool::Text,   Tool::Callout, Tool::LayerEdit, Tool::Crop,
                          Tool::Remove, Tool::RemoveBg, Tool::Cutout, Tool::Draw,    Tool::Eraser,    Tool::Markup};
    const Tool hands_on[] = {Tool::Sticker, Tool::Text, Tool::Callout, Tool::LayerEdit};
    const Tool second[] = {Tool::FreeCrop,  Tool::ShapeCrop,   Tool::Dispersion, Tool::Clone,     Tool::Stretch,
                           Tool::Motion,    Tool::Selection,   Tool::Curves,     Tool::Adjust,    Tool::Enhance,
                           Tool::TiltShift, Tool::Perspective, Tool::Resize,     Tool::Transform, Tool::Upscale,
                           Tool::Effects,   Tool::Retouch,     Tool::Fit,        Tool::Brushes,   Tool::Border,
                           Tool::Masks,     Tool::LensFlare,   Tool::ShapeMask,  Tool::Frame,     Tool::Collage};
    const auto listed = [](const auto& list, Tool t) {
        return std::find(std::begin(list), std::end(list), t) != std::end(list);
    };
    for (const auto& [list, dispatch] : {std::pair{std::span<const Tool>(first), CanvasDispatch::First},
                                         std::pair{std::span<const Tool>(second), CanvasDispatch::Second}})
        for (Tool t : list) {
            SCOPED_TRACE(tool_label(t));
            EXPECT_EQ(tool_hooks(t).canvas.dispatch, dispatch);
            EXPECT_EQ(tool_hooks(t).canvas.edit_gestures, listed(hands_on, t));
        }
    // A tool added to the catalogue takes either dispatch, but only the first hands its pointer on
    // to the gestures of "Edit".
    for (const ToolInfo& info : kToolCatalogue)
        if (tool_hooks(info.tool).canvas.edit_gestures)
            EXPECT_EQ(tool_hooks(info.tool).canvas.dispatch, CanvasDispatch::First) << info.label;
}

TEST_F(CanvasGesture, PickActiveLayer) {
    Document& d = app().document;
    d.layers.push_back(new_layer_from_image("photo", LayerKind::Photo, RgbaBitmap(4, 4), 0, 0));
    d.layers.push_back(new_layer_from_image("sticker", LayerKind::Sticker, RgbaBitmap(4, 4), 0, 0));
    const std::uint64_t photo = d.layers[1].id, sticker = d.layers[2].id;
    app().selected_layer = sticker;
    EXPECT_EQ(pick_active_layer(std::uint64_t{777}, app()), 777u);  // given: returned, nothing written
    EXPECT_EQ(app().selected_layer, sticker);
    EXPECT_EQ(pick_active_layer(std::nullopt, app()), sticker);
    app().selected_layer = 987654;  // stale: topmost Photo
    EXPECT_EQ(pick_active_layer(std::nullopt, app()), photo);
    EXPECT_EQ(app().selected_layer, photo);
    d.layers.erase(d.layers.begin() + 1);
    d.layers[0].kind = LayerKind::Background;
    app().selected_layer.reset();  // no Photo: the top layer
    EXPECT_EQ(pick_active_layer(std::nullopt, app()), sticker);
    d.layers.clear();
    EXPECT_EQ(pick_active_layer(std::nullopt, app()), std::nullopt);
    EXPECT_EQ(app().selected_layer, std::nullopt);
}

TEST_F(CanvasGesture, MappingsAndQueries) {
    app().pan = {10.0f, -4.0f};
    const ScreenPoint s = image_to_screen(app(), area_, {50.0f, 25.0f});
    EXPECT_FLOAT_EQ(s[0], (50.0f - 100.0f) * 2.0f + 200.0f + 10.0f);
    EXPECT_FLOAT_EQ(s[1], (25.0f - 50.0f) * 2.0f + 206.0f - 4.0f);
    const ScreenPoint back = screen_to_image(app(), area_, s);
    EXPECT_FLOAT_EQ(back[0], 50.0f);
    EXPECT_FLOAT_EQ(back[1], 25.0f);

    CanvasInput in = input(Event::Drag, {230, 210});
    in.pointer_delta = {3, 4};
    EXPECT_EQ(press_origin(in), (ScreenPoint{200, 200}));
    EXPECT_EQ(drag_delta_total(in), (std::array<float, 2>{30, 10}));
    EXPECT_EQ(pointer_delta(in), (std::array<float, 2>{3, 4}));
    EXPECT_TRUE(button_down(in, PointerButton::Primary));
    EXPECT_FALSE(button_down(in, PointerButton::Middle));
    EXPECT_TRUE(primary_down_or_released(in));
    EXPECT_TRUE(primary_down_or_released(input(Event::Release)));
    EXPECT_FALSE(primary_down_or_released(input(Event::Hover)));
    in.press_pos.reset();
    EXPECT_FALSE(drag_delta_total(in));
    in.zoom_factor = 1.5f;
    in.wheel_y = 20;
    in.alt = true;
    const WheelAndPinch w = wheel_and_pinch(in);
    EXPECT_FLOAT_EQ(zoom_delta(in), 1.5f);
    EXPECT_FLOAT_EQ(w.scroll[1], 20);
    EXPECT_TRUE(w.alt_or_shift);
}

TEST_F(CanvasGesture, TheSheetHeightOfEveryTool) {
    App& a = app();
    auto height = [&](Tool tool, auto&& setup) {
        a.tool = tool;
        a.tool_settings = ToolSettings{};
        a.tools = ToolState{};
        setup();
        const float h = tool_sheet_height(a);
        a.tool = Tool::None;
        return h;
    };
    const auto plain = [] {};
    struct Case {
        Tool tool;
        float height;
    };
    const Case fixed[] = {
        {Tool::None, 0},          {Tool::Crop, 116},      {Tool::FreeCrop, 150},  {Tool::Clone, 150},
        {Tool::Remove, 150},      {Tool::Stretch, 150},   {Tool::Motion, 150},    {Tool::TiltShift, 150},
        {Tool::Resize, 150},      {Tool::Transform, 150}, {Tool::ShapeCrop, 150}, {Tool::Dispersion, 150},
        {Tool::Selection, 194},   {Tool::Curves, 250},    {Tool::Adjust, 128},    {Tool::Enhance, 96},
        {Tool::Perspective, 120}, {Tool::Upscale, 170},   {Tool::Effects, 160},   {Tool::Retouch, 196},
        {Tool::RemoveBg, 196},    {Tool::Cutout, 196},    {Tool::Text, 196},      {Tool::Brushes, 196},
        {Tool::LensFlare, 196},   {Tool::Callout, 196},   {Tool::Eraser, 196},    {Tool::Sticker, 206},
        {Tool::Fit, 130},         {Tool::Border, 160},    {Tool::Masks, 160},     {Tool::Frame, 160},
        {Tool::Draw, 196},        {Tool::ShapeMask, 200}, {Tool::Collage, 200},   {Tool::LayerEdit, 108},
        {Tool::Markup, 178},
    };
    for (const Case& c : fixed) EXPECT_FLOAT_EQ(height(c.tool, plain), c.height) << tool_label(c.tool);
    // Every tool of the catalogue, these and any other, opens a sheet of some height; "Edit" none.
    for (const ToolInfo& t : kToolCatalogue) {
        if (t.tool == Tool::None) continue;
        EXPECT_GT(height(t.tool, plain), 0.0f) << t.label;
    }

    EXPECT_FLOAT_EQ(height(Tool::ShapeCrop, [&] { a.tool_settings.tool_step = 1; }), 120);
    EXPECT_FLOAT_EQ(height(Tool::Dispersion, [&] { a.tool_settings.tool_step = 1; }), 186);
    // Selection's fill colour row is always there (a colour can be chosen before Fill), and the
    // height counts it: 160 or 196 by mode, plus 34.
    EXPECT_FLOAT_EQ(height(Tool::Selection, [&] { a.tool_settings.sel_mode = 3; }), 230);
    EXPECT_FLOAT_EQ(height(Tool::Selection, [&] { a.tool_settings.fill_color = {0, 0, 0, 255}; }), 194);
    // Effects grows by its slider rows (one below index 34, two from it), so they stay in view.
    for (const auto& [index, h] : {std::pair{33, 200.0f}, std::pair{34, 240.0f}})
        EXPECT_FLOAT_EQ(height(Tool::Effects,
                               [&] {
                                   a.tools.kept<EffectsChoices>().sliders_open = true;
                                   a.tools.working<EffectsWorking>().index = std::uint8_t(index);
                               }),
                        h);
    EXPECT_FLOAT_EQ(height(Tool::Draw, [&] { a.tools.kept<DrawChoices>().shape = ShapeKind::Star; }), 236);
    for (const auto& [mode, h] : {std::pair{LayerEditMode::Shadow, 214.0f}, std::pair{LayerEditMode::Crop, 172.0f},
                                  std::pair{LayerEditMode::Opacity, 172.0f}})
        EXPECT_FLOAT_EQ(height(Tool::LayerEdit, [&] { a.tools.working<LayerEditWorking>().mode = mode; }), h);
    for (const auto& [tab, h] : {std::pair{MarkupTab::Shapes, 178.0f}, std::pair{MarkupTab::Text, 214.0f},
                                 std::pair{MarkupTab::Emoji, 236.0f}})
        EXPECT_FLOAT_EQ(height(Tool::Markup, [&] { a.tools.kept<MarkupChoices>().tab = tab; }), h);
}

}  // namespace
}  // namespace vx

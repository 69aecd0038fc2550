// The scripted tool runs of --run on a headless App: each tool opened on a patterned photo, the
// frames run up to the run on frame 3 (and the first step on frame 5), then what the run left:
// its boxes and masks, the choices it made, the jobs it started and the pixels it changed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/framework/layer_actions.hpp"
#include "app/framework/layer_edit_actions.hpp"
#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/tools/crop.hpp"
#include "app/tools/cutout_subject.hpp"
#include "app/tools/effects.hpp"
#include "app/tools/fliprotate.hpp"
#include "app/tools/layeredit.hpp"
#include "app/tools/markup.hpp"
#include "app/tools/pen.hpp"
#include "app/tools/remove.hpp"
#include "app/tools/resize.hpp"
#include "app/tools/sticker.hpp"
#include "app/tools/text.hpp"
#include "app/tools/upscale.hpp"
#include "engine/document/composite.hpp"
#include "engine/draw/shape.hpp"
#include "engine/pixel/filters.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using Rect = std::array<float, 4>;

// Each open() replaces the harness, so one test can go through many tools, each on a fresh App. A
// reference from an earlier open() dies with its harness: copy what a later comparison needs
// before opening again.
class ScriptedRun : public test::ShellTest {
protected:
    void TearDown() override {
        // The App goes before the base class tears down, so none of it is alive while the base
        // undoes its own set-up.
        harness_.reset();
        ShellTest::TearDown();
    }
    // A patterned photo of w x h as the document, the tool opened on it (no tool for None) with
    // the launch options of a scripted run.
    App& open(Tool tool, std::uint32_t w = 240, std::uint32_t h = 160, LaunchOptions launch = {}) {
        // The run flag and the tool name are overwritten whatever the caller passed; step, rect,
        // mask_rect and screenshot stay as given. A test that wants no run has to clear the flag
        // on the App afterwards.
        launch.run = true;
        launch.tool = std::string(tool_info(tool).name);
        // The new harness is built before the assignment destroys the old one, so in a loop two of
        // them are alive for a moment.
        harness_ = std::make_unique<HeadlessHarness>(launch);
        harness_->set_answer_screenshots(false);
        RgbaBitmap photo(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = photo.at(x, y);
                // The products wrap at 256, so the picture has edges and gradients all over and a
                // moved or filtered area differs from what was there. Pixel (100, 60) is 300, 300
                // and 88 * 7 = 616, stored as 44, 44 and 104.
                p[0] = std::uint8_t(x * 3), p[1] = std::uint8_t(y * 5), p[2] = std::uint8_t((x ^ y) * 7), p[3] = 255;
            }
        // The document comes first, since the tool opens on its layer. With None the caller can
        // still add and select layers before opening a tool itself.
        start_document(app(), Document::from_image(std::move(photo), "Photo"), "Photo");
        if (tool != Tool::None) open_tool(app(), tool);
        return app();
    }
    App& app() { return harness_->app(); }
    // Runs frames until the frame counter reaches n.
    void frames_to(std::uint64_t n) {
        while (app().frame_count < n) harness_->run_frames(1);
    }
    // Empty until the first open(), so app() and frames_to() may only be called after it.
    std::unique_ptr<HeadlessHarness> harness_;
};

TEST_F(ScriptedRun, EllipseFillUsesIntegerCoordinatesAndKeepsOtherValues) {
    // The background is 0.25 and not 0, so a fill that cleared the rest of the mask would show.
    FloatMask grid(6, 5, 0.25f);
    fill_ellipse(grid, {0, 0, 4, 4});  // centre (2, 2), radii 2
    // The pixel's own coordinates go into the ellipse equation and the rim counts as inside: (2,
    // 0) gives 0 + (2/2)^2 = 1. With half a pixel added, (4, 2) would give (2.5/2)^2 + (0.5/2)^2 =
    // 1.625 and drop out.
    EXPECT_EQ(grid.at(2, 0), 1.0f);
    EXPECT_EQ(grid.at(0, 2), 1.0f);
    EXPECT_EQ(grid.at(4, 2), 1.0f);
    EXPECT_EQ(grid.at(2, 4), 1.0f);
    EXPECT_EQ(grid.at(0, 0), 0.25f);
    EXPECT_EQ(grid.at(5, 2), 0.25f);
    // The corner of the box is outside the ellipse: 1 + 1 = 2.
    EXPECT_EQ(grid.at(4, 4), 0.25f);
}

TEST_F(ScriptedRun, CropTakesTheCentredSquare) {
    App& a = open(Tool::Crop, 1600, 1000);
    frames_to(3);
    const CropWorking& c = a.tools.working<CropWorking>();
    EXPECT_EQ(c.preset, 1);
    // The square's side is the shorter side of the photo, 1000, which leaves (1600 - 1000) / 2 =
    // 300 on the left and nothing above.
    EXPECT_EQ(c.rect.x, 300.0f);
    EXPECT_EQ(c.rect.y, 0.0f);
    EXPECT_EQ(c.rect.width, 1000.0f);
    EXPECT_EQ(c.rect.height, 1000.0f);
}

TEST_F(ScriptedRun, EffectsFollowTheStep) {
    struct Case {
        std::uint8_t step;
        std::string_view effect, category;
    };
    // Steps 0 to 7 have an effect each; 8 and 9 lie past the last one and fall back to that of
    // step 0.
    const Case cases[] = {
        {0, "Cinematic", "Color"}, {1, "Light Rays", "Light"}, {2, "VHS", "Retro & Glitch"}, {3, "Fisheye", "Lens"},
        {4, "Paper", "Texture"},   {5, "Night", "Filters"},    {6, "Heart Lights", "Light"}, {7, "Twirl", "Distort"},
        {8, "Cinematic", "Color"}, {9, "Cinematic", "Color"},
    };
    for (const Case& c : cases) {
        LaunchOptions o;
        o.step = c.step;
        App& a = open(Tool::Effects, 96, 64, o);
        // A copy of the pixels, taken after the tool opened and before its first frame, because
        // the preview changes what the layer shows.
        const RgbaBitmap before = *a.document.layers.back().bitmap;
        frames_to(3);
        const FilterKind kind = a.tools.working<EffectsWorking>().index;
        EXPECT_EQ(filter_label(kind), c.effect) << int(c.step);
        EXPECT_EQ(effect_category_label(EffectCategory(a.tools.kept<EffectsChoices>().category)), c.category)
            << int(c.step);
        EXPECT_EQ(a.tools.working<EffectsWorking>().strength, 0.9f);
        // The fallback covers the effect only: steps 8 and 9 show Cinematic as step 0 does, yet
        // have the sliders open.
        EXPECT_EQ(a.tools.kept<EffectsChoices>().sliders_open, c.step != 0);
        // The preview shows the effect; Twirl at its middle setting turns by 0 degrees.
        EXPECT_EQ(*a.document.layers.back().bitmap != before, c.effect != "Twirl") << int(c.step);
    }
}

TEST_F(ScriptedRun, RemoveStartsItsJobUnlessAScreenshotWaitsWithoutTheVariable) {
    struct Case {
        bool screenshot;
        const char* variable;
        bool job;
    };
    // A run without a screenshot starts the job whatever the variable; with one, the variable has
    // to be set. The byte 0xFF cannot occur in UTF-8 text, and a variable holding it counts as
    // unset.
    const Case cases[] = {{false, nullptr, true}, {true, nullptr, false}, {true, "1", true}, {true, "\xff", false}};
    for (const Case& c : cases) {
        // In place before open() and until the end of the round, so the App sees the same value
        // from its launch to the run.
        test::ScopedEnv env("VX_REMOVE_RUN", c.variable);
        LaunchOptions o;
        if (c.screenshot) o.screenshot = (root() / "shot.png").string();
        App& a = open(Tool::Remove, 200, 100, o);
        frames_to(3);
        ASSERT_TRUE(a.tools.working<RemoveWorking>());
        // The mask is checked in all four cases: a job held back does not hold back the painting.
        const FloatMask& m = a.tools.working<RemoveWorking>()->removal_mask;
        // The default ellipse (0.17W, 0.2H, 0.1W, 0.25H): centre (44, 32.5).
        EXPECT_EQ(m.at(44, 32), 1.0f);
        EXPECT_EQ(m.at(10, 10), 0.0f);
        EXPECT_EQ(a.job.has_value(), c.job) << c.screenshot << " " << (c.variable ? c.variable : "unset");
    }
}

TEST_F(ScriptedRun, MaskRectReachesRemovesEllipse) {
    LaunchOptions o;
    o.mask_rect = Rect{100, 40, 40, 20};
    App& a = open(Tool::Remove, 200, 100, o);
    frames_to(3);
    const FloatMask& m = a.tools.working<RemoveWorking>()->removal_mask;
    EXPECT_EQ(m.at(120, 50), 1.0f);
    // Just inside the left rim: the given box has its centre at (120, 50) and a horizontal radius
    // of 20, and (19/20)^2 is about 0.90.
    EXPECT_EQ(m.at(101, 50), 1.0f);
    // The centre of the default ellipse stays empty, so the given box replaces the default and
    // does not add to it.
    EXPECT_EQ(m.at(44, 32), 0.0f);
    EXPECT_TRUE(a.job.has_value());
}

TEST_F(ScriptedRun, RectReachesTheCutOutBox) {
    for (Tool tool : {Tool::RemoveBg, Tool::Cutout}) {
        struct Case {
            std::optional<Rect> given;
            Rect box;
        };
        // Without --rect the box leaves 4% of each side free: 0.04 * 200 = 8 and 0.04 * 100 = 4,
        // with 200 - 16 = 184 and 100 - 8 = 92 between.
        for (const Case& c :
             {Case{Rect{20, 10, 100, 60}, Rect{20, 10, 100, 60}}, Case{std::nullopt, Rect{8, 4, 184, 92}}}) {
            LaunchOptions o;
            o.rect = c.given;
            App& a = open(tool, 200, 100, o);
            frames_to(3);
            ASSERT_TRUE(a.tools.working<CutoutWorking>());
            const CutoutState& s = *a.tools.working<CutoutWorking>();
            EXPECT_TRUE(s.has_box);
            // The default comes from fractions that a float cannot hold exactly, hence the
            // tolerance.
            EXPECT_NEAR(s.box.x, c.box[0], 1e-3f);
            EXPECT_NEAR(s.box.y, c.box[1], 1e-3f);
            EXPECT_NEAR(s.box.width, c.box[2], 1e-3f);
            EXPECT_NEAR(s.box.height, c.box[3], 1e-3f);
            EXPECT_TRUE(a.job.has_value()) << tool_info(tool).name;
        }
    }
}

// With --step the first Apply of the two-step tools comes on frame 5; without it nothing does.
TEST_F(ScriptedRun, FirstStepOnFrameFive) {
    for (Tool tool : {Tool::ShapeCrop, Tool::Dispersion, Tool::Motion}) {
        for (std::uint8_t step : {0, 1}) {
            LaunchOptions o;
            o.step = step;
            App& a = open(tool, 240, 160, o);
            frames_to(4);
            // One frame after the run neither round has applied anything; together with the check
            // on frame 5 it pins the Apply to that one frame.
            EXPECT_FALSE(tool_hooks(tool).scripted.step_applied(a));
            frames_to(5);
            EXPECT_EQ(tool_hooks(tool).scripted.step_applied(a), step != 0) << tool_info(tool).name;
            if (tool == Tool::ShapeCrop) {
                EXPECT_EQ(a.tool_settings.shape, 3);
                EXPECT_EQ(a.tool_settings.shape_border, 0.4f);
                // Compared with the step, so the name has to be there after an Apply and must not
                // be there without one.
                EXPECT_EQ(a.document.layers.back().name == "Shape crop", step != 0);
                if (step) {
                    // The cut shape takes the photo's place; it is not a second layer above it.
                    EXPECT_EQ(a.document.layers.size(), 1u);
                }
            } else {
                // Read in both rounds, so the subject mask has to outlast the first Apply: the
                // second step still works from it.
                const FloatMask* subject = subject_mask(a.tool_settings);
                ASSERT_TRUE(subject);
                // The subject ellipse (0.12W, 0.15H, 0.14W, 0.35H): centre (45.6, 52).
                EXPECT_EQ(subject->at(45, 52), 1.0f);
                EXPECT_EQ(subject->at(200, 52), 0.0f);
            }
        }
    }
}

TEST_F(ScriptedRun, DrawPaintsOnlyOnASelectedLayer) {
    for (bool selected : {true, false}) {
        App& a = open(Tool::Draw);
        // Cleared after the tool has opened and before its first frame, so the run on frame 3
        // finds no layer to paint on.
        if (!selected) a.selected_layer.reset();
        const RgbaBitmap before = flatten_document(a.document);
        frames_to(3);
        EXPECT_EQ(flatten_document(a.document) != before, selected);
        EXPECT_EQ(a.tools.kept<DrawChoices>().shape, selected ? std::optional(ShapeKind::Star) : std::nullopt);
        // Without a layer the run leaves the choices alone too: no shape is picked and the pen
        // keeps its size of 24.
        EXPECT_EQ(a.tools.kept<DrawChoices>().pen.size, selected ? 14.0f : 24.0f);
    }
}

// Edit Layer works on the selected layer unless it is the photo under everything; then on a
// smiley "Photo 2" centred on top. The layer turns by -12 degrees, grows by a tenth and takes
// the sub-mode of --step.
TEST_F(ScriptedRun, EditLayerTakesALayerAndTheStepsSubMode) {
    struct Case {
        std::uint8_t step;
        bool own_layer;  // a small layer of its own is selected
        LayerEditMode mode;
        bool restyled;  // its bitmap is drawn again with a border or shadow
    };
    const Case cases[] = {
        {0, false, LayerEditMode::None, false},  {1, false, LayerEditMode::Blend, false},
        {2, false, LayerEditMode::Crop, false},  {3, false, LayerEditMode::Border, true},
        {4, false, LayerEditMode::Shadow, true}, {0, true, LayerEditMode::None, false},
        {3, true, LayerEditMode::Border, true},
    };
    for (const Case& c : cases) {
        LaunchOptions o;
        o.step = c.step;
        // Opened without a tool, so that the patch can be added and selected before Edit Layer
        // looks for its layer.
        App& a = open(Tool::None, 240, 160, o);
        std::optional<std::uint64_t> own;
        if (c.own_layer) {
            a.document.layers.push_back(new_layer_from_image("Patch", LayerKind::Sticker,
                                                             RgbaBitmap::filled(30, 20, Rgba{9, 9, 9, 255}), 50, 40));
            own = a.document.layers.back().id;
            a.selected_layer = own;
        }
        open_tool(a, Tool::LayerEdit);
        // Counted after opening and before the first frame, so a difference comes from the frames
        // up to the run.
        const std::size_t layers = a.document.layers.size();
        frames_to(3);
        // Looked up only now, by the selection the run left: for the photo that is the new "Photo
        // 2", not the layer selected at the start.
        const Layer& l = *a.document.layer_by_id(*a.selected_layer);
        EXPECT_EQ(a.document.layers.size(), c.own_layer ? layers : layers + 1) << int(c.step);
        EXPECT_EQ(l.name, c.own_layer ? "Patch" : "Photo 2");
        EXPECT_EQ(l.rotation, -12.0f);
        EXPECT_FLOAT_EQ(l.sx, 1.1f);
        EXPECT_FLOAT_EQ(l.sy, 1.1f);
        const LayerEditState& st = a.tools.working<LayerEditWorking>();
        EXPECT_EQ(st.mode, c.mode) << int(c.step);
        // kept holds the picture from before the border or shadow, so it exists only in the two
        // modes that draw the bitmap again.
        EXPECT_EQ(st.kept.has_value(), c.restyled);
        if (c.restyled) {
            EXPECT_EQ(st.kept->layer_id, l.id);
            EXPECT_GT(l.width(), st.kept->bitmap->width) << "the border or shadow grows the picture";
        }
        if (c.step == 2) {
            const float w = float(l.width()), h = float(l.height());
            // The crop is in the layer's own pixels, before its turn and scale: a width of 100
            // gives x = 10 and a width of 75, without the factor 1.1.
            EXPECT_EQ(st.crop, (LayerCropRect{0.1f * w, 0.15f * h, 0.75f * w, 0.7f * h}));
        }
        if (!c.own_layer) {
            EXPECT_EQ(l.kind, LayerKind::Photo);
        }
        // A border or shadow makes the bitmap larger after it was centred, so those steps are left
        // out.
        if (!c.own_layer && !c.restyled) {
            // Centred: the smiley's box is as far from the left edge as from the right.
            EXPECT_LE(std::abs(2 * l.x + std::int32_t(l.width()) - 240), 1);
            // Twice the centre is compared, which keeps it in whole numbers. An odd height cannot
            // be centred exactly: 51 rows at y = 54 give 108 + 51 - 160 = -1, hence the allowance
            // of 1.
            EXPECT_LE(std::abs(2 * l.y + std::int32_t(l.height()) - 160), 1);
        }
    }
}

// The three stickers go a fifth of the width apart, a quarter of the height above the middle.
TEST_F(ScriptedRun, StickersInARowAboveTheMiddle) {
    App& a = open(Tool::Sticker, 1000, 800);
    const std::size_t before = a.document.layers.size();
    frames_to(3);
    // Stops the test here if a sticker is missing, since the loop below indexes all three.
    ASSERT_EQ(a.document.layers.size(), before + 3);
    const struct {
        const char* name;
        // The middle is (500, 400); a fifth of the width is 200 and a quarter of the height is
        // 200, so the centres are at x 300, 500 and 700 and y 200.
        float cx, cy;
    } want[] = {{"Heart", 300, 200}, {"Star", 500, 200}, {"Sparkles", 700, 200}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Layer& l = a.document.layers[before + i];
        EXPECT_EQ(l.name, want[i].name);
        EXPECT_EQ(l.kind, LayerKind::Sticker);
        EXPECT_LE(l.width(), 144u);  // 0.18 of the shorter side, trimmed
        // The layer sits on whole pixels, so the centre of a trimmed bitmap can miss the exact
        // point by a fraction.
        EXPECT_NEAR(float(l.x) + float(l.width()) / 2.0f, want[i].cx, 1.0f) << l.name;
        EXPECT_NEAR(float(l.y) + float(l.height()) / 2.0f, want[i].cy, 1.0f) << l.name;
    }
    EXPECT_EQ(a.selected_layer, a.document.layers.back().id);
}

TEST_F(ScriptedRun, ShapeLayerFromTwoPoints) {
    Document doc = Document::new_filled(1000, 800, Rgba{255, 255, 255, 255});
    const std::uint64_t id = add_shape_layer(doc, ShapeKind::Arrow, {100, 200}, {300, 50}, Rgba{1, 2, 3, 255});
    const Layer& l = doc.layers.back();
    EXPECT_EQ(l.id, id);
    EXPECT_EQ(l.name, "Arrow");
    EXPECT_EQ(l.kind, LayerKind::Shape);
    // The corner is the smaller x and y of the two points less a margin of 31 for the stroke and
    // the head: 100 - 31 = 69 and 50 - 31 = 19.
    EXPECT_EQ(l.x, 69);
    EXPECT_EQ(l.y, 19);
    ASSERT_TRUE(l.shape);
    EXPECT_EQ(l.shape->width, 9.0f);
    // The end points are kept relative to the layer's corner: (100 - 69, 200 - 19) and (300 - 69,
    // 50 - 19). The arrow keeps its direction, so a is still the lower left end.
    EXPECT_EQ(l.shape->a, (std::array<float, 2>{31, 181}));
    EXPECT_EQ(l.shape->b, (std::array<float, 2>{231, 31}));
    const std::uint64_t circle = add_shape_layer(doc, ShapeKind::Ellipse, {0, 0}, {5, 5}, Rgba{});
    EXPECT_EQ(circle, doc.layers.back().id);
    EXPECT_EQ(doc.layers.back().name, "Circle");
}

TEST_F(ScriptedRun, MarkupAnnotatesAndShowsTheStepsTab) {
    struct Case {
        std::uint8_t step;
        MarkupTab tab;
        const char* selected;
    };
    // The annotations are the same for each step, which only picks the tab. The Text tab also
    // selects the text layer, and a step past the last tab shows Shapes.
    const Case cases[] = {{0, MarkupTab::Shapes, "Circle"},
                          {1, MarkupTab::Pen, "Circle"},
                          {2, MarkupTab::Text, "Text"},
                          {3, MarkupTab::Emoji, "Circle"},
                          {9, MarkupTab::Shapes, "Circle"}};
    for (const Case& c : cases) {
        LaunchOptions o;
        o.step = c.step;
        App& a = open(Tool::Markup, 400, 300, o);
        frames_to(3);
        std::vector<std::string> names;
        for (const Layer& l : a.document.layers) names.push_back(l.name);
        // Bottom to top; the checks below rely on this order when they take layers 1, 5 and 6 as
        // the Markup, Text and Heart layers.
        EXPECT_EQ(names,
                  (std::vector<std::string>{"Photo", "Markup", "Arrow", "Rectangle", "Circle", "Text", "Heart"}));
        EXPECT_EQ(a.tools.kept<MarkupChoices>().tab, c.tab) << int(c.step);
        EXPECT_EQ(a.document.layer_by_id(*a.selected_layer)->name, c.selected);
        EXPECT_EQ(a.tools.kept<MarkupChoices>().color, (Rgba{229, 57, 53, 255}));
        EXPECT_EQ(a.tools.kept<MarkupChoices>().pen, 2);
        const Layer& markup = a.document.layers[1];
        EXPECT_NE(*markup.bitmap, RgbaBitmap(400, 300)) << "the pen wave is on the Markup layer";
        const Layer& text = a.document.layers[5];
        ASSERT_TRUE(text.text);
        EXPECT_EQ(text.text->text, "Look here!");
        EXPECT_EQ(text.text->background, (std::optional<Rgba>{Rgba{229, 57, 53, 255}}));
        EXPECT_EQ(a.document.layers[6].rotation, 14.0f);
        // The thumbnails are there only when the Emoji tab is the one shown; the other tabs must
        // leave them unmade.
        EXPECT_EQ(c.step == 3, !a.tools.kept<StickerChoices>().thumbs.empty());
    }
}

TEST_F(ScriptedRun, TextCurvesGoldenHour) {
    App& a = open(Tool::Text);
    frames_to(3);
    const TextSpec& spec = a.tools.working<TextWorking>().spec;
    EXPECT_EQ(spec.text, "Golden hour");
    EXPECT_EQ(spec.font, 4u);
    EXPECT_EQ(spec.outline, 4.0f);
    EXPECT_EQ(spec.curve, 0.35f);
    EXPECT_EQ(a.tools.kept<TextChoices>().tab, kTextTabCurve);
    ASSERT_TRUE(a.tools.working<TextWorking>().layer);
    const Layer* layer = a.document.layer_by_id(*a.tools.working<TextWorking>().layer);
    ASSERT_TRUE(layer && layer->text);
    // The spec above is the tool's working copy; the layer's own text shows that it reached the
    // document.
    EXPECT_EQ(layer->text->text, "Golden hour");
}

TEST_F(ScriptedRun, SelectionAndFreeCropPaintTheirEllipses) {
    struct Case {
        Tool tool;
        std::optional<Rect> given;
        std::array<std::uint32_t, 2> inside, outside;
    };
    // The last case gives a box with its centre at (180, 120) and expects nothing at (60, 51), the
    // default's centre.
    const Case cases[] = {
        {Tool::Selection, std::nullopt, {60, 51}, {200, 51}},  // (0.1W, 0.12H, 0.3W, 0.4H): centre (60, 51.2)
        {Tool::FreeCrop, std::nullopt, {45, 52}, {200, 52}},   // (0.12W, 0.15H, 0.14W, 0.35H)
        {Tool::Selection, Rect{150, 100, 60, 40}, {180, 120}, {60, 51}},
    };
    for (const Case& c : cases) {
        LaunchOptions o;
        o.mask_rect = c.given;
        App& a = open(c.tool, 240, 160, o);
        frames_to(3);
        ASSERT_TRUE(a.tool_settings.selection_mask);
        EXPECT_EQ(a.tool_settings.selection_mask->at(c.inside[0], c.inside[1]), 1.0f);
        EXPECT_EQ(a.tool_settings.selection_mask->at(c.outside[0], c.outside[1]), 0.0f);
        if (c.tool == Tool::Selection) {
            EXPECT_EQ(a.tool_settings.sel_mode, 1) << "Ellipse";
        }
    }
}

// Every run that changes pixels leaves a picture other than the tool's own start; the others
// leave it as it was (Enhance and Masks show at their start what their run shows again).
TEST_F(ScriptedRun, RunsThatPaintChangeThePicture) {
    struct Case {
        Tool tool;
        bool changes;
    };
    const Case cases[] = {
        {Tool::None, false},       {Tool::Resize, false},   {Tool::Fit, false},       {Tool::Crop, false},
        {Tool::Clone, true},       {Tool::Stretch, true},   {Tool::Retouch, true},    {Tool::Brushes, true},
        {Tool::Enhance, false},    {Tool::Curves, true},    {Tool::Adjust, true},     {Tool::TiltShift, true},
        {Tool::Perspective, true}, {Tool::Masks, false},    {Tool::LensFlare, true},  {Tool::Callout, true},
        {Tool::Border, true},      {Tool::Frame, true},     {Tool::ShapeMask, true},  {Tool::Effects, true},
        {Tool::Draw, true},        {Tool::Sticker, true},   {Tool::Text, true},       {Tool::Markup, true},
        {Tool::LayerEdit, true},   {Tool::FreeCrop, false}, {Tool::Selection, false}, {Tool::Eraser, false},
    };
    for (const Case& c : cases) {
        App& a = open(c.tool);
        // open() has just set the flag, so it is cleared here, before any frame runs. The baseline
        // then has the same tool and the same number of frames, and what opening the tool draws is
        // in both pictures.
        a.launch.run = false;
        frames_to(4);
        // A flattened copy, because the next open() destroys this App and leaves a dangling.
        const RgbaBitmap opened = flatten_document(a.document);
        App& b = open(c.tool);
        // Past the run on frame 3 and short of the first step on frame 5, so the difference is the
        // run's alone.
        frames_to(4);
        const RgbaBitmap after = flatten_document(b.document);
        EXPECT_EQ(after != opened, c.changes) << tool_info(c.tool).name;
    }
}

}  // namespace
}  // namespace vx

// The example tool, built into a scratch catalogue (never the shipped one) and driven as a user
// drives a tool: opened, its option changed, the canvas tapped, applied as one History step with
// its edit record, and cancelled with the picture put back. It keeps the commented pattern
// compiling and working as the core changes.
#include "app/tools/example_tool.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/screens/samples.hpp"
#include "app/screens/tool_previews.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

const Tool kExample = Tool(kToolCount);
const ToolInfo kScratchRows[] = {
    {kExample, "Example", "example", "Example", "Lighten the layer", "adjust", &kExampleHooks, not_offered(),
     home_card("flower", 7)},
};

class ExampleTool : public test::ShellTest {
protected:
    ScratchToolRows scratch{kScratchRows};
    std::optional<HeadlessHarness> harness;
    App* app_ = nullptr;

    void SetUp() override {
        test::ShellTest::SetUp();
        harness.emplace(LaunchOptions{}, 900.0f, 700.0f);
        app_ = &harness->app();
        start_document(*app_, Document::from_image(RgbaBitmap::filled(64, 48, Rgba{90, 120, 150, 255}), "Photo"),
                       "Photo");
        harness->run_frames(2);
    }
    Rgba pixel() const { return app_->document.layers.front().bitmap->pixel(10, 10); }
};

TEST_F(ExampleTool, OpensTakesItsOptionAndTheCanvasAndAppliesAsOneStep) {
    App& app = *app_;
    HeadlessHarness& h = *harness;
    EXPECT_EQ(tool_label(kExample), "Example");
    const Rgba before = pixel();
    const std::size_t steps = app.history.undo_count();
    open_tool(app, kExample);
    ASSERT_EQ(app.tool, kExample);
    EXPECT_EQ(app.tools.working<ExampleWorking>().target, app.document.layers.front().id);
    h.run_frames(2);  // the sheet and the overlay are drawn
    const Rgba first = pixel();
    EXPECT_GT(first[0], before[0]);  // the first preview at the kept strength

    // The option: a stronger lightening, previewed over the layer as the tool found it.
    app.tools.kept<ExampleChoices>().strength = 0.6f;
    schedule_preview_refresh(app);
    h.run_frames(1);
    EXPECT_GT(pixel()[0], first[0]);

    // The canvas: a tap in the middle of the picture drops the mark.
    h.click_at(450.0f, 350.0f);
    h.run_frames(3);
    EXPECT_EQ(app.tools.working<ExampleWorking>().taps, 1u);
    EXPECT_TRUE(app.tools.working<ExampleWorking>().mark);

    const Rgba applied = pixel();
    apply_tool(app);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(app.history.undo_count(), steps + 1);
    EXPECT_EQ(app.history.undo_label(), "Example");
    EXPECT_EQ(pixel(), applied);
    ASSERT_FALSE(app.document.layers.front().edits.empty());
    EXPECT_EQ(app.document.layers.front().edits.back(), "example strength 60");
    // The working record went as a whole with the tool; the choice stays for the next use.
    EXPECT_FALSE(app.tools.working<ExampleWorking>().mark);
    EXPECT_EQ(app.tools.working<ExampleWorking>().taps, 0u);
    EXPECT_FLOAT_EQ(app.tools.kept<ExampleChoices>().strength, 0.6f);
}

TEST_F(ExampleTool, CancelPutsThePictureBackAndRecordsNothing) {
    App& app = *app_;
    HeadlessHarness& h = *harness;
    const Rgba before = pixel();
    const std::size_t steps = app.history.undo_count();
    open_tool(app, kExample);
    app.tools.kept<ExampleChoices>().strength = 0.8f;
    schedule_preview_refresh(app);
    h.run_frames(1);
    EXPECT_NE(pixel(), before);
    cancel_tool(app);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_EQ(pixel(), before);
    EXPECT_EQ(app.history.undo_count(), steps);
    EXPECT_EQ(app.tools.working<ExampleWorking>().target, 0u);
}

// Its Home card: the row's sample, lightened by the card hook, as the feed builds every card.
TEST_F(ExampleTool, ItsHomeCardIsItsSampleLightened) {
    EXPECT_EQ(tool_preview_sample(kExample), "flower");
    const RgbaBitmap sample = placeholder_image("flower", kToolCardWidth, kToolCardHeight);
    const RgbaBitmap card = tool_preview_image(kExample);
    ASSERT_EQ(card.width, kToolCardWidth);
    ASSERT_EQ(card.height, kToolCardHeight);
    bool darker = false, brighter = false;
    for (std::size_t i = 0; i < card.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        darker |= card.pixels[i] < sample.pixels[i];
        brighter |= card.pixels[i] > sample.pixels[i] + 16;
    }
    EXPECT_FALSE(darker);
    EXPECT_TRUE(brighter);
}

}  // namespace
}  // namespace vx

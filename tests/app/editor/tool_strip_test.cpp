// Tests of the editor's tool strip: its eighteen items with labels and icons, and what a tap
// does on a headless App (the Tools sheet toggle, Add Photo into the picker, a tool tap while a
// job is awaited only closing the sheet).
#include <gtest/gtest.h>

#include <vector>

#include "app/room/app.hpp"
#include "app/room/headless.hpp"
#include "app/editor/tool_strip.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

TEST(ToolStrip, ItemsInOrder) {
    const std::vector<std::string_view> labels = {
        "Add Photo", "Remove BG", "Fit",    "Brushes", "Border", "Tools",      "Effects",    "Retouch", "Sticker",
        "Cutout",    "Text",      "Masks",  "Draw",    "Markup", "Lens Flare", "Shape Mask", "Frame",   "Callout",
    };
    ASSERT_EQ(kStripOrder.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(strip_item_label(kStripOrder[i]), labels[i]);
    EXPECT_EQ(kStripChipWidth * float(kStripOrder.size()), 1260.0f);
}

class StripOnApp : public test::ShellTest {
protected:
    static LaunchOptions options() { return parse_arguments(std::vector<std::string>{}).options; }
};

TEST_F(StripOnApp, ToolsChipTogglesTheSheet) {
    HeadlessHarness h(options());
    App& app = h.app();
    act_on_strip_item(app, kStripTools);
    EXPECT_EQ(app.sheet, Sheet::Tools);
    act_on_strip_item(app, kStripTools);
    EXPECT_EQ(app.sheet, Sheet::None);
}

TEST_F(StripOnApp, AddPhotoOpensThePickerToAddLayers) {
    HeadlessHarness h(options());
    App& app = h.app();
    app.screen = Screen::Editor;
    app.picked.push_back(ImageSource{});
    app.sheet = Sheet::Tools;
    act_on_strip_item(app, kStripAddPhoto);
    EXPECT_EQ(app.screen, Screen::Picker);
    EXPECT_EQ(app.picker_mode, PickerMode::AddPhoto);
    EXPECT_EQ(app.picker_return, Screen::Editor);
    EXPECT_TRUE(app.picked.empty());
    EXPECT_FALSE(app.picker_then_tool);
    EXPECT_EQ(app.sheet, Sheet::None);
}

TEST_F(StripOnApp, ToolTapOpensTheToolUnlessAJobIsAwaited) {
    HeadlessHarness h(options());
    App& app = h.app();
    app.screen = Screen::Editor;
    app.sheet = Sheet::Tools;
    app.job = PendingJob{};
    act_on_strip_item(app, strip_tool(Tool::Effects));
    EXPECT_EQ(app.sheet, Sheet::None);
    EXPECT_EQ(app.tool, Tool::None);
    app.job.reset();
    act_on_strip_item(app, strip_tool(Tool::Effects));
    EXPECT_EQ(app.tool, Tool::Effects);
    act_on_strip_item(app, strip_tool(Tool::Effects));  // the open tool again: nothing
    EXPECT_EQ(app.tool, Tool::Effects);
}

}  // namespace
}  // namespace vx

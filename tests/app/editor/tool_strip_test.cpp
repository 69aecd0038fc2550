// Tests of the editor's tool strip: its items (the catalogue's strip tools and two chips) with
// labels and icons, and what a tap
// does on a headless App (the Tools sheet toggle, Add Photo into the picker, a tool tap while a
// job is awaited only closing the sheet).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "app/editor/tool_strip.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

TEST(ToolStrip, ItemsInOrder) {
    const std::vector<std::string_view> labels = {
        "Add Photo", "Remove BG", "Fit",   "Brushes", "Border", "Tools",      "Effects",    "Retouch", "Sticker",
        "Cutout",    "Text",      "Masks", "Draw",    "Markup", "Lens Flare", "Shape Mask", "Frame",   "Callout",
    };
    std::vector<std::string_view> shown;
    for (const StripItem& item : kStripOrder) shown.push_back(strip_item_label(item));
    // The program's own items keep their order, whatever the catalogue adds between them.
    std::size_t at = 0;
    for (std::string_view label : shown)
        if (at < labels.size() && label == labels[at]) ++at;
    EXPECT_EQ(at, labels.size()) << "missing or out of order: " << labels[std::min(at, labels.size() - 1)];
    // Exactly the catalogue's strip rows and the two chips, by position (ties in table order).
    std::vector<std::pair<std::uint8_t, std::string_view>> placed{{kStripAddPhotoPosition, "Add Photo"},
                                                                  {kStripToolsPosition, "Tools"}};
    for (const ToolInfo& t : kToolCatalogue)
        if (t.place.where == Placement::Strip) placed.emplace_back(t.place.position, t.label);
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string_view> expected;
    for (const auto& [position, label] : placed) expected.push_back(label);
    EXPECT_EQ(shown, expected);
    EXPECT_FLOAT_EQ(kStripChipWidth, 70.0f);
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

// The Discover tab: the tool list's order, the search filter as typed, and a tap on a tool row
// opening the picker with the tool waiting.
#include "app/screens/discover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/editor/tool_strip.hpp"
#include "app/program/headless.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

std::vector<std::string_view> labels(const std::vector<Tool>& tools) {
    std::vector<std::string_view> out;
    for (Tool t : tools) out.push_back(tool_label(t));
    return out;
}

TEST(Discover, StripToolsThenTheToolsSheetsByPosition) {
    const auto& tools = discover_tools();
    const std::vector<std::string_view> program{
        "Remove BG",  "Fit",         "Brushes", "Border",      "Effects",    "Retouch",    "Sticker",
        "Cutout",     "Text",        "Masks",   "Draw",        "Markup",     "Lens Flare", "Shape Mask",
        "Frame",      "Callout",     "Crop",    "Free Crop",   "Shape Crop", "Dispersion", "Clone",
        "Remove",     "Stretch",     "Motion",  "Selection",   "Curves",     "Adjust",     "Enhance",
        "Tilt Shift", "Perspective", "Resize",  "Flip/Rotate", "Upscale"};
    const std::vector<std::string_view> shown = labels(std::vector<Tool>(tools.begin(), tools.end()));
    // The program's own tools keep their order, whatever the catalogue adds between them.
    std::size_t at = 0;
    for (std::string_view label : shown)
        if (at < program.size() && label == program[at]) ++at;
    EXPECT_EQ(at, program.size()) << "missing or out of order: " << program[std::min(at, program.size() - 1)];
    // Exactly the strip's tools by position, then the Tools sheet's, then Discover's own.
    std::vector<std::string_view> expected;
    for (Placement where : {Placement::Strip, Placement::ToolsSheet, Placement::Discover}) {
        std::vector<const ToolInfo*> rows;
        for (const ToolInfo& t : kToolCatalogue)
            if (t.place.where == where) rows.push_back(&t);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ToolInfo* a, const ToolInfo* b) { return a->place.position < b->place.position; });
        for (const ToolInfo* t : rows) expected.push_back(t->label);
    }
    EXPECT_EQ(shown, expected);
}

TEST(Discover, FilterAsTyped) {
    using L = std::vector<std::string_view>;
    struct Case {
        const char* query;
        L shown;
    } cases[] = {
        {"CROP", {"Crop", "Free Crop", "Shape Crop"}},
        {" crop", {"Free Crop", "Shape Crop"}},  // not trimmed
        {"colour", {"Fit", "Enhance"}},          // descriptions match too
        {"add", {"Border", "Sticker", "Text", "Motion"}},
        {"mark", {"Markup"}},  // no description, the label still counts
        {"zzz", {}},
        {"\u00c9", {}},  // lower-cased beyond ASCII, still no match
    };
    for (const Case& c : cases) EXPECT_EQ(labels(discover_filter(c.query)), c.shown) << c.query;
    EXPECT_EQ(discover_filter("").size(), kDiscoverToolCount);
    EXPECT_EQ(lower_text("\u00c9CLAIR \u0130 Stra\u00dfe"), "\u00e9clair i\u0307 stra\u00dfe");
    EXPECT_EQ(lower_text("a\xff"), "a\uFFFD");
}

class DiscoverTab : public test::ShellTest {};

TEST_F(DiscoverTab, TappingARowOpensThePickerForThatTool) {
    HeadlessHarness h(parse_arguments({"--screen", "discover"}).options, 1280, 800);
    App& app = h.app();
    app.search_text = "UPSCALE";
    app.picked.push_back(ImageSource{});
    h.run_frames(3);
    EXPECT_EQ(app.screen, Screen::Home);
    h.click_at(640, 160);  // the only row shown, under the search field
    h.run_frames(3);
    EXPECT_EQ(app.screen, Screen::Picker);
    EXPECT_EQ(app.picker_mode, PickerMode::Open);
    EXPECT_EQ(app.picker_then_tool, Tool::Upscale);
    EXPECT_EQ(app.picker_return, Screen::Home);
    EXPECT_TRUE(app.picked.empty());
    EXPECT_EQ(app.sheet, Sheet::None);
    EXPECT_EQ(app.search_text, "UPSCALE");
}

}  // namespace
}  // namespace vx

// The Discover tab: the tool list's order, the search filter as typed, and a tap on a tool row
// opening the picker with the tool waiting.
#include "app/screens/discover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

// What the list shows for a query, worked out from the catalogue: the Discover list's tools, in
// its order, whose label or description holds the query (both lower-cased, nothing trimmed).
std::vector<Tool> holding(std::string_view query) {
    const std::string q = lower_text(query);
    std::vector<Tool> out;
    for (Tool t : discover_tools())
        if (lower_text(tool_label(t)).find(q) != std::string::npos ||
            lower_text(tool_description(t)).find(q) != std::string::npos)
            out.push_back(t);
    return out;
}

// Whether `wanted` appears in `shown` in its order, other entries allowed between.
bool in_order(const std::vector<std::string_view>& shown, const std::vector<std::string_view>& wanted) {
    std::size_t at = 0;
    for (std::string_view label : shown)
        if (at < wanted.size() && label == wanted[at]) ++at;
    return at == wanted.size();
}

TEST(Discover, FilterAsTyped) {
    using L = std::vector<std::string_view>;
    struct Case {
        const char* query;
        L program;  // the program's own tools it shows, in this order (the catalogue may add others)
        L never;    // tools it must not show
    } cases[] = {
        {"CROP", {"Crop", "Free Crop", "Shape Crop"}, {"Fit"}},
        {" crop", {"Free Crop", "Shape Crop"}, {"Crop"}},  // not trimmed
        {"colour", {"Fit", "Enhance"}, {"Crop"}},          // descriptions match too
        {"add", {"Border", "Sticker", "Text", "Motion"}, {"Crop", "Enhance"}},
        {"mark", {"Markup"}, {}},  // no description, the label still counts
        {"zzz", {}, {}},
        {"\u00c9", {}, {}},  // lower-cased beyond ASCII, still no match
    };
    for (const Case& c : cases) {
        const std::vector<Tool> shown = discover_filter(c.query);
        const L shown_labels = labels(shown);
        EXPECT_EQ(shown, holding(c.query)) << c.query;
        EXPECT_TRUE(in_order(shown_labels, c.program)) << c.query;
        for (std::string_view label : c.never)
            EXPECT_EQ(std::count(shown_labels.begin(), shown_labels.end(), label), 0) << c.query << ": " << label;
    }
    EXPECT_TRUE(holding("zzz").empty());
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

// Tests of the tool catalogue: one row per code in order, the labels the interface shows, which
// tools carry a description, that every icon exists in the icon set, and that searching labels
// and descriptions finds just the tools a user would expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/widgets/icons.hpp"
#include "app/editor/tool_catalogue.hpp"

namespace vx {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Tools whose label or description contains the query, as the Discover search matches.
std::set<Tool> matching(std::string_view query) {
    std::set<Tool> out;
    for (const ToolInfo& t : kToolCatalogue) {
        if (t.tool == Tool::None) continue;
        if (lower(t.label).find(query) != std::string::npos || lower(t.description).find(query) != std::string::npos)
            out.insert(t.tool);
    }
    return out;
}

TEST(ToolCatalogue, RowsFollowTheCodesWithTheirLabels) {
    ASSERT_EQ(kToolCatalogue.size(), 37u);
    const std::vector<std::pair<Tool, std::string_view>> labels = {
        {Tool::None, "Edit"},          {Tool::FreeCrop, "Free Crop"}, {Tool::TiltShift, "Tilt Shift"},
        {Tool::Transform, "Flip/Rotate"}, {Tool::RemoveBg, "Remove BG"}, {Tool::LensFlare, "Lens Flare"},
        {Tool::ShapeMask, "Shape Mask"}, {Tool::Collage, "Grid"},       {Tool::LayerEdit, "Edit Layer"},
        {Tool::Markup, "Markup"},
    };
    for (const auto& [tool, label] : labels) EXPECT_EQ(tool_label(tool), label);
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < kToolCatalogue.size(); ++i) {
        EXPECT_EQ(std::size_t(kToolCatalogue[i].tool), i);
        EXPECT_TRUE(names.insert(kToolCatalogue[i].name).second) << kToolCatalogue[i].name;
        bool found = false;
        EXPECT_EQ(tool_from_name(kToolCatalogue[i].name, &found), kToolCatalogue[i].tool);
        EXPECT_TRUE(found);
    }
    bool found = true;
    EXPECT_EQ(tool_from_name("nosuchtool", &found), Tool::None);
    EXPECT_FALSE(found);
    // A code past the table reads as "Edit" rather than past the end.
    EXPECT_EQ(tool_label(Tool(200)), "Edit");
}

TEST(ToolCatalogue, DescriptionsForToolsOneToThirtyFourButEraser) {
    for (const ToolInfo& t : kToolCatalogue) {
        const int code = int(t.tool);
        const bool has = code >= 1 && code <= 34 && t.tool != Tool::Eraser;
        EXPECT_EQ(!t.description.empty(), has) << t.label;
    }
}

TEST(ToolCatalogue, IconsAreEntriesOfTheIconSet) {
    EXPECT_EQ(tool_icon(Tool::None), "tools");
    EXPECT_EQ(tool_icon(Tool::Transform), "fliprotate");
    EXPECT_EQ(tool_icon(Tool::LayerEdit), "layers");
    for (const ToolInfo& t : kToolCatalogue) EXPECT_EQ(icon_entry(t.icon).name, t.icon) << t.label;
}

TEST(ToolCatalogue, SearchByLabelOrDescription) {
    EXPECT_EQ(matching("crop"), (std::set<Tool>{Tool::Crop, Tool::FreeCrop, Tool::ShapeCrop}));
    EXPECT_EQ(matching("colour"), (std::set<Tool>{Tool::Fit, Tool::Enhance}));
    EXPECT_EQ(matching("add"), (std::set<Tool>{Tool::Border, Tool::Sticker, Tool::Text, Tool::Motion}));
}

}  // namespace
}  // namespace vx

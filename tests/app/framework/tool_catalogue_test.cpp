// Tests of the tool catalogue: names that find their tools, a hooks row for every tool, a
// description for every tool a user can pick, icons that exist in the icon set, and searching
// labels and descriptions finding just the tools a user would expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/framework/tool_catalogue.hpp"
#include "app/widgets/icons.hpp"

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

TEST(ToolCatalogue, NamesAreUniqueAndFindTheirTools) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < kToolCatalogue.size(); ++i) {
        EXPECT_TRUE(names.insert(kToolCatalogue[i].name).second) << kToolCatalogue[i].name;
        bool found = false;
        EXPECT_EQ(tool_from_name(kToolCatalogue[i].name, &found), kToolCatalogue[i].tool);
        EXPECT_TRUE(found);
        EXPECT_FALSE(kToolCatalogue[i].label.empty());
        EXPECT_NE(kToolCatalogue[i].hooks, nullptr) << kToolCatalogue[i].name;
    }
    bool found = true;
    EXPECT_EQ(tool_from_name("nosuchtool", &found), Tool::None);
    EXPECT_FALSE(found);
}

// A code past the table is a bug of the caller: debug builds stop at it, release builds read
// the "Edit" entry rather than past the end.
TEST(ToolCatalogueDeathTest, CodePastTheTableIsCaught) {
    EXPECT_DEBUG_DEATH(EXPECT_EQ(tool_label(Tool(200)), "Edit"), "check failed");
}

// Every tile of the Tools sheet says what its tool does; "Edit" is no tool and has none.
TEST(ToolCatalogue, ToolsSheetToolsCarryADescription) {
    for (Tool t : kToolsSheetTools) EXPECT_FALSE(tool_description(t).empty()) << tool_label(t);
    EXPECT_TRUE(tool_description(Tool::None).empty());
}

TEST(ToolCatalogue, IconsAreEntriesOfTheIconSet) {
    for (const ToolInfo& t : kToolCatalogue) EXPECT_EQ(icon_entry(t.icon).name, t.icon) << t.label;
}

TEST(ToolCatalogue, SearchByLabelOrDescription) {
    EXPECT_EQ(matching("crop"), (std::set<Tool>{Tool::Crop, Tool::FreeCrop, Tool::ShapeCrop}));
    EXPECT_EQ(matching("colour"), (std::set<Tool>{Tool::Fit, Tool::Enhance}));
    EXPECT_EQ(matching("add"), (std::set<Tool>{Tool::Border, Tool::Sticker, Tool::Text, Tool::Motion}));
}

// --tool's words: catalogue words, labels as typed, the short words.
TEST(ToolCatalogue, ToolWordsAreNormalised) {
    struct Case {
        const char* word;
        std::optional<Tool> tool;
    };
    const Case cases[] = {
        {"crop", Tool::Crop},
        {"Lens-Flare", Tool::LensFlare},
        {"tilt_shift", Tool::TiltShift},
        {"Free Crop", Tool::FreeCrop},
        {"FX", Tool::Effects},
        {"move", Tool::None},
        {"none", Tool::None},
        {"select", Tool::Selection},
        {"rotate", Tool::Transform},
        {"bg", Tool::RemoveBg},
        {"stickers", Tool::Sticker},
        {"grid", Tool::Collage},
        {"layer", Tool::LayerEdit},
        {"markup", Tool::Markup},
        {"flare", Tool::LensFlare},
        {"mask", Tool::Masks},
        {"frames", Tool::Frame},
        {"fliprotate", Tool::Transform},
        {"pencil", std::nullopt},
        {"", std::nullopt},
        {"cr op!", Tool::Crop},
        {"\xC3\x89"
         "dit",
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tool_from_word(c.word), c.tool) << c.word;
}

TEST(ToolCatalogue, EveryCatalogueWordOpensItsTool) {
    for (const ToolInfo& t : kToolCatalogue) {
        EXPECT_EQ(tool_from_word(t.name), t.tool) << t.name;
        // The label as a user would type it ("Free Crop", "Flip/Rotate") opens the same tool.
        std::string label(t.label);
        if (t.tool != Tool::None && t.tool != Tool::LayerEdit) {
            EXPECT_EQ(tool_from_word(label), t.tool) << label;
        }
    }
    EXPECT_EQ(tool_from_word("transform"), Tool::Transform);
    EXPECT_EQ(tool_from_word("Collage"), Tool::Collage);
}

}  // namespace
}  // namespace vx

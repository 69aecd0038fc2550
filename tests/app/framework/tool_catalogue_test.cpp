// Tests of the tool catalogue: words and labels that find their tools, a hooks row for every
// tool, a description for every tool a user can pick, Home cards made whole, icons that exist in
// the icon set, and searching labels and descriptions finding the tools a user would expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_hooks.hpp"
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

// A Home card is a row's sample and place with its tool's card hook: one without the other
// would show a plain sample, or never be shown. Places are unique.
TEST(ToolCatalogue, HomeCardsHaveASampleAPlaceAndAMaker) {
    std::set<int> places;
    for (const ToolInfo& t : kToolCatalogue) {
        const bool placed = t.card.home_position > 0;
        EXPECT_EQ(placed, t.hooks->card != nullptr) << t.label;
        EXPECT_EQ(placed, !t.card.sample.empty()) << t.label;
        if (placed) EXPECT_TRUE(places.insert(t.card.home_position).second) << t.label;
    }
    EXPECT_FALSE(places.empty());
}

TEST(ToolCatalogue, IconsAreEntriesOfTheIconSet) {
    for (const ToolInfo& t : kToolCatalogue) EXPECT_EQ(icon_entry(t.icon).name, t.icon) << t.label;
}

// The words users search for find the program's own tools in their labels or descriptions,
// whatever tools the catalogue adds beside them.
TEST(ToolCatalogue, SearchByLabelOrDescription) {
    struct Case {
        const char* query;
        std::set<Tool> at_least;
    } cases[] = {
        {"crop", {Tool::Crop, Tool::FreeCrop, Tool::ShapeCrop}},
        {"colour", {Tool::Fit, Tool::Enhance}},
        {"add", {Tool::Border, Tool::Sticker, Tool::Text, Tool::Motion}},
    };
    for (const Case& c : cases) {
        const std::set<Tool> found = matching(c.query);
        EXPECT_TRUE(std::includes(found.begin(), found.end(), c.at_least.begin(), c.at_least.end())) << c.query;
    }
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
        {"Edit Layer", Tool::LayerEdit},
        {"edit", Tool::None},
        {"Grid", Tool::Collage},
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

// Every row answers to its word and to its label as a user would type it ("Free Crop",
// "Flip/Rotate", "Edit Layer"), with no short word listed for it.
TEST(ToolCatalogue, EveryCatalogueWordAndLabelOpensItsTool) {
    for (const ToolInfo& t : kToolCatalogue) {
        EXPECT_EQ(tool_from_word(t.name), t.tool) << t.name;
        EXPECT_EQ(tool_from_word(t.label), t.tool) << t.label;
    }
    EXPECT_EQ(tool_from_word("transform"), Tool::Transform);
    EXPECT_EQ(tool_from_word("Collage"), Tool::Collage);
}

// A tool added with a label unlike its word is opened by either, as typed, with nothing but its
// row: here rows past the shipped table.
TEST(ToolCatalogue, ANewRowAnswersToItsWordAndLabel) {
    const ToolInfo rows[] = {
        {Tool(kToolCount), "PrismTone", "prismtone", "Prism Tone Mix", "Split colour tones", "adjust", nullptr,
         sheet_at(175), no_card()},
        {Tool(kToolCount + 1), "Halo", "halo", "Soft Halo Light", "Add a halo", "effects", nullptr, strip_at(175),
         no_card()},
    };
    for (const char* word : {"prismtone", "Prism Tone Mix", "halo", "Soft Halo Light"})
        ASSERT_EQ(tool_from_word(word), std::nullopt) << word << " is taken";
    {
        ScratchToolRows scratch{rows};
        for (const char* word : {"prismtone", "PrismTone", "Prism Tone Mix", "prism-tone-mix", "PRISMTONEMIX"})
            EXPECT_EQ(tool_from_word(word), Tool(kToolCount)) << word;
        for (const char* word : {"halo", "Soft Halo Light", "soft_halo_light"})
            EXPECT_EQ(tool_from_word(word), Tool(kToolCount + 1)) << word;
        EXPECT_EQ(tool_from_word("prism"), std::nullopt);  // a part of a word or label is none
        EXPECT_EQ(tool_from_word("Soft Halo"), std::nullopt);
        EXPECT_EQ(tool_from_word("Free Crop"), Tool::FreeCrop);
    }
    EXPECT_EQ(tool_from_word("Prism Tone Mix"), std::nullopt);  // gone with its rows
}

}  // namespace
}  // namespace vx

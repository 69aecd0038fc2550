// The Tools sheet's layout: its width, columns and height for an editor area, the cell width and
// the rows a number of tools fill; the tools it shows are the catalogue's Tools sheet rows in the
// order of their positions.
#include "app/editor/tools_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/framework/tool_catalogue.hpp"

namespace vx {
namespace {

TEST(ToolsSheet, ColumnsCellsAndRows) {
    constexpr std::size_t kSeventeen = 17;
    struct Case {
        float area;
        int columns;
        float width, height, cell;
        std::vector<std::size_t> rows;
    } cases[] = {
        // rows of 17 tools
        {1400, 5, 640, 396, 124, {5, 5, 5, 2}},
        {560, 5, 560, 396, 108, {5, 5, 5, 2}},
        {500, 4, 500, 482, 120, {4, 4, 4, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        const ToolsSheetLayout l = tools_sheet_layout(c.area);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_FLOAT_EQ(l.width, c.width);
        EXPECT_FLOAT_EQ(l.height, c.height);
        EXPECT_FLOAT_EQ(l.cell, c.cell);
        ASSERT_EQ(tools_sheet_row_count(kSeventeen, l.columns), c.rows.size());
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(tools_sheet_row_length(kSeventeen, l.columns, r), c.rows[r]);
        // The catalogue's own count fills whole rows but the last, which holds the rest.
        const std::size_t n = kToolsSheetTools.size(), columns = std::size_t(l.columns);
        const std::size_t rows = tools_sheet_row_count(n, l.columns);
        EXPECT_EQ(rows, (n + columns - 1) / columns);
        for (std::size_t r = 0; r < rows; ++r)
            EXPECT_EQ(tools_sheet_row_length(n, l.columns, r), r + 1 < rows ? columns : n - (rows - 1) * columns);
    }
    EXPECT_EQ(tools_sheet_row_count(3, 0), 3u);  // a column count below one reads as one
}

TEST(ToolsSheet, TheToolsInTheirPositionsWithTheirTooltips) {
    // Exactly the rows placed in the Tools sheet, each once, in ascending position.
    std::size_t placed = 0;
    for (const ToolInfo& t : kToolCatalogue) {
        if (t.place.where != Placement::ToolsSheet) continue;
        ++placed;
        EXPECT_EQ(std::count(kToolsSheetTools.begin(), kToolsSheetTools.end(), t.tool), 1) << t.label;
    }
    EXPECT_EQ(kToolsSheetTools.size(), placed);
    for (std::size_t i = 1; i < kToolsSheetTools.size(); ++i)
        EXPECT_LT(tool_info(kToolsSheetTools[i - 1]).place.position, tool_info(kToolsSheetTools[i]).place.position);
    EXPECT_EQ(kToolsSheetTools.front(), Tool::Crop);  // the first tile
    EXPECT_EQ(tool_description(Tool::ShapeCrop), "Crop into a heart, circle, star…");
    EXPECT_EQ(tool_description(Tool::Upscale), "Enlarge 2× or 4× sharply");
}

}  // namespace
}  // namespace vx

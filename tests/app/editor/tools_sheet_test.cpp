// The Tools sheet's layout: its width, columns and height for an editor area, the cell width and
// the rows its seventeen tools fill.
#include "app/editor/tools_sheet.hpp"

#include <gtest/gtest.h>

#include "app/framework/tool_catalogue.hpp"

namespace vx {
namespace {

TEST(ToolsSheet, ColumnsCellsAndRows) {
    struct Case {
        float area;
        int columns;
        float width, height, cell;
        std::vector<std::size_t> rows;
    } cases[] = {
        {1400, 5, 640, 396, 124, {5, 5, 5, 2}},
        {560, 5, 560, 396, 108, {5, 5, 5, 2}},
        {500, 4, 500, 482, 120, {4, 4, 4, 4, 1}},
    };
    ASSERT_EQ(kToolsSheetTools.size(), 17u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        const ToolsSheetLayout l = tools_sheet_layout(c.area);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_FLOAT_EQ(l.width, c.width);
        EXPECT_FLOAT_EQ(l.height, c.height);
        EXPECT_FLOAT_EQ(l.cell, c.cell);
        ASSERT_EQ(tools_sheet_row_count(17, l.columns), c.rows.size());
        for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(tools_sheet_row_length(17, l.columns, r), c.rows[r]);
    }
    EXPECT_EQ(tools_sheet_row_count(3, 0), 3u);  // a column count below one reads as one
}

TEST(ToolsSheet, TheToolsInCodeOrderWithTheirTooltips) {
    for (std::size_t i = 0; i < kToolsSheetTools.size(); ++i) EXPECT_EQ(std::size_t(kToolsSheetTools[i]), i + 1);
    EXPECT_EQ(tool_description(Tool::ShapeCrop), "Crop into a heart, circle, star…");
    EXPECT_EQ(tool_description(Tool::Upscale), "Enlarge 2× or 4× sharply");
}

}  // namespace
}  // namespace vx

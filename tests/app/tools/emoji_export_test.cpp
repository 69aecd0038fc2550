// Emoji in a Markup text, exported: the text edited to hold the report's four emoji is drawn
// with each of them in colour in the exported PNG (checked where each glyph stands).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/framework/tool_lifecycle.hpp"
#include "app/tools/markup.hpp"
#include "engine/io/export.hpp"
#include "engine/io/image_io.hpp"
#include "engine/text/emoji_font.hpp"
#include "tests/app/tools/pen_tool_fixture.hpp"

namespace vx {
namespace {

class EmojiExport : public test::PenToolTest {};

// The runs of columns holding plainly coloured pixels (black text, grey boxes and the white
// photo never are).
std::vector<std::pair<int, int>> coloured_columns(const RgbaBitmap& b) {
    std::vector<std::pair<int, int>> out;
    bool in = false;
    for (std::uint32_t x = 0; x < b.width; ++x) {
        bool any = false;
        for (std::uint32_t y = 0; y < b.height && !any; ++y) {
            const std::uint8_t* p = b.at(x, y);
            any = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) >= 64;
        }
        if (any && !in) out.emplace_back(int(x), int(x) + 1);
        if (any) out.back().second = int(x) + 1;
        in = any;
    }
    return out;
}

TEST_F(EmojiExport, AMarkupTextWithEmojiExportsThemInColour) {
    if (!system_emoji_font()) GTEST_SKIP() << "no colour emoji font is installed (fonts-noto-color-emoji)";
    app().document = Document::new_filled(1200, 400, Rgba{255, 255, 255, 255});
    open_tool(app(), Tool::Markup);
    app().tools.kept<MarkupChoices>().tab = MarkupTab::Text;
    add_text_layer(app());
    ASSERT_TRUE(app().selected_layer);
    const std::uint64_t id = *app().selected_layer;
    TextSpec& spec = *app().document.layer_by_id(id)->text;
    spec.text = "😀 🎉 👍🏽 🚀";
    spec.color = {20, 20, 20, 255};
    spec.size = 100.0f;  // large enough that each emoji's colours are one run of columns
    spec.background.reset();
    rerender_spec_layer(app(), id);

    const std::filesystem::path out = std::filesystem::temp_directory_path() / "velunatrix-markup-emoji.png";
    ASSERT_TRUE(export_image(app().document, out.string(), ExportFormat::Png, 92).ok());
    auto back = load_image_file(out.string());
    std::filesystem::remove(out);
    ASSERT_TRUE(back.ok()) << back.error();
    const auto spans = coloured_columns(*back);
    ASSERT_EQ(spans.size(), 4u) << ::testing::PrintToString(spans);
    // One picture about an em wide each: the skin tone is shaped with its hand, not beside it.
    const int first = spans[0].second - spans[0].first;
    for (const auto& [x0, x1] : spans) {
        EXPECT_GT(x1 - x0, first / 2);
        EXPECT_LT(x1 - x0, first * 2);
    }
}

}  // namespace
}  // namespace vx

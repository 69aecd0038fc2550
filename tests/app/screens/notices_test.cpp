// The third-party notices page: every notice and licence file beside the assets and the vendored
// sources is embedded whole and shown by a piece of the list; the page opens from About with
// clicks, its list scrolls under the wheel, a row opens the piece's texts, and Esc and the back
// control go back one level at a time. Driven through the headless frame.
#include "app/screens/notices.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/screens/about.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

// The source tree, from the test data folder inside it.
fs::path source_root() { return fs::path(VELUNATRIX_TEST_DATA).parent_path().parent_path(); }

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every notice and licence file under assets/ and third_party/, by the name the program embeds
// it under ("fonts/NOTICE.md", "third_party/imgui/LICENSE.txt"), with its path in the source.
std::vector<std::pair<std::string, fs::path>> notice_files_in_the_source() {
    const std::regex notice("(NOTICE|LICENSE|COPYING)[^/]*");
    std::vector<std::pair<std::string, fs::path>> out;
    for (const char* top : {"assets", "third_party"}) {
        const fs::path base = source_root() / top;
        for (const auto& e : fs::recursive_directory_iterator(base)) {
            if (!e.is_regular_file() || !std::regex_match(e.path().filename().string(), notice)) continue;
            const std::string rel = fs::relative(e.path(), base).generic_string();
            out.emplace_back(std::string(top) == "assets" ? rel : "third_party/" + rel, e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(NoticeFiles, EveryNoticeAndLicenceIsEmbeddedWholeAndBelongsToAPiece) {
    const auto files = notice_files_in_the_source();
    // The source has notices beside the fonts, the samples, the brand pictures and the stickers,
    // and a licence beside each vendored library.
    for (const char* must : {"fonts/NOTICE.md", "samples/NOTICE.md", "brand/NOTICE.md", "stickers/NOTICE.md",
                             "third_party/imgui/LICENSE.txt", "third_party/libdeflate/COPYING"})
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.first == must; })) << must;
    std::set<std::string_view> listed;
    for (const ThirdPartyPiece& p : third_party_pieces())
        for (std::string_view f : p.files) listed.insert(f);
    for (const auto& [name, path] : files) {
        EXPECT_EQ(notice_file_text(name), file_bytes(path)) << name << " is not embedded as it is in the source";
        EXPECT_TRUE(listed.count(name)) << name << " is shown by no piece of the notices page";
    }
    // And every file a piece shows is one of them.
    for (std::string_view f : listed)
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const auto& s) { return s.first == f; })) << f;
}

TEST(NoticeFiles, EachPieceSaysWhatItIsItsLicenceAndWhereItComesFrom) {
    for (const ThirdPartyPiece& p : third_party_pieces()) {
        EXPECT_FALSE(p.name.empty());
        EXPECT_FALSE(p.what.empty()) << p.name;
        EXPECT_FALSE(p.licence.empty()) << p.name;
        EXPECT_FALSE(p.source.empty()) << p.name;
        EXPECT_FALSE(p.files.empty()) << p.name;
    }
    // The emoji font is a system package and says so.
    const auto pieces = third_party_pieces();
    const auto emoji = std::find_if(pieces.begin(), pieces.end(),
                                    [](const ThirdPartyPiece& p) { return p.name == "Noto Color Emoji"; });
    ASSERT_NE(emoji, pieces.end());
    EXPECT_NE(emoji->what.find("system package"), std::string_view::npos);
    EXPECT_NE(emoji->licence.find("Open Font License"), std::string_view::npos);
}

TEST(NoticesRules, PageSize) {
    struct Case {
        float w, h, width, height;
    } cases[] = {{560, 940, 480, 860}, {1280, 800, 720, 720}, {300, 300, 320, 360}, {800, 500, 720, 420}};
    for (const Case& c : cases) {
        const NoticesLayout l = notices_layout(c.w, c.h);
        EXPECT_FLOAT_EQ(l.width, c.width) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.height, c.height) << c.w << "x" << c.h;
    }
}

class NoticesPage : public test::ShellTest {
protected:
    static LaunchOptions args(std::vector<std::string> a) { return parse_arguments(a).options; }
    static void click(HeadlessHarness& h, ImVec2 p) {
        h.click_at(p.x, p.y);
        // The press, the release, and two frames of what it opened (a page's first frame lays
        // it out unseen).
        h.run_frames(4);
    }
    // The About card's notices link, under the statements when the card is wide and beside the
    // privacy link when it is narrow, clicked where the card drew it.
    static void open_from_about(HeadlessHarness& h) {
        h.run_frames(2);
        const ImRect link = about_notices_link_rect();
        ASSERT_GT(link.GetWidth(), 0.0f);
        click(h, link.GetCenter());
    }
    static ImVec2 centre(const ImRect& r) { return r.GetCenter(); }
};

TEST_F(NoticesPage, OpensFromAboutByClicksInBothLayouts) {
    for (float w : {560.0f, 400.0f}) {
        HeadlessHarness h(args({"--about"}), w, 700);
        App& app = h.app();
        open_from_about(h);
        EXPECT_TRUE(app.show_about) << w;
        EXPECT_TRUE(app.about_notices) << w;
        EXPECT_TRUE(last_notices_view().drawn) << w;
        EXPECT_FALSE(last_notices_view().piece) << w;
        EXPECT_FALSE(last_notices_view().rows.empty()) << w;
    }
}

TEST_F(NoticesPage, TheListScrollsAndEveryRowOpensItsPieceWithItsFullTexts) {
    HeadlessHarness h(args({"--about"}), 560, 700);
    App& app = h.app();
    open_from_about(h);
    ASSERT_TRUE(app.about_notices);
    const auto pieces = third_party_pieces();
    const NoticesView& v = last_notices_view();
    ASSERT_GT(v.scroll_max, 0.0f);  // the list is longer than the page
    EXPECT_EQ(v.scroll, 0.0f);
    ASSERT_FALSE(v.rows.empty());
    EXPECT_EQ(v.rows.front().piece, 0u);
    const float first_top = v.rows.front().rect.Min.y;

    // The wheel over the list moves it, and the rows with it.
    const ImVec2 middle = centre(v.region);
    h.move_pointer(middle.x, middle.y);
    h.run_frames(1);
    ImGui::GetIO().MouseWheel = -1.0f;
    h.run_frames(2);
    ASSERT_GT(v.scroll, 0.0f);
    ASSERT_FALSE(v.rows.empty());
    if (v.rows.front().piece == 0) EXPECT_FLOAT_EQ(v.rows.front().rect.Min.y, first_top - v.scroll);
    ImGui::GetIO().MouseWheel = 10.0f;  // back to the top
    h.run_frames(2);
    EXPECT_EQ(v.scroll, 0.0f);

    // Every piece: scrolled to with the wheel, opened by a click on its row, its texts shown whole.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto row_of = [&]() -> const NoticesView::Row* {
            for (const NoticesView::Row& r : v.rows)
                if (r.piece == i && r.rect.Min.y >= v.region.Min.y && r.rect.Max.y <= v.region.Max.y) return &r;
            return nullptr;
        };
        for (int turns = 0; turns < 200 && !row_of(); ++turns) {
            h.move_pointer(middle.x, middle.y);
            h.run_frames(1);
            ImGui::GetIO().MouseWheel = -0.25f;
            h.run_frames(1);
        }
        const NoticesView::Row* row = row_of();
        ASSERT_NE(row, nullptr) << pieces[i].name << " never came into view";
        const float kept_scroll = v.scroll;
        click(h, centre(row->rect));
        ASSERT_EQ(app.about_notice_piece, i) << pieces[i].name;
        EXPECT_EQ(v.piece, i);
        EXPECT_EQ(std::vector<std::string_view>(pieces[i].files.begin(), pieces[i].files.end()), v.files);
        // Back by the back control to the list, where it was.
        click(h, centre(v.back));
        EXPECT_FALSE(app.about_notice_piece);
        EXPECT_TRUE(app.about_notices);
        EXPECT_FLOAT_EQ(v.scroll, kept_scroll);
    }
}

TEST_F(NoticesPage, ALongLicenceScrollsAndEscGoesBackOneLevelAtATime) {
    HeadlessHarness h(args({"--about"}), 560, 700);
    App& app = h.app();
    open_from_about(h);
    ASSERT_TRUE(app.about_notices);
    const NoticesView& v = last_notices_view();
    // The texts of a piece under the GPL 3, the longest licence (the clicks on the rows are
    // driven above).
    ASSERT_FALSE(v.rows.empty());
    const auto pieces = third_party_pieces();
    const auto gpl = std::find_if(pieces.begin(), pieces.end(), [](const ThirdPartyPiece& p) {
        return std::find(p.files.begin(), p.files.end(), "samples/LICENSE-GPL-3.txt") != p.files.end();
    });
    ASSERT_NE(gpl, pieces.end());
    app.about_notice_piece = std::size_t(gpl - pieces.begin());
    h.run_frames(2);
    ASSERT_EQ(v.piece, app.about_notice_piece);
    ASSERT_GT(v.scroll_max, 2000.0f);  // the whole GPL is there to read
    const ImVec2 middle = centre(v.region);
    h.move_pointer(middle.x, middle.y);
    h.run_frames(1);
    ImGui::GetIO().MouseWheel = -30.0f;
    h.run_frames(2);
    EXPECT_GT(v.scroll, 0.0f);

    h.press_key(Key::Escape);
    h.run_frames(1);
    EXPECT_TRUE(app.show_about);
    EXPECT_TRUE(app.about_notices);
    EXPECT_FALSE(app.about_notice_piece);
    h.press_key(Key::Escape);
    h.run_frames(1);
    EXPECT_TRUE(app.show_about);
    EXPECT_FALSE(app.about_notices);
    h.run_frames(1);
    EXPECT_FALSE(last_notices_view().drawn);
    h.press_key(Key::Escape);
    h.run_frames(1);
    EXPECT_FALSE(app.show_about);

    // The back control on the list goes back to the card; a click outside the page closes About.
    app.show_about = true;
    h.run_frames(1);
    app.about_notices = true;
    h.run_frames(2);
    click(h, centre(v.back));
    EXPECT_TRUE(app.show_about);
    EXPECT_FALSE(app.about_notices);
    app.about_notices = true;
    app.about_opened = app.now() - std::chrono::seconds(2);
    h.run_frames(2);
    click(h, ImVec2(10, 10));
    EXPECT_FALSE(app.show_about);
    EXPECT_FALSE(app.about_notices);
}

}  // namespace
}  // namespace vx

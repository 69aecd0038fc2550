// Comparing styled text runs field by field.
#include "app/editor/text_runs.hpp"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(TextRuns, EqualOnlyWhenEveryRunAgreesOnEveryField) {
    const TextRun base{2, 9, std::string("Inter"), Rgba{1, 2, 3, 255}, true, false};
    auto with = [&](auto change) {
        TextRun r = base;
        change(r);
        return std::vector<TextRun>{r};
    };
    const std::vector<TextRun> one{base};
    struct Case {
        const char* what;
        std::vector<TextRun> other;
        bool equal;
    } cases[] = {
        {"same", one, true},
        {"start", with([](TextRun& r) { r.start = 3; }), false},
        {"end", with([](TextRun& r) { r.end = 8; }), false},
        {"bold", with([](TextRun& r) { r.bold = false; }), false},
        {"underline", with([](TextRun& r) { r.underline = true; }), false},
        {"font absent", with([](TextRun& r) { r.font_name.reset(); }), false},
        {"font other bytes", with([](TextRun& r) { r.font_name = "inter"; }), false},
        {"colour absent", with([](TextRun& r) { r.color.reset(); }), false},
        {"colour alpha", with([](TextRun& r) { r.color = Rgba{1, 2, 3, 254}; }), false},
        {"longer", {base, base}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(text_runs_equal(one, c.other), c.equal) << c.what;
    EXPECT_TRUE(text_runs_equal({}, {}));
    TextRun absent, empty;
    empty.font_name = "";
    EXPECT_FALSE(text_runs_equal(std::vector<TextRun>{absent}, std::vector<TextRun>{empty}));
}

}  // namespace
}  // namespace vx

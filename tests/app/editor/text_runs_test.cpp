// Comparing styled text runs field by field.
#include "app/editor/text_runs.hpp"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(TextRuns, EqualOnlyWhenEveryRunAgreesOnEveryField) {
    const TextRun base{2, 9, std::string("Inter"), Rgba{1, 2, 3, 255}, true, false};
    const std::vector<TextRun> one{base};
    // The run with one field changed.
    auto changed = [&](int field) {
        // Each call starts from a fresh copy of base, so a variant differs from it in one field
        // and a failing row names the field the comparison missed.
        std::vector<TextRun> v{base};
        TextRun& r = v.front();
        switch (field) {
            case 0: r.start = 3; break;
            case 1: r.end = 8; break;
            case 2: r.bold = false; break;
            case 3: r.underline = true; break;
            case 4: r.font_name.reset(); break;
            // Differs from "Inter" only in the case of one letter, so a comparison that folded
            // case would fail this row.
            case 5: r.font_name = "inter"; break;
            case 6: r.color.reset(); break;
            default: r.color = Rgba{1, 2, 3, 254}; break;
        }
        return v;
    };
    struct Case {
        const char* what;
        std::vector<TextRun> other;
        bool equal;
    } cases[] = {
        {"same", one, true},
        {"start", changed(0), false},
        {"end", changed(1), false},
        {"bold", changed(2), false},
        {"underline", changed(3), false},
        {"font absent", changed(4), false},
        {"font other bytes", changed(5), false},
        {"colour absent", changed(6), false},
        {"colour alpha", changed(7), false},
        {"longer", {base, base}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(text_runs_equal(one, c.other), c.equal) << c.what;
    EXPECT_TRUE(text_runs_equal({}, {}));
    // Both runs stay at their defaults except for the font name: one holds no value, the other
    // holds an empty string. Comparing the names through a fallback such as value_or("") would
    // wrongly make them equal.
    TextRun absent, empty;
    empty.font_name = "";
    EXPECT_FALSE(text_runs_equal(std::vector<TextRun>{absent}, std::vector<TextRun>{empty}));
}

}  // namespace
}  // namespace vx

/*
 * Drives the early return of VX_TRY through small parsing helpers, then the debug-only VX_ASSERT.
 * A bad digit leaves parse_digit as an error, and VX_TRY returns it from two_digits before the
 * next counter step, so the tests can check both the message and how far the call got. doubled
 * carries an error the same way from a Status into a Result<int>.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/assert.hpp"
#include "engine/core/result.hpp"

namespace vx {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return make_error(std::string("Not a digit: ") + c);
    return c - '0';
}

// Passes the first failure up from a Result of another type; each call runs once.
Result<std::string> two_digits(const char* text, int& calls) {
    auto first = parse_digit(text[0]);
    VX_TRY(first);
    ++calls;
    VX_TRY(parse_digit(text[1]));
    ++calls;
    return std::to_string(*first * 10 + *parse_digit(text[1]));
}

Status check_positive(int v) {
    if (v <= 0) return make_error("Not positive");
    return ok_status();
}

Result<int> doubled(int v) {
    VX_TRY(check_positive(v));
    return v * 2;
}

TEST(Result, TryPassesTheFailureUpUnchanged) {
    int calls = 0;
    auto good = two_digits("42", calls);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, "42");
    EXPECT_EQ(calls, 2);

    calls = 0;
    auto bad_first = two_digits("x2", calls);
    ASSERT_FALSE(bad_first.ok());
    EXPECT_EQ(bad_first.error(), "Not a digit: x");
    EXPECT_EQ(calls, 0);

    // No reset is needed: the failure on the first digit left the counter at 0.
    auto bad_second = two_digits("4y", calls);
    ASSERT_FALSE(bad_second.ok());
    EXPECT_EQ(bad_second.error(), "Not a digit: y");
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(*doubled(3), 6);
    EXPECT_EQ(doubled(0).error(), "Not positive");
}

TEST(Assert, StopsTheProgramOnlyInDebugBuilds) {
    int evaluated = 0;
    auto check = [&](bool v) {
        ++evaluated;
        return v;
    };
    VX_ASSERT(check(true));
#ifdef NDEBUG
    VX_ASSERT(check(false));  // compiled out: never evaluated
    EXPECT_EQ(evaluated, 0);
#else
    EXPECT_EQ(evaluated, 1);
    // The expected text is a regular expression, hence the escaped plus.
    EXPECT_DEATH(VX_ASSERT(1 + 1 == 3), "check failed: 1 \\+ 1 == 3");
#endif
}

}  // namespace
}  // namespace vx

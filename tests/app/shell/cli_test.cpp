// Command-line parsing: option words, values and their fallbacks, tool words, the usage text
// and the options that act on the process at once.
#include "app/shell/cli.hpp"

#include <gtest/gtest.h>

#include "app/framework/tool_catalogue.hpp"

#include "app/framework/tool_words.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using Args = std::vector<std::string>;

// The cases call parse_arguments, which returns options, help and refusal as data, and
// parse_command_line, which can end the process and so runs in death tests. Theme mode and reduced
// motion are process-wide and change during parsing, so cases on them set or check the state
// first.
class CommandLine : public test::ShellTest {};

TEST_F(CommandLine, NoArgumentsGiveTheDefaults) {
    ParsedCommandLine p = parse_arguments({});
    EXPECT_FALSE(p.help);
    const LaunchOptions& o = p.options;
    EXPECT_TRUE(o.files.empty());
    EXPECT_FALSE(o.tool);
    // These two sides are also what an unusable width or height falls back to in the size cases
    // below.
    EXPECT_EQ(o.size[0], 560.0f);
    EXPECT_EQ(o.size[1], 940.0f);
    EXPECT_FALSE(o.screenshot || o.screen || o.sheet || o.rect || o.mask_rect);
    EXPECT_FALSE(o.demo || o.run || o.about || o.qa_maximized || o.collage || o.theme_given);
    EXPECT_EQ(o.step, 0);
}

TEST_F(CommandLine, UnknownWordsBecomeFilesInOrder) {
    // Only the exact spelling is an option: "--Demo" differs in case and "--demo=1" carries a
    // value, so both stay in the file list, as does the unknown "-x". The recognised "--collage"
    // is taken out from between two files without disturbing their order.
    LaunchOptions o = parse_arguments({"photo.jpg", "--collage", "other.png", "--Demo", "--demo=1", "-x", ""}).options;
    EXPECT_TRUE(o.collage);
    EXPECT_FALSE(o.demo);
    EXPECT_EQ(o.files, (Args{"photo.jpg", "other.png", "--Demo", "--demo=1", "-x", ""}));
}

TEST_F(CommandLine, HelpStopsParsingUnlessItIsAValue) {
    EXPECT_TRUE(parse_arguments({"--demo", "a.png", "--help"}).help);
    EXPECT_TRUE(parse_arguments({"--theme", "light", "-h"}).help);
    // Taken as the value of an option, it is no request for help.
    ParsedCommandLine p = parse_arguments({"--tool", "-h"});
    EXPECT_FALSE(p.help);
    EXPECT_EQ(p.options.tool.value_or(""), "-h");
}

TEST_F(CommandLine, HelpPrintsTheUsageAndExitsWithZero) {
    // Help ends the process inside parse_command_line, so the call runs in a death-test child and
    // its exit code is compared: 0 for help, 2 for a refusal.
    EXPECT_EXIT(parse_command_line({"--theme", "light", "-h"}), ::testing::ExitedWithCode(0), "");
}

TEST_F(CommandLine, RefusedRectangleExitsWithTheUsageOnStandardError) {
    // The third number is the width, and 0 leaves the rectangle no area. The pattern is searched
    // for in what the child wrote to standard error.
    EXPECT_EXIT(parse_command_line({"--mask-rect", "0,0,0,10"}), ::testing::ExitedWithCode(2), "Usage: velunatrix");
}

// A screenshot larger than any OpenGL context holds is refused before a window is made; sides
// that are no number or not above 0 still fall back to the defaults.
TEST_F(CommandLine, ScreenshotSizesBeyondTheLimitAreRefused) {
    struct Case {
        const char* size;
        bool refused;
    };
    // One side above 16384 is enough to refuse. 1e30 is finite and so counts as too large, while
    // an infinite, negative or NaN side falls back to its default first: "infx5" passes, and
    // "nanx99999" is refused for its height alone.
    for (const Case& c :
         {Case{"16384x16384", false}, Case{"16385x10", true}, Case{"10x20000", true}, Case{"1e30x5", true},
          Case{"infx5", false}, Case{"-20000x5", false}, Case{"nanx99999", true}}) {
        ParsedCommandLine p = parse_arguments({"--screenshot", "a.png", "--size", c.size});
        EXPECT_EQ(bool(p.refused), c.refused) << c.size;
    }
    // The message is matched as a regular expression, hence the escaped parentheses. The usage
    // text follows on the next line.
    EXPECT_EXIT(parse_command_line({"--screenshot", "a.png", "--size", "20000x20000"}), ::testing::ExitedWithCode(2),
                "Error: --size asks for 20000 x 20000 pixels, more than a screenshot can hold here \\(at most 16384 a "
                "side\\)\nVelunatrix");
}

// An unknown tool word is named on standard error with the tools' words, and the run goes on
// with no tool, as before; known words and their spellings say nothing.
TEST_F(CommandLine, UnknownToolWordsAreReported) {
    // Capitals and a dash do not make a word unknown, and a tool may answer to more than one word.
    for (const char* word : {"crop", "Lens-Flare", "fx", "move"}) {
        EXPECT_FALSE(unknown_tool_message(parse_arguments({"--tool", word}).options)) << word;
    }
    EXPECT_FALSE(unknown_tool_message(parse_arguments({}).options));
    ::testing::internal::CaptureStderr();
    // Standard error is captured just around this call, because the report is printed there and
    // not returned.
    LaunchOptions o = parse_command_line_with_tools({"--tool", "sparkle", "photo.jpg"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The word stays in the options as typed; an unknown tool is reported without clearing the
    // field.
    EXPECT_EQ(o.tool, "sparkle");
    EXPECT_EQ(o.files, (Args{"photo.jpg"}));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the message, then the full usage text, then the tool list.
    EXPECT_EQ(err.rfind("Unknown tool: sparkle\n" + usage_text() + "Tools: crop freecrop shapecrop ", 0), 0u) << err;
    // The spaces on both sides make this a whole word inside the list, not part of a longer one.
    EXPECT_NE(err.find(" lensflare "), std::string::npos);
    // Every tool's word, in catalogue order, the last ending the line.
    EXPECT_TRUE(err.ends_with(" " + std::string(kToolCatalogue.back().name) + "\n")) << err;
}

TEST_F(CommandLine, UsageTextIsTheTwoLines) {
    // The version is part of the text, so a new version number has to be entered here too. The
    // closing line break matters as well: the tool list of the unknown-word report is appended
    // straight after it.
    EXPECT_EQ(usage_text(),
              "Velunatrix 1.2.2 (phase3)\n"
              "Usage: velunatrix [FILES...] [--demo] [--collage] [--tool NAME] [--run] "
              "[--screen home|discover|drive|me|picker|share] [--sheet create|tools|layers] [--about] "
              "[--screenshot OUT.png] [--size WxH]\n");
}

TEST_F(CommandLine, OptionsWithValuesConsumeTheNextArgument) {
    // An option takes the next argument without looking at it, so "--demo" here becomes a tool
    // name and neither sets the flag nor lands among the files.
    LaunchOptions o = parse_arguments({"--tool", "--demo"}).options;
    EXPECT_EQ(o.tool.value_or(""), "--demo");
    EXPECT_FALSE(o.demo);
    EXPECT_TRUE(o.files.empty());

    // Screen and sheet names are stored unchecked by the parser, so even "--about" is accepted as
    // a screen.
    o = parse_arguments({"--screen", "--about", "--sheet", ""}).options;
    EXPECT_EQ(o.screen, "--about");
    EXPECT_FALSE(o.about);
    EXPECT_EQ(o.sheet, "");
}

TEST_F(CommandLine, MissingValuesAndLaterOccurrences) {
    // An option that ends the line without its value clears its field, even when an earlier
    // occurrence had filled it. Size is the exception: it keeps 800 x 600. With values present,
    // the later occurrence wins.
    EXPECT_FALSE(parse_arguments({"--tool"}).options.tool);
    EXPECT_FALSE(parse_arguments({"--screenshot", "a.png", "--screenshot"}).options.screenshot);
    EXPECT_FALSE(parse_arguments({"--rect", "1,2,3,4", "--rect"}).options.rect);
    EXPECT_FALSE(parse_arguments({"--screen", "share", "--screen"}).options.screen);
    EXPECT_EQ(parse_arguments({"--tool", "crop", "--tool", "text"}).options.tool, "text");
    LaunchOptions o = parse_arguments({"--size", "800x600", "--size"}).options;
    EXPECT_EQ(o.size[0], 800.0f);
    EXPECT_EQ(o.size[1], 600.0f);
}

TEST_F(CommandLine, KeepAlphanumericKeepsUnicodeLettersAndDigits) {
    EXPECT_EQ(keep_alphanumeric("a-b_c 1.2"), "abc12");
    // Greek letters, an Arabic-Indic digit and a Roman numeral stay; a dash and a star go.
    EXPECT_EQ(keep_alphanumeric("\xCE\xB1\xE2\x80\x94\xD9\xA1\xE2\x85\xA0*"), "\xCE\xB1\xD9\xA1\xE2\x85\xA0");
    // Broken UTF-8 is dropped, not copied.
    EXPECT_EQ(keep_alphanumeric("a\xFF"
                                "b"),
              "ab");
}

TEST_F(CommandLine, ThemeValueIsComparedExactly) {
    struct Case {
        Args args;
        ThemeMode mode;
    };
    // Only the exact words "light" and "system" select those modes; a capital letter or a missing
    // value ends in Dark.
    const Case cases[] = {
        {{"--theme", "light"}, ThemeMode::Light}, {{"--theme", "system"}, ThemeMode::System},
        {{"--theme", "Light"}, ThemeMode::Dark},  {{"--theme", "dark"}, ThemeMode::Dark},
        {{"--theme"}, ThemeMode::Dark},
    };
    for (const Case& c : cases) {
        // The mode outlives a parse, so each case starts from the same one and not from what the
        // case before left.
        set_theme_mode(1);
        LaunchOptions o = parse_arguments(c.args).options;
        // The flag records that the option appeared, even when its value is unknown or missing.
        EXPECT_TRUE(o.theme_given);
        EXPECT_EQ(theme_mode(), c.mode) << c.args.back();
    }
}

TEST_F(CommandLine, ReduceMotionActsOnTheProcess) {
    // Checked beforehand so that the change seen below can only come from the option.
    EXPECT_FALSE(reduced_motion_enabled());
    LaunchOptions o = parse_arguments({"--reduce-motion"}).options;
    EXPECT_TRUE(reduced_motion_enabled());
    EXPECT_TRUE(o.files.empty());
}

TEST_F(CommandLine, SizeRule) {
    struct Case {
        const char* value;
        float w, h;
    };
    // The value is split at the first lower-case "x" and each side is read on its own, an
    // unreadable one giving 560 or 940. "1e3x1x2" splits into "1e3", which is 1000, and "1x2",
    // which is no number, so the height is 940. "1280X720" has no lower-case "x" at all. A leading
    // plus is accepted, a leading space is not.
    const Case cases[] = {
        {"1280x720", 1280, 720}, {"1280X720", 560, 940}, {"x720", 560, 720}, {"800x", 800, 940},
        {"1024x", 1024, 940},    {"+10x2.5", 10, 2.5f},  {" 5x6", 560, 6},   {"1e3x1x2", 1000, 940},
    };
    for (const Case& c : cases) {
        LaunchOptions o = parse_arguments({"--size", c.value}).options;
        EXPECT_EQ(o.size[0], c.w) << c.value;
        EXPECT_EQ(o.size[1], c.h) << c.value;
    }
    // No "x" keeps the previous value.
    LaunchOptions o = parse_arguments({"--size", "300x400", "--size", "500"}).options;
    EXPECT_EQ(o.size[0], 300.0f);
    EXPECT_EQ(o.size[1], 400.0f);
}

TEST_F(CommandLine, ScreenshotSizeIgnoresUnusableValues) {
    LaunchOptions o;
    // The sizes are set by hand, so this tests the check made when the window size is chosen,
    // apart from the parser. Each side is judged alone: NaN becomes 560 while the 700 beside it
    // stays.
    o.size = {std::numeric_limits<float>::quiet_NaN(), 700.0f};
    EXPECT_EQ(screenshot_window_size(o), (std::array<float, 2>{560.0f, 700.0f}));
    o.size = {-5.0f, std::numeric_limits<float>::infinity()};
    EXPECT_EQ(screenshot_window_size(o), (std::array<float, 2>{560.0f, 940.0f}));
    // Zero is replaced and 1 is kept, so a side has to be above 0.
    o.size = {0.0f, 1.0f};
    EXPECT_EQ(screenshot_window_size(o), (std::array<float, 2>{560.0f, 1.0f}));
}

TEST_F(CommandLine, FourNumberRule) {
    using Four = std::array<float, 4>;
    struct Case {
        const char* value;
        std::optional<Four> rect;
    };
    // The value is split at commas, white space around a part is dropped, and parts that are no
    // number are skipped; exactly four numbers must remain. "0.1,x,0.2,0.5,0.5" has five parts but
    // four numbers and passes, while "1,2,3,4,5" has one number too many.
    const Case cases[] = {
        {"0.1, 0.2 ,0.5,0.5", Four{0.1f, 0.2f, 0.5f, 0.5f}},
        {"0.1,x,0.2,0.5,0.5", Four{0.1f, 0.2f, 0.5f, 0.5f}},
        {"1,2,3", std::nullopt},
        {"1,2,3,4,5", std::nullopt},
        {"", std::nullopt},
        {"\xE2\x80\x83"
         "1,2,3,4\t",
         Four{1, 2, 3, 4}},  // an em space counts as white space
    };
    for (const Case& c : cases) {
        // Both options follow the same rule, and giving them together shows that each fills only
        // its own field.
        LaunchOptions o = parse_arguments({"--rect", c.value, "--mask-rect", c.value}).options;
        EXPECT_EQ(o.rect, c.rect) << c.value;
        EXPECT_EQ(o.mask_rect, c.rect) << c.value;
    }
}

// A rectangle the scripted runs could not paint is refused; a place off the canvas is not.
TEST_F(CommandLine, RectanglesWithoutAnAreaAreRefused) {
    for (const char* flag : {"--rect", "--mask-rect"}) {
        // Every number must be finite, and width and height above 0. "nan" counts as a number
        // here: if it were skipped, three would remain and nothing would be refused. 1e39 is
        // beyond the largest float, about 3.4e38, so it is refused as well.
        for (const char* value :
             {"1,2,nan,4", "inf,2,3,4", "1,-inf,3,4", "1,2,0,4", "1,2,3,0", "1,2,-3,4", "1,2,3,-4", "1,2,1e39,4"}) {
            const ParsedCommandLine p = parse_arguments({flag, value, "--run"});
            ASSERT_TRUE(p.refused) << flag << " " << value;
            // The refusal names the option, so the user can tell which of the two rectangles is
            // meant.
            EXPECT_NE(p.refused->find(flag), std::string::npos);
        }
        const ParsedCommandLine ok = parse_arguments({flag, "-5,-6,0.5,2"});
        EXPECT_FALSE(ok.refused);
        EXPECT_EQ(std::string(flag) == "--rect" ? ok.options.rect : ok.options.mask_rect,
                  (std::array<float, 4>{-5, -6, 0.5f, 2}));
    }
    // Fewer or more than four numbers give no rectangle, as before, and nothing is refused.
    EXPECT_FALSE(parse_arguments({"--rect", "1,2,3"}).refused);
}

TEST_F(CommandLine, StepIsAnUnsignedByte) {
    struct Case {
        const char* value;
        std::uint8_t step;
    };
    // The whole value must be a number from 0 to 255, with an optional plus; anything else gives
    // 0. Too large a number does not wrap round: 300 would then give 44.
    const Case cases[] = {{"7", 7},  {"+7", 7}, {"255", 255}, {"256", 0}, {"300", 0},
                          {"-1", 0}, {" 5", 0}, {"", 0},      {"5x", 0}};
    for (const Case& c : cases) EXPECT_EQ(parse_arguments({"--step", c.value}).options.step, c.step) << c.value;
}

TEST_F(CommandLine, FlagsAndWords) {
    // Flags and options with values are mixed in one run to show that each value option takes
    // exactly one argument. "picker-collage" is accepted although the usage text does not list it.
    LaunchOptions o = parse_arguments({"--demo", "--run", "--about", "--qa-maximized", "--screen", "picker-collage",
                                       "--sheet", "layers", "--screenshot", "out.png"})
                          .options;
    EXPECT_TRUE(o.demo && o.run && o.about && o.qa_maximized);
    EXPECT_EQ(o.screen, "picker-collage");
    EXPECT_EQ(o.sheet, "layers");
    EXPECT_EQ(o.screenshot, "out.png");
}

}  // namespace
}  // namespace vx

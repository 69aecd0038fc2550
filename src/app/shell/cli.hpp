// The command line: LaunchOptions, the parser and the usage text. Parsing fails only for values
// no run could use (a rectangle without area, a screenshot too large to hold): words it does
// not know become file paths, other bad values fall back to defaults, and an unknown tool word
// is reported (framework/tool_words.hpp, which knows the tools). --theme and --reduce-motion
// act on the process at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct LaunchOptions {
    std::vector<std::string> files;
    std::optional<std::string> screenshot;
    std::optional<std::string> screen;
    std::optional<std::string> sheet;
    std::optional<std::array<float, 4>> rect;
    std::optional<std::array<float, 4>> mask_rect;
    std::array<float, 2> size{560.0f, 940.0f};
    bool demo = false;
    bool run = false;
    bool about = false;
    bool qa_maximized = false;
    bool collage = false;
    bool theme_given = false;
    // --tool: the word naming the tool opened with the document (the tool catalogue's
    // tool_from_word reads it); none when not given.
    std::optional<std::string> tool;
    std::uint8_t step = 0;
};

// The parsed arguments, whether -h / --help was among them (parsing stops there) and why the
// command line is refused, if it is: a --rect or --mask-rect with a number that is not finite
// or a width or height that is not above 0, or a --size with a finite side above
// kMaxScreenshotSide.
struct ParsedCommandLine {
    LaunchOptions options;
    bool help = false;
    std::optional<std::string> refused;
};

// Parses the arguments (program path already removed). Sets the process-wide theme mode and
// Reduced motion as --theme and --reduce-motion are met. Does not print or exit.
ParsedCommandLine parse_arguments(const std::vector<std::string>& args);

// parse_arguments, and for -h / --help writes the usage text to standard output and ends the
// process with status 0; a refused command line writes why and the usage text to standard error
// and ends it with status 2. The --tool word is not checked here (the tools are above the
// shell): parse_command_line_with_tools does that.
LaunchOptions parse_command_line(const std::vector<std::string>& args);

// The two lines of the usage text, each followed by a line break.
std::string usage_text();

// Only the Unicode letters and digits of the text, in order.
std::string keep_alphanumeric(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// A 32-bit float in the whole text ("+" allowed, no spaces), or nothing.
std::optional<float> parse_f32(std::string_view text);
// An unsigned 8-bit decimal number in the whole text (optional "+", digits), or nothing.
std::optional<std::uint8_t> parse_u8(std::string_view text);

// The window size of a screenshot run: --size when both values are finite and positive, else
// the default 560 x 940 for the value that is not.
std::array<float, 2> screenshot_window_size(const LaunchOptions& options);

// The longest side a screenshot may have, whatever the OpenGL context could hold: 16384 x 16384
// is already 1 GiB of pixels.
inline constexpr int kMaxScreenshotSide = 16384;
// Why a screenshot of width x height pixels cannot be taken where a side may be at most
// max_side pixels, or nothing when it can.
std::optional<std::string> screenshot_size_refusal(float width, float height, int max_side);

}  // namespace vx

// Command-line parsing, the usage text and the notices about its values. See cli.hpp.
#include "app/shell/cli.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/utf8_text.hpp"
#include "app/shell/version.hpp"

namespace vx {
namespace {

// Four numbers separated by commas; pieces that are no number are skipped.
std::optional<std::array<float, 4>> parse_four(std::string_view value) {
    std::vector<float> nums;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = value.find(',', start);
        std::string_view piece =
            value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Spaces around a piece are allowed here because parse_f32 itself accepts none.
        if (auto f = parse_f32(trim_white_space(piece))) nums.push_back(*f);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // The count is taken after skipping, so "1,a,3,4,5" reads as 1, 3, 4, 5, while "1,2,3" and
    // five good numbers give nothing.
    if (nums.size() != 4) return std::nullopt;
    return std::array<float, 4>{nums[0], nums[1], nums[2], nums[3]};
}

// A rectangle the scripted runs can paint: finite numbers, a width and a height above 0.
bool usable_rect(const std::array<float, 4>& r) {
    // parse_f32 can return infinity (from "1e50", say), and an infinite width would pass the test
    // against 0 below.
    for (float v : r)
        if (!std::isfinite(v)) return false;
    return r[2] > 0.0f && r[3] > 0.0f;
}

// Splits at the first 'x' and reads each side by itself: "800xabc" gives 800 x 940. A text without
// an 'x' leaves the size as it was. Negative and zero sides are stored as given;
// screenshot_window_size replaces them.
void apply_size(LaunchOptions& o, std::string_view value) {
    std::size_t x = value.find('x');
    if (x == std::string_view::npos) return;
    o.size[0] = parse_f32(value.substr(0, x)).value_or(560.0f);
    o.size[1] = parse_f32(value.substr(x + 1)).value_or(940.0f);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    // Decodes the character starting at byte i and puts its byte length in len, which both loops
    // below rely on. Malformed UTF-8 gives a negative c and so counts as no space, which ends the
    // trimming there.
    auto is_space_at = [&](std::size_t i, std::size_t& len) {
        UChar32 c = 0;
        std::int32_t off = std::int32_t(i);
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), off, std::int32_t(text.size()), c);
        len = std::size_t(off) - i;
        return c >= 0 && u_isUWhiteSpace(c);
    };
    std::size_t b = 0, len = 0;
    while (b < text.size() && is_space_at(b, len)) b += len;
    std::size_t e = text.size();
    while (e > b) {
        // Step back to the start of the last character.
        std::size_t s = e - 1;
        while (s > b && (std::uint8_t(text[s]) & 0xC0) == 0x80) --s;
        // The decoded character must end exactly at e. With a stray continuation byte after a
        // space, the step back lands on the space, whose length of 1 stops short of e, so trimming
        // ends instead of cutting the stray byte off.
        if (!is_space_at(s, len) || s + len != e) break;
        e = s;
    }
    return text.substr(b, e - b);
}

std::optional<float> parse_f32(std::string_view text) {
    // from_chars takes no leading plus, so it is removed here. A second sign has to be refused, or
    // "+-5" would read as -5.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    float v = 0.0f;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars stops at the first character it can't use, so "12px" would give 12 without this
    // test. It comes before the range test so that an out-of-range number followed by other text
    // is refused as well.
    if (ptr != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as a decimal reader rounding to f32.
        double d = std::strtod(std::string(text).c_str(), nullptr);
        return float(d);
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

std::optional<std::uint8_t> parse_u8(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + unsigned(ch - '0');
        // Testing after each digit keeps v at 255 or less before the next multiplication, so no
        // length of input can overflow it: "256" goes 2, 25, 256 and stops, while "007" is 7.
        if (v > 255) return std::nullopt;
    }
    return std::uint8_t(v);
}

std::string keep_alphanumeric(std::string_view text) { return keep_characters(text, is_alphanumeric); }

std::string usage_text() {
    std::string out;
    out += kProductName;
    out += ' ';
    out += kVersion;
    out += " (";
    out += kBuildTag;
    out += ")\n";
    out +=
        "Usage: velunatrix [FILES...] [--demo] [--collage] [--tool NAME] [--run] "
        "[--screen home|discover|drive|me|picker|share] [--sheet create|tools|layers] [--about] "
        "[--screenshot OUT.png] [--size WxH]\n";
    return out;
}

ParsedCommandLine parse_arguments(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    LaunchOptions& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        // An option takes the following word as its value, even one that looks like an option.
        // Calling value() advances i, so it may be called once per option and only when has_value
        // holds; otherwise args[++i] would run past the end.
        auto value = [&]() -> const std::string& { return args[++i]; };
        if (a == "-h" || a == "--help") {
            parsed.help = true;
            return parsed;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--collage") {
            o.collage = true;
        } else if (a == "--run") {
            o.run = true;
        } else if (a == "--about") {
            o.about = true;
        } else if (a == "--qa-maximized") {
            o.qa_maximized = true;
        } else if (a == "--reduce-motion") {
            set_reduced_motion(true);
        } else if (a == "--theme") {
            o.theme_given = true;
            // Dark stands for a missing value and for every word other than light and system.
            ThemeMode mode = ThemeMode::Dark;
            if (has_value) {
                const std::string& v = value();
                if (v == "light") mode = ThemeMode::Light;
                else if (v == "system") mode = ThemeMode::System;
            }
            set_theme_mode(std::uint8_t(mode));
        } else if (a == "--tool") {
            o.tool = has_value ? std::optional<std::string>(value()) : std::nullopt;
        } else if (a == "--step") {
            o.step = has_value ? parse_u8(value()).value_or(0) : 0;
        } else if (a == "--size") {
            if (has_value) apply_size(o, value());
            if (auto why = screenshot_size_refusal(o.size[0], o.size[1], kMaxScreenshotSide)) {
                parsed.refused = "--size asks for " + *why;
                return parsed;
            }
        } else if (a == "--rect" || a == "--mask-rect") {
            auto& field = a == "--rect" ? o.rect : o.mask_rect;
            // A malformed or missing value clears a rectangle given earlier and isn't refused;
            // only four numbers that can't be used as an area are.
            field = has_value ? parse_four(value()) : std::nullopt;
            if (field && !usable_rect(*field)) {
                parsed.refused = a + " needs finite numbers x,y,width,height with a width and height above 0";
                return parsed;
            }
        } else if (a == "--screen") {
            o.screen = has_value ? std::optional<std::string>(value()) : std::nullopt;
        } else if (a == "--sheet") {
            o.sheet = has_value ? std::optional<std::string>(value()) : std::nullopt;
        } else if (a == "--screenshot") {
            o.screenshot = has_value ? std::optional<std::string>(value()) : std::nullopt;
        } else {
            o.files.push_back(a);
        }
    }
    return parsed;
}

LaunchOptions parse_command_line(const std::vector<std::string>& args) {
    ParsedCommandLine parsed = parse_arguments(args);
    if (parsed.help) {
        std::fputs(usage_text().c_str(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }
    if (parsed.refused) {
        std::fprintf(stderr, "Error: %s\n%s", parsed.refused->c_str(), usage_text().c_str());
        std::exit(2);
    }
    // options is a member of parsed, so a plain return would copy it; the move hands over its
    // strings and file list.
    return std::move(parsed.options);
}

// Only a side strictly above the limit counts, so 16384 passes with a limit of 16384. The wording
// continues the caller's "--size asks for ".
std::optional<std::string> screenshot_size_refusal(float width, float height, int max_side) {
    // Sides that are no usable number fall back to the defaults (screenshot_window_size).
    auto too_long = [max_side](float v) { return std::isfinite(v) && v > float(max_side); };
    if (!too_long(width) && !too_long(height)) return std::nullopt;
    char text[160];
    std::snprintf(text, sizeof text, "%.0f x %.0f pixels, more than a screenshot can hold here (at most %d a side)",
                  double(width), double(height), max_side);
    return std::string(text);
}

std::array<float, 2> screenshot_window_size(const LaunchOptions& options) {
    auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
    return {usable(options.size[0]) ? options.size[0] : 560.0f, usable(options.size[1]) ? options.size[1] : 940.0f};
}

}  // namespace vx

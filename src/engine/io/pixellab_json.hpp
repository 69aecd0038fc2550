// The JSON of a PixelLab project (data.plab) as a value tree, its compact writer with object
// members in byte order, and the tolerant readers every PixelLab step uses: members that may
// be numbers, booleans or numeric strings, ARGB colours, and tuning factors from the
// environment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"
#include "engine/io/json.hpp"

namespace vx {

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
// Members sorted by key (byte order), each key once; a repeated key keeps its last value.
using JsonObject = std::vector<JsonMember>;

struct JsonValue {
    using Number = json::Reader::Number;

    std::variant<std::monostate, bool, Number, std::string, std::unique_ptr<JsonArray>, std::unique_ptr<JsonObject>> v;

    JsonValue();
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    bool is_null() const { return v.index() == 0; }
    const bool* as_bool() const { return std::get_if<bool>(&v); }
    const Number* as_number() const { return std::get_if<Number>(&v); }
    const std::string* as_string() const { return std::get_if<std::string>(&v); }
    const JsonArray* as_array() const;
    const JsonObject* as_object() const;
    // The member of an object, or null (also when this is no object).
    const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// One JSON value of any type followed only by white space, nested at most json::kMaxDepth
// deep; the JSON reader's message (with its position) on failure.
Result<JsonValue> parse_json_value(std::string_view text);

// Compact JSON text; object members come out in byte order of their keys. With skip_key, that
// member of the outermost object is left out.
std::string write_json_compact(const JsonValue& value, std::string_view skip_key = {});

// ---- tolerant member readers

// The code point at pos of UTF-8 text, advancing pos past it (a stray byte reads as itself).
char32_t next_code_point(std::string_view text, std::size_t& pos);
std::size_t count_code_points(std::string_view text);
bool is_white_space(char32_t c);
// Text with Unicode white space removed from both ends.
std::string_view trim_unicode_white_space(std::string_view text);
// A decimal floating-point number filling the whole text (no trimming), or none.
std::optional<double> parse_decimal(std::string_view text);

// The value as a number: a number, a boolean as 1 or 0, or a string that parses once trimmed;
// only when finite and within the f32 range.
std::optional<double> json_number(const JsonValue& value);
// json_number of the member, or none when value is no object or lacks the key.
std::optional<double> json_f32(const JsonValue& value, std::string_view key);
// The member as a switch: a boolean itself, a number (or numeric string) that is non-zero,
// finite and within the f32 range; anything else false.
bool json_bool(const JsonValue& value, std::string_view key);
// The environment variable as a decimal f32 (no trimming); fallback when unset or unusable.
float env_f32(const char* name, float fallback);

// ---- number conversions of the format

// Truncation toward zero; NaN gives 0, values beyond the range saturate.
std::int64_t saturating_i64(double v);
std::int32_t saturating_i32(double v);
std::uint32_t saturating_u32(double v);
// Rounded to the nearest integer, halves away from zero, then saturating_i32.
std::int32_t rounded_i32(double v);

// An ARGB integer (truncated, low 32 bits 0xAARRGGBB) as an RGBA quadruple.
Rgba argb_colour(double v);
// The member as an ARGB colour, or none when it does not read as a number.
std::optional<Rgba> json_argb(const JsonValue& value, std::string_view key);

}  // namespace vx

// The value tree of a PixelLab project's JSON and its tolerant member readers.
#include "engine/io/pixellab_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vx {

// Turns project JSON into a JsonValue tree, writes it back as compact text and reads loosely typed
// members from it. Parsing recurses through read_value, which leaves each object sorted by key
// with repeats merged; find searches by that order and the writer emits members in it. The
// tolerant readers go through json_number, which yields a double only inside the f32 range, and
// the saturating conversions then make integers and colours from doubles. No state is shared
// between calls.
JsonValue::JsonValue() = default;
// The move operations and destructor are defined here because the variant owns a vector of
// JsonMember, which is still an incomplete type inside the class in the header.
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

const JsonArray* JsonValue::as_array() const {
    auto p = std::get_if<std::unique_ptr<JsonArray>>(&v);
    return p ? p->get() : nullptr;
}

const JsonObject* JsonValue::as_object() const {
    auto p = std::get_if<std::unique_ptr<JsonObject>>(&v);
    return p ? p->get() : nullptr;
}

const JsonValue* JsonValue::find(std::string_view key) const {
    const JsonObject* o = as_object();
    if (!o) return nullptr;
    // The binary search relies on the key order read_value leaves behind; a tree built or changed
    // by hand must keep its members sorted, or existing keys will not be found.
    auto it =
        std::lower_bound(o->begin(), o->end(), key, [](const JsonMember& m, std::string_view k) { return m.key < k; });
    return it != o->end() && it->key == key ? &it->value : nullptr;
}

namespace {

JsonValue read_value(json::Reader& r) {
    JsonValue out;
    switch (r.peek()) {
        case '{': {
            auto obj = std::make_unique<JsonObject>();
            r.read_members([&](std::string key) {
                JsonValue member = read_value(r);
                obj->push_back({std::move(key), std::move(member)});
            });
            // The sort must be stable: equal keys then stay in file order, so the last of a run is
            // the last one read. For {"b":1,"a":2,"b":3} it gives a:2, b:1, b:3, and the loop
            // below leaves a:2, b:3.
            std::stable_sort(obj->begin(), obj->end(),
                             [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
            // A repeated key keeps its last value.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < obj->size(); ++i) {
                if (kept > 0 && (*obj)[kept - 1].key == (*obj)[i].key) {
                    (*obj)[kept - 1].value = std::move((*obj)[i].value);
                } else {
                    // Skipping kept == i avoids moving a member onto itself, which could lose its
                    // key and value.
                    if (kept != i) (*obj)[kept] = std::move((*obj)[i]);
                    ++kept;
                }
            }
            obj->resize(kept);
            obj->shrink_to_fit();
            out.v = std::move(obj);
            break;
        }
        case '[': {
            auto arr = std::make_unique<JsonArray>();
            r.read_list([&](json::Reader& rr) { arr->push_back(read_value(rr)); });
            arr->shrink_to_fit();
            out.v = std::move(arr);
            break;
        }
        case '"': out.v = r.read_string(); break;
        case 't':
        case 'f': out.v = r.read_bool(); break;
        // out keeps its initial monostate, which is what is_null tests for.
        case 'n': r.read_null_or_fail("a value"); break;
        default: out.v = r.read_number(); break;
    }
    return out;
}

void write_number(std::string& out, const JsonValue::Number& n) {
    switch (n.kind) {
        case JsonValue::Number::Pos: out += std::to_string(n.u); return;
        case JsonValue::Number::Neg: out += std::to_string(n.i); return;
        case JsonValue::Number::Float: break;
    }
    // to_chars writes the shortest text that reads back as the same value, at most 24 characters
    // for a double, so the buffer has room to spare.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, n.f);
    std::string_view text(buf, std::size_t(r.ptr - buf));
    out += text;
    // Keeps a floating-point number recognisable as one: 3.0 comes out of to_chars as "3" and is
    // written as "3.0", while "1e+30" already shows its kind.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_value(std::string& out, const JsonValue& v, std::string_view skip_key) {
    if (const bool* b = v.as_bool()) {
        out += *b ? "true" : "false";
    } else if (const auto* n = v.as_number()) {
        write_number(out, *n);
    } else if (const std::string* s = v.as_string()) {
        json::append_escaped(out, *s);
    } else if (const JsonArray* a = v.as_array()) {
        out += '[';
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (i) out += ',';
            write_value(out, (*a)[i], {});
        }
        out += ']';
    } else if (const JsonObject* o = v.as_object()) {
        out += '{';
        bool first = true;
        for (const JsonMember& m : *o) {
            // An empty skip_key means that nothing is skipped, so a member whose key is the empty
            // string is still written. Nested calls pass an empty one, which limits skipping to
            // the outermost object.
            if (!skip_key.empty() && m.key == skip_key) continue;
            // A flag rather than an index decides on the comma, since the skipped member may be
            // the first.
            if (!first) out += ',';
            first = false;
            json::append_escaped(out, m.key);
            out += ':';
            write_value(out, m.value, {});
        }
        out += '}';
    } else {
        out += "null";
    }
}

template <class T>
std::optional<T> parse_decimal_as(std::string_view text) {
    std::string_view t = text;
    bool neg = false;
    // from_chars accepts a minus but no plus, so either sign is taken off here and applied to the
    // result at the end.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    // from_chars takes no sign of its own here and more NaN forms than the decimal syntax has.
    if (t.empty() || t[0] == '+' || t[0] == '-' || t.find('(') != std::string_view::npos) return std::nullopt;
    T v{};
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // Checked before the error code, so trailing text is refused even after an overflowing number.
    // Text with no number at all also ends here, because from_chars then stops at the start.
    if (r.ptr != t.data() + t.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero.
        std::size_t e = t.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        v = tiny ? T(0) : std::numeric_limits<T>::infinity();
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

// Rejects NaN and infinity too, so a string such as "1e999", which parses as infinity, gives no
// number in json_number.
bool within_f32(double v) { return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()); }

}  // namespace

Result<JsonValue> parse_json_value(std::string_view text) {
    JsonValue out;
    Status s = json::Reader::parse(text, [&](json::Reader& r) { out = read_value(r); });
    VX_TRY(s);
    return out;
}

std::string write_json_compact(const JsonValue& value, std::string_view skip_key) {
    std::string out;
    write_value(out, value, skip_key);
    return out;
}

// pos must be below the text's size. The lead byte gives the length, and a stray byte or a
// sequence cut off by the end advances by one, so loops always progress. For E2 82 AC the length
// is 3, the mask 0x0F leaves 2, and two shifts by 6 bits give 0x20AC.
char32_t next_code_point(std::string_view t, std::size_t& pos) {
    const unsigned char c = static_cast<unsigned char>(t[pos]);
    const std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (len == 1 || t.size() - pos < len) {
        ++pos;
        return c;
    }
    char32_t cp = char32_t(c & (0xFF >> (len + 1)));
    for (std::size_t i = 1; i < len; ++i) cp = cp << 6 | (static_cast<unsigned char>(t[pos + i]) & 0x3F);
    pos += len;
    return cp;
}

std::size_t count_code_points(std::string_view t) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < t.size(); ++n) next_code_point(t, pos);
    return n;
}

// These are the code points with the Unicode White_Space property; the zero width space U+200B
// does not have it and is not trimmed.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view t) {
    std::size_t start = 0;
    while (start < t.size()) {
        std::size_t next = start;
        if (!is_white_space(next_code_point(t, next))) break;
        start = next;
    }
    t.remove_prefix(start);
    // From the end: step back over continuation bytes to the start of the last character.
    while (!t.empty()) {
        std::size_t last = t.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(t[last]) & 0xC0) == 0x80) --last;
        // With "a" followed by U+3000 (E3 80 80), last steps back from 3 to 1, the three bytes
        // decode as one space, and all three are removed together.
        std::size_t pos = last;
        if (!is_white_space(next_code_point(t, pos))) break;
        t.remove_suffix(t.size() - last);
    }
    return t;
}

std::optional<double> parse_decimal(std::string_view text) { return parse_decimal_as<double>(text); }

// The range test comes after all three conversions, so strings obey the same limits as numbers.
// Null, arrays and objects give none.
std::optional<double> json_number(const JsonValue& value) {
    std::optional<double> v;
    if (const auto* n = value.as_number()) v = n->value();
    else if (const bool* b = value.as_bool()) v = *b ? 1.0 : 0.0;
    else if (const std::string* s = value.as_string()) v = parse_decimal(trim_unicode_white_space(*s));
    if (v && !within_f32(*v)) return std::nullopt;
    return v;
}

std::optional<double> json_f32(const JsonValue& value, std::string_view key) {
    const JsonValue* m = value.find(key);
    return m ? json_number(*m) : std::nullopt;
}

bool json_bool(const JsonValue& value, std::string_view key) {
    const JsonValue* m = value.find(key);
    if (!m) return false;
    // The string "true" is no boolean here: it goes on to json_number, fails to parse and gives
    // false, while "0.5" gives true.
    if (const bool* b = m->as_bool()) return *b;
    if (!m->as_number() && !m->as_string()) return false;
    std::optional<double> v = json_number(*m);
    return v && *v != 0.0;
}

float env_f32(const char* name, float fallback) {
    const char* text = std::getenv(name);
    if (!text) return fallback;
    return parse_decimal_as<float>(text).value_or(fallback);
}

std::int64_t saturating_i64(double v) {
    if (std::isnan(v)) return 0;
    // The limits are tested before the cast because converting an out-of-range double is
    // undefined. The literal rounds to 2^63, one more than the type holds, so >= is needed to
    // catch that value itself.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(v);
}

std::int32_t saturating_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

std::uint32_t saturating_u32(double v) {
    // Written as a negation so that NaN, for which every comparison is false, gives 0 along with
    // zero and the negatives.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

std::int32_t rounded_i32(double v) { return saturating_i32(std::round(v)); }

Rgba argb_colour(double v) {
    // Passing through a signed 64-bit integer lets signed and unsigned spellings of a colour
    // agree: -16777216 and 4278190080 both have the low bits 0xFF000000, which is opaque black.
    auto c = static_cast<std::uint32_t>(static_cast<std::uint64_t>(saturating_i64(v)));
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), std::uint8_t(c >> 24)};
}

std::optional<Rgba> json_argb(const JsonValue& value, std::string_view key) {
    // The f32 limit restricts only the range; the value stays a double, which holds a 32-bit
    // colour exactly.
    std::optional<double> v = json_f32(value, key);
    if (!v) return std::nullopt;
    return argb_colour(*v);
}

}  // namespace vx

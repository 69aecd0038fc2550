// The typed JSON reader and the writer. Messages and their positions follow one scheme
// throughout: the position is the line and column of the last character consumed, or of the
// character looked at for syntax faults found by peeking.
#include "engine/io/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx::json {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Six bits go into each trailing byte and the rest into the lead byte, so 0x20AC takes the
// three-byte branch and gives E2 82 AC. Nothing is checked here: parse_string_body passes neither
// surrogates nor values above 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The found-value text of a string in messages: quoted, with the usual escapes.
std::string debug_quote(std::string_view s) {
    std::string out = "\"";
    // Reading the bytes as unsigned keeps those from 0x80 up out of the control-character test
    // below, where a signed char would be negative. UTF-8 text therefore passes through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

// Prints without an exponent and with at least one decimal, so a message about 1e3 says 1000.0 and
// can't be mistaken for one about an integer.
std::string display_f64(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The longest fixed form of a double in shortest digits stays under 330 characters, reached by
    // the tiniest values with their leading zeros, so the conversion fits and r.ec needs no test.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

}  // namespace

// ---- reader

void Reader::fail(std::string_view message) const {
    std::size_t p = std::min(pos_, s_.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < p; ++i)
        if (s_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    throw ReadError(std::string(message) + " at line " + std::to_string(line) + " column " +
                    std::to_string(p - line_start));
}

// Counts the character being looked at as consumed, so that the reported column is its own, then
// throws through fail. A newline is left uncounted, since counting it would move the position to
// column 0 of the next line.
void Reader::fail_here(std::string_view message) {
    if (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    fail(message);
}

void Reader::skip_ws() {
    while (pos_ < s_.size() && is_ws(s_[pos_])) ++pos_;
}

// Skips whitespace but leaves the character itself unconsumed. The end of input comes back as
// '\0', which a NUL byte in the input gives too; callers that must tell them apart also test pos_
// against the size.
char Reader::peek() {
    skip_ws();
    return pos_ < s_.size() ? s_[pos_] : '\0';
}

// Looks at the first letter only and consumes nothing; the spelling of the word is checked by the
// read that follows.
bool Reader::peek_null() { return peek() == 'n'; }

// Called while pos_ is still on the opening bracket, so the error points at it. depth_ stays below
// kMaxDepth, which bounds the recursion of nested reads. Each enter is paired with a leave on
// normal return, but a throw skips the leave and depth_ stays raised.
void Reader::enter() {
    if (depth_ + 1 >= kMaxDepth) fail_here("recursion limit exceeded");
    ++depth_;
}

void Reader::expect_colon() {
    skip_ws();
    if (pos_ >= s_.size()) fail("EOF while parsing an object");
    if (s_[pos_] != ':') fail_here("expected `:`");
    ++pos_;
}

// Expects pos_ just after the opening quote and returns with the closing quote consumed. Each pass
// takes one escape, one run of plain ASCII or one multi-byte character, and the result is the
// unescaped text.
std::string Reader::parse_string_body() {
    std::string out;
    for (;;) {
        if (pos_ >= s_.size()) fail("EOF while parsing a string");
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"') {
            ++pos_;
            return out;
        }
        if (c == '\\') {
            ++pos_;
            if (pos_ >= s_.size()) fail("EOF while parsing a string");
            char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto hex4 = [&]() -> std::uint32_t {
                        // pos_ is at most the size here, so the subtraction can't wrap. Moving
                        // pos_ to the end makes the message name the end of the input instead of
                        // the start of the digits.
                        if (s_.size() - pos_ < 4) {
                            pos_ = s_.size();
                            fail("EOF while parsing a string");
                        }
                        std::uint32_t v = 0;
                        for (int i = 0; i < 4; ++i) {
                            char h = s_[pos_++];
                            v <<= 4;
                            if (h >= '0' && h <= '9') v |= std::uint32_t(h - '0');
                            else if (h >= 'a' && h <= 'f') v |= std::uint32_t(h - 'a' + 10);
                            else if (h >= 'A' && h <= 'F') v |= std::uint32_t(h - 'A' + 10);
                            else fail("invalid escape");
                        }
                        return v;
                    };
                    std::uint32_t cp = hex4();
                    // A low surrogate means something only after a high one, and encoding it alone
                    // would put invalid UTF-8 into the result.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s_.size() - pos_ < 2 || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
                            fail("unexpected end of hex escape");
                        pos_ += 2;
                        std::uint32_t lo = hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
                        // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D <<
                        // 10) + 0x200 = 0x1F600. The largest pair gives 0x10FFFF, so the sum needs
                        // no range check.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: fail("invalid escape");
            }
            continue;
        }
        // JSON allows control characters in strings only as escapes, so a raw newline or tab ends
        // the read here. The byte is consumed first to be included in the reported position.
        if (c < 0x20) {
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c < 0x80) {
            // Plain ASCII runs (all of a Base64 picture) are copied in one piece.
            std::size_t end = pos_ + 1;
            while (end < s_.size()) {
                unsigned char d = static_cast<unsigned char>(s_[end]);
                if (d == '"' || d == '\\' || d < 0x20 || d >= 0x80) break;
                ++end;
            }
            out.append(s_.substr(pos_, end - pos_));
            pos_ = end;
            continue;
        }
        // Multi-byte UTF-8: checked so that stored names are always valid text.
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Length 0 means a byte that can't start a character, such as a stray continuation byte.
        // The size test keeps the loop below from reading past the end when the input stops inside
        // a character.
        if (len == 0 || s_.size() - pos_ < std::size_t(len)) {
            ++pos_;
            fail("invalid unicode code point");
        }
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        std::uint32_t cp = c & (0xFF >> (len + 1));
        for (int i = 1; i < len; ++i) {
            unsigned char cc = static_cast<unsigned char>(s_[pos_ + std::size_t(i)]);
            if ((cc & 0xC0) != 0x80) {
                // Only the bytes that did fit count as consumed, so the position stops before the
                // offending one.
                pos_ += std::size_t(i);
                fail("invalid unicode code point");
            }
            cp = cp << 6 | (cc & 0x3F);
        }
        // Overlong forms spell a character in more bytes than it needs, such as C0 80 for zero.
        // Without this test one name could be stored under several byte sequences.
        bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            pos_ += std::size_t(len);
            fail("invalid unicode code point");
        }
        out.append(s_.substr(pos_, std::size_t(len)));
        pos_ += std::size_t(len);
    }
}

// Needs pos_ on a '-' or a digit, which callers establish with peek. The JSON grammar is walked by
// hand first, because std::from_chars accepts looser text such as 01 or `1.`; only the checked
// slice is converted. Anything after the number is left for the caller to judge.
Reader::Number Reader::parse_number() {
    std::size_t start = pos_;
    bool neg = false;
    if (s_[pos_] == '-') {
        neg = true;
        ++pos_;
    }
    if (pos_ >= s_.size()) fail("EOF while parsing a value");
    if (s_[pos_] == '0') {
        ++pos_;
        // A zero may only stand alone before the point or exponent, so 01 fails at the 1.
        if (pos_ < s_.size() && is_digit(s_[pos_])) fail_here("invalid number");
    } else if (is_digit(s_[pos_])) {
        while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    } else {
        fail_here("invalid number");
    }
    bool is_float = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
        ++pos_;
        if (pos_ >= s_.size()) fail("EOF while parsing a value");
        if (!is_digit(s_[pos_])) fail_here("invalid number");
        while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
        is_float = true;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
        if (pos_ >= s_.size()) fail("EOF while parsing a value");
        if (!is_digit(s_[pos_])) fail_here("invalid number");
        while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
        is_float = true;
    }
    std::string_view text = s_.substr(start, pos_ - start);
    Number n;
    // Text without point or exponent is tried as an integer first, to keep all 64 bits. Integers
    // that fit neither kind fall through to the double conversion: 18446744073709551616 becomes a
    // Float, and read_u64 then refuses it by type.
    if (!is_float) {
        std::string_view mag = neg ? text.substr(1) : text;
        std::uint64_t u = 0;
        auto r = std::from_chars(mag.data(), mag.data() + mag.size(), u);
        if (r.ec == std::errc()) {
            if (!neg) {
                n.kind = Number::Pos;
                n.u = u;
                return n;
            }
            // -0 is left to the double path, since an integer would lose its sign. That makes it a
            // Float, so the integer reads refuse it.
            if (u != 0 && u <= (std::uint64_t(1) << 63)) {
                n.kind = Number::Neg;
                // 2^63 has no positive std::int64_t counterpart, so the smallest value is named
                // directly; negating would overflow.
                n.i = u == (std::uint64_t(1) << 63) ? INT64_MIN : -std::int64_t(u);
                return n;
            }
        }
    }
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused.
        std::size_t e = text.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        if (!tiny) fail("number out of range");
        d = neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        fail("invalid number");
    }
    n.kind = Number::Float;
    n.f = d;
    return n;
}

std::string Reader::describe_number(const Number& n) const {
    switch (n.kind) {
        case Number::Pos: return "integer `" + std::to_string(n.u) + "`";
        case Number::Neg: return "integer `" + std::to_string(n.i) + "`";
        default: return "floating point `" + display_f64(n.f) + "`";
    }
}

// Throws in each case. Scalars are consumed first so that the message can quote the value and the
// position falls after it; a fault inside the scalar is reported in place of the type mismatch.
// Arrays and objects are named by their bracket alone, without reading their contents.
void Reader::invalid_type(std::string_view expected) {
    char c = peek();
    std::string found;
    if (c == '"') {
        ++pos_;
        found = "string " + debug_quote(parse_string_body());
    } else if (c == '-' || is_digit(c)) {
        found = describe_number(parse_number());
    } else if (c == 't' || c == 'f' || c == 'n') {
        std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        for (char w : word) {
            if (pos_ >= s_.size()) fail("EOF while parsing a value");
            if (s_[pos_] != w) fail_here("expected ident");
            ++pos_;
        }
        found = c == 'n' ? "null" : "boolean `" + std::string(word) + "`";
    } else if (c == '[' || c == '{') {
        fail_here("invalid type: " + std::string(c == '[' ? "sequence" : "map") + ", expected " +
                  std::string(expected));
    } else if (c == '\0' && pos_ >= s_.size()) {
        fail("EOF while parsing a value");
    } else {
        fail_here("expected value");
    }
    fail("invalid type: " + found + ", expected " + std::string(expected));
}

// Accepts exactly the word null; `expected` is used only when the value starts with something
// else. A misspelling such as nul1 fails at the first wrong letter.
void Reader::read_null_or_fail(std::string_view expected) {
    if (peek() != 'n') invalid_type(expected);
    for (char w : std::string_view("null")) {
        if (pos_ >= s_.size()) fail("EOF while parsing a value");
        if (s_[pos_] != w) fail_here("expected ident");
        ++pos_;
    }
}

std::string Reader::read_string() {
    if (peek() != '"') invalid_type("a string");
    ++pos_;
    return parse_string_body();
}

bool Reader::read_bool() {
    char c = peek();
    if (c != 't' && c != 'f') invalid_type("a boolean");
    std::string_view word = c == 't' ? "true" : "false";
    for (char w : word) {
        if (pos_ >= s_.size()) fail("EOF while parsing a value");
        if (s_[pos_] != w) fail_here("expected ident");
        ++pos_;
    }
    return c == 't';
}

// Integers are accepted as well, so 3 and 3.0 read alike; each kind is converted straight from its
// own field.
float Reader::read_f32() {
    char c = peek();
    if (c != '-' && !is_digit(c)) invalid_type("f32");
    Number n = parse_number();
    switch (n.kind) {
        case Number::Pos: return static_cast<float>(n.u);
        case Number::Neg: return static_cast<float>(n.i);
        default: return static_cast<float>(n.f);
    }
}

// Tells two faults apart: a Float is the wrong type even when whole, such as 3.0, while a negative
// integer is the right type with a bad value. The narrower integer reads below follow the same
// split.
std::uint64_t Reader::read_u64() {
    char c = peek();
    if (c != '-' && !is_digit(c)) invalid_type("u64");
    Number n = parse_number();
    if (n.kind == Number::Float) fail("invalid type: " + describe_number(n) + ", expected u64");
    if (n.kind == Number::Neg) fail("invalid value: " + describe_number(n) + ", expected u64");
    return n.u;
}

namespace {
// Compares in 64 bits, before any narrowing could change the value.
template <class T>
bool in_range(std::int64_t v) {
    return v >= std::int64_t(std::numeric_limits<T>::min()) && v <= std::int64_t(std::numeric_limits<T>::max());
}
}  // namespace

std::uint32_t Reader::read_u32() {
    char c = peek();
    if (c != '-' && !is_digit(c)) invalid_type("u32");
    Number n = parse_number();
    if (n.kind == Number::Float) fail("invalid type: " + describe_number(n) + ", expected u32");
    if (n.kind == Number::Neg || n.u > 0xffffffffu) fail("invalid value: " + describe_number(n) + ", expected u32");
    return std::uint32_t(n.u);
}

std::int32_t Reader::read_i32() {
    char c = peek();
    if (c != '-' && !is_digit(c)) invalid_type("i32");
    Number n = parse_number();
    if (n.kind == Number::Float) fail("invalid type: " + describe_number(n) + ", expected i32");
    // The kinds are tested separately because n.u holds the positive values and n.i the negative
    // ones; 2147483648 fails on the first test and -2147483649 on the second.
    if ((n.kind == Number::Pos && n.u > 0x7fffffffu) || (n.kind == Number::Neg && !in_range<std::int32_t>(n.i)))
        fail("invalid value: " + describe_number(n) + ", expected i32");
    return n.kind == Number::Pos ? std::int32_t(n.u) : std::int32_t(n.i);
}

std::uint8_t Reader::read_u8() {
    char c = peek();
    if (c != '-' && !is_digit(c)) invalid_type("u8");
    Number n = parse_number();
    if (n.kind == Number::Float) fail("invalid type: " + describe_number(n) + ", expected u8");
    if (n.kind == Number::Neg || n.u > 255) fail("invalid value: " + describe_number(n) + ", expected u8");
    return std::uint8_t(n.u);
}

// Returns false with pos_ still on the closing bracket, which the caller consumes, and true once
// the comma is consumed and another element must follow. Looking past the comma lets `[1,]` fail
// as a trailing comma instead of as a missing value.
bool Reader::next_in(char close) {
    // Called before every element but the first: a ',' means another one follows.
    char c = peek();
    if (c == close) return false;
    if (c == ',') {
        ++pos_;
        char d = peek();
        if (d == close) fail_here("trailing comma");
        if (d == '\0' && pos_ >= s_.size())
            fail(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
        return true;
    }
    if (c == '\0' && pos_ >= s_.size()) fail(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
    fail_here(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
}

// The first element has no comma before it, so only the closing bracket or the end of input is
// looked for. This is what lets empty containers through.
bool Reader::has_next(char close, bool first) {
    if (!first) return next_in(close);
    char c = peek();
    if (c == '\0' && pos_ >= s_.size()) fail(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
    return c != close;
}

// The shared loop of lists, maps, records in object form and skipped containers. It needs pos_ on
// the opening bracket, and `element` must consume exactly one entry, or the next has_next finds no
// comma or bracket and throws.
template <class ReadElement>
void Reader::read_each(char close, ReadElement element) {
    enter();
    ++pos_;  // the opening bracket
    for (bool first = true; has_next(close, first); first = false) {
        // nodes_left_ isn't restored when a container closes, so it limits the elements of the
        // document as a whole, however they are nested. Fixed arrays and records in array form
        // don't draw on it themselves.
        if (nodes_left_ == 0) fail_here("too many values");
        --nodes_left_;
        element();
    }
    ++pos_;  // the closing bracket
    leave();
}

// Closes an array whose elements have all been read. A comma here means too many elements; it is
// consumed so that the error points at what follows it.
void Reader::end_fixed_array() {
    char ch = peek();
    if (ch == ']') {
        ++pos_;
    } else if (ch == '\0' && pos_ >= s_.size()) {
        fail("EOF while parsing a list");
    } else {
        if (ch == ',') ++pos_;
        fail_here("trailing characters");
    }
}

Reader::Number Reader::read_number() {
    char c = peek();
    if (c != '-' && !is_digit(c)) invalid_type("a number");
    return parse_number();
}

// Hands each key to `member` with the colon already consumed; the callback must then read or skip
// exactly one value. Repeated keys are passed on as they come, since only read_record looks for
// duplicates.
void Reader::read_members(const std::function<void(std::string)>& member) {
    if (peek() != '{') invalid_type("a map");
    read_each('}', [&] {
        if (peek() != '"') fail_here("key must be a string");
        ++pos_;
        std::string key = parse_string_body();
        expect_colon();
        member(std::move(key));
    });
}

void Reader::read_list(const std::function<void(Reader&)>& element) {
    if (peek() != '[') invalid_type("a sequence");
    read_each(']', [&] { element(*this); });
}

// Requires exactly `count` elements, passing each index to read_element. `[1,2]` read with count 4
// fails as invalid length 2, with the closing bracket counted in the position; a longer array
// fails in end_fixed_array.
template <class ReadElement>
void Reader::read_fixed_array(std::size_t count, std::string_view expected, ReadElement read_element) {
    if (peek() != '[') invalid_type(expected);
    enter();
    ++pos_;
    for (std::size_t i = 0; i < count; ++i) {
        if (!has_next(']', i == 0)) {
            ++pos_;
            fail("invalid length " + std::to_string(i) + ", expected " + std::string(expected));
        }
        read_element(i);
    }
    end_fixed_array();
    leave();
}

Rgba Reader::read_color() {
    Rgba c{};
    read_fixed_array(4, "an array of length 4", [&](std::size_t i) { c[i] = read_u8(); });
    return c;
}

std::array<float, 2> Reader::read_point() {
    std::array<float, 2> p{};
    read_fixed_array(2, "a tuple of size 2", [&](std::size_t i) { p[i] = read_f32(); });
    return p;
}

// Returns the index of the name in `names`. Two spellings are accepted, a bare string and an
// object with that name as its single key and null as its value: "a" and {"a": null} give the same
// result.
std::size_t Reader::read_variant(std::span<const std::string_view> names) {
    auto unknown = [&](const std::string& name) {
        std::string msg = "unknown variant `" + name + "`, expected ";
        if (names.empty()) {
            msg += "no variants";
        } else {
            msg += "one of ";
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i) msg += ", ";
                msg += "`" + std::string(names[i]) + "`";
            }
        }
        fail(msg);
    };
    auto match = [&](const std::string& name) -> std::size_t {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        unknown(name);
        // Not reached, because unknown throws; it only gives the lambda a return on this path.
        return 0;
    };
    char c = peek();
    if (c == '"') {
        ++pos_;
        return match(parse_string_body());
    }
    if (c == '{') {
        enter();
        ++pos_;
        if (peek() != '"') {
            if (pos_ >= s_.size()) fail("EOF while parsing an object");
            fail_here("key must be a string");
        }
        ++pos_;
        std::size_t idx = match(parse_string_body());
        expect_colon();
        read_null_or_fail("unit variant");
        // Exactly one member is allowed, so a comma is refused here as well.
        char e = peek();
        if (e == '}') {
            ++pos_;
        } else if (e == '\0' && pos_ >= s_.size()) {
            fail("EOF while parsing an object");
        } else {
            fail_here("expected `,` or `}`");
        }
        leave();
        return idx;
    }
    if (c == '\0' && pos_ >= s_.size()) fail("EOF while parsing a value");
    fail_here("expected value");
}

// Accepts a record as an object keyed by field name or as an array in the order of `fields`. The
// callback gets the field's index and must read its value; for absent optional fields it isn't
// called, so the caller has to set defaults beforehand.
void Reader::read_record(std::string_view struct_name, std::span<const FieldSpec> fields,
                         const std::function<void(std::size_t)>& field) {
    char c = peek();
    if (c == '{') {
        std::vector<bool> seen(fields.size(), false);
        read_each('}', [&] {
            if (peek() != '"') fail_here("key must be a string");
            ++pos_;
            std::string key = parse_string_body();
            std::size_t idx = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == key) {
                    idx = i;
                    break;
                }
            // Tested before the colon, so the position is the end of the repeated key. Unknown
            // keys aren't tracked and may repeat.
            if (idx < fields.size() && seen[idx]) fail("duplicate field `" + key + "`");
            expect_colon();
            if (idx == fields.size()) {
                // An unknown field is ignored but still parsed in full, so a syntax fault inside
                // it fails the read, and its elements count against nodes_left_.
                skip_value();
            } else {
                seen[idx] = true;
                field(idx);
            }
        });
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i]) fail("missing field `" + std::string(fields[i].name) + "`");
        return;
    }
    if (c == '[') {
        enter();
        ++pos_;
        bool ended = false;
        // A short array is allowed as long as the fields it leaves out aren't array_required. With
        // three fields and `[1]`, field 0 is read, `ended` is set at index 1, and indexes 1 and 2
        // are only tested for that flag.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Once the bracket has been seen has_next isn't asked again; pos_ stays on the bracket
            // for end_fixed_array.
            const bool more = !ended && has_next(']', i == 0);
            if (!more) {
                ended = true;
                if (fields[i].array_required) {
                    if (peek() == ']') ++pos_;
                    fail("invalid length " + std::to_string(i) + ", expected struct " + std::string(struct_name) +
                         " with " + std::to_string(fields.size()) + " elements");
                }
                continue;
            }
            field(i);
        }
        end_fixed_array();
        leave();
        return;
    }
    invalid_type("struct " + std::string(struct_name));
}

// Checks the syntax of one value and drops it. Nested containers come back here through read_each,
// so the depth and element limits hold for skipped data too.
void Reader::skip_value() {
    char c = peek();
    switch (c) {
        case '"':
            ++pos_;
            parse_string_body();
            return;
        case 't':
        case 'f':
        case 'n': {
            std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            for (char w : word) {
                if (pos_ >= s_.size()) fail("EOF while parsing a value");
                if (s_[pos_] != w) fail_here("expected ident");
                ++pos_;
            }
            return;
        }
        case '[': read_each(']', [&] { skip_value(); }); return;
        case '{': read_members([&](std::string) { skip_value(); }); return;
        default:
            if (c == '-' || is_digit(c)) {
                parse_number();
                return;
            }
            if (c == '\0' && pos_ >= s_.size()) fail("EOF while parsing a value");
            fail_here("expected value");
    }
}

// To be called after the top-level value: whitespace may follow it, and any other character is an
// error.
void Reader::finish() {
    skip_ws();
    if (pos_ < s_.size()) fail_here("trailing characters");
}

// ---- writer

namespace {

// A finite, non-zero float as its shortest round-trip digits (no trailing zeros) and the power
// of ten of the first digit: 812.5 is ("8125", 2).
struct ShortestDecimal {
    bool negative = false;
    std::string digits;
    int exp10 = 0;
};

ShortestDecimal shortest_decimal(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // 812.5 arrives as 8.125e+02; dropping the point leaves the digits 8125, and the part after
    // the e gives 2.
    std::string_view sci(buf, std::size_t(r.ptr - buf));
    ShortestDecimal d;
    d.negative = sci[0] == '-';
    if (d.negative) sci.remove_prefix(1);
    std::size_t e = sci.find('e');
    for (char ch : sci.substr(0, e))
        if (ch != '.') d.digits += ch;
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    std::string_view es = sci.substr(e + 1);
    // std::from_chars doesn't accept a leading plus sign, so without this a positive exponent
    // would stay 0.
    if (!es.empty() && es[0] == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), d.exp10);
    return d;
}

// The digits placed around a decimal point without an exponent; a whole number gets no point.
std::string plain_notation(const ShortestDecimal& d) {
    std::string out = d.negative ? "-" : "";
    if (d.exp10 >= 0) {
        // exp10 + 1 digits stand before the point. 812.5 has exp10 2, so 8125 splits into 812 and
        // 5; 100 is the single digit 1 padded with two zeros.
        const std::size_t int_len = std::size_t(d.exp10) + 1;
        if (d.digits.size() <= int_len) {
            out += d.digits;
            out.append(int_len - d.digits.size(), '0');
        } else {
            out += d.digits.substr(0, int_len);
            out += '.';
            out += d.digits.substr(int_len);
        }
    } else {
        out += "0.";
        // For 0.00125 the digits are 125 and exp10 is -3, so two zeros go between the point and
        // the digits.
        out.append(std::size_t(-d.exp10 - 1), '0');
        out += d.digits;
    }
    return out;
}

}  // namespace

std::string format_f32(float v) {
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(v)) return "null";
    // -0.0f compares equal to zero, so the sign has to be asked for separately to survive.
    if (v == 0.0f) return std::signbit(v) ? "-0.0" : "0.0";
    const ShortestDecimal d = shortest_decimal(v);
    // Values from 1e-6 up to but not including 1e13 are written out; others get an exponent, as in
    // 1e13 or 1.5e-7.
    if (d.exp10 >= -6 && d.exp10 < 13) {
        std::string out = plain_notation(d);
        // Whole numbers get a decimal part, so 812 is written as 812.0 and parse_number reads it
        // back as a Float.
        if (d.exp10 >= 0 && d.digits.size() <= std::size_t(d.exp10) + 1) out += ".0";
        return out;
    }
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(d.exp10);
    return out;
}

// Unlike format_f32 it never uses an exponent and leaves whole numbers without a point, so 1e20
// comes out as a 1 with twenty zeros.
std::string format_f32_plain(float v) {
    if (!std::isfinite(v)) return "null";
    if (v == 0.0f) return std::signbit(v) ? "-0" : "0";
    return plain_notation(shortest_decimal(v));
}

void append_escaped(std::string& out, std::string_view text) {
    out += '"';
    std::size_t plain = 0;  // start of the current run that needs no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up need no escape and stay in the run, so UTF-8 is copied as it is; its
        // validity isn't checked here.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

// has_items_ has one entry per open container, so its size is the nesting depth; each level
// indents by two spaces.
void Writer::newline_indent() {
    out_ += '\n';
    out_.append(has_items_.size() * 2, ' ');
}

// Run ahead of each value to write the separator it needs. After a key there is none, as key() has
// already written the comma and colon; at the top level there is none either. In an array, a comma
// goes before all elements but the first.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) return;
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    if (pretty_) newline_indent();
}

void Writer::open(char c) {
    // The new container is itself a value of its parent, so its separator must be settled before
    // its own entry is pushed.
    before_value();
    out_ += c;
    has_items_.push_back(false);
}

// Needs an open container. The entry is popped before the newline, so the bracket lines up with
// the line that opened it; an empty container closes on the same line, as [] or {}.
void Writer::close(char c) {
    bool had = has_items_.back();
    has_items_.pop_back();
    if (pretty_ && had) newline_indent();
    out_ += c;
}

// Valid only inside an open object and to be followed by one value. after_key_ tells that value's
// before_value to add neither comma nor newline.
void Writer::key(std::string_view k) {
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    if (pretty_) newline_indent();
    append_escaped(out_, k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::string(std::string_view v) {
    before_value();
    append_escaped(out_, v);
}

void Writer::f32(float v) {
    before_value();
    out_ += format_f32(v);
}

void Writer::u64(std::uint64_t v) {
    before_value();
    out_ += std::to_string(v);
}

void Writer::i64(std::int64_t v) {
    before_value();
    out_ += std::to_string(v);
}

void Writer::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void Writer::null() {
    before_value();
    out_ += "null";
}

// Writes the channels as an array of integers, the form read_color accepts.
void Writer::color(const Rgba& c) {
    begin_array();
    for (std::uint8_t v : c) u64(v);
    end_array();
}

void Writer::point(const std::array<float, 2>& p) {
    begin_array();
    f32(p[0]);
    f32(p[1]);
    end_array();
}

}  // namespace vx::json

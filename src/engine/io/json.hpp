// A small typed JSON reader and writer for the project records. The reader is a pull parser:
// record readers ask for the value kind they need and get the exact messages users see
// ("missing field `text` at line 1 column 80", "invalid type: string \"x\", expected f32 ...").
// The writer produces the compact and the pretty layout and the shortest float forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"

namespace vx::json {

// Thrown inside a read, carrying the finished message (position included); the document-level
// entry points catch it and return it as an Error.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nesting of arrays and objects at which reading stops (the outermost value is depth 1).
inline constexpr int kMaxDepth = 128;

// The elements and members one read may hold: a floor that no small text reaches, one more for
// every 8 bytes of text, and never more than a ceiling. What a reader builds from a text is so
// bounded by its length (a value tree holds tens of bytes a value), however densely a hostile
// text packs "0," or "[]".
inline constexpr std::size_t kMinNodeBudget = 65'536;
inline constexpr std::size_t kTextBytesPerNode = 8;
inline constexpr std::size_t kMaxNodeBudget = 524'288;
constexpr std::size_t node_budget_for(std::size_t text_bytes) {
    const std::size_t n = kMinNodeBudget + text_bytes / kTextBytesPerNode;
    return n < kMaxNodeBudget ? n : kMaxNodeBudget;
}

struct FieldSpec {
    std::string_view name;
    bool required;                   // object form: refused when missing
    bool array_required = required;  // array form: refused when the array ends before it
};

class Reader {
public:
    // A number as written: an integer without fraction or exponent within 64 bits keeps its
    // exact value (Pos or Neg), everything else is a double.
    struct Number {
        enum Kind { Pos, Neg, Float } kind = Pos;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
        double value() const { return kind == Pos ? double(u) : kind == Neg ? double(i) : f; }
    };

    explicit Reader(std::string_view text) : s_(text), nodes_left_(node_budget_for(text.size())) {}
    Reader(std::string_view text, std::size_t node_budget) : s_(text), nodes_left_(node_budget) {}

    // Runs fn over the whole text as one value followed only by whitespace; an element or
    // member past the node budget fails with "too many values".
    template <class F>
    static Status parse(std::string_view text, F&& fn) {
        return parse(text, node_budget_for(text.size()), std::forward<F>(fn));
    }
    template <class F>
    static Status parse(std::string_view text, std::size_t node_budget, F&& fn) {
        try {
            Reader r(text, node_budget);
            fn(r);
            r.finish();
            return ok_status();
        } catch (const ReadError& e) {
            return make_error(e.what());
        }
    }

    // Fails with message plus the position of the last character consumed.
    [[noreturn]] void fail(std::string_view message) const;
    // Fails with message plus the position of the next character.
    [[noreturn]] void fail_here(std::string_view message);

    // The next non-whitespace character without consuming it, or 0 at the end.
    char peek();
    bool peek_null();  // next value is null (not consumed)
    void read_null_or_fail(std::string_view expected);

    std::string read_string();
    bool read_bool();
    float read_f32();
    std::uint64_t read_u64();
    std::uint32_t read_u32();
    std::int32_t read_i32();
    std::uint8_t read_u8();
    Rgba read_color();
    std::array<float, 2> read_point();
    // One enumeration variant by exact name (or {"Name": null}); returns its index.
    std::size_t read_variant(std::span<const std::string_view> names);

    Number read_number();
    // A JSON object of any keys, in written order; member(key) reads that member's value.
    void read_members(const std::function<void(std::string)>& member);
    // A JSON array; element(r) reads one element at a time.
    void read_list(const std::function<void(Reader&)>& element);
    // A record in object or array form; field(i) reads the value of field i.
    void read_record(std::string_view struct_name, std::span<const FieldSpec> fields,
                     const std::function<void(std::size_t)>& field);
    // Reads and drops any value.
    void skip_value();
    void finish();

private:
    void skip_ws();
    void enter();
    void leave() { --depth_; }
    void expect_colon();
    // After an element or member: true when another follows, false at the closing bracket.
    bool next_in(char close);
    // Before an element or member (the first one when `first`): true when one follows, false at
    // the closing bracket, which is left unread.
    bool has_next(char close, bool first);
    // The elements or members of the array or object at the cursor (`close` is its closing
    // bracket), each read by element(); the brackets are consumed.
    template <class ReadElement>
    void read_each(char close, ReadElement element);
    // The closing bracket of a fixed-length array whose elements have all been read.
    void end_fixed_array();
    // A JSON array of exactly `count` elements, each read by read_element(i).
    template <class ReadElement>
    void read_fixed_array(std::size_t count, std::string_view expected, ReadElement read_element);
    std::string parse_string_body();
    Number parse_number();
    [[noreturn]] void invalid_type(std::string_view expected);
    std::string describe_number(const Number& n) const;

    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::size_t nodes_left_;  // elements and members this read may still take
};

enum class Layout { Compact, Pretty };

class Writer {
public:
    explicit Writer(Layout layout) : pretty_(layout == Layout::Pretty) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k);
    void string(std::string_view v);
    void f32(float v);
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void boolean(bool v);
    void null();
    void color(const Rgba& c);
    void point(const std::array<float, 2>& p);

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void open(char c);
    void close(char c);
    void before_value();
    void newline_indent();

    bool pretty_;
    std::string out_;
    std::vector<bool> has_items_;  // per open container
    bool after_key_ = false;
};

// The shortest text that reads back to the same float: plain between 1e-6 and 1e13,
// exponent form outside, integral values with ".0".
std::string format_f32(float v);
// The same shortest digits, never with an exponent, and whole numbers without a decimal point
// ("1", "0.25", "-0", "30000000000"); "null" when not finite.
std::string format_f32_plain(float v);
// A JSON string literal with the escapes the project files use.
void append_escaped(std::string& out, std::string_view text);

}  // namespace vx::json

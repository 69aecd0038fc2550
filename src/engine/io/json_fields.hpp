// Field tables of JSON records. A record's members are declared once, each as a row of key,
// whether it is required, and the member it reads and writes; the same rows drive the writer
// (every member, in row order) and the reader (object form by key, array form in row order).
//
//     constexpr auto kFontRecord = json::record("VnpFont", std::array{
//         json::field<&VnpFont::name>("name", true),
//         json::field<&VnpFont::file>("file", true),
//     });
//
// A member's value is written and read by Codec<its type>; the codecs of the plain types are
// here, records and enumerations add their own (project_json.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/json.hpp"

namespace vx::json {

// Codec<T> has write(Writer&, const T&), read(Reader&) -> T, and `expected`, the name a refused
// null is reported with when T is held in an optional.
template <class T>
struct Codec;

template <>
struct Codec<std::string> {
    static constexpr std::string_view expected = "a string";
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static std::string read(Reader& r) { return r.read_string(); }
};

template <>
struct Codec<bool> {
    static constexpr std::string_view expected = "a boolean";
    static void write(Writer& w, bool v) { w.boolean(v); }
    static bool read(Reader& r) { return r.read_bool(); }
};

template <>
struct Codec<float> {
    static constexpr std::string_view expected = "f32";
    static void write(Writer& w, float v) { w.f32(v); }
    static float read(Reader& r) { return r.read_f32(); }
};

template <>
struct Codec<std::uint64_t> {
    static constexpr std::string_view expected = "u64";
    static void write(Writer& w, std::uint64_t v) { w.u64(v); }
    static std::uint64_t read(Reader& r) { return r.read_u64(); }
};

template <>
struct Codec<std::uint32_t> {
    static constexpr std::string_view expected = "u32";
    static void write(Writer& w, std::uint32_t v) { w.u64(v); }
    static std::uint32_t read(Reader& r) { return r.read_u32(); }
};

template <>
struct Codec<std::int32_t> {
    static constexpr std::string_view expected = "i32";
    static void write(Writer& w, std::int32_t v) { w.i64(v); }
    static std::int32_t read(Reader& r) { return r.read_i32(); }
};

template <>
struct Codec<Rgba> {
    static constexpr std::string_view expected = "an array of length 4";
    static void write(Writer& w, const Rgba& v) { w.color(v); }
    static Rgba read(Reader& r) { return r.read_color(); }
};

template <>
struct Codec<std::array<float, 2>> {
    static constexpr std::string_view expected = "an array of length 2";
    static void write(Writer& w, const std::array<float, 2>& v) { w.point(v); }
    static std::array<float, 2> read(Reader& r) { return r.read_point(); }
};

// An absent value is written as null and read from null.
template <class T>
struct Codec<std::optional<T>> {
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) Codec<T>::write(w, *v);
        else w.null();
    }
    static std::optional<T> read(Reader& r) {
        if (r.peek_null()) {
            r.read_null_or_fail(Codec<T>::expected);
            return std::nullopt;
        }
        return Codec<T>::read(r);
    }
};

// A list read in full, so every element is checked, of which at most Kept are held: a reader
// that refuses long lists still sees their length without holding millions of elements.
template <class T, std::size_t Kept = std::size_t(-1)>
struct ListCodec {
    static constexpr std::string_view expected = "a sequence";
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const T& e : v) Codec<T>::write(w, e);
        w.end_array();
    }
    static std::vector<T> read(Reader& r) {
        std::vector<T> out;
        r.read_list([&](Reader& rr) {
            T e = Codec<T>::read(rr);
            if (out.size() < Kept) out.push_back(std::move(e));
        });
        return out;
    }
};

template <class T>
struct Codec<std::vector<T>> : ListCodec<T> {};

// One row of a record's table.
template <class Rec>
struct Field {
    FieldSpec spec;
    void (*write)(Writer&, const Rec&);
    void (*read)(Reader&, Rec&);
};

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

// The row of one member; C is the member's codec (its type's Codec unless named).
template <auto Member, class C = Codec<typename MemberOf<decltype(Member)>::Type>>
constexpr Field<typename MemberOf<decltype(Member)>::Record> field(std::string_view name, bool required,
                                                                   bool array_required) {
    using Rec = typename MemberOf<decltype(Member)>::Record;
    return {{name, required, array_required},
            [](Writer& w, const Rec& rec) { C::write(w, rec.*Member); },
            [](Reader& r, Rec& rec) { rec.*Member = C::read(r); }};
}

template <auto Member, class C = Codec<typename MemberOf<decltype(Member)>::Type>>
constexpr Field<typename MemberOf<decltype(Member)>::Record> field(std::string_view name, bool required) {
    return field<Member, C>(name, required, required);
}

template <class Rec, std::size_t N>
struct Record {
    std::string_view name;  // the struct name of the array form's messages
    std::array<Field<Rec>, N> fields;
    std::array<FieldSpec, N> specs;  // the fields' keys and requirements, for Reader::read_record
};

template <class Rec, std::size_t N>
constexpr Record<Rec, N> record(std::string_view name, const std::array<Field<Rec>, N>& fields) {
    Record<Rec, N> t{name, fields, {}};
    for (std::size_t i = 0; i < N; ++i) t.specs[i] = fields[i].spec;
    return t;
}

// Every member as an object, in row order.
template <class Rec, std::size_t N>
void write_record(Writer& w, const Record<Rec, N>& table, const Rec& value) {
    w.begin_object();
    for (const Field<Rec>& f : table.fields) {
        w.key(f.spec.name);
        f.write(w, value);
    }
    w.end_object();
}

// Reads the object or array form into `value`; members not present keep what `value` holds.
template <class Rec, std::size_t N>
void read_record(Reader& r, const Record<Rec, N>& table, Rec& value) {
    r.read_record(table.name, table.specs, [&](std::size_t i) { table.fields[i].read(r, value); });
}

// The number of members of an aggregate without base classes, so a table can be checked against
// its record at compile time.
namespace detail {
struct AnyMember {
    template <class T>
    operator T() const;
};
}  // namespace detail

template <class T, class... Given>
consteval std::size_t member_count() {
    if constexpr (requires { T{Given{}..., detail::AnyMember{}}; })
        return member_count<T, Given..., detail::AnyMember>();
    else return sizeof...(Given);
}

}  // namespace vx::json

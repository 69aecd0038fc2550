// Result<T>: a value, or the plain sentence the user is shown when an operation fails.
// VX_TRY passes a failure up unchanged; VX_ASSERT (assert.hpp) is for the program's own bugs.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vx {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const std::string& error() const { return std::get<1>(v_).message; }
    // The failure itself, for passing it up as it is (what VX_TRY returns).
    const Error& error_value() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// For operations that return nothing on success.
struct Ok {};
using Status = Result<Ok>;
inline Status ok_status() { return Status(Ok{}); }

}  // namespace vx

// Evaluates a Result (or names one) and, when it holds a failure, returns that failure from the
// enclosing function, whose own Result may hold another type:
//     auto png = encode_png(bitmap);
//     VX_TRY(png);
//     VX_TRY(zip.add(name, *png, ZipMethod::Stored));
#define VX_TRY(expr)                                                                                                \
    do {                                                                                                            \
        if (auto&& vx_try_result_ = (expr); !vx_try_result_.ok()) return ::vx::Error(vx_try_result_.error_value()); \
    } while (0)

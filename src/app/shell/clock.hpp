// The monotonic clock every timing rule of the application reads, and the one conversion of the
// span between two of its instants into seconds.
#pragma once

#include <chrono>

namespace vx {

using MonoClock = std::chrono::steady_clock;
using MonoTime = MonoClock::time_point;

// Seconds from `from` to `to` as float (whole seconds plus nanoseconds / 1e9); 0 when `to` is
// earlier.
inline float seconds_between(MonoTime from, MonoTime to) {
    if (to < from) return 0.0f;
    const auto d = to - from;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
    return float(secs.count()) + float(nanos.count()) / 1e9f;
}

}  // namespace vx

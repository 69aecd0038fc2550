// A status line naming how long a job took ("Object removed (2.3s)").
#pragma once

#include <cstdio>
#include <string>

namespace vx {

inline std::string format_seconds(const char* pattern, float s) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, double(s));
    return buf;
}

}  // namespace vx

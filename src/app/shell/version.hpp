// Product name, version and build tag shown by the usage text, the title bar and About.
#pragma once

namespace vx {
inline constexpr const char* kProductName = "Velunatrix";
inline constexpr const char* kVersion = "1.2.2";
inline constexpr const char* kBuildTag = "phase3";
}  // namespace vx

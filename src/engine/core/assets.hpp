// Files compiled into the program from assets/: fonts, sample photos, icons, stickers, brand
// pictures and the third-party notices. Paths are relative to assets/ with forward slashes
// ("fonts/Inter-Regular.ttf"); the licences of the vendored libraries keep their place in the
// source tree ("third_party/imgui/LICENSE.txt").
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vx {

// The bytes of one embedded file, or an empty span when no such file was embedded.
std::span<const std::uint8_t> asset(std::string_view path);

// Every embedded path that starts with the prefix, in the order of the table (sorted by path).
std::vector<std::string_view> asset_paths(std::string_view prefix = {});

}  // namespace vx

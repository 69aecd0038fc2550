// Where the program stands: the screen shown and the sheet over it. The tools and the framework
// read and set them (a tool that ends on the share screen), the screens route by them.
#pragma once

#include <cstdint>

namespace vx {

enum class Screen : std::uint8_t { Home = 0, Picker = 1, Editor = 2, Share = 3 };
enum class Sheet : std::uint8_t { None = 0, Create = 1, Drawing = 2, Background = 3, Tools = 4, Discard = 6 };

}  // namespace vx

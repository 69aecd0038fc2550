// What a screen's or tool's header needs to name the App without its whole record: the class
// and the small enums of where the App stands (screen, Home tab, sheet, picker mode).
#pragma once

#include <cstdint>

namespace vx {

class App;

enum class Screen : std::uint8_t { Home = 0, Picker = 1, Editor = 2, Share = 3 };
enum class HomeTab : std::uint8_t { Home = 0, Discover = 1, Drive = 2, Me = 3 };
enum class Sheet : std::uint8_t { None = 0, Create = 1, Drawing = 2, Background = 3, Tools = 4, Discard = 6 };
enum class PickerMode : std::uint8_t { Open = 0, Collage = 1, AddPhoto = 2 };

}  // namespace vx

// What a screen's header needs to name the App without its whole record: the class and the
// small enums of where the App stands (screen and sheet from framework/places.hpp, Home tab,
// picker mode, the discard dialog's answer).
#pragma once

#include <cstdint>

#include "app/framework/places.hpp"

namespace vx {

class App;

enum class HomeTab : std::uint8_t { Home = 0, Discover = 1, Drive = 2, Me = 3 };
enum class PickerMode : std::uint8_t { Open = 0, Collage = 1, AddPhoto = 2 };
// The answer of the "Discard changes?" dialog (editor/editor_topbar.hpp draws it).
enum class DiscardAnswer : std::uint8_t { None, SaveProject, Discard, KeepEditing };

}  // namespace vx

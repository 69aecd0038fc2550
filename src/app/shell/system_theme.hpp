// The desktop's light/dark preference, read from the freedesktop settings portal over D-Bus
// (org.freedesktop.appearance color-scheme) and followed while the program runs. A desktop
// without the portal, or no session bus at all, reports nothing, which counts as dark.
#pragma once

#include <optional>

namespace vx {

// The preference last reported: true light, false dark, nothing when no desktop answered.
std::optional<bool> system_light_preference();
// Sets the reported preference (the watcher does this; tests use it to stand in for a desktop).
void set_system_light_preference(std::optional<bool> light);

// Starts the watcher thread once: one Read of the colour scheme, then the SettingChanged
// signal. Asks for a repaint whenever the preference changes.
void start_system_theme_watch();
// Waits at most this long for the watcher's first answer (or its giving up); true when it came.
bool wait_for_system_theme(double seconds);

// The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> light_from_color_scheme(unsigned value);

}  // namespace vx

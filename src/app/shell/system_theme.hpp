// The desktop's light/dark preference, read from the freedesktop settings portal over D-Bus
// (org.freedesktop.appearance color-scheme) and followed while the program runs. A desktop
// without the portal, or no session bus at all, reports nothing, which counts as dark.
#pragma once

#include <optional>
#include <thread>

namespace vx {

// The preference last reported: true light, false dark, nothing when no desktop answered.
std::optional<bool> system_light_preference();
// Sets the reported preference (the watcher does this; tests use it to stand in for a desktop).
void set_system_light_preference(std::optional<bool> light);

// The watcher: a thread of its own that makes one Read of the colour scheme, then follows the
// SettingChanged signal, asking for a repaint whenever the preference changes. The program's
// entry holds one for the whole run; destroying it stops the thread (a call still waiting on
// the bus is cancelled) and joins it, so it never outlives what it reports to. Never throws: a
// thread that cannot start reports nothing.
class SystemThemeWatch {
public:
    SystemThemeWatch();
    ~SystemThemeWatch();
    SystemThemeWatch(const SystemThemeWatch&) = delete;
    SystemThemeWatch& operator=(const SystemThemeWatch&) = delete;

private:
    std::jthread thread_;
};

// Waits at most this long for the latest watcher's first answer (or its giving up); true when
// it came.
bool wait_for_system_theme(double seconds);

// The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> light_from_color_scheme(unsigned value);

}  // namespace vx

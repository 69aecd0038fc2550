// The status toast of the screens that have no toast of their own elsewhere (the Home tabs and
// the picker), so that a message always shows where the user asked for what it answers, and
// the details a status may carry (an import's warnings): a "Details" button beside the toast
// and the list over the screen.
#pragma once

#include <cstddef>
#include <string>

namespace vx {

class App;

inline constexpr float kScreenToastSeconds = 4.0f;
// A status with details stays longer, so that its "Details" can be reached.
inline constexpr float kDetailedToastSeconds = 8.0f;

// " (1 warning)", " (3 warnings)": appended to the status of an import that has warnings.
std::string warning_count_text(std::size_t count);

// How long the App's current status shows on a screen whose own toast lasts `duration`.
float status_toast_seconds(const App& app, float duration);

// The App's status as a toast `offset` points above the bottom of the screen, for its time;
// with details, a "Details" button above it opens the list.
void status_toast(App& app, float duration, float offset);

// The list of the status's details over the screen while it is open; "Close" or a tap outside
// closes it.
void status_details_sheet(App& app);

}  // namespace vx

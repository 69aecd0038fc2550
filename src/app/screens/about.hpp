// The About card: an overlay above whatever screen is shown while the App's About flag is set,
// with the product's name, tagline and version, a credit line with its link, the website and
// privacy controls, three short statements and the link to the third-party notices page. It closes with Esc, its close button, or a click
// outside it once it has been open for more than half a second, so the click that opened it
// cannot close it again.
#pragma once

#include <cstdint>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/room/app_fwd.hpp"
#include "app/shell/frame.hpp"

namespace vx {

// The About card's rectangle and layout for a screen of w x h points.
struct AboutLayout {
    float width = 0, height = 0;
    bool narrow = false;  // the website button and the privacy link stacked
};
AboutLayout about_layout(float screen_width, float screen_height);

// The tagline under the product's name.
inline constexpr std::string_view kAboutTagline = "A desktop photo editor for retouching and layered compositions.";

// Whether a click on the scrim closes the card, given how long it has been open.
bool about_scrim_click_closes(std::int64_t open_ms);
// The scrim's alpha while it fades in over 150 ms.
std::uint8_t about_scrim_alpha(std::int64_t open_ms);

// Hands one of the product's web addresses to the desktop; when that fails, the reason becomes
// the App's link notice.
void open_web_address(App& app, std::string_view address);
// The link notice's toast, `offset` points above the bottom, while it is under 4 s old.
void show_link_notice(const App& app, float offset);

// The link under the card's statements that opens the third-party notices page (notices.hpp).
inline constexpr std::string_view kNoticesLink = "Third-party notices";

// Where the card drew that link in its last frame, in screen points (empty before it was drawn).
ImRect about_notices_link_rect();

// Closes the card, and the notices page with it.
void close_about(App& app);

// The scrim under the card, then the card's window `name`: `size` centred on the display, in
// front of the screens, with no padding, border or spacing. False when a click on the scrim
// closed About (there is no window then); otherwise end_about_window() ends it.
bool begin_about_window(App& app, const char* name, ImVec2 size);
void end_about_window();

// The frame step that runs while the About flag is set: Esc, the scrim and the card, or the
// notices page in the card's place.
void about_card(App& app, const Frame& frame);
// The card's content at the position its container gives.
void about_screen(App& app, float width, float height, bool narrow);

}  // namespace vx

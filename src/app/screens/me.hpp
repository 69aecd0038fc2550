// The Me tab of the Home screen, the program's settings page: who the program is, links to its
// website, About card and privacy page, the appearance and motion choices, where "Save to
// device" writes and its default format, the scanned photo folders with "Rescan photos", and
// the association of project files with the program.
//
// Only the appearance is written to disk (appearance.txt, and only when it changes); motion, the
// default format and a rescan last for the run.
#pragma once

#include <array>
#include <cstdint>

#include "app/room/app_fwd.hpp"
#include "app/shell/file_association.hpp"
#include "app/shell/texture.hpp"
#include "app/shell/theme.hpp"

namespace vx {

// The whole tab, inside the Home screen's body under its top bar.
void me_screen(App& app);

// The cards of the tab, top to bottom, each at the cursor across `width`.
void me_header(const std::array<Texture, 4>& brand, float width);
void me_links(bool& about_open, float width);
void me_appearance(float width);
void me_save_settings(App& app, float width);

// The segmented rows. The appearance row edits a copy of the mode and, when the copy changed,
// makes it the mode and saves it; true then. The motion row sets Reduced motion at once.
bool appearance_setting(ThemeMode& mode);
bool motion_setting(bool& reduced);
// Makes `chosen` (kept to at most System) the theme mode and saves it when it differs from the
// current mode; true when it did.
bool choose_appearance(ThemeMode chosen);

// "Open .vnp files with Velunatrix": starts associating the project files on a job (with
// `run` starting the desktop's tools, the real ones when none is given); nothing while one runs.
void register_file_association(App& app, CommandRunner run = {});
// Takes the association's answer once it has come; true when it did in this call.
bool take_association_answer(App& app);

}  // namespace vx

// The About card's third-party notices page: every piece of others' work the program carries or
// uses (its name, what it is, its licence and where it comes from) in a scrolling list, and, for
// the piece tapped, its notice and licence texts in full, also scrolling. The texts are the
// files beside the assets and the vendored sources (NOTICE.md, LICENSE*, COPYING*), embedded
// into the program; the install rules put the same files into share/doc/velunatrix.
//
// The page takes the card's place while the App's notices flag is set. Esc and the back control
// go back one level: from a piece's text to the list, from the list to the card.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/room/app_fwd.hpp"
#include "app/shell/frame.hpp"

namespace vx {

struct ThirdPartyPiece {
    std::string_view name;     // "Dear ImGui 1.86"
    std::string_view what;     // what it is and what the program does with it
    std::string_view licence;  // "MIT License"
    std::string_view source;   // where it comes from, with its web address as text
    // The embedded notice and licence texts, in the order the piece's page shows them.
    std::span<const std::string_view> files;
};

// Every piece, in the order of the list: the vendored sources, the fonts, the system's emoji
// font, the sample photos, and last the program's own pictures, whose notices say so.
std::span<const ThirdPartyPiece> third_party_pieces();

// The embedded text of one notice or licence file (empty when it was not embedded).
std::string_view notice_file_text(std::string_view file);

// The page's size in a screen of w x h points: as wide as the screen less 80, from 320 to 720,
// and as tall as the screen less 80, at least 360.
struct NoticesLayout {
    float width = 0, height = 0;
};
NoticesLayout notices_layout(float screen_width, float screen_height);

// What the page drew in its last frame, in screen points: the scrolling region and how far it is
// scrolled, the list's rows in view and the files whose texts were shown.
struct NoticesView {
    bool drawn = false;
    std::optional<std::size_t> piece;  // the piece whose texts were shown; none for the list
    ImRect card, back, region;
    float scroll = 0, scroll_max = 0;
    struct Row {
        std::size_t piece;
        ImRect rect;
    };
    std::vector<Row> rows;                // the list's rows at least partly inside the region
    std::vector<std::string_view> files;  // the files whose texts the piece's page holds
};
const NoticesView& last_notices_view();

// The frame step of the page, run by the About card's step in the card's place: Esc, the scrim
// and the page.
void notices_page(App& app, const Frame& frame);

}  // namespace vx

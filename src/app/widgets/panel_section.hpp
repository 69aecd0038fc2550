// The two containers every chip row sits in. `panel_section` is a horizontally scrolling strip
// without a scroll bar (dragged or wheeled), shrinking to its chips when they fit; its scroll
// offset is remembered under its key. `segmented_row` is a plain non-scrolling row of
// exclusive choices. Both hand their content the group key under which the selection pill of
// its chips remembers its place; the three keys derived from one key text never collide.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

namespace vx {

// The key texts of one place: the pill group of a section, its scroll area, and the pill
// group of a segmented row.
std::string section_group_key(std::string_view key);
std::string section_scroll_key(std::string_view key);
std::string segmented_group_key(std::string_view key);

// Leading space that centres content of `content` points in `available` points, to 1/32 point;
// 0 when the content does not fit.
float centring_space(float available, float content);

namespace detail {
// Key texts are built in a caller's buffer, so a steady frame allocates nothing.
struct KeyBuffer {
    char text[96];
    std::size_t size = 0;
    std::string_view view() const { return {text, size}; }
};
void write_key(KeyBuffer& out, std::string_view prefix, std::string_view key);
// Opens the scroll area of a section and its row; false when nothing is to be drawn.
bool begin_panel_section(std::string_view key, KeyBuffer& group_key);
void end_panel_section();
void begin_segmented_row(std::string_view key, KeyBuffer& group_key);
void end_segmented_row();
}  // namespace detail

// Runs content(group_key) inside the section's scrolling row.
template <class Content>
void panel_section(std::string_view key, Content&& content) {
    detail::KeyBuffer group;
    if (detail::begin_panel_section(key, group)) std::forward<Content>(content)(group.view());
    detail::end_panel_section();
}

template <class Content>
void segmented_row(std::string_view key, Content&& content) {
    detail::KeyBuffer group;
    detail::begin_segmented_row(key, group);
    std::forward<Content>(content)(group.view());
    detail::end_segmented_row();
}

}  // namespace vx

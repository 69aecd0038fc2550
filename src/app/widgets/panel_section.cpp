// Scrolling chip sections and segmented rows.
#include "app/widgets/panel_section.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

namespace vx {

// A unit separator cannot occur in a key text, so the three derivations stay apart.
constexpr std::string_view kGroupPrefix = "gel\x1f";
constexpr std::string_view kScrollPrefix = "scroll\x1f";
constexpr std::string_view kSegmentPrefix = "seg\x1f";

namespace detail {
// The prefix goes in first and the key gets what room is left; a longer key is cut, not written
// past the buffer. "scroll" with its separator (7 bytes) and "sel-modes" (9) give a size of 16,
// which leaves out the terminating zero.
void write_key(KeyBuffer& out, std::string_view prefix, std::string_view key) {
    const std::size_t room = sizeof out.text - 1;
    const std::size_t p = std::min(prefix.size(), room);
    const std::size_t k = std::min(key.size(), room - p);
    std::memcpy(out.text, prefix.data(), p);
    std::memcpy(out.text + p, key.data(), k);
    out.size = p + k;
    out.text[out.size] = 0;
}
}  // namespace detail

namespace {
// Copies the text out of the local buffer, so the result outlives the call.
std::string key_text(std::string_view prefix, std::string_view key) {
    detail::KeyBuffer b;
    detail::write_key(b, prefix, key);
    return std::string(b.view());
}
}  // namespace

// Builds the same text that begin_panel_section writes to its `group_key`, so code outside the
// section can name its pill group.
std::string section_group_key(std::string_view key) { return key_text(kGroupPrefix, key); }
std::string section_scroll_key(std::string_view key) { return key_text(kScrollPrefix, key); }
std::string segmented_group_key(std::string_view key) { return key_text(kSegmentPrefix, key); }

// The space to leave before content that is to be centred, or 0 when it does not fit or a width is
// NaN. The half is rounded to 1/32 point: 100 available and 33.3 of content give 33.35, which
// becomes 1067/32 = 33.34375.
float centring_space(float available, float content) {
    if (!(available > content)) return 0.0f;
    return std::round((available - content) / 2 * 32.0f) / 32.0f;
}

namespace detail {

namespace {
// The content size of the section's row in the previous frame, so that a section whose chips
// fit takes just their width.
ImGuiID content_key(ImGuiID scroll_id) { return ImHashStr("content-w", 0, scroll_id); }
// A stack, so that nested sections close innermost first and end_panel_section stores its sizes
// under the id its own begin used.
thread_local ImVector<ImGuiID> t_open_sections;
}  // namespace

bool begin_panel_section(std::string_view key, KeyBuffer& group_key) {
    write_key(group_key, kGroupPrefix, key);
    KeyBuffer scroll;
    write_key(scroll, kScrollPrefix, key);
    ImGuiWindow* parent = ImGui::GetCurrentWindow();
    const ImGuiID scroll_id = parent->GetID(scroll.text, scroll.text + scroll.size);
    // Taken before BeginChild, so it is the parent window's storage; end_panel_section reads its
    // own after EndChild for the same reason.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float last_w = store->GetFloat(content_key(scroll_id), avail);
    const float last_h = store->GetFloat(ImHashStr("content-h", 0, scroll_id), ImGui::GetFrameHeight());
    // With 360 available, content of 200 gets 200, content of 500 gets 360 and scrolls, and
    // content of 40 gets the minimum of 64. The lower bounds also keep zero away from BeginChild,
    // which would take it as all the remaining room.
    const ImVec2 size(std::min(avail, std::max(last_w, 64.0f)), std::max(last_h, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool open = ImGui::BeginChild(scroll_id, size, false,
                                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollbar |
                                            ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    // Popped straight after BeginChild, so the style does not reach what is drawn inside.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The wheel and a drag on the content scroll it sideways.
    if (open && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        const ImGuiIO& io = ImGui::GetIO();
        const float wheel = io.MouseWheelH != 0 ? -io.MouseWheelH : io.MouseWheel;
        if (wheel != 0 && w->ScrollMax.x > 0) ImGui::SetScrollX(w->Scroll.x - wheel * 48.0f);
        // Dear ImGui reports a drag once the pointer has passed its threshold, so a plain tap on a
        // chip does not move the row. Both scroll targets start from the current position, so a
        // drag replaces a wheel step of the same frame.
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && w->ScrollMax.x > 0) {
            ImGui::SetScrollX(w->Scroll.x - io.MouseDelta.x);
        }
    }
    // Pushed even when the section is not open, because end_panel_section pops without asking.
    t_open_sections.push_back(scroll_id);
    ImGui::BeginGroup();
    return open;
}

// The order matters: closing the group makes it the last item, whose size is the full content
// width even where the child clips it. After EndChild the last item would be the child itself.
void end_panel_section() {
    ImGui::EndGroup();
    const ImVec2 content = ImGui::GetItemRectSize();
    ImGui::EndChild();
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID scroll_id = t_open_sections.back();
    t_open_sections.pop_back();
    store->SetFloat(content_key(scroll_id), content.x);
    store->SetFloat(ImHashStr("content-h", 0, scroll_id), content.y);
}

// A segmented row gets a plain group with no child window, so it does not scroll and has no size
// to remember.
void begin_segmented_row(std::string_view key, KeyBuffer& group_key) {
    write_key(group_key, kSegmentPrefix, key);
    ImGui::BeginGroup();
}

void end_segmented_row() { ImGui::EndGroup(); }

}  // namespace detail
}  // namespace vx

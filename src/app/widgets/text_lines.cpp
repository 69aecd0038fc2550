// Lines of text painted in the interface fonts. See text_lines.hpp.
#include "app/widgets/text_lines.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace vx {
namespace {

ImFont* font_for(FontId f) {
    ImFont* x = font(f);
    return x ? x : ImGui::GetFont();
}

}  // namespace

// A line ends at the text's own line ends (a carriage return before one is dropped) and between
// words; spaces at a break are dropped, those that begin a line of the text are kept.
void wrap_lines(FontId f, std::string_view text, float width, std::vector<std::string_view>& lines) {
    lines.clear();
    ImFont* im = font_for(f);
    const char* s = text.data();
    const char* end = text.data() + text.size();
    while (s < end) {
        const char* nl = std::find(s, end, '\n');
        const char* brk = im->CalcWordWrapPositionA(f.size / im->FontSize, s, nl, std::max(width, 1.0f));
        if (brk == s) brk = s + 1;  // a single glyph wider than the line still moves on
        if (brk > nl) brk = nl;
        std::string_view line(s, std::size_t(brk - s));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        lines.push_back(line);
        s = brk;
        if (s < end && *s == '\n' && brk == nl)
            ++s;
        else
            while (s < nl && *s == ' ') ++s;
    }
}

ImVec2 measure_text(FontId f, std::string_view text) {
    if (text.empty()) return ImVec2(0, f.size);
    return font_for(f)->CalcTextSizeA(f.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void paint_text(ImDrawList* painter, FontId f, ImVec2 pos, Color colour, std::string_view text) {
    if (text.empty()) return;
    painter->AddText(font_for(f), f.size, pos, im_color(colour), text.data(), text.data() + text.size());
}

void outer_text(FontId f, Color colour, std::string_view text) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 sz = measure_text(f, text);
    ImGui::Dummy(sz);
    paint_text(ImGui::GetWindowDrawList(), f, pos, colour, text);
}

void outer_wrapped_text(FontId f, Color colour, std::string_view text, float width, bool centred) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Drawing happens on the interface thread only; the buffer is reused from frame to frame.
    static std::vector<std::string_view> lines;
    wrap_lines(f, text, width, lines);
    const float line_h = std::round(f.size * 1.3f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float y = pos.y;
    for (std::string_view line : lines) {
        const float w = measure_text(f, line).x;
        paint_text(dl, f, ImVec2(centred ? pos.x + std::round((width - w) / 2) : pos.x, y), colour, line);
        y += line_h;
    }
    ImGui::Dummy(ImVec2(width, std::max(y - pos.y, 1.0f)));
}

}  // namespace vx

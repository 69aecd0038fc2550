// Records with every member away from its default, shared by the project format tests.
#pragma once

#include <string>

#include "engine/document/document.hpp"

namespace vx::records_fixture {

inline TextRun full_run() { return TextRun{2, 7, std::string("Inter"), Rgba{255, 0, 10, 128}, true, true}; }

// Escapes (newline, tab, quotes), non-Latin text, both runs and every optional member set.
inline TextSpec full_text() {
    TextSpec t;
    t.text = "Line one\nTab\t\"quoted\" \u09ac\u09be";
    t.font = 4;
    t.size = 72.5f;
    t.color = {1, 2, 3, 4};
    t.align = TextAlign::Right;
    t.outline = 2.25f;
    t.outline_color = {9, 8, 7, 6};
    t.shadow = false;
    t.background = Rgba{10, 20, 30, 40};
    t.letter_spacing = 0.1f;
    t.line_height = 1.5f;
    t.curve = -0.35f;
    t.font_name = "Outfit Bold";
    t.runs = {full_run(), TextRun{8, 9, {}, Rgba{0, 0, 0, 255}, false, true}};
    t.max_width = 640.0f;
    t.font_padding = true;
    t.line_extra = 1e-7f;
    return t;
}

}  // namespace vx::records_fixture

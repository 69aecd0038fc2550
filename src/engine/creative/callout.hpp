// Callout: a comic speech, thought, box, shout or whisper bubble sized to its text, with the text
// rendered by the text engine and laid in the body's centre.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/bitmap.hpp"

namespace vx {

enum class CalloutStyle : std::uint8_t { Speech, Thought, Box, Shout, Whisper };
inline constexpr std::size_t kCalloutStyleCount = 5;

struct CalloutStyleInfo {
    CalloutStyle style;
    std::string_view label;
    bool tail;  // a triangle (two small circles for Thought) below the body
};

// In code order, which is also the option sheet's order.
inline constexpr std::array<CalloutStyleInfo, kCalloutStyleCount> kCalloutStyles{{
    {CalloutStyle::Speech, "Speech", true},
    {CalloutStyle::Thought, "Thought", true},
    {CalloutStyle::Box, "Box", true},
    {CalloutStyle::Shout, "Shout", false},
    {CalloutStyle::Whisper, "Whisper", true},
}};

struct CalloutSpec {
    std::string text = "Hello!";
    std::uint64_t font = 0;               // embedded text font index
    float size = 48.0f;                   // text size in pixels
    Rgba bubble{255, 255, 255, 255};      // the fourth byte is not read: the bubble is opaque
    std::uint32_t outline = 0xFF2E1E2Au;  // packed, R in the low byte
    std::uint32_t text_colour = 0xFF2E1E2Au;
    bool tail_left = false;
    CalloutStyle style = CalloutStyle::Speech;
};

// The bubble's measures for a text picture of tw x th at text size s: the body w x h, the outline
// width o, the picture W x H (saturating), and the body's centre.
struct CalloutGeometry {
    float w = 0.0f, h = 0.0f, o = 2.0f;
    std::uint32_t W = 0, H = 0;
    float cx = 0.0f, cy = 0.0f;
};
CalloutGeometry callout_geometry(CalloutStyle style, float tw, float th, float size);

// How the bubble's pixels are worked out: where its edge or tail passes, the inside filled and
// the outside left clear (the usual way, the same bytes), or every pixel from the shape's
// distance (the rule itself, which the tests hold the usual way to).
enum class CalloutFill : std::uint8_t { NearEdges, EveryPixel };

// The bubble with its text, in a picture just large enough for the body, its outline and the
// room for the tail below it. A size that is not a positive finite number is drawn as size 10;
// a picture beyond the import limits gives a transparent 1 x 1.
RgbaBitmap render_callout(const CalloutSpec& spec, CalloutFill fill = CalloutFill::NearEdges);

}  // namespace vx

// The one numeric control of the program: a labelled slider with a value column, a track whose
// fill grows from zero, a knob that swells under the pointer and a value bubble while dragged.
// A double click restores the value first shown under the slider's key; Shift slows a drag
// tenfold. The maths (geometry, the behaviour of one frame, the value text) is plain functions
// of plain inputs; `param_slider` wires them to the toolkit and paints.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vx {

// How the value becomes the text shown in the value column and the bubble.
enum class SliderDisplay : std::uint8_t {
    Whole,             // "{:.0}" of the value
    Hundredths,        // "{:.0}" of the value x 100
    Degrees,           // "{:.0}°"
    OneDecimal,        // "{:.1}"
    OneDecimalX100,    // "{:.1}" of the value x 100
    SignedDegrees180,  // "{:+.0}°" of the value x 180
    Thousandths,       // "{:.0}" of the value x 1000
    AdjustRule,        // whole numbers when max > 100, else hundredths
};

// Writes the display text into `out` (always terminated) and returns its length.
std::size_t slider_text(SliderDisplay rule, float value, float min, float max, char* out, std::size_t capacity);

inline constexpr float kSliderRowHeight = 34.0f;
inline constexpr float kSliderLabelWidth = 86.0f;
inline constexpr float kSliderJumpDistance = 12.0f;
inline constexpr const char* kSliderTooltip = "Drag \xC2\xB7 Shift = fine \xC2\xB7 double-click = reset";

struct SliderGeometry {
    float left = 0, right = 0, top = 0, bottom = 0, centre = 0;
    float x0 = 0, x1 = 0;  // the track zone
    float track_start = 0, track_end = 0;
    float usable = 0;  // W: the row width minus 154
    float zone_left = 0, zone_right = 0;
    float knob_x = 0, knob_radius = 8;
    float zero_x = 0;  // where the fill starts
    bool straddles_zero = false;
};

// The slider's parts for a row [left, right] x [top, bottom] and a value; `emphasis` is the
// eased 0..1 hover growth.
SliderGeometry slider_geometry(float left, float right, float top, float bottom, float value, float min, float max,
                               float emphasis);

// What the pointer did to the slider's zone this frame.
struct SliderInput {
    bool double_click = false;  // clicked, and the release completed a click with count 2
    bool drag_started = false;
    bool dragging = false;
    bool clicked = false;
    std::optional<float> press_x;    // where the button went down
    std::optional<float> pointer_x;  // the current interaction position
    std::optional<float> click_x;    // where the click happened
    bool shift = false;
};

// Per-key memory: the reset value and the drag anchor (value and pointer x at the drag start).
struct SliderMemory {
    float reset = 0;
    std::optional<float> anchor_value;
    std::optional<float> anchor_x;
};

// One frame of the slider's behaviour: returns the new value (only one rule acts).
float slider_step(float value, float min, float max, const SliderGeometry& g, const SliderInput& in,
                  SliderMemory& memory);

// Draws the slider in the current window; true when the user changed the value this frame.
bool param_slider(std::string_view label, float& value, float min, float max, SliderDisplay rule);

}  // namespace vx

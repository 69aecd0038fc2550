// The adjustment record: fourteen signed sliders (0 is neutral) and the four tone curves.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace vx {

using CurvePoint = std::array<float, 2>;  // (x, y) in 0..1
using Curve = std::vector<CurvePoint>;

struct ToneCurves {
    Curve master{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Curve red{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Curve green{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Curve blue{{0.0f, 0.0f}, {1.0f, 1.0f}};
    bool operator==(const ToneCurves&) const = default;
};

inline ToneCurves default_curves() { return ToneCurves{}; }

struct AdjustParams {
    float brightness = 0.0f;
    float contrast = 0.0f;
    float saturation = 0.0f;
    float exposure = 0.0f;
    float warmth = 0.0f;
    float tint = 0.0f;
    float highlights = 0.0f;
    float shadows = 0.0f;
    float hue = 0.0f;
    float fade = 0.0f;
    float clarity = 0.0f;
    float sharpen = 0.0f;
    float vignette = 0.0f;
    float grain = 0.0f;
    ToneCurves curves;

    bool operator==(const AdjustParams&) const = default;
};

// The fourteen sliders of an adjustment record by their names in edit records, in record order.
struct AdjustSliderField {
    std::string_view name;
    float AdjustParams::*field;
};
inline constexpr AdjustSliderField kAdjustSliderFields[] = {
    {"brightness", &AdjustParams::brightness},
    {"contrast", &AdjustParams::contrast},
    {"saturation", &AdjustParams::saturation},
    {"exposure", &AdjustParams::exposure},
    {"warmth", &AdjustParams::warmth},
    {"tint", &AdjustParams::tint},
    {"highlights", &AdjustParams::highlights},
    {"shadows", &AdjustParams::shadows},
    {"hue", &AdjustParams::hue},
    {"fade", &AdjustParams::fade},
    {"clarity", &AdjustParams::clarity},
    {"sharpen", &AdjustParams::sharpen},
    {"vignette", &AdjustParams::vignette},
    {"grain", &AdjustParams::grain},
};

}  // namespace vx

/*
 * Stateless clamps that replace or limit bad numbers instead of reporting them, from the float
 * fields of a spec to the whole-pixel sides of a picture.
 */
#include "engine/text/text_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

float bounded(float v, float fallback, float limit) {
    // Tested first because std::clamp hands a NaN back unchanged.
    if (std::isnan(v)) return fallback;
    // Infinities land on the limit, and negative values stay negative.
    return std::clamp(v, -limit, limit);
}

}  // namespace

TextSpec bounded_text_spec(const TextSpec& spec) {
    TextSpec out = spec;
    const TextSpec defaults;
    out.size = bounded(spec.size, defaults.size, kMaxTextSize);
    out.outline = bounded(spec.outline, 0.0f, kMaxTextOutline);
    out.letter_spacing = bounded(spec.letter_spacing, 0.0f, kMaxTextSize);
    out.line_height = bounded(spec.line_height, defaults.line_height, kMaxTextLineHeight);
    out.line_extra = bounded(spec.line_extra, 0.0f, kMaxTextSize);
    out.curve = bounded(spec.curve, 0.0f, 1.0e6f);
    if (spec.max_width) {
        if (std::isnan(*spec.max_width)) out.max_width.reset();
        else out.max_width = std::clamp(*spec.max_width, -kMaxTextLineWidth, kMaxTextLineWidth);
    }
    return out;
}

std::uint32_t to_pixel_count(float v) {
    // Negated so that NaN, which fails the comparison, also gives 0.
    if (!(v > 0.0f)) return 0;
    // The largest float below 2^32; casting 2^32 or more would be undefined.
    if (v >= 4294967040.0f) return 4294967295u;
    return std::uint32_t(v);
}

std::pair<std::uint32_t, std::uint32_t> bounded_picture_size(std::uint32_t width, std::uint32_t height) {
    width = std::min(width, kMaxTextPictureSide);
    height = std::min(height, kMaxTextPictureSide);
    // Widened to 64 bits so the product cannot wrap; the floored quotient keeps the area within
    // the limit.
    if (width > 0 && std::uint64_t(width) * height > kMaxTextPicturePixels)
        height = std::uint32_t(kMaxTextPicturePixels / width);
    return {width, height};
}

}  // namespace vx

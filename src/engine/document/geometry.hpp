// Canvas geometry: mirroring, resampling the canvas, quarter turns, straightening by a small
// angle, cropping and extending the canvas to an aspect ratio over a filled or blurred
// background. The Document and Layer members (flip, resize, rotate_90, crop) are declared in
// document.hpp and defined in geometry.cpp with the free functions below.
//
// A layer whose pixels change receives a new bitmap or is written through bitmap_make_mut, so
// pixels an undo snapshot shares are never changed. Sizes beyond the import limits, non-finite
// inputs and empty canvases leave the document as it was.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"
#include "engine/document/document.hpp"

namespace vx {

// The background fit_to_ratio puts under the picture.
struct FitBackground {
    enum class Kind : std::uint8_t { Color, Blur };
    Kind kind = Kind::Color;
    Rgba color{255, 255, 255, 255};  // Color only

    static FitBackground solid(Rgba c) { return FitBackground{Kind::Color, c}; }
    static FitBackground blurred() { return FitBackground{Kind::Blur, Rgba{0, 0, 0, 0}}; }
};

// The layer name fit_to_ratio gives its background.
inline constexpr const char* kFitBackgroundName = "Fit background";

// Whether a canvas or layer bitmap of width x height stays within the import limits (each side
// 1..32768, at most 120,000,000 pixels); the operations here refuse anything larger.
bool geometry_size_fits(std::uint64_t width, std::uint64_t height);

// The message for a size geometry_size_fits refuses.
Status check_canvas_size(std::uint64_t width, std::uint64_t height);

// One pixel of the bitmap at (x, y), pixel centres at integer coordinates: the four bilinear
// taps weighted by their alpha; taps outside the bitmap count nothing.
Rgba sample_bilinear_alpha(const RgbaBitmap& src, float x, float y);

// The bitmap turned counter-clockwise on screen by degrees, in a new bitmap just large enough
// to hold it (transparent corners). Below 0.001 degrees an identical copy. An empty source, a
// non-finite angle or a result beyond the size limits gives a copy of the source.
RgbaBitmap rotate_arbitrary(const RgbaBitmap& src, float degrees);

// The bitmap scaled by scale (Lanczos3) and then turned with rotate_arbitrary. A non-finite or
// non-positive scale, or a scaled size beyond the limits, leaves the size as it is.
RgbaBitmap rotate_image_scaled(const RgbaBitmap& src, float scale, float degrees);

// Turns every layer about the canvas centre by degrees (counter-clockwise for a positive
// angle) and enlarges it just enough that no empty corners show; the canvas keeps its size.
// Changes nothing below 0.001 degrees, for a non-finite angle, on an empty canvas, or when a
// layer would grow beyond the size limits (the status then says so). `done`, when given, counts
// up to 1 as the layers' enlargements and turns are made.
Status straighten_document(Document& doc, float degrees, std::atomic<float>* done = nullptr);

// Extends the canvas to the ratio a : b (width : height), centring the picture, and inserts a
// "Fit background" layer at the bottom. The canvas only grows. Non-finite or non-positive
// ratios, an empty canvas, or a size beyond the limits change nothing and return the message.
Status fit_to_ratio(Document& doc, float a, float b, const FitBackground& background);

// The background bitmap fit_to_ratio inserts for a document grown to width x height.
RgbaBitmap fit_background_bitmap(const Document& doc, std::uint32_t width, std::uint32_t height,
                                 const FitBackground& background);

}  // namespace vx

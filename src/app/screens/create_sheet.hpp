// The create sheet of the Home screen and the new canvases it starts: the create page with its
// start tiles and the newest photos, the canvas-size page with five presets for a new drawing,
// and the backgrounds page with twelve colour and gradient swatches. The sheet's frame, scrim and
// slide belong to the Home screen; this module draws the page inside it.
//
// Tables (presets, backgrounds, tiles) and rules (outline sizes, tile and swatch sides, grid rows,
// the gradient picture and the swatch colour) are plain functions, tested without a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/room/app.hpp"
#include "app/screens/picker.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

// ---- tables

struct CanvasPreset {
    std::string_view label;
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr std::array<CanvasPreset, 5> kCanvasPresets{{
    {"Square", 2048, 2048},
    {"Portrait 4:5", 1638, 2048},
    {"Story 9:16", 1152, 2048},
    {"Landscape 16:9", 2048, 1152},
    {"A4", 1654, 2339},
}};

// A solid colour, or a gradient from the first colour to the second; colours are opaque.
struct BackgroundChoice {
    enum class Kind : std::uint8_t { Solid, Gradient };
    Kind kind = Kind::Solid;
    Rgba first{};
    Rgba second{};  // the gradient's end; unused by a solid
};
constexpr BackgroundChoice solid_choice(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {BackgroundChoice::Kind::Solid, Rgba{r, g, b, 255}, Rgba{r, g, b, 255}};
}
constexpr BackgroundChoice gradient_choice(Rgba first, Rgba second) {
    return {BackgroundChoice::Kind::Gradient, first, second};
}
// Three rows of four.
inline constexpr std::array<BackgroundChoice, 12> kBackgroundChoices{{
    solid_choice(233, 228, 218),
    solid_choice(255, 255, 255),
    solid_choice(17, 17, 17),
    solid_choice(42, 30, 46),
    solid_choice(45, 91, 227),
    solid_choice(224, 80, 58),
    solid_choice(217, 164, 65),
    solid_choice(46, 204, 113),
    gradient_choice({45, 91, 227, 255}, {224, 80, 58, 255}),
    gradient_choice({217, 164, 65, 255}, {224, 80, 58, 255}),
    gradient_choice({42, 30, 46, 255}, {45, 91, 227, 255}),
    gradient_choice({255, 105, 180, 255}, {155, 89, 182, 255}),
}};
inline constexpr std::uint32_t kBackgroundWidth = 1080;
inline constexpr std::uint32_t kBackgroundHeight = 1350;

// One start tile: the value handed back when it is tapped (also its icon's name), its label, and
// whether it is available yet.
struct CreateTile {
    std::string_view value;
    std::string_view label;
    bool available;
};
inline constexpr std::array<CreateTile, 6> kCreateTiles{{
    {"photo", "Photo", true},
    {"collage", "Collage", true},
    {"drawing", "Drawing", true},
    {"background", "Backgrounds", true},
    {"video", "Video", false},
    {"template", "Templates", false},
}};

inline constexpr std::size_t kCreateSheetPhotos = 60;  // the newest entries the create page shows
inline constexpr std::size_t kCreateSheetColumns = 4;

// ---- rules

// The outline of a preset's shape on its row: its aspect ratio, the longer side 36.
std::array<float, 2> preset_outline_size(const CanvasPreset& preset);
// The start tiles' width: max(floor(content width / 6), 64).
float create_tile_width(float content_width);
// How many tiles the row draws: one per icon texture, at most six (and never more than tiles).
std::size_t create_tile_count(std::size_t tiles, std::size_t textures);
// A photo tile's side on the create page: floor((content width - 9) / 4).
float create_photo_side(float content_width);
// A background swatch's width: floor((content width - 30) / 4); its height is 1.25 times that.
float background_swatch_side(float content_width);
// The lengths of the rows a list of `count` photos makes in `columns` columns (at least one).
std::vector<std::size_t> photo_grid_slices(std::size_t count, std::size_t columns);
// The sources of the first 60 entries of the scan list, in list order.
std::vector<ImageSource> create_sheet_sources(const std::vector<PhotoEntry>& photos);

// The swatch's colour at fractions (fx, fy) of its width and height: first + t (second - first),
// rounded per channel, t = clamp(0.75 fx + 0.25 fy, 0, 1). A solid is its colour everywhere.
Rgba swatch_color(const BackgroundChoice& choice, float fx, float fy);
// The background picture: t = 0.6 x / width + 0.4 y / height, each channel first + t (target -
// first) clamped to 0..255 and truncated, the target being a gradient's second colour or, for a
// solid, the first colour itself.
RgbaBitmap gradient_preview(std::uint32_t width, std::uint32_t height, Rgba first, const BackgroundChoice& choice);

// ---- new documents

// A canvas of one Background layer filled with the colour, opened as "Drawing"; the Draw tool
// opens when asked.
void new_drawing(App& app, std::uint32_t width, std::uint32_t height, Rgba colour, bool open_draw);
// A 1080 x 1350 document of the background picture, opened as "Background"; no tool opens.
void new_background(App& app, Rgba first, const BackgroundChoice& choice);

// ---- drawing

// The start tiles at the cursor, without spacing between them; the tapped available tile's value.
std::optional<std::string_view> create_tile_row(std::span<const CreateTile> tiles, std::span<const TextureId> icons,
                                                float tile_width);

// Cuts the photos into rows of at most `columns` and hands each row to draw_row, top to bottom,
// with `spacing` between items and rows.
template <class RowDrawer>
void photo_grid_rows(float spacing, std::size_t columns, std::span<const ImageSource> photos, RowDrawer&& draw_row) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, spacing));
    std::size_t start = 0;
    for (std::size_t n : photo_grid_slices(photos.size(), columns)) {
        ImGui::PushID(int(start));
        draw_row(photos.subspan(start, n));
        ImGui::PopID();
        start += n;
    }
    ImGui::PopStyleVar();
}

// One row of the create page's photos; the tapped one.
std::optional<ImageSource> create_sheet_photos(App& app, std::span<const ImageSource> row, float side);

// The page of the last sheet shown, `width` wide, filling the rest of the sheet. Choices that
// start something (a preset, a swatch, a photo) act at once; the answer the Home screen acts on
// ("back", "close", "photo", "collage", "drawing", "background") is returned, else nothing.
std::string_view canvas_size_sheet(App& app, float width);

// What a photo tapped on the create page does: a picture opens as a new document through the
// picker, a project file through the same opening as a file named on the command line.
void open_create_sheet_photo(App& app, const ImageSource& source);

}  // namespace vx

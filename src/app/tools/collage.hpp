// Grid, the collage tool: its working record (the photos, layout, canvas preset, spacing,
// corners and background), how a collage starts for a number of pictures, the canvas presets,
// and the refresh that lays the photos out again. Grid opens through open_tool like every tool;
// a collage started from the picker opens it over a new document.
#pragma once

#include <optional>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/framework/picture_files.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/creative/collage.hpp"

namespace vx {

class EditorContext;

// Grid's working record.
struct CollageState {
    // The photos, shared and only read: a copy of the state (a job's, the sheet's) copies no pixels.
    std::vector<SharedBitmap> photos;
    std::uint8_t layout = 0;
    std::uint8_t canvas_preset = 0;
    float spacing = 0.015f;
    float corners = 0.0f;
    Rgba background{233, 228, 218, 255};
    bool choosing_photos = false;  // the "Choose photos" dialog awaits its answer
};
using CollageWorking = std::optional<CollageState>;  // none while no grid is laid out

// How a collage starts for a number of pictures.
struct CollageStart {
    const char* layout;         // layout name
    std::uint8_t layout_index;  // its row in the collage layout table
};
CollageStart collage_start_layout(std::size_t pictures);

// The start canvas is canvas preset 0 (2048 x 2048).
inline constexpr float kCollageStartSpacing = 0.015f;
inline constexpr Rgba kCollageStartBackground{233, 228, 218, 255};

// Grid's canvas sizes, indexed by the collage state's canvas preset.
struct CollageCanvasPreset {
    const char* label;
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr std::array<CollageCanvasPreset, 4> kCollageCanvasPresets{{
    {"1:1", 2048, 2048},
    {"4:5", 1728, 2160},
    {"9:16", 1215, 2160},
    {"16:9", 2560, 1440},
}};

// The renderer's settings for a collage state (a preset past the table counts as the last).
CollageParams collage_params(const CollageState& state);

// The pictures that loaded, appended in the order given; returns what to tell the user (the last
// file's words that said anything: why one could not be opened, or that one is damaged), or
// nothing.
std::string append_collage_photos(CollageState& state, std::vector<LoadedPicture> loaded);
// Grid's "+ Photos" answer: the files are decoded on a job (in the dialog's order) and the
// collage is laid out again when they land, the status saying what was wrong with any of them;
// a choice made while a job of Grid works waits for it. An empty answer lays the collage out
// again at once; nothing without a collage.
void add_collage_photos(EditorContext& app, std::vector<std::string> paths);
inline constexpr const char* kAddPhotosJobLabel = "Adding photos";

// Grid's refresh: the document's layers and canvas become the collage of the state's photos in
// its layout and settings, the top layer selected; nothing without a collage state.
void refresh_collage_preview(EditorContext& app);

}  // namespace vx

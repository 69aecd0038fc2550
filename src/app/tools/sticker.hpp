// The Sticker tool: the catalogue's stickers by category, or a picture file, each added as a new
// Sticker layer in one step of the tool's own. The thumbnails are made once and kept for the
// run (Markup's Stickers tab shows them too).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

class EditorContext;

struct StickerChoices {
    std::string category = "All";
    std::vector<std::pair<std::string, Texture>> thumbs;  // every sticker, in catalogue order
};

// The thumbnails, made when there are none yet.
void ensure_sticker_thumbs(EditorContext& app);
// The side a sticker is rendered at: share x the canvas's shorter side, fractions dropped, held
// to the u32 range (0 for a share that is not a number).
std::uint32_t sticker_side(std::uint32_t canvas_w, std::uint32_t canvas_h, float share);
// Adds the named sticker rendered at 0.3 x the shorter canvas side (trimmed to a 2-pixel margin)
// as a selected Sticker layer centred on the canvas, one in-tool step.
void add_catalogue_sticker(EditorContext& app, const std::string& name);
// Adds a picture loaded from a file as a selected Sticker layer named after the file, scaled to
// fit half the canvas. A file that does not load changes nothing and says why in the status
// ("Could not open: …"); a damaged one whose data ended early is added with the damaged-file
// note, as the other routes that open pictures tell them.
void add_sticker_file(EditorContext& app, const std::string& path);

}  // namespace vx

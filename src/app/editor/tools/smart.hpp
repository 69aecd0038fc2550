// The smart tools: Remove (brush over an object, a job fills the hole), Remove BG (the subject
// found inside a box round most of the canvas as the tool opens) and Cutout (the subject found
// from a box and Keep / Erase marks); the found mask becomes the layer's alpha or a new sticker.
#pragma once

#include <cstdint>
#include <vector>

namespace vx {

class App;

// Starts the subject search of Remove BG or Cutout over its layer, inside its box (clipped to
// the layer) and with its Keep / Erase marks; without a box or a Keep mark it asks for them in
// the status and starts nothing.
void cutout_job(App& app);
// Starts the object removal over Remove's brushed mask (coverage above 0.3 is the hole) on a
// private copy of its layer; with nothing brushed it sets the status and starts nothing.
void remove_object_job(App& app);
// Hands a subject mask over to the open Remove BG or Cutout session; false when it no longer
// has a use (the tool awaits no job, another layer, a mask of another size).
bool take_cutout_mask(App& app, std::uint64_t layer_id, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> mask);

}  // namespace vx

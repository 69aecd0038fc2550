// Crop's Apply on a large photo: the cut is made on a job, from a copy of the document whose
// layers are shared, and put into the document by the Apply that waited for it. Copying a 24-
// megapixel layer's pixels into fresh memory costs 5 to 50 ms even spread over the pool (the
// first touch of new pages), so on a large canvas it leaves the interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/document/document.hpp"

namespace vx {

class EditorContext;

// A cut made on a job: the rectangle, the document it was cut from and the result.
struct CropCut {
    CropRect rect;
    std::shared_ptr<const Document> from;
    std::shared_ptr<const Document> made;
};

// Crops the document to the open Crop tool's rectangle: at once on a canvas the creative tools
// preview at once (kCreativeAtOncePixels), or from the cut a job made of this rectangle and this
// document (true). False when the cut is still to be made: the job that makes it starts (unless
// it already runs) and Apply goes on when it lands.
bool crop_now_or_on_job(EditorContext& app);

}  // namespace vx

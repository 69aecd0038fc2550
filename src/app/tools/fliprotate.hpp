// Flip/Rotate's working record, its preview and its turn and mirror actions.
#pragma once

#include <cstdint>
#include <optional>

#include "app/framework/tool_hooks.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/document/document.hpp"

namespace vx {

struct TransformWorking {
    float straighten = 0.0f;
    float layer_scale = 1.0f;
    float layer_angle = 0.0f;
    // The selected layer as the tool found it, with its centre on the canvas.
    struct Source {
        SharedBitmap bitmap;
        std::uint64_t layer_id = 0;
        std::int32_t centre_x = 0, centre_y = 0;
    };
    std::optional<Source> source;
};

class EditorContext;

// The selected layer of a document as Flip/Rotate's source: its picture (shared), id and centre.
std::optional<TransformWorking::Source> transform_source_of(const Document& doc, std::optional<std::uint64_t> selected);
// Puts the document back to the opening snapshot, then lays the source layer out at its size and
// angle about its opening centre and straightens the whole document. On a document of more than
// kReducePreviewAbove pixels that is done on a job from a copy of the snapshot (its bitmaps
// shared) and lands when the job ends; a change made meanwhile is laid out after it.
void refresh_transform_preview(EditorContext& app);
// Apply: waits for a preview job still running, else commits the last preview.
CommitAnswer commit_transform(EditorContext& app);
inline constexpr const char* kStraightenJobLabel = "Straightening";
// A turn or mirror of the whole document: recorded as a History step of its own, made on the
// opening snapshot, then previewed again. False without an opening snapshot.
bool flip_rotate_action(EditorContext& app, FlipRotate action);

}  // namespace vx

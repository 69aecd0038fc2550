// The colour adjustment Adjust and Curves share, and their hooks row: both open with the identity
// adjustment over the target layer, preview it live (reduced on large layers), apply it at full
// resolution on a job when the preview was reduced, and record an edit of the layer. Each tool
// adds its sheet, the sheet's height, its edit-record name and its scripted run.
#pragma once

#include <optional>
#include <string>

#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "engine/io/edit_records.hpp"
#include "engine/pixel/adjust.hpp"

namespace vx {

// What Curves and Adjust work on: the adjustment their sheet edits (the identity when they
// open) and the adjustment their full-resolution job was started with, from which the edit
// record is built.
struct ColourWorking {
    AdjustParams params;
    std::optional<AdjustParams> job_params;
};

struct Layer;

// The identity adjustment (with identity curves) over the target layer.
void start_colour_adjustment(EditorContext& app);
// The preview of the sheet's adjustment over the target layer.
void refresh_adjust_preview(EditorContext& app);
// The full-resolution job of the sheet's adjustment over the layer as the tool found it.
void start_adjust_full_resolution_job(EditorContext& app, const Layer& source);
// The edit record of the applied adjustment: the one the full-resolution job computed, else the
// sheet's.
std::string colour_edit_record(const EditorContext& app, EditTool tool);

template <EditTool kRecordTool>
constexpr ToolHooks colour_tool_hooks(void (*sheet)(EditorContext&), float sheet_height,
                                      void (*scripted_run)(EditorContext&)) {
    return ToolHooks{
        .start = start_colour_adjustment,
        .sheet = {.draw = sheet, .height = sheet_height},
        .preview = {.refresh = refresh_adjust_preview,
                    .start_full_resolution_job = start_adjust_full_resolution_job,
                    .edit_record = [](const EditorContext& app) { return colour_edit_record(app, kRecordTool); }},
        .job = {.take_result = take_full_resolution_result},
        .scripted = {.run = scripted_run},
    };
}

}  // namespace vx

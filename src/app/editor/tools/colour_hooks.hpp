// The hooks row Adjust and Curves share: the identity adjustment over the target layer when
// they open, its live preview, the full-resolution job of a reduced preview and the edit record
// of what was applied. Each tool adds its sheet, the sheet's height, its edit-record name and its
// scripted run.
#pragma once

#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/editor/tools/adjust.hpp"
#include "engine/io/edit_records.hpp"

namespace vx {

template <EditTool kRecordTool>
constexpr ToolHooks colour_tool_hooks(void (*sheet)(App&), float sheet_height, void (*scripted_run)(App&)) {
    return ToolHooks{
        .start = start_colour_adjustment,
        .sheet = {.draw = sheet, .height = sheet_height},
        .preview = {.refresh = refresh_adjust_preview,
                    .start_full_resolution_job = start_adjust_full_resolution_job,
                    .edit_record = [](const App& app) { return colour_edit_record(app, kRecordTool); }},
        .job = {.take_result = take_full_resolution_result},
        .scripted = {.run = scripted_run},
    };
}

}  // namespace vx

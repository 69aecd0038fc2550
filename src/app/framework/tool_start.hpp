// The start and the step commit the creative and brush tools share. prepare_tool_layer renews
// the option record as one of those tools opens (keeping the user's choices), places the shape
// frame, sizes the brush, and then does what the tool's row asks (StartHooks): picks the target
// layer, captures the pictures every later preview starts from, makes the tool's working layer,
// runs a first preview. commit_tool_step is Apply's part for every tool without a commit of its
// own: it finishes a pending preview and turns the first Apply of a two-step tool (StepHooks)
// into a shown result that keeps the tool open.
#pragma once

#include <cstdint>

namespace vx {

class EditorContext;
enum class Tool : std::uint8_t;

// Called by open_tool through the tool's start, after the context's tool is the tool.
void prepare_tool_layer(EditorContext& app, Tool tool);
// The start of the rows that only prepare: prepare_tool_layer for the open tool.
void prepare_open_tool(EditorContext& app);
// True when Apply may record the tool's step and close it; false keeps it open.
bool commit_tool_step(EditorContext& app);
// Whether the first Apply of a two-step tool has shown its result.
bool tool_step_applied(const EditorContext& app);

}  // namespace vx

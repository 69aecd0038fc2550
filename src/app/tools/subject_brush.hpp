// What Dispersion and Motion share: the subject is brushed into the tool mask first (Free Crop's
// brush); the first Apply shows the effect and keeps the tool open, and a drag then sets its
// direction. Their start, first step, canvas hooks and the subject their jobs read.
#pragma once

#include <cmath>
#include <memory>
#include <optional>

#include "app/framework/scripted_run.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_settings.hpp"

namespace vx {

inline float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The row's parts both tools share: opening bakes the layers, the target layer's pixels are the
// working source with a blank tool mask, and the first Apply needs a subject.
inline constexpr ToolFlags kSubjectFlags{.bakes_layers = true};
inline constexpr StartHooks kSubjectStart{.picture = StartPicture::Target, .blank_mask = true};
inline constexpr StepHooks kSubjectFirst{.two_step = true, .needs_mask = "Brush over the subject first"};
// --run: an ellipse of subject on the left; the first Apply shows the effect (frame 5 with --step).
inline constexpr ScriptRect kScriptedSubject{0.12f, 0.15f, 0.14f, 0.35f};

// First step: the subject brush (Free Crop's). Second step: the direction drag into `angle`.
PointerAnswer subject_pointer(EditorContext& app, const CanvasFrame& f, float& angle);
// While the subject is brushed: the subject in red over its layer, and the brush's ring.
void subject_overlay(EditorContext& app, ImDrawList* painter, const ViewTransform& view);
std::optional<float> subject_cursor(const EditorContext& app);
// A working source, a subject and a target layer are there.
bool subject_ready(const ToolSettings& s, const EditorContext& app);
// The subject for a job. Once the first Apply showed the effect the mask no longer changes: the
// tool mask moves into the frozen subject, which every job after shares. Before it, a copy each
// time (spread over the pool: 4 bytes a pixel, 96 MB on a 24-megapixel photo).
std::shared_ptr<const FloatMask> subject_for_job(ToolSettings& s);
// Before the subject is committed: the subject brush row and its size.
void subject_brush_sheet(EditorContext& app);

}  // namespace vx

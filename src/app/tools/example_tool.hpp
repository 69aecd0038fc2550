// The records of the example tool (example_tool.cpp), the commented pattern a new tool copies.
// A tool's records are plain structs in its own header: the core finds each by its type
// (`app.tools.kept<T>()`, `app.tools.working<T>()`) and never lists them anywhere else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vx {

struct ToolHooks;

// What the tool keeps between uses, for the whole run: the tool opening again finds the user's
// choice as it was left. Never reset.
struct ExampleChoices {
    float strength = 0.3f;  // the sheet's slider: how much the target layer is lightened
};

// What one use of the tool works on. Every working record is reset as a whole (assigned a fresh
// `ExampleWorking{}`) when any tool closes, by Apply, Cancel or another tool opening, so nothing
// of one use leaks into the next.
struct ExampleWorking {
    std::uint64_t target = 0;                  // the layer the tool lightens
    std::optional<std::array<float, 2>> mark;  // the last tap, in canvas pixels
    std::uint32_t taps = 0;
};

// The example's hooks row. It is in no shipped catalogue: its test builds it into a scratch one.
extern const ToolHooks kExampleHooks;

}  // namespace vx

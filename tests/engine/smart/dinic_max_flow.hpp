// Dinic's maximum flow, kept in the tests as the reference the engine's max flow is checked
// against.
#pragma once

#include <cstdint>

#include "engine/smart/max_flow.hpp"

namespace vx {

// Dinic's algorithm; changes the residuals in place and returns the total flow. A source or sink
// outside the graph, or source == sink, gives 0 and changes nothing.
double dinic_max_flow(FlowGraph& graph, std::uint32_t source, std::uint32_t sink);

}  // namespace vx

// Minimum s-t cuts for the subject cut-out: a compressed adjacency graph built from an edge list,
// the maximum flow over it and the source side of the cut it leaves. Nothing here knows of
// pixels; node numbers and capacities come from the caller. A residual capacity at or below
// kFlowEpsilon counts as zero everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace vx {

inline constexpr float kFlowEpsilon = 1e-7f;

// One undirected pair of arcs: cap from `from` to `to`, rev_cap back.
struct FlowEdge {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    float cap = 0.0f;
    float rev_cap = 0.0f;
};

// Compressed rows: the arcs leaving node v are start[v] .. start[v + 1] - 1, in edge-list order.
// The arrays are large-buffer vectors: the cut-out rebuilds a graph of the same size every
// iteration, and reused blocks spare it the first-touch cost of fresh memory.
struct FlowGraph {
    HugeVec<std::uint64_t> start;  // node_count + 1 offsets
    HugeVec<std::uint32_t> head;   // per arc: the node it points to
    HugeVec<float> residual;       // per arc: remaining capacity
    HugeVec<std::uint32_t> rev;    // per arc: its reverse arc
    std::uint32_t node_count = 0;
};

// Every edge gives two arcs. Edges naming a node at or beyond node_count are skipped.
FlowGraph build_flow_graph(std::uint32_t node_count, std::span<const FlowEdge> edges);

// The maximum flow by growing a search tree from each terminal and augmenting where they meet,
// keeping both trees between augmentations (Boykov and Kolmogorov). On grid-like graphs with
// many short augmenting paths it needs a fraction of the work of a phase-by-phase search
// (Dinic's, which the tests keep as the reference). The residuals it leaves differ from
// Dinic's, but the cut read_min_cut takes from them is the same: the nodes reachable from the
// source in the residual network of any maximum flow form the smallest source side among all
// minimum cuts. When `stop` is requested it returns early with a partial flow, and the
// residuals mean nothing.
double boykov_kolmogorov_max_flow(FlowGraph& graph, std::uint32_t source, std::uint32_t sink,
                                  const std::stop_token& stop = {});

// One byte per node: 1 when reachable from the source through residuals above kFlowEpsilon.
std::vector<std::uint8_t> read_min_cut(const FlowGraph& graph, std::uint32_t source);

}  // namespace vx

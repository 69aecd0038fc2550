#include "engine/smart/max_flow.hpp"

#include <cmath>
#include <limits>

namespace vx {

FlowGraph build_flow_graph(std::uint32_t node_count, std::span<const FlowEdge> edges) {
    FlowGraph g;
    g.node_count = node_count;
    g.start.assign(std::size_t(node_count) + 1, 0);
    auto valid = [&](const FlowEdge& e) { return e.from < node_count && e.to < node_count; };
    for (const FlowEdge& e : edges) {
        if (!valid(e)) continue;
        ++g.start[std::size_t(e.from) + 1];
        ++g.start[std::size_t(e.to) + 1];
    }
    for (std::size_t v = 0; v < node_count; ++v) g.start[v + 1] += g.start[v];
    const std::size_t arcs = g.start[node_count];
    g.head.resize(arcs);
    g.residual.resize(arcs);
    g.rev.resize(arcs);
    std::vector<std::uint64_t> cursor(g.start.begin(), g.start.end() - 1);
    for (const FlowEdge& e : edges) {
        if (!valid(e)) continue;
        const std::uint64_t a = cursor[e.from]++;
        const std::uint64_t b = cursor[e.to]++;
        g.head[a] = e.to;
        g.residual[a] = e.cap;
        g.rev[a] = std::uint32_t(b);
        g.head[b] = e.from;
        g.residual[b] = e.rev_cap;
        g.rev[b] = std::uint32_t(a);
    }
    return g;
}

namespace {

// Breadth-first levels from the source over arcs with residual; runs the whole queue.
void assign_levels(const FlowGraph& g, std::uint32_t source, std::vector<std::int32_t>& level,
                   std::vector<std::uint32_t>& queue) {
    std::fill(level.begin(), level.end(), -1);
    queue.clear();
    level[source] = 0;
    queue.push_back(source);
    for (std::size_t qi = 0; qi < queue.size(); ++qi) {
        const std::uint32_t v = queue[qi];
        const std::int32_t next = level[v] + 1;
        for (std::uint64_t a = g.start[v], e = g.start[v + 1]; a < e; ++a) {
            const std::uint32_t h = g.head[a];
            if (g.residual[a] > kFlowEpsilon && level[h] == -1) {
                level[h] = next;
                queue.push_back(h);
            }
        }
    }
}

}  // namespace

double dinic_max_flow(FlowGraph& g, std::uint32_t source, std::uint32_t sink) {
    const std::uint32_t n = g.node_count;
    if (source >= n || sink >= n || source == sink) return 0.0;
    double total = 0.0;
    std::vector<std::int32_t> level(n);
    std::vector<std::uint32_t> queue;
    queue.reserve(n);
    std::vector<std::uint64_t> cur(n);
    std::vector<std::uint32_t> nodes;  // the path's nodes, source first
    std::vector<std::uint64_t> path;   // the arcs between them
    for (;;) {
        assign_levels(g, source, level, queue);
        if (level[sink] == -1) return total;
        for (std::uint32_t v = 0; v < n; ++v) cur[v] = g.start[v];
        nodes.assign(1, source);
        path.clear();
        while (!nodes.empty()) {
            const std::uint32_t top = nodes.back();
            if (top != sink) {
                const std::int32_t want = level[top] + 1;
                std::uint64_t& a = cur[top];
                const std::uint64_t end = g.start[std::size_t(top) + 1];
                while (a < end && !(g.residual[a] > kFlowEpsilon && level[g.head[a]] == want)) ++a;
                if (a < end) {
                    path.push_back(a);
                    nodes.push_back(g.head[a]);
                    continue;
                }
                // Dead end: no way on from here in this phase.
                level[top] = -1;
                nodes.pop_back();
                if (!path.empty()) {
                    path.pop_back();
                    ++cur[nodes.back()];
                }
                continue;
            }
            // At the sink: push the bottleneck along the path.
            float bottleneck = std::numeric_limits<float>::infinity();
            for (std::uint64_t a : path) {
                const float r = g.residual[a];
                if (r < bottleneck) bottleneck = r;  // NaN never wins
            }
            for (std::uint64_t a : path) {
                g.residual[a] -= bottleneck;
                g.residual[g.rev[a]] += bottleneck;
            }
            total += double(bottleneck);
            std::size_t cut = path.size();
            for (std::size_t i = 0; i < path.size(); ++i)
                if (!(g.residual[path[i]] > kFlowEpsilon)) {
                    cut = i;
                    break;
                }
            if (cut == path.size()) cut = 0;  // nothing saturated: back to the source alone
            nodes.resize(cut + 1);
            path.resize(cut);
        }
    }
}

std::vector<std::uint8_t> read_min_cut(const FlowGraph& g, std::uint32_t source) {
    std::vector<std::uint8_t> side(g.node_count, 0);
    if (source >= g.node_count) return side;
    std::vector<std::uint32_t> stack{source};
    side[source] = 1;
    while (!stack.empty()) {
        const std::uint32_t v = stack.back();
        stack.pop_back();
        for (std::uint64_t a = g.start[v], e = g.start[std::size_t(v) + 1]; a < e; ++a) {
            const std::uint32_t h = g.head[a];
            if (!side[h] && g.residual[a] > kFlowEpsilon) {
                side[h] = 1;
                stack.push_back(h);
            }
        }
    }
    return side;
}

}  // namespace vx

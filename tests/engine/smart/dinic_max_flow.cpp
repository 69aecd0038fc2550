// Dinic's maximum flow, the phase-by-phase search the engine's search-tree flow is checked
// against: a second, independent algorithm over the same graph whose flow must agree.
#include "tests/engine/smart/dinic_max_flow.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace vx {

namespace {

// The searches work on a packed copy of the arcs (head and residual side by side) and on level
// tags: a phase's base plus the level, so that a new phase needs no reset of the level array and
// "level of h is level of v + 1 in this phase" is one comparison. Tag 0 is level -1; the bases
// of successive phases lie more than any level apart.
struct Arc {
    std::uint32_t head;
    float residual;
};

}  // namespace

double dinic_max_flow(FlowGraph& g, std::uint32_t source, std::uint32_t sink) {
    const std::uint32_t n = g.node_count;
    if (source >= n || sink >= n || source == sink) return 0.0;
    const std::size_t arcs = g.head.size();
    HugeVec<Arc> arc(arcs);
    for (std::size_t a = 0; a < arcs; ++a) arc[a] = Arc{g.head[a], g.residual[a]};
    HugeVec<std::uint32_t> start32(g.start.begin(), g.start.end());  // arc indices fit rev's u32
    const std::uint32_t* start = start32.data();
    const std::uint32_t* rev = g.rev.data();

    double total = 0.0;
    HugeVec<std::uint32_t> tag(n, 0);
    std::uint32_t base = 0;
    HugeVec<std::uint32_t> queue;
    queue.reserve(n);
    HugeVec<std::uint32_t> cur(n);     // set for every node a phase reaches before it is read
    std::vector<std::uint32_t> nodes;  // the path's nodes, source first
    std::vector<std::uint32_t> path;   // the arcs between them
    for (;;) {
        if (base > std::numeric_limits<std::uint32_t>::max() - 2 * (n + 2)) {
            std::fill(tag.begin(), tag.end(), 0u);
            base = 0;
        }
        base += n + 2;
        // Breadth-first levels over arcs with residual. The search may stop once the sink has its
        // level: every node of a lower level has its level by then, and nodes at the sink's level
        // or beyond can never lie on a shortest path to it, so the blocking flow would find them
        // dead ends anyway. The flow pushed is the same as with a search of the whole queue.
        queue.clear();
        tag[source] = base;
        queue.push_back(source);
        bool reached = false;
        for (std::size_t qi = 0; qi < queue.size() && !reached; ++qi) {
            const std::uint32_t v = queue[qi];
            const std::uint32_t next = tag[v] + 1;
            for (std::uint32_t a = start[v], e = start[v + 1]; a < e; ++a) {
                const std::uint32_t h = arc[a].head;
                if (arc[a].residual > kFlowEpsilon && tag[h] < base) {
                    tag[h] = next;
                    if (h == sink) {
                        reached = true;
                        break;
                    }
                    queue.push_back(h);
                }
            }
        }
        if (!reached) break;
        // Only nodes with a level this phase are ever visited: their current arcs start afresh.
        for (std::uint32_t v : queue) cur[v] = start[v];
        cur[sink] = start[sink];

        nodes.assign(1, source);
        path.clear();
        while (!nodes.empty()) {
            const std::uint32_t top = nodes.back();
            if (top != sink) {
                const std::uint32_t want = tag[top] + 1;
                std::uint32_t a = cur[top];
                const std::uint32_t end = start[std::size_t(top) + 1];
                while (a < end && !(arc[a].residual > kFlowEpsilon && tag[arc[a].head] == want)) ++a;
                cur[top] = a;
                if (a < end) {
                    path.push_back(a);
                    nodes.push_back(arc[a].head);
                    continue;
                }
                // Dead end: no way on from here in this phase.
                tag[top] = 0;
                nodes.pop_back();
                if (!path.empty()) {
                    path.pop_back();
                    ++cur[nodes.back()];
                }
                continue;
            }
            // At the sink: push the bottleneck along the path.
            float bottleneck = std::numeric_limits<float>::infinity();
            for (std::uint32_t a : path) {
                const float r = arc[a].residual;
                if (r < bottleneck) bottleneck = r;  // NaN never wins
            }
            for (std::uint32_t a : path) {
                arc[a].residual -= bottleneck;
                arc[rev[a]].residual += bottleneck;
            }
            total += double(bottleneck);
            std::size_t cut = path.size();
            for (std::size_t i = 0; i < path.size(); ++i)
                if (!(arc[path[i]].residual > kFlowEpsilon)) {
                    cut = i;
                    break;
                }
            if (cut == path.size()) cut = 0;  // nothing saturated: back to the source alone
            nodes.resize(cut + 1);
            path.resize(cut);
        }
    }
    for (std::size_t a = 0; a < arcs; ++a) g.residual[a] = arc[a].residual;
    return total;
}

}  // namespace vx

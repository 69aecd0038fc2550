/*
 * Finds a maximum flow with two search trees, one grown from the source and one from the sink.
 * build_flow_graph lays out the arcs; boykov_kolmogorov_max_flow copies them into a TreeSearch,
 * which repeats three steps: grow until the trees touch, push flow along the path found, and
 * repair the trees where an arc filled up. The remaining capacities are then written back to the
 * graph, and read_min_cut reads the cut from them, so it has to run after the flow.
 */
#include "engine/smart/max_flow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx {

// Counts each node's arcs, turns the counts into start offsets and then fills the slots. Edges 0-1
// and 0-2 on three nodes give counts 2, 1, 1 and start {0, 2, 3, 4}. Each edge becomes two arcs
// that name each other in rev.
FlowGraph build_flow_graph(std::uint32_t node_count, std::span<const FlowEdge> edges) {
    FlowGraph g;
    g.node_count = node_count;
    g.start.assign(std::size_t(node_count) + 1, 0);
    // Both passes have to skip the same edges, or the slots filled would not match those counted.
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
    HugeVec<std::uint64_t> cursor(g.start.begin(), g.start.end() - 1);
    for (const FlowEdge& e : edges) {
        if (!valid(e)) continue;
        // Slots are handed out in edge order, so a node's arcs keep the order of the edges given;
        // grabcut finds its terminal arcs by this.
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

// Node state of the two search trees: the parent node (or one of the marks below) and the arc
// along which flow runs between the two (parent to node in the source tree, node to parent in
// the sink tree), so that a walk up the tree reads one node and one arc a step.
constexpr std::uint32_t kFreeNode = 0xFFFFFFFFu;    // in neither tree
constexpr std::uint32_t kTreeRoot = 0xFFFFFFFEu;    // the source or the sink itself
constexpr std::uint32_t kOrphanNode = 0xFFFFFFFDu;  // lost its parent arc, awaiting adoption
constexpr std::uint32_t kNoArc = 0xFFFFFFFFu;
// Greater than any real distance, so such a candidate never wins in adopt_orphans.
constexpr std::uint32_t kFar = 0xFFFFFFFFu;

// sink_tree has a meaning only while parent isn't kFreeNode. queued is also set for the node run
// keeps in hand outside the ring.
struct TreeNode {
    std::uint32_t parent = kFreeNode;
    std::uint32_t parent_arc = kNoArc;
    std::uint32_t stamp = 0;  // when dist was last known to be exact
    std::uint32_t dist = 0;   // arcs to the root
    std::uint8_t sink_tree = 0;
    std::uint8_t queued = 0;
};

// Works on its own copy of the arcs, with head, residual and reverse side by side; the graph sees
// the result only through store. Between two steps of run no node is an orphan.
class TreeSearch {
public:
    TreeSearch(FlowGraph& g, std::uint32_t source, std::uint32_t sink)
        : start_(g.start.begin(), g.start.end()),
          arc_(g.head.size()),
          node_(g.node_count),
          ring_(std::size_t(g.node_count) + 1) {
        for (std::size_t a = 0; a < arc_.size(); ++a) arc_[a] = Arc{g.head[a], g.residual[a], g.rev[a]};
        node_[source] = TreeNode{kTreeRoot, kNoArc, 0, 0, 0, 0};
        node_[sink] = TreeNode{kTreeRoot, kNoArc, 0, 0, 1, 0};
        // The roots are queued after their records are written, since writing a record clears
        // queued.
        activate(source);
        activate(sink);
    }

    // Returns the flow pushed so far, which is the maximum once no active node is left. A stop is
    // looked for at the first step and every 4096 steps after it.
    double run(const std::stop_token& stop) {
        double total = 0.0;
        std::uint32_t current = kFreeNode;
        for (std::uint64_t step = 1;; ++step) {
            if ((step & 4095) == 1 && stop.stop_requested()) break;
            std::uint32_t v = kFreeNode;
            if (current != kFreeNode) {
                node_[current].queued = 0;
                if (node_[current].parent != kFreeNode) v = current;
            }
            while (v == kFreeNode && ring_head_ != ring_tail_) {
                const std::uint32_t u = ring_[ring_head_];
                ring_head_ = ring_head_ + 1 == ring_.size() ? 0 : ring_head_ + 1;
                node_[u].queued = 0;
                // A node can lose its tree while it waits in the ring; it is then passed over.
                if (node_[u].parent != kFreeNode) v = u;
            }
            if (v == kFreeNode) break;

            // Grow v's tree by one layer; stop at the first arc into the other tree.
            std::uint32_t meet = kNoArc, from = 0, to = 0;
            const TreeNode& nv = node_[v];
            const std::uint32_t e = start_[std::size_t(v) + 1];
            if (!nv.sink_tree) {
                for (std::uint32_t a = start_[v]; a < e; ++a) {
                    if (!(arc_[a].residual > kFlowEpsilon)) continue;
                    const std::uint32_t h = arc_[a].head;
                    TreeNode& nh = node_[h];
                    if (nh.parent == kFreeNode) {
                        // queued is carried over because a freed node may still be in the ring,
                        // and clearing it would let the node in twice.
                        nh = TreeNode{v, a, nv.stamp, nv.dist + 1, 0, nh.queued};
                        activate(h);
                    } else if (nh.sink_tree) {
                        meet = a, from = v, to = h;
                        break;
                    } else if (nh.stamp <= nv.stamp && nh.dist > nv.dist) {
                        // h is in the same tree but farther from the root, and its distance is no
                        // newer, so it is hung below v: with v at 2, an h at 5 moves to 3.
                        nh.parent = v, nh.parent_arc = a, nh.stamp = nv.stamp, nh.dist = nv.dist + 1;
                    }
                }
            } else {
                for (std::uint32_t a = start_[v]; a < e; ++a) {
                    // Flow in the sink tree runs towards v, so the capacity that counts is that of
                    // the arc from h to v.
                    const std::uint32_t back = arc_[a].rev;
                    if (!(arc_[back].residual > kFlowEpsilon)) continue;
                    const std::uint32_t h = arc_[a].head;
                    TreeNode& nh = node_[h];
                    if (nh.parent == kFreeNode) {
                        nh = TreeNode{v, back, nv.stamp, nv.dist + 1, 1, nh.queued};
                        activate(h);
                    } else if (!nh.sink_tree) {
                        meet = back, from = h, to = v;
                        break;
                    } else if (nh.stamp <= nv.stamp && nh.dist > nv.dist) {
                        nh.parent = v, nh.parent_arc = back, nh.stamp = nv.stamp, nh.dist = nv.dist + 1;
                    }
                }
            }
            // A new time makes the earlier stamps stale, so the adoption below relies only on
            // distances it has checked itself.
            ++time_;
            if (meet == kNoArc) {
                current = kFreeNode;
                continue;
            }
            // v may have more arcs into the other tree: look at it again before the queue.
            node_[v].queued = 1;
            current = v;
            total += augment(meet, from, to);
            // Orphans have to be settled before the next growth step, which would take them for
            // ordinary tree nodes.
            adopt_orphans();
        }
        return total;
    }

    void store(FlowGraph& g) const {
        for (std::size_t a = 0; a < arc_.size(); ++a) g.residual[a] = arc_[a].residual;
    }

private:
    struct Arc {
        std::uint32_t head;
        float residual;
        std::uint32_t rev;
    };

    void activate(std::uint32_t v) {
        if (node_[v].queued) return;
        node_[v].queued = 1;
        ring_[ring_tail_] = v;
        ring_tail_ = ring_tail_ + 1 == ring_.size() ? 0 : ring_tail_ + 1;
    }

    // Pushes the bottleneck along source ... from -> to ... sink; tree nodes whose parent arc
    // saturates become orphans.
    double augment(std::uint32_t meet, std::uint32_t from, std::uint32_t to) {
        // The bottleneck is the least residual on the meeting arc and on both walks to the roots:
        // 5 at the meeting, 3 and 7 above from, and 4 above to give 3.
        float b = arc_[meet].residual;
        for (std::uint32_t i : {from, to})
            for (const TreeNode* ni = &node_[i]; ni->parent != kTreeRoot; ni = &node_[ni->parent])
                b = std::min(b, arc_[ni->parent_arc].residual);
        arc_[meet].residual -= b;
        arc_[arc_[meet].rev].residual += b;
        for (std::uint32_t i : {from, to})
            while (node_[i].parent != kTreeRoot) {
                TreeNode& ni = node_[i];
                Arc& a = arc_[ni.parent_arc];
                a.residual -= b;
                arc_[a.rev].residual += b;
                // The parent is read first because make_orphan overwrites it.
                const std::uint32_t up = ni.parent;
                if (!(a.residual > kFlowEpsilon)) make_orphan(i);
                i = up;
            }
        return double(b);
    }

    void make_orphan(std::uint32_t v) {
        node_[v].parent = kOrphanNode;
        orphans_.push_back(v);
    }

    // Distance from j to its tree's root through parents, or kFar when the way up meets an
    // orphan; marks the nodes passed with the distances found.
    std::uint32_t rooted_distance(std::uint32_t j) {
        std::uint32_t d = 0;
        for (std::uint32_t k = j;;) {
            TreeNode& nk = node_[k];
            // This node was already checked at the current time, so its distance completes the
            // sum.
            if (nk.stamp == time_) {
                d += nk.dist;
                break;
            }
            if (nk.parent == kTreeRoot) {
                nk.stamp = time_;
                nk.dist = 0;
                break;
            }
            if (nk.parent == kOrphanNode) return kFar;
            ++d;
            k = nk.parent;
        }
        // The second walk stores what the first one counted, one less at each step up: two steps
        // below a node at distance 3, j gets 5 and its parent 4.
        std::uint32_t dd = d;
        for (std::uint32_t k = j; node_[k].stamp != time_; k = node_[k].parent) {
            node_[k].stamp = time_;
            node_[k].dist = dd--;
        }
        return d;
    }

    void adopt_orphans() {
        // Orphans made inside the loop are added to the same list, so it goes by index and reads
        // the size anew each time.
        for (std::size_t oi = 0; oi < orphans_.size(); ++oi) {
            const std::uint32_t i = orphans_[oi];
            const bool sink_tree = node_[i].sink_tree;
            const std::uint32_t a0 = start_[i], a1 = start_[std::size_t(i) + 1];
            std::uint32_t best = kNoArc, best_parent = 0, best_d = kFar;
            for (std::uint32_t a = a0; a < a1; ++a) {
                // The arc along which flow would run between i and the candidate parent.
                const std::uint32_t along = sink_tree ? a : arc_[a].rev;
                if (!(arc_[along].residual > kFlowEpsilon)) continue;
                const std::uint32_t j = arc_[a].head;
                const TreeNode& nj = node_[j];
                if (nj.parent == kFreeNode || bool(nj.sink_tree) != sink_tree) continue;
                // A candidate that hangs below i itself, or below another orphan, comes back as
                // kFar, so no loop of parents can form.
                const std::uint32_t d = rooted_distance(j);
                if (d < best_d) best = along, best_parent = j, best_d = d;
            }
            if (best != kNoArc) {
                node_[i].parent = best_parent;
                node_[i].parent_arc = best;
                node_[i].stamp = time_;
                node_[i].dist = best_d + 1;
                continue;
            }
            // No parent: i leaves its tree; its children become orphans and the neighbours that
            // could grow into it again become active.
            for (std::uint32_t a = a0; a < a1; ++a) {
                const std::uint32_t j = arc_[a].head;
                TreeNode& nj = node_[j];
                if (nj.parent == kFreeNode || bool(nj.sink_tree) != sink_tree) continue;
                const std::uint32_t along = sink_tree ? a : arc_[a].rev;
                if (arc_[along].residual > kFlowEpsilon) activate(j);
                // Children are orphaned before i is set free, so no parent chain leads into a free
                // node.
                if (nj.parent == i) make_orphan(j);
            }
            node_[i].parent = kFreeNode;
        }
        orphans_.clear();
    }

    HugeVec<std::uint32_t> start_;
    HugeVec<Arc> arc_;
    HugeVec<TreeNode> node_;
    HugeVec<std::uint32_t> ring_;
    // The ring is empty when head equals tail. A node is queued at most once, so the one extra
    // slot keeps a full ring from looking empty.
    std::size_t ring_head_ = 0, ring_tail_ = 0;
    std::vector<std::uint32_t> orphans_;
    std::uint32_t time_ = 1;
};

}  // namespace

// Source and sink must be two different nodes of the graph; otherwise the result is 0 and g is
// unchanged. After a stop g holds the partial flow.
double boykov_kolmogorov_max_flow(FlowGraph& g, std::uint32_t source, std::uint32_t sink, const std::stop_token& stop) {
    if (source >= g.node_count || sink >= g.node_count || source == sink) return 0.0;
    TreeSearch search(g, source, sink);
    const double total = search.run(stop);
    search.store(g);
    return total;
}

// Marks with 1 what the source still reaches through arcs with capacity left. A node reached from
// neither end gets 0, so in grabcut an undecided pixel falls to the background.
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
                // Marked when pushed, not when popped, so a node enters the stack only once.
                side[h] = 1;
                stack.push_back(h);
            }
        }
    }
    return side;
}

}  // namespace vx

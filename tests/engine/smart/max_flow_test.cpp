// Max-flow and minimum cut on small graphs with known answers, against an exhaustive minimum
// cut on random graphs, and the arc layout the searches depend on.
#include <gtest/gtest.h>

#include <cstdint>
#include <stop_token>
#include <vector>

#include "engine/pixel/filters.hpp"
#include "engine/smart/max_flow.hpp"
#include "tests/engine/smart/dinic_max_flow.hpp"

namespace vx {
namespace {

struct KnownGraph {
    const char* name;
    std::uint32_t nodes;
    std::vector<FlowEdge> edges;
    double flow;
    std::vector<std::uint8_t> source_side;
};

TEST(MaxFlow, KnownGraphsGiveTheirFlowAndCut) {
    const std::vector<KnownGraph> cases = {
        {"single arc", 2, {{0, 1, 3.5f, 0}}, 3.5, {1, 0}},
        {"series bottleneck", 3, {{0, 1, 5, 0}, {1, 2, 2, 0}}, 2.0, {1, 1, 0}},
        {"parallel paths", 4, {{0, 1, 3, 0}, {0, 2, 2, 0}, {1, 3, 2, 0}, {2, 3, 3, 0}}, 4.0, {1, 1, 0, 0}},
        // The textbook network (flow 23) with s = 0 and t = 5.
        {"textbook",
         6,
         {{0, 1, 16, 0},
          {0, 2, 13, 0},
          {2, 1, 4, 0},
          {1, 3, 12, 0},
          {3, 2, 9, 0},
          {2, 4, 14, 0},
          {4, 3, 7, 0},
          {3, 5, 20, 0},
          {4, 5, 4, 0}},
         23.0,
         {1, 1, 1, 0, 1, 0}},
        // The middle link has capacity only against its listed direction.
        {"backward capacity", 4, {{0, 1, 4, 0}, {2, 1, 0, 3}, {1, 3, 1, 0}, {2, 3, 5, 0}}, 4.0, {1, 0, 0, 0}},
        {"sink unreachable", 4, {{0, 1, 2, 0}, {2, 3, 5, 0}, {3, 2, 1, 0}}, 0.0, {1, 1, 0, 0}},
        // Residuals at or below 1e-7 count as saturated.
        {"tiny capacity", 3, {{0, 1, 5e-8f, 0}, {1, 2, 1, 0}}, 0.0, {1, 0, 0}},
    };
    for (const KnownGraph& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool trees : {false, true}) {
            SCOPED_TRACE(trees ? "search trees" : "dinic");
            FlowGraph g = build_flow_graph(c.nodes, c.edges);
            const FlowGraph before = g;
            const std::uint32_t sink = c.nodes - 1;
            EXPECT_NEAR(trees ? boykov_kolmogorov_max_flow(g, 0, sink) : dinic_max_flow(g, 0, sink), c.flow, 1e-5);
            EXPECT_EQ(read_min_cut(g, 0), c.source_side);
            if (c.flow == 0.0) {
                EXPECT_EQ(g.residual, before.residual);
            }
        }
    }
}

TEST(MaxFlow, ArcsOfEachNodeFollowTheEdgeList) {
    const std::vector<FlowEdge> edges = {{0, 2, 1, 2}, {1, 0, 3, 4}, {2, 1, 5, 6}};
    const FlowGraph g = build_flow_graph(3, edges);
    auto plain = [](const auto& v) { return std::vector(v.begin(), v.end()); };
    EXPECT_EQ(plain(g.start), (std::vector<std::uint64_t>{0, 2, 4, 6}));
    EXPECT_EQ(plain(g.head), (std::vector<std::uint32_t>{2, 1, 0, 2, 0, 1}));
    EXPECT_EQ(plain(g.residual), (std::vector<float>{1, 4, 3, 6, 2, 5}));
    for (std::size_t a = 0; a < g.rev.size(); ++a) EXPECT_EQ(g.rev[g.rev[a]], a);
    EXPECT_EQ(g.rev[0], 4u);
    // Bad node numbers and terminals never crash.
    FlowGraph bad = build_flow_graph(2, std::vector<FlowEdge>{{0, 7, 1, 1}});
    EXPECT_EQ(bad.head.size(), 0u);
    EXPECT_EQ(dinic_max_flow(bad, 0, 9), 0.0);
    EXPECT_EQ(boykov_kolmogorov_max_flow(bad, 1, 1), 0.0);
    EXPECT_EQ(read_min_cut(bad, 5), (std::vector<std::uint8_t>{0, 0}));
}

// Max-flow equals the cheapest cut found by trying every partition, and the cut it reads has
// exactly that capacity.
TEST(MaxFlow, MatchesExhaustiveMinimumCutOnRandomGraphs) {
    std::uint64_t rng = xorshift_seed_state(77);
    for (int round = 0; round < 60; ++round) {
        const std::uint32_t n = 3 + std::uint32_t(xorshift64(rng) % 6);
        std::vector<FlowEdge> edges;
        const std::uint32_t m = n + std::uint32_t(xorshift64(rng) % (2 * n));
        for (std::uint32_t e = 0; e < m; ++e) {
            const std::uint32_t a = std::uint32_t(xorshift64(rng) % n), b = std::uint32_t(xorshift64(rng) % n);
            if (a == b) continue;
            const float c = float(xorshift64(rng) % 10), r = xorshift64(rng) % 2 ? float(xorshift64(rng) % 10) : 0.0f;
            edges.push_back({a, b, c, r});
        }
        const std::uint32_t s = 0, t = n - 1;
        auto cut_cost = [&](std::uint32_t side_bits) {
            double cost = 0;
            for (const FlowEdge& e : edges) {
                const bool fa = side_bits >> e.from & 1, fb = side_bits >> e.to & 1;
                if (fa && !fb) cost += e.cap;
                if (fb && !fa) cost += e.rev_cap;
            }
            return cost;
        };
        double best = 1e30;
        for (std::uint32_t bits = 0; bits < (1u << n); ++bits)
            if ((bits >> s & 1) && !(bits >> t & 1)) best = std::min(best, cut_cost(bits));
        FlowGraph g = build_flow_graph(n, edges);
        const double flow = dinic_max_flow(g, s, t);
        EXPECT_NEAR(flow, best, 1e-4) << "round " << round;
        const std::vector<std::uint8_t> side = read_min_cut(g, s);
        std::uint32_t bits = 0;
        for (std::uint32_t v = 0; v < n; ++v) bits |= std::uint32_t(side[v]) << v;
        ASSERT_EQ(side[t], 0) << "round " << round;
        EXPECT_NEAR(cut_cost(bits), best, 1e-4) << "round " << round;
        // The tree search leaves other residuals but the same flow and the same cut.
        FlowGraph g2 = build_flow_graph(n, edges);
        EXPECT_NEAR(boykov_kolmogorov_max_flow(g2, s, t), best, 1e-4) << "round " << round;
        EXPECT_EQ(read_min_cut(g2, s), side) << "round " << round;
    }
}

// Grids shaped like the cut-out's graph (8-neighbour links both ways, one terminal link a
// node, whole-number capacities so that both solvers are exact): many augmenting paths, trees
// that lose and regain whole branches, and the same cut from both solvers. A requested stop
// ends the tree search at once.
TEST(MaxFlow, TreeSearchCutsGridsLikeDinic) {
    std::uint64_t rng = xorshift_seed_state(5);
    for (int round = 0; round < 12; ++round) {
        const std::uint32_t w = 6 + std::uint32_t(xorshift64(rng) % 40), h = 5 + std::uint32_t(xorshift64(rng) % 30);
        const std::uint32_t n = w * h, s = n, t = n + 1;
        std::vector<FlowEdge> edges;
        const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                for (const auto& d : dirs) {
                    const std::int64_t nx = std::int64_t(x) + d[0], ny = std::int64_t(y) + d[1];
                    if (nx < 0 || nx >= w || ny >= h) continue;
                    const float c = float(xorshift64(rng) % 7);
                    edges.push_back({y * w + x, std::uint32_t(ny) * w + std::uint32_t(nx), c, c});
                }
        for (std::uint32_t p = 0; p < n; ++p) {
            const float c = float(xorshift64(rng) % 30);
            if (xorshift64(rng) % 2) edges.push_back({s, p, c, 0});
            else edges.push_back({p, t, c, 0});
        }
        FlowGraph a = build_flow_graph(n + 2, edges), b = a;
        const double fa = dinic_max_flow(a, s, t);
        EXPECT_NEAR(boykov_kolmogorov_max_flow(b, s, t), fa, 1e-3) << "round " << round;
        EXPECT_EQ(read_min_cut(b, s), read_min_cut(a, s)) << "round " << round;
        if (round == 0) {
            std::stop_source stopped;
            stopped.request_stop();
            FlowGraph c = build_flow_graph(n + 2, edges);
            EXPECT_EQ(boykov_kolmogorov_max_flow(c, s, t, stopped.get_token()), 0.0);
        }
    }
}

}  // namespace
}  // namespace vx

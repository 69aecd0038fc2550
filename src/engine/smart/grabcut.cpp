/*
 * Cuts the subject out of a photo with graph cuts on a small copy, then turns the small labels
 * into a full-size mask. seed_labels labels every working pixel and neighbour_edges weighs the
 * links between them once. Each round refits the two colour mixtures to the labels, sets the
 * terminal links from terminal_caps, runs the flow and writes the cut back into the probable
 * labels. The rounds share one graph, so its capacities must be restored before each flow.
 */
#include "engine/smart/grabcut.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "engine/core/byte_float.hpp"
#include "engine/core/parallel.hpp"
#include "engine/pixel/blur.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/smart/guided_filter.hpp"
#include "engine/smart/max_flow.hpp"

namespace vx {

namespace {

// f32 to u32 with saturation: negative and not-a-number give 0.
std::uint32_t saturate_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

float colour_distance2(const ColorSample& a, const ColorSample& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return (dr * dr + dg * dg) + db * db;
}

// A step to a neighbour and the greatest weight its link can have. The diagonal weight is 50 /
// sqrt(2), as diagonal neighbours lie sqrt(2) times as far apart.
struct NeighbourOffset {
    int dx, dy;
    float gamma;
};
// Right, down, down-right, down-left: every unordered pair of 8-neighbours once.
constexpr NeighbourOffset kOffsets[4] = {{1, 0, 50.0f}, {0, 1, 50.0f}, {1, 1, 35.35534f}, {-1, 1, 35.35534f}};

// Calls fn(p, q, gamma) with the row-major indices of each neighbour pair inside W x H. Every run
// visits the same pairs, so neighbour_edges can count them first and store them second.
template <class F>
void for_each_neighbour(std::uint32_t W, std::uint32_t H, F&& fn) {
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            for (const NeighbourOffset& o : kOffsets) {
                const std::int64_t nx = std::int64_t(x) + o.dx, ny = std::int64_t(y) + o.dy;
                if (nx < 0 || nx >= W || ny >= H) continue;
                fn(std::size_t(y) * W + x, std::size_t(ny) * W + std::size_t(nx), o.gamma);
            }
}

// Weighs a link as gamma * exp(-beta * d2) with beta = 1 / (2 * mean d2), so contrast is judged
// against the picture's own average. With a mean of 200, beta is 0.0025 and a pair with d2 = 400
// gets 50 * exp(-1), about 18.4. In a picture of one colour beta is 0 and each link keeps its full
// gamma.
HugeVec<FlowEdge> neighbour_edges(std::span<const ColorSample> samples, std::uint32_t W, std::uint32_t H) {
    double sum = 0.0;
    std::size_t count = 0;
    for_each_neighbour(W, H, [&](std::size_t p, std::size_t q, float) {
        sum += double(colour_distance2(samples[p], samples[q]));
        ++count;
    });
    const float beta = sum > 0.0 ? float(1.0 / (2.0 * sum / double(count))) : 0.0f;
    HugeVec<FlowEdge> edges;
    edges.reserve(count);
    for_each_neighbour(W, H, [&](std::size_t p, std::size_t q, float gamma) {
        const float w = gamma * std::exp(-beta * colour_distance2(samples[p], samples[q]));
        edges.push_back(FlowEdge{std::uint32_t(p), std::uint32_t(q), w, w});
    });
    return edges;
}

std::vector<ColorSample> gather(std::span<const ColorSample> samples, std::span<const std::size_t> idx) {
    std::vector<ColorSample> out(idx.size());
    for (std::size_t i = 0; i < idx.size(); ++i) out[i] = samples[idx[i]];
    return out;
}

// Entry i belongs to samples[i], the pairing fit_gmm is given later. Each task writes only its own
// entries.
std::vector<std::size_t> assign_components(const Gmm& gmm, std::span<const ColorSample> samples) {
    std::vector<std::size_t> labels(samples.size());
    parallel_rows(
        samples.size(),
        [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) labels[i] = most_likely_component(gmm, samples[i]);
        },
        2048);
    return labels;
}

// Labels seeded from the box, the band and the hints.
std::vector<std::uint8_t> seed_labels(const RgbaBitmap& input, float s, std::uint32_t W, std::uint32_t H,
                                      const std::optional<CutBox>& box, const std::uint8_t* hints) {
    std::vector<std::uint8_t> labels(std::size_t(W) * H, ProbableForeground);
    if (box) {
        // Near edges round down and far edges round up, so a partly covered working pixel stays
        // inside. With s = 0.25, x = 10 and w = 21 the box runs from trunc(2.5) = 2 up to, not
        // including, ceil(7.75) = 8.
        const std::uint32_t x0 = saturate_u32(std::trunc(float(box->x) * s));
        const std::uint32_t y0 = saturate_u32(std::trunc(float(box->y) * s));
        const std::uint32_t x1 = saturate_u32(std::ceil(float(std::uint64_t(box->x) + box->w) * s));
        const std::uint32_t y1 = saturate_u32(std::ceil(float(std::uint64_t(box->y) + box->h) * s));
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x)
                if (x < x0 || x >= x1 || y < y0 || y >= y1) labels[std::size_t(y) * W + x] = SureBackground;
    } else {
        // Without a box the rim is only probable background, so a cut can still give it to the
        // subject. At 360 x 240 the band is 2 wide; where a side is 4 or less it covers
        // everything.
        const std::uint32_t b = std::max(std::min(W, H) / 100, 2u);
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x)
                if (y < b || y + b >= H || x < b || x + b >= W) labels[std::size_t(y) * W + x] = ProbableBackground;
    }
    if (hints && !input.empty()) {
        for (std::uint32_t r = 0; r < input.height; ++r) {
            const std::uint8_t* row = hints + std::size_t(r) * input.width;
            // Rounding can make H smaller than height * s, hence the limit: with s = 0.2 and
            // height 52, H is 10 but row 51 gives trunc(10.2) = 10, one past the end.
            const std::uint32_t wy = std::min(saturate_u32(std::trunc(float(r) * s)), H - 1);
            for (std::uint32_t c = 0; c < input.width; ++c) {
                if (row[c] == kCutHintNone) continue;
                const std::uint32_t wx = std::min(saturate_u32(std::trunc(float(c) * s)), W - 1);
                // Hints overwrite the box or band. Where several photo pixels share a working
                // pixel, the last hint in row order decides.
                labels[std::size_t(wy) * W + wx] = row[c] == kCutHintKeep ? SureForeground : SureBackground;
            }
        }
    }
    return labels;
}

// One grey channel resized with the triangle filter (through an opaque grey bitmap), as bytes:
// the resize gives no more than bytes, and a byte plane is a quarter of a float one.
std::vector<std::uint8_t> resize_grey(std::span<const std::uint8_t> bytes, std::uint32_t w, std::uint32_t h,
                                      std::uint32_t out_w, std::uint32_t out_h) {
    RgbaBitmap grey = RgbaBitmap::uninitialized(w, h);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t* p = grey.pixels.data() + i * 4;
        p[0] = p[1] = p[2] = bytes[i];
        p[3] = 255;
    }
    const RgbaBitmap big = resize_image(grey, out_w, out_h, ResizeFilter::Triangle);
    std::vector<std::uint8_t> out(big.pixel_count());
    parallel_rows(out_h, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * out_w, e = y1 * out_w; i < e; ++i) out[i] = big.pixels[i * 4];
    });
    return out;
}

}  // namespace

std::vector<std::size_t> collect_label_indices(std::span<const std::uint8_t> labels, bool foreground) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (is_foreground_like(labels[i]) == foreground) out.push_back(i);
    return out;
}

// The source capacity is paid when the pixel ends up background and the sink capacity when it ends
// up foreground, so each comes from the other side's likelihood. With p_fg = 1e-3 and p_bg = 1e-6
// the pair is about (13.8, 6.9), which makes foreground the cheaper choice.
std::pair<float, float> terminal_caps(std::size_t i, const CutContext& ctx) {
    switch (ctx.labels[i]) {
        // A pixel's eight links weigh at most 4 * 50 + 4 * 35.36, about 341. That is below the 450
        // of kCutHardLink, so a minimum cut never gains by moving a sure pixel to the other side.
        case SureBackground: return {0.0f, ctx.hard_cap};
        case SureForeground: return {ctx.hard_cap, 0.0f};
        default: break;
    }
    const double p_fg = gmm_likelihood(*ctx.foreground, ctx.samples[i]);
    const double p_bg = gmm_likelihood(*ctx.background, ctx.samples[i]);
    // The floor keeps the logarithm finite, at most about 690.8, for a likelihood of 0. A
    // likelihood above 1 gives a negative value, which grabcut removes when it subtracts the
    // smaller of the pair.
    return {float(-std::log(std::max(p_bg, 1e-300))), float(-std::log(std::max(p_fg, 1e-300)))};
}

GrayMask grabcut(const RgbaBitmap& input, const std::optional<CutBox>& box,
                 const std::optional<std::vector<std::uint8_t>>& hints, const GrabCutParams& params) {
    // A default stop_token never asks for a stop, the one case in which the other overload returns
    // no mask, so the result can be dereferenced.
    return *grabcut(input, box, hints, params, std::stop_token());
}

namespace {

// The share of the cut-out's work done, raised to `done` unless it is past it already (the
// refinement's bands end on several threads in any order).
void progress_at_least(std::atomic<float>* progress, float done) {
    if (!progress) return;
    float seen = progress->load(std::memory_order_relaxed);
    while (seen < done && !progress->compare_exchange_weak(seen, done, std::memory_order_relaxed)) {
    }
}

// Where each part of the work ends, as a share of the whole (timed on a 20-megapixel photo: the
// cuts on the small working copy take about a third, the full-size refinement most of the rest).
constexpr float kWorkingCopyDone = 0.08f;
// These shares have to rise in order, because progress_at_least ignores a value below the one
// stored.
constexpr float kCutsDone = 0.4f;
constexpr float kEnlargedDone = 0.45f;
constexpr float kRefinedDone = 0.85f;
constexpr float kFeatheredDone = 0.95f;

}  // namespace

std::optional<GrayMask> grabcut(const RgbaBitmap& input, const std::optional<CutBox>& box,
                                const std::optional<std::vector<std::uint8_t>>& hint_bytes, const GrabCutParams& params,
                                const std::stop_token& stop, std::atomic<float>* progress) {
    const std::uint32_t width = input.width, height = input.height;
    if (input.empty()) return GrayMask(width, height);
    const std::uint8_t* hints = hint_bytes && hint_bytes->size() == input.pixel_count() ? hint_bytes->data() : nullptr;

    // Working copy and samples.
    const float s = std::min(float(params.size) / float(std::max(width, height)), 1.0f);
    // A 6000 x 4000 photo with size 360 gives s = 0.06 and a 360 x 240 copy. The floor of 2 leaves
    // even a very thin photo with neighbours to link.
    const std::uint32_t W = std::max(saturate_u32(std::round(float(width) * s)), 2u);
    const std::uint32_t H = std::max(saturate_u32(std::round(float(height) * s)), 2u);
    const RgbaBitmap work = resize_image(input, W, H, ResizeFilter::Triangle);
    const std::size_t n = std::size_t(W) * H;
    std::vector<ColorSample> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = work.pixels.data() + i * 4;
        samples[i] = {float(p[0]), float(p[1]), float(p[2])};
    }

    progress_at_least(progress, kWorkingCopyDone);
    std::vector<std::uint8_t> labels = seed_labels(input, s, W, H, box, hints);
    const bool any_fg = std::any_of(labels.begin(), labels.end(), is_foreground_like);
    const bool any_bg = !std::all_of(labels.begin(), labels.end(), is_foreground_like);
    // With one side empty there is nothing to cut: a 600 x 400 photo boxed whole and without hints
    // has no background and returns 255 everywhere.
    if (!any_fg || !any_bg) return GrayMask(width, height, any_fg ? 255 : 0);

    const HugeVec<FlowEdge> links = neighbour_edges(samples, W, H);

    std::vector<std::size_t> fg_idx = collect_label_indices(labels, true);
    std::vector<std::size_t> bg_idx = collect_label_indices(labels, false);
    Gmm fg_gmm, bg_gmm;
    {
        // The starting mixtures come from a k-means split of each side; the rounds sort the
        // colours by the mixtures themselves.
        const std::vector<ColorSample> fs = gather(samples, fg_idx), bs = gather(samples, bg_idx);
        fg_gmm = fit_gmm(fs, kmeans_colors(fs, 1));
        bg_gmm = fit_gmm(bs, kmeans_colors(bs, 2));
    }

    const std::uint64_t rounds = std::max<std::uint64_t>(params.iterations, 1);
    const std::uint32_t source = std::uint32_t(n), sink = std::uint32_t(n + 1);
    // One graph serves every iteration: the neighbour links, then a link from the source to every
    // pixel and one from every pixel to the sink, in pixel order. An iteration restores the
    // links' capacities and gives each pixel its terminal capacity on one of its two terminal
    // links, 0 on the other; an arc of capacity 0 never carries flow nor joins the source side,
    // so the cut is that of the graph holding only the positive terminal links.
    FlowGraph graph;
    HugeVec<float> link_residual;
    {
        HugeVec<FlowEdge> edges;
        edges.reserve(links.size() + 2 * n);
        edges.assign(links.begin(), links.end());
        for (std::size_t p = 0; p < n; ++p) edges.push_back(FlowEdge{source, std::uint32_t(p), 0.0f, 0.0f});
        for (std::size_t p = 0; p < n; ++p) edges.push_back(FlowEdge{std::uint32_t(p), sink, 0.0f, 0.0f});
        graph = build_flow_graph(std::uint32_t(n + 2), edges);
        link_residual.assign(graph.residual.begin(), graph.residual.end());
    }
    // build_flow_graph keeps a node's arcs in edge order, and source and sink each occur in just n
    // edges, listed by pixel. Arc source_arcs + p therefore leads to pixel p, and sink_arcs + p is
    // the sink's half of the link from p. Reordering the edges above would break this.
    const std::uint64_t source_arcs = graph.start[source], sink_arcs = graph.start[sink];
    std::vector<std::pair<float, float>> caps(n);
    for (std::uint64_t it = 0; it < rounds; ++it) {
        if (stop.stop_requested()) return std::nullopt;
        fg_idx = collect_label_indices(labels, true);
        bg_idx = collect_label_indices(labels, false);
        // The last cut may have emptied one side. No mixture can be refitted to that, so the
        // labels stay as they are.
        if (fg_idx.empty() || bg_idx.empty()) break;
        {
            const std::vector<ColorSample> fs = gather(samples, fg_idx), bs = gather(samples, bg_idx);
            const std::vector<std::size_t> fl = assign_components(fg_gmm, fs);
            const std::vector<std::size_t> bl = assign_components(bg_gmm, bs);
            fg_gmm = fit_gmm(fs, fl);
            bg_gmm = fit_gmm(bs, bl);
        }
        const CutContext ctx{labels, samples, &fg_gmm, &bg_gmm, kCutHardLink};
        parallel_rows(
            n,
            [&](std::size_t i0, std::size_t i1) {
                for (std::size_t i = i0; i < i1; ++i) caps[i] = terminal_caps(i, ctx);
            },
            1024);
        // The last flow used up capacity; this brings back the neighbour links and sets all
        // terminal links to 0.
        std::copy(link_residual.begin(), link_residual.end(), graph.residual.begin());
        for (std::size_t p = 0; p < n; ++p) {
            const auto [cs, ct] = caps[p];
            // Taking the smaller value off both changes every cut by the same amount, so the
            // minimum cut is the same, and no capacity is negative: (13.8, 6.9) becomes (6.9, 0)
            // and (-2, 3) becomes (0, 5).
            const float m = std::min(cs, ct);
            if (cs - m > 0.0f) graph.residual[source_arcs + p] = cs - m;
            // The arc stored under the sink runs from sink to pixel; its reverse carries the flow
            // into the sink.
            if (ct - m > 0.0f) graph.residual[graph.rev[sink_arcs + p]] = ct - m;
        }
        boykov_kolmogorov_max_flow(graph, source, sink, stop);
        // A flow stopped midway isn't maximal, so its residuals describe no minimum cut.
        if (stop.stop_requested()) return std::nullopt;
        const std::vector<std::uint8_t> side = read_min_cut(graph, source);
        std::size_t changed = 0;
        for (std::size_t p = 0; p < n; ++p) {
            if (labels[p] != ProbableBackground && labels[p] != ProbableForeground) continue;
            const std::uint8_t next = side[p] ? ProbableForeground : ProbableBackground;
            if (next != labels[p]) ++changed;
            labels[p] = next;
        }
        progress_at_least(progress, kWorkingCopyDone + (kCutsDone - kWorkingCopyDone) * float(it + 1) / float(rounds));
        if (it != 0 && changed == 0) break;
    }
    progress_at_least(progress, kCutsDone);

    // Output: smooth, enlarge, refine, feather, hints.
    HugeVec<float> small(n);
    for (std::size_t i = 0; i < n; ++i) small[i] = is_foreground_like(labels[i]) ? 1.0f : 0.0f;
    box_blur_passes_in_place(small, W, H, 1, 0.6f);
    std::vector<std::uint8_t> small_bytes(n);
    for (std::size_t i = 0; i < n; ++i) small_bytes[i] = std::uint8_t(std::clamp(small[i] * 255.0f, 0.0f, 255.0f));
    std::vector<std::uint8_t> big = resize_grey(small_bytes, W, H, width, height);
    HugeVec<float> mask(big.size());
    progress_at_least(progress, kEnlargedDone);
    if (params.edge_aware) {
        // The guided filter runs in bands of rows, its guide and input made a stretch at a time
        // from the photo and the enlarged labels: on a 24-megapixel photo each of its planes
        // would be 96 MB. Its result is eased between 0.3 and 0.7 as it is stored.
        const float radius = std::max((1.0f / s) * 1.5f, 2.0f);
        const std::uint8_t* px = input.pixels.data();
        const std::uint8_t* labels_big = big.data();
        float* out = mask.data();
        const std::uint64_t pixels = std::uint64_t(width) * height;
        std::atomic<std::uint64_t> refined{0};
        // The radius is one and a half working pixels measured at full size: s = 0.06 gives 25.
        refine_streamed(
            width, height, radius, 0.001f,
            [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
                const std::uint8_t* p = px + (y * width + x0) * 4;
                for (std::size_t i = 0, n = x1 - x0; i < n; ++i, p += 4) dst[i] = grey_of(p);
            },
            [&](std::size_t y, std::size_t x0, std::size_t x1, float* dst) {
                const std::uint8_t* b = labels_big + y * width + x0;
                for (std::size_t i = 0, n = x1 - x0; i < n; ++i) dst[i] = float(b[i]) / 255.0f;
            },
            [&](std::size_t y, std::size_t x0, std::size_t x1, const float* q) {
                const float span = 0.7f - 0.3f;
                float* o = out + y * width + x0;
                for (std::size_t i = 0, n = x1 - x0; i < n; ++i) {
                    // Values up to 0.3 become 0 and from 0.7 on 1, with a smooth step between: 0.4
                    // gives t = 0.25 and is stored as about 0.156.
                    const float t = std::clamp((q[i] - 0.3f) / span, 0.0f, 1.0f);
                    o[i] = t * t * (3.0f - 2.0f * t);
                }
                if (progress) {
                    // fetch_add returns the count before this stretch, so the stretch is added
                    // again to get the total.
                    const std::uint64_t stored = refined.fetch_add(x1 - x0, std::memory_order_relaxed) + (x1 - x0);
                    progress_at_least(progress, kEnlargedDone + (kRefinedDone - kEnlargedDone) * float(stored) /
                                                                    float(std::max<std::uint64_t>(pixels, 1)));
                }
            });
    } else {
        parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t i = y0 * width, e = y1 * width; i < e; ++i) mask[i] = float(big[i]) / 255.0f;
        });
    }
    progress_at_least(progress, kRefinedDone);
    if (params.feather > 0.3f) box_blur_passes_in_place(mask, width, height, 1, params.feather);
    progress_at_least(progress, kFeatheredDone);
    // Hints are applied after the blur, which would otherwise soften the marked pixels near an
    // edge.
    if (hints) {
        for (std::size_t i = 0; i < mask.size(); ++i) {
            if (hints[i] == kCutHintKeep) mask[i] = std::max(mask[i], 1.0f);
            else if (hints[i] == kCutHintErase) mask[i] = 0.0f;
        }
    }
    // The enlarged labels are dead by now: their bytes take the result.
    GrayMask out;
    out.width = width;
    out.height = height;
    out.data = std::move(big);
    // big and mask have the same size, so every old label byte is overwritten.
    for (std::size_t i = 0; i < mask.size(); ++i) out.data[i] = float_to_byte(mask[i]);
    progress_at_least(progress, 1.0f);
    return out;
}

}  // namespace vx

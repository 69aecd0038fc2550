// Rows of build/peer_table without a peer, timed against a budget of 100 ms on 12 MP: the lens
// flares, the motion trail and a sticker drawn at its 4096-pixel limit.
#include <cmath>
#include <vector>

#include "bench/engine/peer_table.hpp"
#include "engine/creative/lens_flare.hpp"
#include "engine/creative/motion_trail.hpp"
#include "engine/creative/stickers.hpp"

namespace {

constexpr std::uint32_t kW = 4000, kH = 3000;
constexpr double kBudget = 100.0;

// A disc subject in the middle of the picture, 600 pixels in radius.
const std::vector<float>& subject_mask() {
    static const std::vector<float> m = [] {
        std::vector<float> v(std::size_t(kW) * kH, 0.0f);
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x)
                v[std::size_t(y) * kW + x] = std::hypot(float(x) - 2000.0f, float(y) - 1500.0f) < 600.0f ? 1.0f : 0.0f;
        return v;
    }();
    return m;
}

const int registered = [] {
    for (const vx::FlareStyleInfo& s : vx::kFlareStyles)
        bench::add_peer_row(
            {"lens flare " + std::string(s.label) + " on 12 MP", "budget 100 ms", nullptr,
             [style = s.style] { vx::render_lens_flare(kW, kH, 1000.0f, 800.0f, 400.0f, style, 30.0f); }, nullptr,
             kBudget});
    bench::add_peer_row(
        {"motion trail of 12 MP, 10 steps", "budget 100 ms", [] { subject_mask(); },
         [] { vx::motion_trail(bench::photo_crop(kW, kH), subject_mask(), 0.3f * kW, 20.0f, 0.5f, 10); }, nullptr,
         kBudget});
    bench::add_peer_row({"sticker Planet at 4096 px", "budget 100 ms", nullptr,
                         [] { vx::render_sticker("Planet", 4096); }, nullptr, kBudget});
    return 0;
}();

}  // namespace

// Grid collages. Every cell's tile is made independently of the others (the cover fit of its
// photo, then the rounded corners), so the tiles are made side by side on the pool and the
// layers are then appended in layout order, which keeps their ids in that order too.
#include "engine/creative/collage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/import_limits.hpp"
#include "engine/core/parallel.hpp"
#include "engine/core/saturating_round.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {

namespace {

constexpr float k3 = 1.0f / 3.0f;   // 0.33333334
constexpr float k23 = 2.0f / 3.0f;  // 0.6666667

constexpr CollageCell kOne[] = {{0, 0, 1, 1}};
constexpr CollageCell kTwoSide[] = {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
constexpr CollageCell kTwoStack[] = {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 0.5f}};
constexpr CollageCell kThreeCols[] = {{0, 0, k3, 1}, {k3, 0, k3, 1}, {k23, 0, k3, 1}};
constexpr CollageCell kThreeRows[] = {{0, 0, 1, k3}, {0, k3, 1, k3}, {0, k23, 1, k3}};
constexpr CollageCell kOnePlusTwo[] = {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
constexpr CollageCell kTwoPlusOne[] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 1, 0.5f}};
constexpr CollageCell kTwoByTwo[] = {
    {0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
constexpr CollageCell kOnePlusThree[] = {
    {0, 0, 1, 0.6f}, {0, 0.6f, k3, 0.4f}, {k3, 0.6f, k3, 0.4f}, {k23, 0.6f, k3, 0.4f}};
constexpr CollageCell kBigPlusThree[] = {
    {0, 0, 0.66f, 1}, {0.66f, 0, 0.34f, k3}, {0.66f, k3, 0.34f, k3}, {0.66f, k23, 0.34f, k3}};
constexpr CollageCell kTwoByThree[] = {{0, 0, 0.5f, k3},     {0.5f, 0, 0.5f, k3}, {0, k3, 0.5f, k3},
                                       {0.5f, k3, 0.5f, k3}, {0, k23, 0.5f, k3},  {0.5f, k23, 0.5f, k3}};
constexpr CollageCell kThreeByThree[] = {{0, 0, k3, k3},   {k3, 0, k3, k3},   {k23, 0, k3, k3},
                                         {0, k3, k3, k3},  {k3, k3, k3, k3},  {k23, k3, k3, k3},
                                         {0, k23, k3, k3}, {k3, k23, k3, k3}, {k23, k23, k3, k3}};

constexpr std::array<CollageLayout, 12> kLayouts{{
    {"1", kOne},
    {"2 side", kTwoSide},
    {"2 stack", kTwoStack},
    {"3 cols", kThreeCols},
    {"3 rows", kThreeRows},
    {"1+2", kOnePlusTwo},
    {"2+1", kTwoPlusOne},
    {"2x2", kTwoByTwo},
    {"1+3", kOnePlusThree},
    {"Big+3", kBigPlusThree},
    {"2x3", kTwoByThree},
    {"3x3", kThreeByThree},
}};

// Half away from zero (std::round), then into the range of the target type; not-a-number is 0.
std::uint32_t round_u32(float v) {
    const float r = std::round(v);
    if (!(r > 0.0f)) return 0;
    if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(r);
}

std::uint32_t ceil_u32(float v) {
    const float c = std::ceil(v);
    if (!(c > 0.0f)) return 0;
    if (c >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(c);
}

bool within_import_limits(std::uint64_t w, std::uint64_t h) {
    return w <= kMaxImportSide && h <= kMaxImportSide && w * h <= kMaxImportPixels;
}

// A canvas past the import limits shrinks, keeping its proportions, until it fits.
void limit_canvas(std::uint32_t& w, std::uint32_t& h) {
    if (within_import_limits(w, h)) return;
    const double f = std::min({double(kMaxImportSide) / w, double(kMaxImportSide) / h,
                               std::sqrt(double(kMaxImportPixels) / (double(w) * double(h)))});
    w = std::max<std::uint32_t>(1, std::uint32_t(std::floor(w * f)));
    h = std::max<std::uint32_t>(1, std::uint32_t(std::floor(h * f)));
}

// Rounded corners of radius rho: alpha times the coverage of the rounded rectangle.
void round_corners(RgbaBitmap& tile, float corners) {
    const std::uint32_t tw = tile.width, th = tile.height;
    const float rho = float(std::min(tw, th)) * corners * 0.5f;
    const float hw = float(tw) / 2.0f, hh = float(th) / 2.0f;
    parallel_rows(
        th,
        [&](std::size_t k0, std::size_t k1) {
            for (std::size_t k = k0; k < k1; ++k) {
                const float oy = std::max(rho - hh + std::fabs(float(k) + 0.5f - hh), 0.0f);
                std::uint8_t* p = tile.row(std::uint32_t(k));
                for (std::uint32_t i = 0; i < tw; ++i, p += 4) {
                    const float ox = std::max(rho - hw + std::fabs(float(i) + 0.5f - hw), 0.0f);
                    if (ox == 0.0f && oy == 0.0f && rho >= 0.5f) continue;  // coverage 1
                    const float coverage = std::clamp(rho - std::sqrt(ox * ox + oy * oy) + 0.5f, 0.0f, 1.0f);
                    p[3] = std::uint8_t(std::clamp(float(p[3]) * coverage, 0.0f, 255.0f));
                }
            }
        },
        8);
}

}  // namespace

std::span<const CollageLayout> collage_layouts() { return kLayouts; }

const CollageLayout& collage_layout(std::size_t index) {
    return index < kLayouts.size() ? kLayouts[index] : kLayouts[0];
}

RgbaBitmap fit_cover(const RgbaBitmap& photo, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return RgbaBitmap(width, height);
    if (photo.empty()) return RgbaBitmap(width, height);
    const std::uint32_t pw = photo.width, ph = photo.height;
    const float s = std::max(float(width) / float(pw), float(height) / float(ph));
    const std::uint32_t rw = std::max(width, ceil_u32(float(pw) * s));
    const std::uint32_t rh = std::max(height, ceil_u32(float(ph) * s));
    // Only the centre block of the covering picture is made: the same pixels, without the
    // parts the crop would drop (which for a long, thin photo could be billions of pixels).
    return resize_image_part(photo, rw, rh, (rw - width) / 2, (rh - height) / 2, width, height, ResizeFilter::Lanczos3);
}

namespace {

// The renderer over any list of photos: photo_at(i) is photo i of count.
template <class PhotoAt>
Document render_collage_of(std::size_t count, const PhotoAt& photo_at, const CollageLayout& layout,
                           const CollageParams& params) {
    std::uint32_t cw = params.width, ch = params.height;
    limit_canvas(cw, ch);
    Document doc = Document::new_filled(cw, ch, params.background);
    const float W = float(cw), H = float(ch);
    const float g = float(std::min(cw, ch)) * params.spacing * 0.5f;

    struct Placed {
        std::int32_t x = 0, y = 0;
        std::uint32_t w = 1, h = 1;
        RgbaBitmap tile;
    };
    std::vector<Placed> placed(layout.cells.size());
    for (std::size_t j = 0; j < placed.size(); ++j) {
        const CollageCell& c = layout.cells[j];
        float left = c.x * W + g, top = c.y * H + g;
        if (c.x <= 0.0f) left += g;
        if (c.y <= 0.0f) top += g;
        float right = (c.x + c.w) * W - g, bottom = (c.y + c.h) * H - g;
        if (c.x + c.w >= 0.999f) right -= g;
        if (c.y + c.h >= 0.999f) bottom -= g;
        Placed& p = placed[j];
        // A tile never needs to be larger than the canvas it lies on (nor past the limits).
        p.w = std::clamp<std::uint32_t>(round_u32(right - left), 1, cw == 0 ? 1 : cw);
        p.h = std::clamp<std::uint32_t>(round_u32(bottom - top), 1, ch == 0 ? 1 : ch);
        p.x = round_i32(left);
        p.y = round_i32(top);
    }
    parallel_rows(placed.size(), [&](std::size_t j0, std::size_t j1) {
        for (std::size_t j = j0; j < j1; ++j) {
            Placed& p = placed[j];
            p.tile = count == 0 ? RgbaBitmap::filled(p.w, p.h, kCollagePlaceholder)
                                : fit_cover(photo_at(j % count), p.w, p.h);
            if (params.corners > 0.0f) round_corners(p.tile, params.corners);
        }
    });
    doc.layers.reserve(placed.size() + 1);
    for (std::size_t j = 0; j < placed.size(); ++j)
        doc.layers.push_back(new_layer_from_image("Cell " + std::to_string(j + 1), LayerKind::Photo,
                                                  std::move(placed[j].tile), placed[j].x, placed[j].y));
    return doc;
}

}  // namespace

Document render_collage(std::span<const RgbaBitmap> photos, const CollageLayout& layout, const CollageParams& params) {
    return render_collage_of(
        photos.size(), [&](std::size_t i) -> const RgbaBitmap& { return photos[i]; }, layout, params);
}

Document render_shared_collage(std::span<const SharedBitmap> photos, const CollageLayout& layout,
                               const CollageParams& params) {
    static const RgbaBitmap kNoPhoto;
    return render_collage_of(
        photos.size(), [&](std::size_t i) -> const RgbaBitmap& { return photos[i] ? *photos[i] : kNoPhoto; }, layout,
        params);
}

}  // namespace vx

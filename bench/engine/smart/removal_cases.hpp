// The holes the removal benchmarks fill, on real photographs whose true pixels are known: three
// large holes on a 12-megapixel photograph (lomiri-wallpapers' "Kleiber", its centre cut to 4:3
// and scaled to 4000 x 3000: a tree trunk and a nuthatch before a defocused garden) and smaller
// holes on the embedded sample photos over smooth or defocused ground, fur, structure and thin
// strokes. A case whose photograph is missing is left out (never replaced by a synthetic picture).
// The scores are the same for every method (the peer script computes them alike): error,
// texture over the truth's (1 keeps it) and seam over the truth's (1 is no seam), as
// tests/engine/smart/removal_scores.hpp defines them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/assets.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/smart/removal_scores.hpp"

namespace bench {

struct RemovalCase {
    std::string name;
    std::string kind;  // what lies under the hole
    vx::RgbaBitmap truth;
    vx::GrayMask mask;  // 255 in the hole
};

namespace removal_detail {

inline vx::RgbaBitmap crop(const vx::RgbaBitmap& b, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                           std::uint32_t h) {
    vx::RgbaBitmap out(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(b.at(x0, y0 + y), std::size_t(w) * 4, out.pixels.data() + std::size_t(y) * w * 4);
    return out;
}

// The 12-megapixel photograph, made once per program; empty without the wallpaper.
inline const vx::RgbaBitmap& kleiber_12mp() {
    static const vx::RgbaBitmap p = [] {
        auto loaded = vx::load_image_file("/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg");
        if (!loaded.ok() || loaded->width < 4521 || loaded->height < 3391) return vx::RgbaBitmap();
        const std::uint32_t cw = loaded->height * 4 / 3;
        return vx::resize_image(crop(*loaded, (loaded->width - cw) / 2, 0, cw, loaded->height), 4000, 3000,
                                vx::ResizeFilter::Lanczos3);
    }();
    return p;
}

inline vx::RgbaBitmap sample(const char* name) {
    auto decoded = vx::load_image_memory(vx::asset(std::string("samples/") + name + ".jpg"));
    return decoded ? std::move(*decoded) : vx::RgbaBitmap();
}

// A mask of 255 where inside(x + 0.5, y + 0.5) holds.
inline vx::GrayMask shape(std::uint32_t w, std::uint32_t h, const std::function<bool(float, float)>& inside) {
    vx::GrayMask m(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if (inside(float(x) + 0.5f, float(y) + 0.5f)) m.data[std::size_t(y) * w + x] = 255;
    return m;
}

inline std::function<bool(float, float)> ellipse(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) < 1; };
}

inline std::function<bool(float, float)> box(float x0, float y0, float x1, float y1) {
    return [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// A brush stroke of the given width along a gentle wave from x0 to x1 around height cy.
inline std::function<bool(float, float)> stroke(float x0, float x1, float cy, float amplitude, float width) {
    return [=](float x, float y) {
        if (x < x0 || x > x1) return false;
        const float line = cy + amplitude * std::sin((x - x0) * 0.012f);
        return std::fabs(y - line) < width * 0.5f;
    };
}

struct Spec {
    const char* name;
    const char* kind;
    const char* photo;  // sample name, or "" for the 12-megapixel photograph
    std::function<bool(float, float)> inside;
};

inline const std::vector<Spec>& specs() {
    static const std::vector<Spec> v = {
        {"k12_600", "12 MP, trunk edge and defocus, 600x600", "", ellipse(1450, 2350, 300, 300)},
        {"k12_1500x1000", "12 MP, defocused garden, 1500x1000", "", ellipse(2800, 650, 750, 500)},
        {"k12_strip", "12 MP, defocus strip, 400x3000", "", box(3100, 0, 3500, 3000)},
        {"desert_mist", "mist over a slope", "desert", ellipse(560, 380, 90, 70)},
        {"beach_sea", "defocused sea and sky", "beach", ellipse(960, 200, 80, 70)},
        {"flower_bokeh", "defocused meadow", "flower", ellipse(220, 150, 90, 80)},
        {"dog_ear", "fur", "dog", ellipse(395, 230, 26, 60)},
        {"forest_trunk", "a trunk to continue", "forest", ellipse(700, 280, 45, 40)},
        {"city_facade", "woven facade", "city", box(520, 340, 660, 440)},
        {"mountain_stroke", "thin stroke over meadow", "mountains", stroke(120, 1080, 640, 40, 9)},
        {"hero_stroke", "thin stroke over water and boats", "hero", stroke(150, 1400, 600, 60, 8)},
    };
    return v;
}

// Sixteen elliptic holes (radii 35-80) drawn at random once on the sample photographs and kept
// apart from the cases above: nothing is tuned on them, they tell whether a change that helps
// the cases holds on holes it was not made for.
inline const std::vector<Spec>& held_out_specs() {
    static const std::vector<Spec> v = {
        {"ind00_forest", "held out", "forest", ellipse(831, 439, 43, 70)},
        {"ind01_dog", "held out", "dog", ellipse(309, 280, 80, 62)},
        {"ind02_city", "held out", "city", ellipse(351, 359, 66, 76)},
        {"ind03_desert", "held out", "desert", ellipse(182, 183, 65, 48)},
        {"ind04_hero", "held out", "hero", ellipse(1120, 791, 39, 43)},
        {"ind05_desert", "held out", "desert", ellipse(700, 445, 43, 38)},
        {"ind06_forest", "held out", "forest", ellipse(379, 381, 41, 50)},
        {"ind07_beach", "held out", "beach", ellipse(777, 254, 71, 53)},
        {"ind08_forest", "held out", "forest", ellipse(315, 326, 76, 62)},
        {"ind09_hero", "held out", "hero", ellipse(187, 487, 73, 52)},
        {"ind10_city", "held out", "city", ellipse(411, 639, 53, 71)},
        {"ind11_city", "held out", "city", ellipse(252, 446, 42, 49)},
        {"ind12_mountains", "held out", "mountains", ellipse(455, 577, 69, 77)},
        {"ind13_city", "held out", "city", ellipse(527, 547, 35, 58)},
        {"ind14_forest", "held out", "forest", ellipse(1030, 547, 35, 72)},
        {"ind15_mountains", "held out", "mountains", ellipse(386, 291, 62, 73)},
    };
    return v;
}

// Holes on the Debian wallpaper photographs at full size, kept apart from the cases above like
// the sixteen: each crosses an edge or lies beside a distinct object, where a patch pasted from
// elsewhere shows and a smooth fill is close to the truth. Each case is a cut of the photograph
// around its hole wide enough to hold the whole working rectangle of the removal (so it fills as
// it would on the whole photograph). Photo coordinates are full-size pixels.
struct WallpaperSpec {
    const char* name;
    const char* kind;
    const char* file;
    float cx, cy, rx, ry;
};

inline const std::vector<WallpaperSpec>& wallpaper_held_out_specs() {
    static const std::vector<WallpaperSpec> v = {
        {"wp00_kl_edge_top", "trunk's edge against the blue figure", "Kleiber_by_Lukas_Baubkus.jpg", 2310, 540, 90, 120},
        {"wp01_kl_edge_mid", "trunk's edge against the blurred ground", "Kleiber_by_Lukas_Baubkus.jpg", 2590, 2690, 100,
         80},
        {"wp02_kl_edge_low", "trunk's edge at the bottom", "Kleiber_by_Lukas_Baubkus.jpg", 2760, 3190, 70, 90},
        {"wp03_kl_under_belly", "defocus just under the bird's belly", "Kleiber_by_Lukas_Baubkus.jpg", 2690, 2330, 60,
         50},
        {"wp04_kl_past_beak", "white ground past the beak's tip", "Kleiber_by_Lukas_Baubkus.jpg", 3320, 2150, 60, 60},
        {"wp05_kl_over_tail", "trunk's edge above the tail", "Kleiber_by_Lukas_Baubkus.jpg", 2440, 1150, 60, 80},
        {"wp06_kl_post_edge", "the edge of a defocused post", "Kleiber_by_Lukas_Baubkus.jpg", 5280, 620, 80, 80},
        {"wp07_kl_blue_edge", "the edge of the blue figure", "Kleiber_by_Lukas_Baubkus.jpg", 3150, 620, 90, 90},
        {"wp08_sea_horizon", "the horizon between sky and water", "Infinite-Sea_by_Aury88.jpg", 1200, 2872, 80, 60},
        {"wp09_sea_galaxy_edge", "the edge of the galaxy's band", "Infinite-Sea_by_Aury88.jpg", 1880, 1680, 70, 70},
        {"wp10_sea_reflection", "the galaxy's reflection on ripples", "Infinite-Sea_by_Aury88.jpg", 2400, 3200, 60,
         50},
        {"wp11_sea_beside_star", "sky beside a bright star", "Infinite-Sea_by_Aury88.jpg", 1700, 1560, 50, 50},
        {"wp12_fossa_curve", "a curved edge between gradients", "Fossa_by_Jasper_Roks.jpg", 1920, 600, 80, 80},
        {"wp13_fossa_junction", "where three gradients meet", "Fossa_by_Jasper_Roks.jpg", 1440, 1440, 70, 70},
        {"wp14_paint_stripe", "across the edge of two flat stripes", "Painting-Colors_by__herobrine7gamer.jpg", 2014,
         1786, 80, 80},
    };
    return v;
}

// A wallpaper photograph at full size, loaded once per program; empty when it is not installed.
// (A case is the cut of it around the hole: the hole's box grown by four times its larger radius
// plus 64 pixels, cut at the photograph's edges.)
inline const vx::RgbaBitmap& wallpaper_photo(const char* file) {
    static std::map<std::string, vx::RgbaBitmap> loaded;
    auto it = loaded.find(file);
    if (it != loaded.end()) return it->second;
    auto decoded = vx::load_image_file(std::string("/usr/share/backgrounds/") + file);
    return loaded.emplace(file, decoded.ok() ? std::move(*decoded) : vx::RgbaBitmap()).first->second;
}

}  // namespace removal_detail

inline std::vector<std::string> removal_case_names() {
    std::vector<std::string> out;
    for (const removal_detail::Spec& s : removal_detail::specs()) out.push_back(s.name);
    return out;
}

inline std::vector<std::string> removal_held_out_names() {
    std::vector<std::string> out;
    for (const removal_detail::Spec& s : removal_detail::held_out_specs()) out.push_back(s.name);
    return out;
}

inline std::vector<std::string> removal_wallpaper_held_out_names() {
    std::vector<std::string> out;
    for (const removal_detail::WallpaperSpec& s : removal_detail::wallpaper_held_out_specs()) out.push_back(s.name);
    return out;
}

// The case of that name, made on first use; an empty truth when its photograph is missing.
inline const RemovalCase& removal_case(const std::string& name) {
    static std::map<std::string, RemovalCase> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    RemovalCase c;
    c.name = name;
    std::vector<removal_detail::Spec> all = removal_detail::specs();
    all.insert(all.end(), removal_detail::held_out_specs().begin(), removal_detail::held_out_specs().end());
    for (const removal_detail::Spec& s : all) {
        if (name != s.name) continue;
        c.kind = s.kind;
        c.truth = *s.photo ? removal_detail::sample(s.photo) : removal_detail::kleiber_12mp();
        if (c.truth.width) c.mask = removal_detail::shape(c.truth.width, c.truth.height, s.inside);
    }
    for (const removal_detail::WallpaperSpec& s : removal_detail::wallpaper_held_out_specs()) {
        if (name != s.name) continue;
        c.kind = s.kind;
        const vx::RgbaBitmap& photo = removal_detail::wallpaper_photo(s.file);
        if (!photo.width) break;
        const float grow = 4.0f * std::max(s.rx, s.ry) + 64.0f;
        const auto cut = [](float v, std::uint32_t n) { return std::uint32_t(std::clamp(v, 0.0f, float(n))); };
        const std::uint32_t x0 = cut(s.cx - s.rx - grow, photo.width), y0 = cut(s.cy - s.ry - grow, photo.height);
        const std::uint32_t x1 = cut(s.cx + s.rx + grow, photo.width), y1 = cut(s.cy + s.ry + grow, photo.height);
        c.truth = removal_detail::crop(photo, x0, y0, x1 - x0, y1 - y0);
        c.mask = removal_detail::shape(c.truth.width, c.truth.height,
                                       removal_detail::ellipse(s.cx - float(x0), s.cy - float(y0), s.rx, s.ry));
    }
    return made.emplace(name, std::move(c)).first->second;
}

// The picture with its hole painted over in magenta (what the removal sees there must not matter).
inline vx::RgbaBitmap removal_input(const RemovalCase& c) {
    vx::RgbaBitmap b = c.truth;
    for (std::size_t i = 0; i < c.mask.data.size(); ++i)
        if (c.mask.data[i] >= 128) b.pixels[i * 4] = 255, b.pixels[i * 4 + 1] = 0, b.pixels[i * 4 + 2] = 255;
    return b;
}

// ---- the scores (tests/engine/smart/removal_scores.hpp)

inline double removal_error(const vx::RgbaBitmap& a, const RemovalCase& c) {
    return vx::fixture::hole_error(a, c.truth, c.mask);
}

inline double removal_texture(const vx::RgbaBitmap& a, const RemovalCase& c) {
    return vx::fixture::hole_texture(a, c.mask) / vx::fixture::hole_texture(c.truth, c.mask);
}

inline double removal_seam(const vx::RgbaBitmap& a, const RemovalCase& c) {
    return vx::fixture::hole_seam(a, c.mask) / vx::fixture::hole_seam(c.truth, c.mask);
}

}  // namespace bench

// ---- scenes at full size: objects brushed over as a user would, no truth under most of them

namespace bench {

struct RemovalScene {
    std::string name;
    std::string kind;
    vx::RgbaBitmap picture;
    vx::GrayMask mask;         // 255 where brushed
    bool truth_known = false;  // the picture holds the true pixels under the mask (an invented object)
};

namespace removal_detail {

// The full Kleiber photograph (6028 x 3391, 20 MP), loaded once; empty without the wallpaper.
inline const vx::RgbaBitmap& kleiber_20mp() {
    static const vx::RgbaBitmap p = [] {
        auto loaded = vx::load_image_file("/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg");
        return loaded.ok() ? std::move(*loaded) : vx::RgbaBitmap();
    }();
    return p;
}

inline vx::RgbaBitmap wallpaper(const char* file) {
    auto loaded = vx::load_image_file(std::string("/usr/share/backgrounds/") + file);
    return loaded.ok() ? std::move(*loaded) : vx::RgbaBitmap();
}

// A brushed mask: 255 inside the polygon and within `brush` pixels of it.
inline vx::GrayMask brushed(std::uint32_t w, std::uint32_t h, const std::vector<std::pair<float, float>>& poly,
                            float brush) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto [x, y] : poly) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    vx::GrayMask m(w, h);
    const auto lo = [](float v, std::uint32_t n) { return std::uint32_t(std::clamp(v, 0.0f, float(n))); };
    for (std::uint32_t y = lo(y0 - brush, h); y < lo(y1 + brush + 1, h); ++y)
        for (std::uint32_t x = lo(x0 - brush, w); x < lo(x1 + brush + 1, w); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            bool inside = false;
            float near = 1e18f;
            for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
                const auto [ax, ay] = poly[j];
                const auto [bx, by] = poly[i];
                if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax) inside = !inside;
                const float ex = bx - ax, ey = by - ay;
                const float t = std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
                const float dx = px - ax - t * ex, dy = py - ay - t * ey;
                near = std::min(near, dx * dx + dy * dy);
            }
            if (inside || near <= brush * brush) m.data[std::size_t(y) * w + x] = 255;
        }
    return m;
}

// The nuthatch's outline on the full photograph (tail, back, head, beak, belly, along the trunk).
inline std::vector<std::pair<float, float>> bird_outline() {
    return {{2456, 1174}, {2550, 1290}, {2640, 1450}, {2880, 1890}, {2980, 1950}, {3250, 2166}, {3100, 2150},
            {2960, 2170}, {2780, 2225}, {2560, 2170}, {2480, 2050}, {2440, 1650}, {2430, 1610}, {2450, 1290}};
}

}  // namespace removal_detail

inline std::vector<std::string> removal_scene_names() {
    return {"bird_k12", "bird_k20", "bird_k20_wide", "bird_k20_tip", "flake_k20", "sea_buoy", "dragonfly"};
}

// The scene of that name, made on first use; an empty picture when its photograph is missing.
// The brushed area reaches 1.4 % of the longer side beyond the object's outline, about 0.8 of the
// radius of the Remove tool's default brush (3.5 % of the longer side across).
inline const RemovalScene& removal_scene(const std::string& name) {
    using namespace removal_detail;
    static std::map<std::string, RemovalScene> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    RemovalScene s;
    s.name = name;
    auto outline = bird_outline();
    if (name == "bird_k12") {
        // The 12-megapixel cut: the centre 4521 x 3391 scaled to 4000 x 3000.
        s.kind = "12 MP, the nuthatch on the trunk's edge";
        s.picture = kleiber_12mp();
        const float k = 4000.0f / 4521.0f;
        for (auto& [x, y] : outline) x = (x - 753.0f) * k, y *= k;
    } else if (name == "bird_k20") {
        s.kind = "20 MP, the nuthatch on the trunk's edge";
        s.picture = kleiber_20mp();
    } else if (name == "bird_k20_wide") {
        // Brushed as a hand does, with a brush twice as wide: well over the trunk's edge (about a
        // million pixels).
        s.kind = "20 MP, the nuthatch brushed over the trunk's edge";
        s.picture = kleiber_20mp();
    } else if (name == "bird_k20_tip") {
        // A stroke that stops short of the beak's end: its dark tip is left at the brushed edge,
        // on the white ground.
        s.kind = "20 MP, the nuthatch brushed short of its beak's tip";
        s.picture = kleiber_20mp();
        outline[5] = {3150, 2088};
    } else if (name == "flake_k20") {
        s.kind = "20 MP, a flake of bark standing off the trunk's edge";
        s.picture = kleiber_20mp();
        outline = {{2290, 560},  {2335, 575},  {2350, 700},  {2345, 900},
                   {2360, 1100}, {2330, 1170}, {2290, 1100}, {2280, 800}};
    } else if (name == "sea_buoy") {
        s.kind = "17 MP, an object on the horizon between stars and ripples";
        s.picture = wallpaper("Infinite-Sea_by_Aury88.jpg");
        outline = {{1060, 2720}, {1140, 2720}, {1170, 2880}, {1150, 3030}, {1050, 3030}, {1030, 2880}};
        s.truth_known = true;
    } else if (name == "dragonfly") {
        // lomiri-wallpapers-16.04's "Dragonfly" (4224 x 3168): wings over a twig, defocused leaves
        // and patches of sky.
        s.kind = "13 MP, a dragonfly on a twig before defocused leaves and sky";
        s.picture = wallpaper("Dragonfly_by_Bolly.jpg");
        outline = {{1800, 1060}, {2320, 1120}, {2400, 1040}, {2560, 1050}, {2800, 1100}, {3220, 1100}, {3330, 1180},
                   {3240, 1300}, {3200, 1420}, {3000, 1490}, {2680, 1490}, {2440, 1556}, {2280, 1560}, {2040, 1640},
                   {1990, 1610}, {2140, 1520}, {1800, 1440}, {1750, 1360}, {1780, 1220}};
    }
    if (s.picture.width) {
        const float brush = (name == "bird_k20_wide" ? 0.028f : 0.014f) * float(std::max(s.picture.width, s.picture.height));
        s.mask = brushed(s.picture.width, s.picture.height, outline, brush);
    }
    return made.emplace(name, std::move(s)).first->second;
}

}  // namespace bench

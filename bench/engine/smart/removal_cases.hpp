// The holes the removal benchmarks fill, on real photographs whose true pixels are known: three
// large holes on a 12-megapixel photograph (lomiri-wallpapers' "Kleiber", its centre cut to 4:3
// and scaled to 4000 x 3000: a tree trunk and a nuthatch before a defocused garden) and smaller
// holes on the embedded sample photos over smooth or defocused ground, fur, structure and thin
// strokes. A case whose photograph is missing is left out (never replaced by a synthetic picture).
// The scores are the same for every method (the peer script computes them alike): error,
// texture over the truth's (1 keeps it) and seam over the truth's (1 is no seam), as
// tests/engine/smart/removal_scores.hpp defines them.
#pragma once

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

}  // namespace removal_detail

inline std::vector<std::string> removal_case_names() {
    std::vector<std::string> out;
    for (const removal_detail::Spec& s : removal_detail::specs()) out.push_back(s.name);
    return out;
}

// The case of that name, made on first use; an empty truth when its photograph is missing.
inline const RemovalCase& removal_case(const std::string& name) {
    static std::map<std::string, RemovalCase> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    RemovalCase c;
    c.name = name;
    for (const removal_detail::Spec& s : removal_detail::specs()) {
        if (name != s.name) continue;
        c.kind = s.kind;
        c.truth = *s.photo ? removal_detail::sample(s.photo) : removal_detail::kleiber_12mp();
        if (c.truth.width) c.mask = removal_detail::shape(c.truth.width, c.truth.height, s.inside);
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

// The pictures the smart-tool benchmarks measure speed and quality on, with their known answers:
// three cut-out scenes with reference masks (a subject on a plain background, on a textured one,
// a subject with thin parts); the removal cases are in removal_cases.hpp.
// With VX_SMART_BENCH_DIR set, fixtures and our results are written there as PNG files, so that
// smart_peers.py can run OpenCV on the same pictures and score everything alike.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/assets.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/filters.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/smart/grabcut.hpp"

namespace bench {

struct CutScene {
    std::string name;
    vx::RgbaBitmap picture;
    vx::GrayMask truth;  // 255 subject
    vx::CutBox box;
};

inline std::uint8_t clamp_byte(float v) { return std::uint8_t(std::fmin(std::fmax(v, 0.0f), 255.0f)); }

// 360 x 270 scenes: the working copy of the cut-out at its editor size.
inline std::vector<CutScene> cut_scenes() {
    const std::uint32_t w = 360, h = 270;
    std::vector<CutScene> scenes;
    for (int kind = 0; kind < 3; ++kind) {
        CutScene s;
        s.name = kind == 0 ? "plain" : kind == 1 ? "textured" : "thin";
        s.picture = vx::RgbaBitmap(w, h);
        s.truth = vx::GrayMask(w, h);
        std::uint64_t rng = vx::xorshift_seed_state(std::uint64_t(kind) + 11);
        std::uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
                bool subject;
                if (kind < 2) {  // a head over a body
                    const float hx = (fx - 180) / 42, hy = (fy - 80) / 46;
                    const float bx = (fx - 180) / 78, by = (fy - 190) / 70;
                    subject = hx * hx + hy * hy < 1 || (bx * bx + by * by < 1 && fy < 255);
                } else {  // a trunk with thin branches, 3 to 5 pixels wide
                    subject = std::fabs(fx - 180) < 14 && fy > 60 && fy < 250;
                    for (int b = 0; b < 5; ++b) {
                        const float ay = 80.0f + 30.0f * float(b), dir = b % 2 ? 1.0f : -1.0f;
                        const float t = (fx - 180) * dir;
                        const float line = ay - 0.55f * t;
                        if (t > 0 && t < 130 && std::fabs(fy - line) < 1.5f + float(b % 3)) subject = true;
                    }
                }
                const float n = float(int(vx::xorshift64(rng) % 25) - 12);
                vx::Rgba c;
                if (subject) {
                    const float shade = 0.75f + 0.25f * std::sin(fx * 0.05f) * std::cos(fy * 0.04f);
                    c = {clamp_byte(205 * shade + n), clamp_byte(120 * shade + n), clamp_byte(70 * shade + n), 255};
                    s.truth.data[std::size_t(y) * w + x] = 255;
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                } else if (kind == 1) {  // leaves and stones: blotches of several colours
                    const float v = std::sin(fx * 0.21f + std::sin(fy * 0.13f) * 3) * std::cos(fy * 0.17f - fx * 0.05f);
                    const bool stone = std::sin(fx * 0.07f) * std::sin(fy * 0.09f) > 0.45f;
                    c = stone ? vx::Rgba{clamp_byte(150 + 40 * v + n), clamp_byte(140 + 40 * v + n),
                                         clamp_byte(130 + 40 * v + n), 255}
                              : vx::Rgba{clamp_byte(60 + 50 * v + n), clamp_byte(120 + 60 * v + n),
                                         clamp_byte(50 + 30 * v + n), 255};
                } else {
                    c = {clamp_byte(200 + 0.1f * fy + n), clamp_byte(215 + 0.05f * fx + n), clamp_byte(235 + n), 255};
                }
                s.picture.set_pixel(x, y, c);
            }
        const std::uint32_t m = 10;
        s.box = vx::CutBox{x0 - m, y0 > m ? y0 - m : 0, x1 - x0 + 2 * m, std::min(y1 + m, h) - (y0 > m ? y0 - m : 0)};
        scenes.push_back(std::move(s));
    }
    return scenes;
}

// ---- export for the peer script

inline const char* export_dir() { return std::getenv("VX_SMART_BENCH_DIR"); }

inline void write_png(const std::string& name, const vx::RgbaBitmap& b) {
    const char* dir = export_dir();
    if (!dir) return;
    auto png = vx::encode_png(b);
    if (!png) return;
    std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

inline vx::RgbaBitmap grey_bitmap(const vx::GrayMask& m) {
    vx::RgbaBitmap b(m.width, m.height);
    for (std::size_t i = 0; i < m.data.size(); ++i)
        b.pixels[i * 4] = b.pixels[i * 4 + 1] = b.pixels[i * 4 + 2] = m.data[i], b.pixels[i * 4 + 3] = 255;
    return b;
}

inline double mask_iou(const vx::GrayMask& a, const vx::GrayMask& b) {
    std::size_t inter = 0, uni = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
        const bool x = a.data[i] >= 128, y = b.data[i] >= 128;
        inter += x && y;
        uni += x || y;
    }
    return uni ? double(inter) / double(uni) : 1.0;
}

}  // namespace bench

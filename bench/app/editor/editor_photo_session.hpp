// The editor benches' photo and session: a picture (24 megapixels, 6000 x 4000, unless said; a
// smooth pattern in every channel) opened in the editor of a 1280 x 800 headless window, fitted
// and rendered once, so a bench starts where a user who just opened the photo would.
#pragma once

#include <cstdint>

#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "engine/core/bitmap.hpp"

namespace vx::bench {

inline RgbaBitmap bench_photo(std::uint32_t w = 6000, std::uint32_t h = 4000) {
    RgbaBitmap p = RgbaBitmap::uninitialized(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* q = p.row(y);
        for (std::uint32_t x = 0; x < w; ++x, q += 4) {
            q[0] = std::uint8_t(x * 7 + y);
            q[1] = std::uint8_t(y * 3);
            q[2] = std::uint8_t(x + y * 5);
            q[3] = 255;
        }
    }
    return p;
}

struct EditorPhotoSession {
    HeadlessHarness harness{LaunchOptions{}, 1280.0f, 800.0f};
    explicit EditorPhotoSession(std::uint32_t w = 6000, std::uint32_t h = 4000) {
        start_document(harness.app(), Document::from_image(bench_photo(w, h), "Photo"), "Photo");
        harness.run_frames(2);  // fit and first render
    }
    App& app() { return harness.app(); }
};

}  // namespace vx::bench

// The editor benches' photo and session: a 24-megapixel picture (6000 x 4000, a smooth pattern
// in every channel) opened in the editor of a 1280 x 800 headless window, fitted and rendered
// once, so a bench starts where a user who just opened the photo would.
#pragma once

#include <cstdint>

#include "app/room/app.hpp"
#include "app/room/headless.hpp"
#include "engine/core/bitmap.hpp"

namespace vx::bench {

inline RgbaBitmap photo_24mp() {
    RgbaBitmap p = RgbaBitmap::uninitialized(6000, 4000);
    for (std::uint32_t y = 0; y < 4000; ++y) {
        std::uint8_t* q = p.row(y);
        for (std::uint32_t x = 0; x < 6000; ++x, q += 4) {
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
    EditorPhotoSession() {
        start_document(harness.app(), Document::from_image(photo_24mp(), "Photo"), "Photo");
        harness.run_frames(2);  // fit and first render
    }
    App& app() { return harness.app(); }
};

}  // namespace vx::bench

// The photograph the peer timings use: lomiri-wallpapers' "Kleiber" (6028 x 3391, 20.4 MP, a
// baseline JPEG), decoded to RGBA once per program. VX_BENCH_PHOTO names another file; without
// the photograph a photograph-like synthetic picture of the same size stands in (and says so).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bench/engine/pixel/filter_bench_harness.hpp"
#include "engine/core/bitmap.hpp"
#include "engine/io/image_io.hpp"

namespace bench {

inline constexpr const char* kPhotoPath = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg";

inline std::string photo_path() {
    const char* env = std::getenv("VX_BENCH_PHOTO");
    return env && *env ? std::string(env) : std::string(kPhotoPath);
}

inline const vx::RgbaBitmap& photo() {
    static const vx::RgbaBitmap p = [] {
        auto loaded = vx::load_image_file(photo_path());
        if (loaded.ok()) return std::move(*loaded);
        std::fprintf(stderr, "%s: %s; timing a synthetic 6028 x 3391 picture instead\n", photo_path().c_str(),
                     loaded.error().c_str());
        return make_picture(6028, 3391);
    }();
    return p;
}

}  // namespace bench

// Fuzz target: picture bytes through the guarded decoders, with and without orientation.
#include <cstddef>
#include <cstdint>

#include "engine/io/image_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    (void)vx::load_image_memory(bytes);
    // Every decoder once, whatever the signature says.
    for (vx::ImageFormat f : {vx::ImageFormat::Png, vx::ImageFormat::Jpeg, vx::ImageFormat::Webp, vx::ImageFormat::Gif,
                              vx::ImageFormat::Bmp, vx::ImageFormat::Tiff}) {
        if (f == vx::sniff_image_format(bytes)) continue;
        vx::ImportBudget budget;
        (void)vx::decode_image_limited(bytes, f, budget, true);
    }
    return 0;
}

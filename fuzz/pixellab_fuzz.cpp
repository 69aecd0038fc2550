// Fuzz target: PixelLab projects through the archive reading and the import. Bytes that begin
// like a zip are read as an archive; any other bytes are taken as data.plab itself, so the
// JSON, object and text paths are reached without a zip around them.
#include <cstddef>
#include <cstdint>

#include "engine/io/pixellab_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        auto entries = vx::read_pixellab_archive(bytes);
        if (entries.ok()) (void)vx::import_pixellab(*entries);
        return 0;
    }
    vx::PixellabEntries entries;
    entries.bytes["data.plab"].assign(bytes.begin(), bytes.end());
    entries.order.push_back("data.plab");
    auto imported = vx::import_pixellab(entries);
    if (imported.ok()) (void)vx::pixellab_import_status(*imported);
    return 0;
}

// Fuzz target: bytes through the deflate block walk, checked against zlib's inflate wherever zlib
// reads them through as a whole raw stream: the same final block, found without reading past the
// end (the sanitizer sees to that).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/io/deflate_blocks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that any read past its end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto ours = vx::codec::find_final_block(bytes);

    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return 0;
    std::vector<std::uint8_t> out(1 << 16);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = uInt(bytes.size());
    std::uint64_t start = 0;
    for (;;) {
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        if (inflate(&zs, Z_BLOCK) != Z_OK) break;
        if (!(zs.data_type & 128)) continue;
        const std::uint64_t at = std::uint64_t(zs.total_in) * 8 - std::uint64_t(zs.data_type & 63);
        if (zs.data_type & 64) {
            if (!ours || ours->start_bit != start || ours->end_bit != at) std::abort();
            break;
        }
        start = at;
    }
    inflateEnd(&zs);
    return 0;
}

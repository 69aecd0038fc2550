// Fuzz target: bytes through the legacy project reader (JSON records, Base64, layer pictures).
#include <cstddef>
#include <cstdint>

#include "engine/io/project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vx::read_legacy_project(std::span<const std::uint8_t>(data, size));
    return 0;
}

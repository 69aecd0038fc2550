// Fuzz target: bytes through the project archive reader (zip directory, manifest, layers,
// best-effort pictures), for an edit open and a thumbnail open.
#include <cstddef>
#include <cstdint>

#include "engine/io/project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    (void)vx::read_project_archive(bytes, vx::OpenPurpose::Edit);
    (void)vx::read_project_archive(bytes, vx::OpenPurpose::Thumbnail);
    return 0;
}

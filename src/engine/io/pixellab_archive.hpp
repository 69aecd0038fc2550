// PixelLab project archives: telling them apart from other zips, reading every entry into
// memory under the import limits, and turning a picture or font reference of data.plab into
// the key under which the archive holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/result.hpp"

namespace vx {

inline constexpr std::uint64_t kMaxPixellabFileBytes = 768ull << 20;
inline constexpr std::uint64_t kMaxPixellabManifestBytes = 16ull << 20;
inline constexpr std::uint64_t kMaxPixellabResourceBytes = 512ull << 20;

// Entry key (the zip name without its leading '/') to the entry's bytes. No order of its own;
// ordered lookups go through the names of the archive directory.
struct PixellabEntries {
    std::unordered_map<std::string, std::vector<std::uint8_t>> bytes;
    // The keys in the archive's directory order, each once (where it first appeared).
    std::vector<std::string> order;

    const std::vector<std::uint8_t>* find(std::string_view key) const;
};

// True when a name, without its leading '/', is exactly "data.plab" or ends with "/data.plab".
bool is_pixellab_archive(std::span<const std::string> names);

// Every file entry of the archive, or the first limit or zip failure.
Result<PixellabEntries> read_pixellab_archive(std::span<const std::uint8_t> bytes);

// The reference from its last "res/" on, or none without one.
std::optional<std::string> pixellab_resource_path(std::string_view reference);

}  // namespace vx

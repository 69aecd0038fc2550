// Lookup over the generated asset table.
#include "engine/core/assets.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/core/assets_table.hpp"

namespace vx::detail {
extern const AssetRow kAssetRows[];
extern const std::size_t kAssetCount;
}  // namespace vx::detail

namespace vx {

std::span<const std::uint8_t> asset(std::string_view path) {
    using detail::kAssetRows;
    for (std::size_t i = 0; i < detail::kAssetCount; ++i) {
        // The match is exact, case included, and the first matching row wins.
        if (path == kAssetRows[i].path) {
            return {kAssetRows[i].begin, static_cast<std::size_t>(kAssetRows[i].end - kAssetRows[i].begin)};
        }
    }
    // An unknown path gives the same empty span as a zero-length asset.
    return {};
}

std::vector<std::string_view> asset_paths(std::string_view prefix) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < detail::kAssetCount; ++i) {
        std::string_view p = detail::kAssetRows[i].path;
        // substr clamps at the path's end, so a prefix longer than the path fails to match; an
        // empty prefix keeps every row.
        if (p.substr(0, prefix.size()) == prefix) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vx

// The row type of the embedded-asset table that the build generates from assets/.
#pragma once

namespace vx::detail {

struct AssetRow {
    const char* path;
    const unsigned char* begin;
    const unsigned char* end;
};

}  // namespace vx::detail

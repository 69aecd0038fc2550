// Picture decoding under the import limits: format sniffing, the per-import pixel budget,
// the guarded decoders for files and in-memory bytes, EXIF orientation, and PNG encoding of
// layers inside projects. Every picture that comes from outside passes through here.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/core/import_limits.hpp"
#include "engine/core/result.hpp"
#include "engine/io/codec.hpp"

namespace vx {

enum class ImageFormat : std::uint8_t { Unknown, Png, Jpeg, Webp, Gif, Bmp, Tiff };

// The format named by the first bytes, or Unknown.
ImageFormat sniff_image_format(std::span<const std::uint8_t> head);
// The format a file name's extension suggests, or Unknown.
ImageFormat format_from_extension(std::string_view path);

// The pixel count width x height, or the dimensions message.
Result<std::uint64_t> check_import_dimensions(std::uint32_t width, std::uint32_t height);

// Takes amount from budget, or fails with message leaving the budget unchanged.
Status spend_budget(std::uint64_t& budget, std::uint64_t amount, std::string_view message);

// The decoder of `format` on the bytes, behind `gate`; Unknown gives the unsupported-format
// message. A JPEG comes out reduced as far as its shorter side stays at least jpeg_min_side
// (0: full size).
Result<codec::Decoded> decode_format(std::span<const std::uint8_t> bytes, ImageFormat format,
                                     const codec::HeaderGate& gate, std::uint32_t jpeg_min_side = 0);

// Decodes picture bytes whose format is already known, under the limits and the budget. A
// decoder whose data ended early gives what it read; *partial (when given) tells so.
Result<RgbaBitmap> decode_image_limited(std::span<const std::uint8_t> bytes, ImageFormat format, ImportBudget& budget,
                                        bool apply_orientation, bool* partial = nullptr);

// Decodes picture bytes held in memory (format from the bytes), without orientation.
Result<RgbaBitmap> decode_archive_image(std::span<const std::uint8_t> bytes, ImportBudget& budget);

// A plain picture file as an upright RGBA bitmap, under a fresh budget; *partial as above.
Result<RgbaBitmap> load_image_file(const std::string& path, bool* partial = nullptr);

// load_image_file for a thumbnail: a JPEG is decoded reduced (its shorter side at least
// min_side), and `admit` sees each header that passed the limits before pixels are allocated
// (it may wait there, or refuse).
Result<RgbaBitmap> load_image_file_reduced(const std::string& path, std::uint32_t min_side,
                                           const codec::HeaderGate& admit);

// Picture bytes in memory (embedded samples, dropped data) with the same limits, messages and
// orientation as load_image_file.
Result<RgbaBitmap> load_image_memory(std::span<const std::uint8_t> bytes);

// An 8-bit RGBA PNG with the encoder's default compression and filtering.
Result<std::vector<std::uint8_t>> encode_png(const RgbaBitmap& bitmap, const std::function<void(float)>& progress = {});

// True for paths whose last component ends in .vnp or .vxproj (any letter case).
bool is_project_path(std::string_view path);

}  // namespace vx

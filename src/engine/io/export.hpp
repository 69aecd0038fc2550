// Export of the flattened document as one PNG, JPEG (on white) or lossless WebP file, encoded
// straight into an exclusive temporary file that then replaces the target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/document/document.hpp"

namespace vx {

enum class ExportFormat : std::uint8_t { Png = 0, Jpeg = 1, Webp = 2 };

struct ExportFormatInfo {
    ExportFormat format;
    std::string_view extension;     // without the dot
    std::string_view filter_label;  // the save dialog's filter name
};

// Every per-format text, indexed by the format's value.
inline constexpr ExportFormatInfo kExportFormats[] = {
    {ExportFormat::Png, "png", "PNG"},
    {ExportFormat::Jpeg, "jpg", "JPEG"},
    {ExportFormat::Webp, "webp", "WebP (lossless)"},
};

inline const ExportFormatInfo& export_format_info(ExportFormat f) { return kExportFormats[static_cast<int>(f)]; }

// Flattens, encodes and atomically writes the document; quality (JPEG only) is clamped to 1..100.
Status export_image(const Document& document, const std::string& path, ExportFormat format, std::uint8_t quality);

// The format a file name's extension names (png; jpg, jpeg; webp; any letter case), or none.
std::optional<ExportFormat> export_format_from_path(std::string_view path);

}  // namespace vx

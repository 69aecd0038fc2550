// Picture export: flatten once at canvas size, encode into the open temporary file.
#include "engine/io/export.hpp"

#include "engine/core/ascii_case.hpp"
#include "engine/document/composite.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/codec.hpp"

namespace vx {

// Writes the document as one picture file and works out a format from a file name. export_image
// gives write_file_atomic_with a callback, so flattening and encoding happen only when that
// callback runs, and the encoder's status is what it returns. JPEG is flattened onto white, the
// other formats through flatten_document.
Status export_image(const Document& doc, const std::string& path, ExportFormat format, std::uint8_t quality) {
    // The destination is checked before anything is flattened.
    std::size_t last = path.find_last_not_of('/');
    // A path of slashes alone, such as "//", names no file and is refused like an empty one.
    if (path.empty() || last == std::string::npos) return make_error("Missing destination directory");
    return write_file_atomic_with(path, [&](codec::ByteSink& sink) -> Status {
        switch (format) {
            case ExportFormat::Jpeg: {
                RgbaBitmap flat = flatten_on_color(doc, std::uint32_t(0xFFFFFF));
                // Quality 0 becomes 1 and 250 becomes 100; the other formats ignore it.
                return codec::encode_jpeg(flat, quality == 0 ? 1 : quality > 100 ? 100 : quality, sink);
            }
            case ExportFormat::Webp: return codec::encode_webp_lossless(flatten_document(doc), sink);
            case ExportFormat::Png:
            default:
                return codec::encode_png(flatten_document(doc), sink, codec::kPngExportLevel, codec::kPngExportFilters);
        }
    });
}

std::optional<ExportFormat> export_format_from_path(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".png" gives none, while "a.b.png"
    // gives PNG.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string ext = lower_ascii(name.substr(dot + 1));
    if (ext == "png") return ExportFormat::Png;
    if (ext == "jpg" || ext == "jpeg") return ExportFormat::Jpeg;
    if (ext == "webp") return ExportFormat::Webp;
    return std::nullopt;
}

}  // namespace vx

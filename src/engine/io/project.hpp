// Project files: the archive (.vnp, a zip of layer PNGs, originals, fonts, a JSON manifest
// and a preview) and the legacy single-JSON project (.vxproj), their writers and readers, and
// the two entry points open_project and save_project. Every read runs under the import limits
// of image_io; nothing read is kept unless the whole open succeeds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/document/document.hpp"
#include "engine/text/font_registry.hpp"

namespace vx {

inline constexpr std::uint64_t kMaxProjectFileBytes = 768ull << 20;
inline constexpr std::size_t kMaxProjectLayers = 512;
inline constexpr std::size_t kMaxProjectFonts = 32;
inline constexpr std::uint64_t kMaxFontEntryBytes = 16ull << 20;
// All font bytes one open hands over for registration.
inline constexpr std::uint64_t kMaxOpenFontBytes = 128ull << 20;
inline constexpr std::string_view kProjectMimetype = "application/x-velunatrix-project";
inline constexpr std::string_view kDeveloperCredit = "Velunatrix photo editor";

struct StoredFont {
    std::string name;
    FontBytes bytes;
};

// What an open is for: a thumbnail open never hands over fonts.
enum class OpenPurpose : std::uint8_t { Edit, Thumbnail };

struct OpenedProject {
    Document document;
    std::optional<std::string> status;  // for the status toast
    // What an import could not carry over (a PixelLab project's missing pictures, fonts and
    // effects), in the order found; the status counts them and the interface lists them.
    std::vector<std::string> warnings;
    // The fonts the archive stores. An open for editing registers them itself, once the whole
    // project has been read; a thumbnail open neither reads nor registers them.
    std::vector<StoredFont> fonts;
};

// Looks a font up by its exact name (the font registry's find_font).
using FontLookup = std::function<FontBytes(std::string_view)>;

// Whether a file is opened as a project rather than as a picture: a project extension, or
// content that begins as a zip archive does ("PK"), whatever the file is called (a PixelLab
// project keeps its own name). A file that cannot be read is no project.
bool opens_as_project(const std::string& path);

// Reads a project file and picks the reader from its first bytes and extension.
Result<OpenedProject> open_project(const std::string& path, OpenPurpose purpose = OpenPurpose::Edit);

// Hears the share of a save's work done so far, 0..1, from the saving thread.
using SaveProgress = std::function<void(float)>;

// Writes a .vxproj for that extension (any letter case), a project archive for every other path.
// Refuses a document that the readers would refuse, so a saved project always opens again.
Status save_project(const Document& document, const std::string& path, const FontLookup& lookup = find_font,
                    const SaveProgress& progress = {});

// ---- the archive
Result<std::vector<std::uint8_t>> write_project_archive(const Document& document, const FontLookup& lookup = find_font,
                                                        const SaveProgress& progress = {});
// The archive written to path atomically, as write_file_atomic would write the bytes above, in
// the pieces it was made of; progress reaches 0.95 when they are made.
Status write_project_archive_file(const Document& document, const std::string& path, const FontLookup& lookup,
                                  const SaveProgress& progress);
Result<OpenedProject> read_project_archive(std::span<const std::uint8_t> bytes,
                                           OpenPurpose purpose = OpenPurpose::Edit);
// The preview an archive of ours stores (thumbnail.png, at most 512 px on its longer side),
// without decoding any layer: nothing for bytes that are no such archive, an archive without
// a preview, or a preview larger than a preview can be (refused before its pixels are
// allocated).
std::optional<RgbaBitmap> read_project_preview(std::span<const std::uint8_t> bytes);
// The font names the archive stores, first use first (text font, then run fonts, layer by layer).
std::vector<std::string> project_font_names(const Document& document);
// The archive's preview size for a canvas (longer side at most 512, never enlarged).
std::pair<std::uint32_t, std::uint32_t> project_preview_size(std::uint32_t width, std::uint32_t height);
// The manifest's canvas background: the bottom layer's colour when it is one.
std::optional<Rgba> project_background(const Document& document);

// ---- the legacy project
Result<std::vector<std::uint8_t>> write_legacy_project(const Document& document);
Result<Document> read_legacy_project(std::span<const std::uint8_t> bytes);

// ---- helpers shared by the readers
class ZipReader;
// The directory limits of an archive from outside: entry count, each entry's stated size and
// their total, and every entry's data lying inside the file.
Status check_archive_directory(const ZipReader& zip);
// Checks a layer's placement against the import range.
Status check_layer_transform(std::int32_t x, std::int32_t y, float sx, float sy, float rotation);
std::string base64_encode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vx

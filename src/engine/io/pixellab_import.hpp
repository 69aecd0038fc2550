// Importing a PixelLab project: data.plab and its pictures become a Document whose layers
// stay editable (background, pictures, stickers, shapes and texts), each keeping its source
// JSON, with warnings for everything that could not be drawn. The import context is the state
// one import shares with its font resolution and key scan.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/import_limits.hpp"
#include "engine/document/document.hpp"
#include "engine/io/pixellab_archive.hpp"
#include "engine/io/project.hpp"
#include "engine/text/font_registry.hpp"

namespace vx {

inline constexpr std::uint64_t kPixellabLayerPixels = 192ull << 20;
inline constexpr std::size_t kMaxPixellabObjects = 511;

struct PixelLabImportContext {
    std::vector<std::string> warnings;  // in the order they arise
    const PixellabEntries* entries = nullptr;
    // Font reference to the registered name it resolved to (none: the fallback), per import.
    std::map<std::string, std::optional<std::string>, std::less<>> font_cache;
    std::set<std::string, std::less<>> not_rendered;  // byte order, each text once
    float canvas_width = 0.0f;
    float canvas_height = 0.0f;
    ImportBudget decode_budget;
    // Fonts this import found, under their registered names; they reach the font registry
    // only once the whole open has succeeded, and never replace a name registered already.
    std::vector<FontEntry> fonts;
    std::uint64_t font_bytes = 0;
};

struct PixelLabImportResult {
    Document document;
    std::vector<std::string> warnings;
    std::string root_json;  // data.plab without its objectsBundle, compact
    std::optional<RgbaBitmap> thumbnail;
    std::vector<FontEntry> fonts;  // for registration once the open is kept
};

Result<PixelLabImportResult> import_pixellab(const PixellabEntries& entries);

// The status text the archive reader shows for a successful import.
std::string pixellab_import_status(const PixelLabImportResult& result);
// "PixelLab import: {}" for standard error, control characters escaped (ids and keys come
// from the file).
std::string pixellab_warning_line(std::string_view warning);

}  // namespace vx

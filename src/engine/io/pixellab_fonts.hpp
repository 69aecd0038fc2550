// Fonts of PixelLab texts: a font reference (a resource path into the archive, or the name of
// one of the app's own fonts) turned into a font name the text renderer finds, looking in the
// archive, the user fonts folder and among the fonts already registered; and the full name
// of a font from its name table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/pixellab_import.hpp"

namespace vx {

inline constexpr std::uint64_t kMaxPixellabFontBytes = 16ull << 20;

// The registered name for the reference, or none for the caller's fallback font. Fonts found
// go to the context's fonts (registered once the open has succeeded); at most one warning.
std::optional<std::string> resolve_pixellab_font(PixelLabImportContext& context, std::string_view reference);

// The full name (name id 4) of face 0, else its family name (id 1), else none.
std::optional<std::string> font_full_name(std::span<const std::uint8_t> bytes);

// Whether the bytes open as a TrueType/OpenType font (face 0 of a collection).
bool font_bytes_parse(std::span<const std::uint8_t> bytes);

// "Velunatrix/fonts" inside APPDATA, else XDG_CONFIG_HOME, else HOME/.config, else ".".
std::string user_fonts_dir();

}  // namespace vx

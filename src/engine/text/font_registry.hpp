// Fonts by name for rich text: the base fonts compiled into the program, the process-wide
// registry of fonts learnt while the program runs (from projects and imports), and the font
// list of one render, in which every font has its index.
//
// The registry only grows: a name, once registered, keeps its first font for the life of the
// process, so no file opened later can change the glyphs of a font already in use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A complete font file, shared read-only between the registry, the base list and font lists.
using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct FontEntry {
    std::string name;  // compared byte for byte
    FontBytes bytes;
};

// All the font bytes the registry holds at most; a font past it is refused.
inline constexpr std::uint64_t kMaxRegisteredFontBytes = 256ull << 20;

// Base fonts at fixed positions: rich text's per-character fallback relies on them.
inline constexpr std::size_t kBaseRoboto = 0;
inline constexpr std::size_t kBaseBengali = 1;
inline constexpr std::size_t kBaseArabic = 2;
inline constexpr std::size_t kBaseDejaVu = 3;
inline constexpr std::size_t kBaseDevanagari = 4;
inline constexpr std::size_t kBaseThai = 5;
inline constexpr std::size_t kBaseTamil = 6;
inline constexpr std::size_t kBaseFontCount = 7;

// "Roboto", "Noto Sans Bengali", "Noto Naskh Arabic", "DejaVu Sans", then the script faces
// "Noto Sans Devanagari", "Noto Sans Thai" and "Noto Sans Tamil"; built once on first use.
const std::vector<FontEntry>& rich_text_fonts();

// Stores the font under the name unless that name is registered already. True when the bytes
// parse as a font (also when the name was taken, which keeps the first font); false, storing
// nothing, when they do not parse or would take the registry past kMaxRegisteredFontBytes.
bool register_font(std::string_view name, std::vector<std::uint8_t> bytes);
bool register_font(std::string_view name, FontBytes bytes);

// The registered font's bytes (shared, not copied), or null.
FontBytes find_font(std::string_view name);

// Every registered name, in registration order.
std::vector<std::string> registered_font_names();

// A new font list for one render: the base fonts, then the registry as it is now.
std::vector<FontEntry> list_fonts();

// The font index of the name in the list, appending an entry when the name is an "app:N" face
// (N 0..5, written as the caller wrote it) or a registered font not yet in the list.
std::optional<std::size_t> resolve_font(std::vector<FontEntry>& fonts, std::string_view name);

// True for the shared bytes of one of the six embedded text faces (what an "app:N" name
// resolves to when no font of that name is registered).
bool is_embedded_face(const FontBytes& bytes);

// The number N of an "app:N" name: an optional "+", then ASCII digits only, within 64 bits.
std::optional<std::uint64_t> app_font_number(std::string_view name);

}  // namespace vx

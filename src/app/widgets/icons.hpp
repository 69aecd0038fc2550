// The icon set: 127 named line icons compiled in as SVG text, recoloured per tone, rasterised
// by librsvg at two to four times the point size and cached as toolkit textures for the life
// of the application record. Also the fixed icon lists that screens fetch in one call.
//
// Textures go through the runner's texture functions (runner.hpp), so the same code serves the
// OpenGL window and the headless harness.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/texture.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

enum class IconTone : std::uint8_t { Dark = 0, Light = 1, AccentDark = 2, AccentLight = 3 };

// "d", "l", "ad" or "al": the tone's part of a texture name.
std::string_view icon_tone_suffix(IconTone tone);

// The icon catalogue, sorted by name in byte order; SVG text comes from assets/icons/<name>.svg.
struct IconEntry {
    std::string_view name;
    std::string_view svg;
};
std::span<const IconEntry> icon_table();
// The entry of that exact name, else the entry "more".
const IconEntry& icon_entry(std::string_view name);

// The icon's SVG text with its fixed colours replaced for the tone.
std::string recolor_icon_svg(std::string_view svg, IconTone tone);

// False for text that could make the renderer reach outside the string: links to files or
// addresses, style sheets, entity declarations, embedded images, scripts.
bool icon_svg_is_self_contained(std::string_view svg);

// A parsed drawing; empty when the text was rejected or failed to parse.
class IconDrawing {
public:
    IconDrawing() = default;
    static IconDrawing parse(std::string_view svg);
    bool ok() const { return handle_ != nullptr; }
    // The declared size, each at least 1.
    double width() const { return width_; }
    double height() const { return height_; }
    // Draws into `out` (premultiplied RGBA, left as it is outside the drawing), fitted without
    // distortion and centred.
    void rasterize(RgbaBitmap& out) const;

private:
    struct Unref {
        void operator()(void* p) const;
    };
    std::unique_ptr<void, Unref> handle_;
    double width_ = 1, height_ = 1;
};

// Texture side in pixels for a size in points: max(round(points x f), 8) with
// f = min(4, max(2, 2 x pixels_per_point)), at most kMaxIconPixels so a wild size cannot
// exhaust memory.
inline constexpr std::uint32_t kMaxIconPixels = 4096;
std::uint32_t icon_pixel_size(float points, float pixels_per_point);

// Cache of parsed drawings and textures; owned by the App and never emptied.
class IconCache {
public:
    IconCache();
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // The body of `icon` below.
    TextureId texture(std::string_view name, float width, float height, IconTone tone);

    std::size_t drawing_count() const { return trees_.size(); }
    std::size_t texture_count() const { return textures_.size(); }
    bool has_drawing(std::string_view entry_name, IconTone tone) const;
    // The texture cached for exactly this request, or null.
    TextureId find_texture(std::string_view name, std::uint32_t pw, std::uint32_t ph, IconTone tone) const;

    // Reused storage for the lists of `collect_icons`.
    std::vector<TextureId>& list_storage(std::size_t index);

private:
    struct TreeKey {
        std::string_view name;  // points into the icon table, which lives as long as the process
        IconTone tone;
        auto operator<=>(const TreeKey&) const = default;
    };
    struct TexKey {
        std::string name;
        std::uint32_t w, h;
        IconTone tone;
    };
    struct TexKeyView {
        std::string_view name;
        std::uint32_t w, h;
        IconTone tone;
    };
    struct TexLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            if (int c = std::string_view(a.name).compare(std::string_view(b.name)); c != 0) return c < 0;
            if (a.w != b.w) return a.w < b.w;
            if (a.h != b.h) return a.h < b.h;
            return a.tone < b.tone;
        }
    };

    std::map<TreeKey, IconDrawing> trees_;
    std::map<TexKey, Texture, TexLess> textures_;
    std::vector<std::vector<TextureId>> lists_;
};

// The icon's texture at width x height points in the tone. Never fails: a name not in the
// table draws "more", text that does not parse a transparent texture. The pixel density is
// the current toolkit context's framebuffer scale.
TextureId icon(IconCache& cache, std::string_view name, float width, float height, IconTone tone);
// Light tone while the theme is shown light, else dark.
TextureId icon_plain(IconCache& cache, std::string_view name, float width, float height);
// The accent tone of the theme shown: marks an active choice.
TextureId icon_accent(IconCache& cache, std::string_view name, float width, float height);
IconTone plain_tone();
IconTone accent_tone();

// Fixed lists of icons fetched together, in order, in the plain tone.
enum class IconList : std::uint8_t {
    ToolsSheet,        // the tool catalogue's icons at 28 pt (names given by the caller)
    ShapeKinds,        // the six shape kinds at 22 pt
    MarkupTabs,        // pen, shapes, text, emoji at 22 pt
    SelectionActions,  // copy, cut, eraser, fill, invert, close at 22 pt
    HomeTabBar,        // the home navigation bar at 24 pt, its plus at 26 pt
    CreateMenu,        // the create tiles at 30 pt
};
// ToolsSheet takes the tool catalogue's icon names in `tool_icons`; the other lists ignore
// it. The span stays valid until the same list is collected again.
std::span<const TextureId> collect_icons(IconCache& cache, IconList list,
                                         std::span<const std::string_view> tool_icons = {});

// Named icon sets that their users keep in a map.
enum class IconMap : std::uint8_t {
    LayersRail,   // 18 pt, plain tone
    CanvasGizmo,  // 16 pt, always Dark (the gizmo buttons sit on a dark plate in both themes)
};
using IconTextureMap = std::map<std::string, TextureId, std::less<>>;
// Puts every icon of the set into `out` under its name, replacing earlier entries.
void extend_icon_list(IconCache& cache, IconMap set, IconTextureMap& out);

}  // namespace vx

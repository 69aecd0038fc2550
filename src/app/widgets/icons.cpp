// Icon recolouring, parsing and rasterising through librsvg and Cairo, the icon cache, and
// the fixed icon lists of the screens.
//
// librsvg only ever sees the compiled-in text, parsed from memory with its safety limits on;
// text that names anything outside itself is refused before it reaches the parser, so no icon
// can make the program open a file or an address.
#include "app/widgets/icons.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <imgui.h>

#include "app/shell/theme.hpp"
#include "engine/core/ascii_case.hpp"

namespace vx {

// Turns an icon name, a size in points and a tone into a texture, and keeps the result for later
// calls. A request first looks for a texture under its exact name, pixel size and tone. On a miss
// the name is resolved to a catalogue entry, whose stored drawing is reused or whose text is
// recoloured, checked and parsed; the drawing is then rasterised and uploaded. Drawings are shared
// between sizes, textures are not. The list and map functions at the end go through the same
// cache.
std::string_view icon_tone_suffix(IconTone tone) {
    switch (tone) {
        case IconTone::Dark: return "d";
        case IconTone::Light: return "l";
        case IconTone::AccentDark: return "ad";
        case IconTone::AccentLight: return "al";
    }
    return "d";
}

// The search relies on the sorted table. It stops at the first name not less than the one asked
// for, so equality still has to be tested: "brushz" stops at "callout" and falls through to
// "more".
const IconEntry& icon_entry(std::string_view name) {
    auto table = icon_table();
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const IconEntry& e, std::string_view n) { return e.name < n; });
    if (it != table.end() && it->name == name) return *it;
    // No test follows this search because "more" is in the catalogue. If it were taken out there,
    // unknown names would get "motion", the next name in order.
    it = std::lower_bound(table.begin(), table.end(), std::string_view("more"),
                          [](const IconEntry& e, std::string_view n) { return e.name < n; });
    return *it;
}

namespace {

// Matches exact bytes, so a colour written in lowercase digits is left alone. The text searched
// for must not be empty.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    if (from == to) return;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Continues behind the inserted text, so a replacement that contains the searched text is
        // not matched again.
        pos += to.size();
    }
}

// The stroke colour of each tone; the table of replacements below runs in order, each step on
// the result of the previous one, so the near-black "#111111" ends in the stroke colour on the
// light tones.
struct Recolor {
    std::string_view from;
    // Indexed by the numeric value of IconTone, so the columns must keep the order Dark, Light,
    // AccentDark, AccentLight.
    std::array<std::string_view, 4> to;  // by IconTone
};
constexpr std::array<Recolor, 4> kRecolor{{
    {"#111111", {"#111111", "#F4F2F5", "#111111", "#F4F2F5"}},
    {"#F7F7F7", {"#F7F7F7", "#22304A", "#A5BAFF", "#2D5BE3"}},
    {"#F4F2F5", {"#F7F7F7", "#22304A", "#A5BAFF", "#2D5BE3"}},
    {"#F4F0E8", {"#F7F7F7", "#22304A", "#A5BAFF", "#2D5BE3"}},
}};

}  // namespace

std::string recolor_icon_svg(std::string_view svg, IconTone tone) {
    std::string out(svg);
    // On Light, "#111111" becomes "#F4F2F5" in the first step and "#22304A" in the third. On Dark
    // the first step changes nothing and it stays "#111111". Reordering the rows would break this
    // chain.
    for (const Recolor& r : kRecolor) replace_all(out, r.from, r.to[std::size_t(tone)]);
    return out;
}

// Works on a lowercased copy, so "HREF" is found like "href". The match is on plain text anywhere,
// so even a link to a fragment of the same drawing is refused, as is the word inside a comment.
bool icon_svg_is_self_contained(std::string_view svg) {
    const std::string s = lower_ascii(svg);
    // Entities and doctypes can pull in files and blow up in size; style sheets and processing
    // instructions can import; href and image reach other documents.
    static constexpr std::array<std::string_view, 11> kRefused{
        "href",    "<!doctype", "<!entity",       "<?xml-stylesheet", "@import", "<style",
        "<script", "<image",    "<foreignobject", "xinclude",         "<feimage"};
    for (std::string_view bad : kRefused)
        if (s.find(bad) != std::string::npos) return false;
    // url(...) may only name a fragment of this same text.
    for (std::size_t pos = s.find("url("); pos != std::string::npos; pos = s.find("url(", pos + 4)) {
        std::size_t i = pos + 4;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\'' || s[i] == '"')) ++i;
        // url( '#a' ) passes once the space and quote are skipped; url(a.svg) and a text that ends
        // right after the bracket are refused.
        if (i >= s.size() || s[i] != '#') return false;
    }
    return true;
}

void IconDrawing::Unref::operator()(void* p) const {
    if (p) g_object_unref(p);
}

// Returns an empty drawing, for which ok() is false, when the text is empty, refused or not
// parsed. Callers have to recolour first, since colours are fixed once parsed.
IconDrawing IconDrawing::parse(std::string_view svg) {
    IconDrawing d;
    if (svg.empty() || !icon_svg_is_self_contained(svg)) return d;
    GError* error = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (error) g_error_free(error);
    if (!h) return d;
    d.handle_.reset(h);
    gdouble w = 0, hh = 0;
    // Fails when the size cannot be given in pixels, for instance when it is a percentage. The
    // viewBox then supplies the proportions.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh)) {
        gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
        RsvgLength lw{}, lh{};
        RsvgRectangle vb{};
        rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
        if (has_vb) {
            w = vb.width;
            hh = vb.height;
        }
    }
    // rasterize divides by these, so zero, negative and non-finite sizes are all brought to 1.
    d.width_ = std::isfinite(w) ? std::max(w, 1.0) : 1.0;
    d.height_ = std::isfinite(hh) ? std::max(hh, 1.0) : 1.0;
    return d;
}

// Does nothing for an empty drawing or bitmap. The drawing is laid over the pixels already there,
// not put in their place.
void IconDrawing::rasterize(RgbaBitmap& out) const {
    if (!handle_ || out.empty()) return;
    const int pw = int(out.width), ph = int(out.height);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw);
    if (stride != pw * 4) return;  // cannot happen for ARGB32, whose rows are whole pixels
    // The surface borrows the bitmap's memory, so the pixels must not be reallocated until it is
    // destroyed.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(out.pixels.data(), CAIRO_FORMAT_ARGB32, pw, ph, stride);
    // Cairo returns an error surface rather than null, and that too must be destroyed. Leaving
    // before the first swap keeps the caller's bytes in RGBA order.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    // Cairo works on native-endian words 0xAARRGGBB; bring the bytes into that order first so
    // that whatever `out` held is kept under the drawing.
    auto swap_rb = [&] {
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) std::swap(out.pixels[i], out.pixels[i + 2]);
    };
    swap_rb();
    cairo_t* cr = cairo_create(surface);
    // The smaller ratio fits both sides. A 24 x 24 drawing in a 44 x 88 bitmap gets s = 44/24,
    // fills the width and is moved down by (88 - 44) / 2 = 22 pixels.
    const double s = std::min(pw / width_, ph / height_);
    cairo_translate(cr, (pw - s * width_) / 2, (ph - s * height_) / 2);
    cairo_scale(cr, s, s);
    RsvgRectangle viewport{0, 0, width_, height_};
    GError* error = nullptr;
    rsvg_handle_render_document(static_cast<RsvgHandle*>(handle_.get()), cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    // Pending drawing must reach the memory before the bytes are swapped back to RGBA.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    swap_rb();
}

// 22 points give 44 pixels at density 1, 66 at density 1.5 and 88 at density 3, where the factor 6
// is cut to 4. A density that is zero, negative or not finite counts as 1.
std::uint32_t icon_pixel_size(float points, float pixels_per_point) {
    if (!std::isfinite(pixels_per_point) || pixels_per_point <= 0) pixels_per_point = 1;
    const float f = std::min(4.0f, std::max(2.0f, 2.0f * pixels_per_point));
    const float px = std::round(points * f);  // halves away from zero
    if (!(px >= 8.0f)) return 8;              // also catches NaN
    // Compared as a float before the conversion, because converting an infinite or too large value
    // to an integer is undefined.
    if (px >= float(kMaxIconPixels)) return kMaxIconPixels;
    return std::uint32_t(px);
}

// ---- the cache

IconCache::IconCache() = default;
IconCache::~IconCache() = default;

bool IconCache::has_drawing(std::string_view entry_name, IconTone tone) const {
    return trees_.count(TreeKey{entry_name, tone}) != 0;
}

TextureId IconCache::find_texture(std::string_view name, std::uint32_t pw, std::uint32_t ph, IconTone tone) const {
    // The view key lets the map be searched without building a std::string for each lookup.
    auto it = textures_.find(TexKeyView{name, pw, ph, tone});
    return it == textures_.end() ? nullptr : it->second.id();
}

// Growing the outer vector moves the inner ones, which keep their buffers, so spans from
// collect_icons for other lists survive.
std::vector<TextureId>& IconCache::list_storage(std::size_t index) {
    if (lists_.size() <= index) lists_.resize(index + 1);
    return lists_[index];
}

TextureId IconCache::texture(std::string_view name, float width, float height, IconTone tone) {
    // Framebuffer pixels per toolkit unit: what the painted rectangle covers on screen.
    const float ppp = ImGui::GetCurrentContext() ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    const std::uint32_t pw = icon_pixel_size(width, ppp);
    const std::uint32_t ph = icon_pixel_size(height, ppp);
    // The key holds the requested name, not the resolved one. Two unknown names therefore get a
    // texture each, while both share the one drawing of "more".
    if (auto it = textures_.find(TexKeyView{name, pw, ph, tone}); it != textures_.end()) return it->second.id();

    const IconEntry& entry = icon_entry(name);
    const IconDrawing* drawing = nullptr;
    // Uses entry.name because the key stores only a view; the caller's name may be gone before the
    // cache is.
    if (auto it = trees_.find(TreeKey{entry.name, tone}); it != trees_.end()) {
        drawing = &it->second;
    } else {
        // A failed parse is not stored: it is tried again for the next new size.
        IconDrawing parsed = IconDrawing::parse(recolor_icon_svg(entry.svg, tone));
        if (parsed.ok()) drawing = &trees_.emplace(TreeKey{entry.name, tone}, std::move(parsed)).first->second;
    }

    // Without a drawing the bitmap is still uploaded and cached, so repeated requests at this size
    // do not parse again.
    RgbaBitmap pixels(pw, ph);
    if (drawing) drawing->rasterize(pixels);
    std::string tex_name = "icon-";
    tex_name.append(name).append("-").append(std::to_string(pw)).append("x").append(std::to_string(ph));
    tex_name.append("-").append(icon_tone_suffix(tone));
    // Map nodes do not move when others are added, so the reference holds while the id is read.
    Texture& stored = textures_
                          .insert_or_assign(TexKey{std::string(name), pw, ph, tone},
                                            create_texture(tex_name, pixels, AlphaMode::Premultiplied, true))
                          .first->second;
    return stored.id();
}

TextureId icon(IconCache& cache, std::string_view name, float width, float height, IconTone tone) {
    return cache.texture(name, width, height, tone);
}

IconTone plain_tone() { return is_light_theme() ? IconTone::Light : IconTone::Dark; }
IconTone accent_tone() { return is_light_theme() ? IconTone::AccentLight : IconTone::AccentDark; }

TextureId icon_plain(IconCache& cache, std::string_view name, float width, float height) {
    return cache.texture(name, width, height, plain_tone());
}

TextureId icon_accent(IconCache& cache, std::string_view name, float width, float height) {
    return cache.texture(name, width, height, accent_tone());
}

// ---- fixed lists

namespace {

struct SizedIcon {
    std::string_view name;
    float size;
};

// The order in these lists is the order of the returned textures, which carry no names. Moving an
// item changes what a caller finds at that position.
constexpr SizedIcon kShapeKinds[] = {{"shape_rect", 22},  {"shape_ellipse", 22}, {"shape_line", 22},
                                     {"shape_arrow", 22}, {"shape_star", 22},    {"shape_heart", 22}};
constexpr SizedIcon kMarkupTabs[] = {{"pen", 22}, {"shapes", 22}, {"text", 22}, {"emoji", 22}};
constexpr SizedIcon kSelectionActions[] = {{"copy_layer", 22}, {"cut_layer", 22}, {"eraser", 22},
                                           {"fill", 22},       {"invert", 22},    {"close", 22}};
constexpr SizedIcon kHomeTabBar[] = {{"home", 24}, {"discover", 24}, {"plus", 26}, {"drive", 24}, {"profile", 24}};
constexpr SizedIcon kCreateMenu[] = {{"photo", 30},      {"collage", 30}, {"drawing", 30},
                                     {"background", 30}, {"video", 30},   {"template", 30}};
constexpr float kToolsSheetSize = 28;

std::span<const SizedIcon> fixed_list(IconList list) {
    switch (list) {
        case IconList::ShapeKinds: return kShapeKinds;
        case IconList::MarkupTabs: return kMarkupTabs;
        case IconList::SelectionActions: return kSelectionActions;
        case IconList::HomeTabBar: return kHomeTabBar;
        case IconList::CreateMenu: return kCreateMenu;
        case IconList::ToolsSheet: break;
    }
    // An empty list for ToolsSheet, whose names come from the caller.
    return {};
}

constexpr std::string_view kLayersRail[] = {"layers",   "visibility", "lock",  "unlock", "plus",
                                            "addphoto", "duplicate",  "merge", "trash",  "chevron_right"};
constexpr std::string_view kCanvasGizmo[] = {"close", "duplicate", "flip_h", "rotate"};

}  // namespace

// Each list has its own storage slot, numbered by its enum value, so collecting one leaves the
// others untouched.
std::span<const TextureId> collect_icons(IconCache& cache, IconList list,
                                         std::span<const std::string_view> tool_icons) {
    std::vector<TextureId>& out = cache.list_storage(std::size_t(list));
    // Refilled on each call, so a change of theme is picked up by collecting again. Clearing keeps
    // the capacity for the next fill.
    out.clear();
    const IconTone tone = plain_tone();
    if (list == IconList::ToolsSheet) {
        for (std::string_view name : tool_icons)
            out.push_back(cache.texture(name, kToolsSheetSize, kToolsSheetSize, tone));
    } else {
        for (const SizedIcon& item : fixed_list(list))
            out.push_back(cache.texture(item.name, item.size, item.size, tone));
    }
    return out;
}

// Entries in the map that do not belong to the set are left in place. Calling again after a theme
// change swaps the ids of a plain-tone set.
void extend_icon_list(IconCache& cache, IconMap set, IconTextureMap& out) {
    std::span<const std::string_view> names;
    float size = 18;
    IconTone tone = plain_tone();
    switch (set) {
        case IconMap::LayersRail: names = kLayersRail; break;
        case IconMap::CanvasGizmo:
            names = kCanvasGizmo;
            size = 16;
            tone = IconTone::Dark;
            break;
    }
    for (std::string_view name : names) {
        TextureId id = cache.texture(name, size, size, tone);
        // Looks up by view and builds a std::string only for a name that is new to the map.
        if (auto it = out.find(name); it != out.end()) it->second = id;
        else out.emplace(std::string(name), id);
    }
}

}  // namespace vx

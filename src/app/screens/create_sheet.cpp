// The create sheet's pages and the new canvases they start.
#include "app/screens/create_sheet.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "app/framework/tool_lifecycle.hpp"
#include "app/screens/home.hpp"
#include "app/shell/motion.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"

namespace vx {

// ================================================================ rules

std::array<float, 2> preset_outline_size(const CanvasPreset& preset) {
    // Draws the create sheet's pages and turns a tap on them into a new document, an opened photo
    // or an action for the caller. canvas_size_sheet picks the page from the App's sheet_shown;
    // the page returns an action name and fills an optional when a preset, a background or a photo
    // was tapped, and that choice is carried out only after the drawing. The functions before the
    // pages hold the layout sums and start the documents. A background's swatch and its full-size
    // pixels are made by separate code, the first by shading vertices, the second by
    // gradient_preview.
    const float w = float(std::max<std::uint32_t>(preset.width, 1)),
                h = float(std::max<std::uint32_t>(preset.height, 1));
    // The longer side becomes 36 and the other keeps the proportion: 1920 x 1080 gives 36 x 20.25,
    // and 1080 x 1350 gives 28.8 x 36. The minimum of 1 above keeps the division defined for a
    // side of zero.
    if (w >= h) return {36.0f, 36.0f * h / w};
    return {36.0f * w / h, 36.0f};
}

// A sixth of the width, rounded down so that six tiles fit: 400 gives 66. Below 384 the minimum of
// 64 takes over, and six tiles are then wider than the content.
float create_tile_width(float content_width) { return std::max(std::floor(content_width / 6.0f), 64.0f); }

// The smallest of the three counts wins, so create_tile_row can index both of its spans up to the
// result.
std::size_t create_tile_count(std::size_t tiles, std::size_t textures) {
    return std::min({tiles, textures, std::size_t(6)});
}

// Four squares with three gaps of 3 between them: a width of 409 gives 100. The minimum of 1 keeps
// the side positive in a very narrow window.
float create_photo_side(float content_width) { return std::max(std::floor((content_width - 9.0f) / 4.0f), 1.0f); }

// Four swatches with three gaps of 10: a width of 430 gives 100. background_page steps by the side
// plus 10, so the two gaps have to agree.
float background_swatch_side(float content_width) { return std::max(std::floor((content_width - 30.0f) / 4.0f), 1.0f); }

// Gives the length of each row: 10 photos in 4 columns make 4, 4 and 2, and no photos make no
// rows. Zero columns count as one, without which the loop would not advance.
std::vector<std::size_t> photo_grid_slices(std::size_t count, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    std::vector<std::size_t> rows;
    for (std::size_t start = 0; start < count; start += columns) rows.push_back(std::min(columns, count - start));
    return rows;
}

// Takes the entries from the front in the list's own order, up to kCreateSheetPhotos.
std::vector<ImageSource> create_sheet_sources(const std::vector<PhotoEntry>& photos) {
    std::vector<ImageSource> out;
    const std::size_t n = std::min(photos.size(), kCreateSheetPhotos);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(photos[i].source);
    return out;
}

// fx and fy are fractions of the swatch's width and height. The blend leans three to one towards
// the horizontal: at the top-right corner t is 0.75, so a channel going from 0 to 200 is 150
// there. Points outside the swatch take the nearest end colour.
Rgba swatch_color(const BackgroundChoice& choice, float fx, float fy) {
    if (choice.kind == BackgroundChoice::Kind::Solid) return choice.first;
    const float t = std::clamp(0.75f * fx + 0.25f * fy, 0.0f, 1.0f);
    Rgba out{};
    for (std::size_t c = 0; c < 4; ++c) {
        const float a = float(choice.first[c]), b = float(choice.second[c]);
        out[c] = std::uint8_t(std::clamp(std::round(a + t * (b - a)), 0.0f, 255.0f));
    }
    return out;
}

RgbaBitmap gradient_preview(std::uint32_t width, std::uint32_t height, Rgba first, const BackgroundChoice& choice) {
    RgbaBitmap out(width, height);
    // An empty bitmap has no rows to fill and goes back as it is.
    if (out.empty()) return out;
    // A solid choice blends `first` with itself, so the same loop gives a flat image in that
    // colour and the choice's own colours are not used.
    const Rgba target = choice.kind == BackgroundChoice::Kind::Gradient ? choice.second : first;
    const float w = float(width), h = float(height);
    parallel_rows(
        height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const float ty = 0.4f * float(y) / h;
                // Each worker writes only the rows of its own range, so the threads share the
                // buffer without a lock.
                std::uint8_t* row = out.pixels.data() + y * std::size_t(width) * 4;
                for (std::uint32_t x = 0; x < width; ++x) {
                    // t is 0 at the top-left pixel and stays below 1, as x and y stop one short of
                    // the size: the last pixel of a 100 x 100 image gets 0.99. These weights and
                    // the truncation differ from those of swatch_color, so equal positions need
                    // not give equal colours.
                    const float t = 0.6f * float(x) / w + ty;
                    for (std::size_t c = 0; c < 4; ++c) {
                        const float a = float(first[c]);
                        const float v = std::clamp(a + t * (float(target[c]) - a), 0.0f, 255.0f);
                        row[std::size_t(x) * 4 + c] = std::uint8_t(v);  // truncated toward zero
                    }
                }
            }
        },
        16);
    return out;
}

// ================================================================ new documents

void new_drawing(App& app, std::uint32_t width, std::uint32_t height, Rgba colour, bool open_draw) {
    Document d = Document::new_filled(width, height, colour);
    if (!d.layers.empty()) d.layers.front().name = "Background";
    start_document(app, std::move(d), "Drawing");
    // The tool opens last because it is to work on the document that has just been started.
    if (open_draw) open_tool(app, Tool::Draw);
}

void new_background(App& app, Rgba first, const BackgroundChoice& choice) {
    Document d =
        Document::from_image(gradient_preview(kBackgroundWidth, kBackgroundHeight, first, choice), "Background");
    // Here the layer gets the Background kind; in new_drawing only its name says so.
    if (!d.layers.empty()) d.layers.front().kind = LayerKind::Background;
    start_document(app, std::move(d), "Background");
}

void open_create_sheet_photo(App& app, const ImageSource& source) {
    // The picker's mode and its follow-up tool are reset first, so that a setting left from
    // another use of the picker does not apply to this photo.
    app.picker_mode = PickerMode::Open;
    app.picker_then_tool.reset();
    app.sheet = Sheet::None;
    // A file that holds a project is opened by its path. Everything else takes the same way as
    // photos chosen in the picker, as a list of one.
    if (source.kind == ImageSource::Kind::File && opens_as_project(source.path)) request_open_path(app, source.path);
    else open_picked_photos(app, {source});
}

// ================================================================ drawing

namespace {

constexpr Color kCardDark = rgb(46, 41, 52), kCardLight = rgb(236, 230, 220);
constexpr Color kPlateHoverDark = rgb(57, 51, 63), kPlateHoverLight = rgb(224, 217, 205);

ImRect square_at(ImVec2 c, float side) {
    return ImRect(c.x - side / 2, c.y - side / 2, c.x + side / 2, c.y + side / 2);
}

ImU32 straight_rgba(Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); }

void paint_centred(ImDrawList* dl, FontId f, ImVec2 centre, Color colour, std::string_view text) {
    const ImVec2 ts = measure_text(f, text);
    paint_text(dl, f, ImVec2(std::round(centre.x - ts.x / 2), std::round(centre.y - ts.y / 2)), colour, text);
}

// The page's header: an optional back button, the title, an optional close button at the right.
std::string_view page_header(App& app, float width, std::string_view title, float title_size, bool back, bool close) {
    // Stays empty when nothing was tapped. The values are string literals, so the view remains
    // valid after the return.
    std::string_view action;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    float title_x = top.x;
    if (back) {
        ImGui::PushID("sheet-back");
        if (tapped(icon_button(icon_plain(app.icons, "back", 20, 20), 20, true))) action = "back";
        ImGui::PopID();
        // The back button is 40 wide, and 4 more separate it from the title.
        title_x += 44;
    }
    const FontId tf = display_font(title_size);
    const ImVec2 ts = measure_text(tf, title);
    paint_text(dl, tf, ImVec2(title_x, std::round(top.y + 20 - ts.y / 2)), text_color(), title);
    if (close) {
        ImGui::SetCursorScreenPos(ImVec2(top.x + width - 40, top.y));
        ImGui::PushID("sheet-close");
        if (tapped(icon_button(icon_plain(app.icons, "close", 20, 20), 20, true))) action = "close";
        ImGui::PopID();
    }
    // The height is set by hand because the title moves no cursor: the header takes 40 with or
    // without its buttons.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 40));
    ImGui::Dummy(ImVec2(width, 0));
    return action;
}

// The rest of the page in a vertical scroll area, so a short window still reaches every row.
template <class Body>
void page_body(const char* id, float width, Body&& body) {
    // At least 1, because BeginChild reads a size of zero or less as relative to the space that is
    // left.
    const float height = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // No scroll bar: it would take its width from the last column; the wheel still scrolls.
    if (ImGui::BeginChild(id, ImVec2(width, height), false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
        // BeginChild has read the padding by now. It is popped before the body runs, so that
        // windows opened from there keep their usual padding; the other branch pops it too, so the
        // stack is balanced either way.
        ImGui::PopStyleVar();
        body();
    } else {
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void spinner_row(float width) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The arc turns 5 radians a second, a full turn in about 1.26 s, and covers 4.4 radians, which
    // leaves a visible opening. The repaint request below keeps it moving without input.
    const float a0 = float(ImGui::GetTime()) * 5.0f;
    dl->PathArcTo(ImVec2(p.x + width / 2, p.y + 16), 11, a0, a0 + 4.4f, 32);
    dl->PathStroke(im_color(accent_color()), 0, 2.5f);
    request_repaint();
    ImGui::Dummy(ImVec2(width, 32));
}

// "Photos" with the "All photos ›" link at the right end; true when the link was tapped.
bool photos_header(float width) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const FontId hf = display_font(16), lf = medium_font(13);
    const ImVec2 hs = measure_text(hf, "Photos");
    paint_text(dl, hf, ImVec2(top.x, top.y + std::round((28 - hs.y) / 2)), text_color(), "Photos");
    const std::string_view link = "All photos \u203a";
    const ImVec2 ls = measure_text(lf, link);
    // The area that takes the tap starts 4 before the text and is 28 high, larger than the words;
    // both end at the right edge.
    ImGui::SetCursorScreenPos(ImVec2(top.x + width - ls.x - 4, top.y));
    const bool clicked = ImGui::InvisibleButton("all-photos", ImVec2(ls.x + 4, 28));
    const bool tap = tapped_last_item(clicked);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    paint_text(dl, lf, ImVec2(top.x + width - ls.x, top.y + std::round((28 - ls.y) / 2)),
               hovered ? accent_color() : lerp_color(rgb(108, 151, 253), rgb(45, 91, 227)), link);
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 28));
    ImGui::Dummy(ImVec2(width, 0));
    return tap;
}

// A single photo comes back through `photo`. Everything else is an action name: "close" from the
// header, the value of the tapped tile, or "photo" for the link to the whole list.
std::string_view create_page(App& app, float width, std::optional<ImageSource>& photo) {
    std::string_view action = page_header(app, width, "Create", 20, false, true);
    ImGui::Dummy(ImVec2(width, 4));
    std::array<TextureId, kCreateTiles.size()> icons{};
    // An unavailable tile's icon is tinted, so it starts from the light lines of the dark tone.
    for (std::size_t i = 0; i < kCreateTiles.size(); ++i)
        icons[i] = kCreateTiles[i].available ? icon_plain(app.icons, kCreateTiles[i].value, 30, 30)
                                             : icon(app.icons, kCreateTiles[i].value, 30, 30, IconTone::Dark);
    const float tile_w = create_tile_width(width);
    panel_section("create-tiles", [&](std::string_view) {
        if (auto v = create_tile_row(kCreateTiles, icons, tile_w)) action = *v;
    });
    ImGui::Dummy(ImVec2(width, 10));
    if (photos_header(width)) action = "photo";
    ImGui::Dummy(ImVec2(width, 4));
    page_body("create-photos", width, [&] {
        SampleLoader& loader = *app.sample_loader;
        // The page shows the newest scanned photos, so it starts the scan as the picker does.
        start_photo_scan(loader);
        // The spinner does not replace the grid, which is built from whatever the loader holds at
        // this moment.
        if (!loader.scanned) spinner_row(width);
        // The list is kept in a local for the whole grid call, since the rows are spans.
        const std::vector<ImageSource> sources = create_sheet_sources(loader.photos);
        const float side = create_photo_side(width);
        photo_grid_rows(3.0f, kCreateSheetColumns, sources, [&](std::span<const ImageSource> row) {
            if (auto tappedPhoto = create_sheet_photos(app, row, side)) photo = *tappedPhoto;
        });
    });
    return action;
}

std::string_view drawing_page(App& app, float width, std::optional<CanvasPreset>& chosen) {
    const std::string_view action = page_header(app, width, "New drawing", 18, true, false);
    outer_text(FontId{13}, muted_text_color(), "Choose a canvas size");
    ImGui::Dummy(ImVec2(width, 8));
    page_body("drawing-presets", width, [&] {
        // Sets the space between the rows to 6. It is pushed and popped inside the body, so the
        // style stack is level again when the scroll area ends.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 6));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (const CanvasPreset& p : kCanvasPresets) {
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            ImGui::PushID(p.label.data(), p.label.data() + p.label.size());
            const bool clicked = ImGui::InvisibleButton("preset", ImVec2(width, 58));
            const bool tap = tapped_last_item(clicked);
            const bool hovered = ImGui::IsItemHovered();
            ImGui::PopID();
            const ImRect r(pos, ImVec2(pos.x + width, pos.y + 58));
            const float mid = r.GetCenter().y;
            dl->AddRectFilled(r.Min, r.Max, im_color(lerp_color(kCardDark, kCardLight)), 14.0f);
            const auto [ow, oh] = preset_outline_size(p);
            // The outline is at most 36 wide, so around this centre it spans 16 to 52 and stays
            // clear of the text, which starts at 66.
            const ImVec2 oc(r.Min.x + 34, mid);
            dl->AddRect(ImVec2(oc.x - ow / 2, oc.y - oh / 2), ImVec2(oc.x + ow / 2, oc.y + oh / 2),
                        im_color(text_color()), 3.0f, 0, 1.6f);
            const FontId lf = display_font(14), sf{12};
            const float lh = measure_text(lf, p.label).y;
            // In the row of 58 the middle is at 29, so the label is centred at 21 and the size
            // line at 40.
            paint_text(dl, lf, ImVec2(r.Min.x + 66, std::round(mid - 8 - lh / 2)), text_color(), p.label);
            char size[48];
            // Two numbers of ten digits, the separator of four UTF-8 bytes and the terminator need
            // 25 bytes, so the buffer has room for every size.
            std::snprintf(size, sizeof size, "%u \u00d7 %u", p.width, p.height);
            paint_text(dl, sf, ImVec2(r.Min.x + 66, std::round(mid + 11 - measure_text(sf, size).y / 2)),
                       muted_text_color(), size);
            if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            if (tap) chosen = p;
        }
        ImGui::PopStyleVar();
    });
    return action;
}

// A gradient swatch: the rounded rectangle's vertices shaded along the direction in which
// t = 0.75 fx + 0.25 fy grows, from t = 0 at the top-left corner to t = 1 on its far line.
void paint_gradient_swatch(ImDrawList* dl, const ImRect& r, const BackgroundChoice& c) {
    const float w = r.GetWidth(), h = r.GetHeight();
    // Remembers where the rectangle's vertices begin, so that the shading touches these and
    // nothing drawn before. They are drawn white and take their colour from the gradient, while
    // their alpha is kept, and with it the smooth edge.
    const int v0 = dl->VtxBuffer.Size;
    dl->AddRectFilled(r.Min, r.Max, IM_COL32_WHITE, std::min(w / 2, 14.0f));
    const float gx = 0.75f / w, gy = 0.25f / h;
    // t grows fastest along (gx, gy), and a step of that vector divided by n raises it by exactly
    // 1. A swatch of 100 x 125 has gx 0.0075 and gy 0.002, so p1 lies about 124.5 to the right and
    // 33.2 down, where 0.0075 * 124.5 + 0.002 * 33.2 is 1.
    const float n = gx * gx + gy * gy;
    const ImVec2 p1(r.Min.x + gx / n, r.Min.y + gy / n);
    ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, v0, dl->VtxBuffer.Size, r.Min, p1, straight_rgba(c.first),
                                                  straight_rgba(c.second));
}

std::string_view background_page(App& app, float width, std::optional<BackgroundChoice>& chosen) {
    const std::string_view action = page_header(app, width, "Backgrounds", 18, true, false);
    outer_text(FontId{13}, muted_text_color(), "Start from a colour or gradient (1080 \u00d7 1350)");
    ImGui::Dummy(ImVec2(width, 8));
    page_body("background-swatches", width, [&] {
        // The height is 1.25 times the side, the proportion of the 1080 x 1350 canvas: a side of
        // 100 gives 125.
        const float s = background_swatch_side(width), sh = std::round(1.25f * s);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (std::size_t row = 0; row < 3; ++row) {
            const ImVec2 start = ImGui::GetCursorScreenPos();
            for (std::size_t col = 0; col < 4; ++col) {
                // Runs from 0 to 11 row by row, so kBackgroundChoices needs at least twelve
                // entries. The index also serves as the button's id.
                const std::size_t i = row * 4 + col;
                const BackgroundChoice& c = kBackgroundChoices[i];
                const ImVec2 pos(start.x + float(col) * (s + 10), start.y);
                ImGui::SetCursorScreenPos(pos);
                ImGui::PushID(int(i));
                const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(s, sh));
                const bool tap = tapped_last_item(clicked);
                const bool hovered = ImGui::IsItemHovered();
                ImGui::PopID();
                const ImRect r(pos, ImVec2(pos.x + s, pos.y + sh));
                if (c.kind == BackgroundChoice::Kind::Solid)
                    dl->AddRectFilled(r.Min, r.Max, straight_rgba(c.first), 14.0f);
                else paint_gradient_swatch(dl, r, c);
                // Pure white gets a thin border, as it would hardly show against a light sheet.
                if (c.kind == BackgroundChoice::Kind::Solid && c.first == Rgba{255, 255, 255, 255})
                    dl->AddRect(r.Min, r.Max, im_color(fade_color(border_color(), 1.0f)), 14.0f, 0, 1.0f);
                if (hovered) {
                    dl->AddRect(r.Min, r.Max, im_color(text_color()), 14.0f, 0, 2.0f);
                    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                }
                if (tap) chosen = c;
            }
            // Starts the next row at the left edge again; the buttons were placed by hand, and the
            // cursor follows only the last one.
            ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + sh + 10));
            ImGui::Dummy(ImVec2(width, 0));
        }
    });
    return action;
}

}  // namespace

// Returns the value of the tapped tile, or nothing. The result is a view of the tile's own text,
// so it lasts as long as that text does.
std::optional<std::string_view> create_tile_row(std::span<const CreateTile> tiles, std::span<const TextureId> icons,
                                                float tile_width) {
    std::optional<std::string_view> out;
    const std::size_t n = create_tile_count(tiles.size(), icons.size());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    for (std::size_t i = 0; i < n; ++i) {
        const CreateTile& t = tiles[i];
        // Both edges come from the same product, so neighbours share an edge exactly and no strip
        // between them misses the pointer.
        const ImRect r(row.x + tile_width * float(i), row.y, row.x + tile_width * float(i + 1), row.y + 96);
        ImGui::SetCursorScreenPos(r.Min);
        ImGui::PushID(t.value.data(), t.value.data() + t.value.size());
        const bool clicked = ImGui::InvisibleButton("tile", r.GetSize());
        // Read while the button is still the last item. The press and hover animations and the
        // tooltip below are all keyed by it.
        const ImGuiID id = ImGui::GetItemID();
        const bool hovered = ImGui::IsItemHovered();
        const bool tap = t.available && tapped_last_item(clicked);
        // Unavailable tiles give no feedback at all.
        const float m = t.available ? press_scale(id, ImGui::IsItemActive()) : 1.0f;
        const float h = t.available ? hover_amount(id, hovered) : 0.0f;
        ImGui::PopID();
        const float cx = r.GetCenter().x;
        // The plate and its icon scale together around one centre, while the button keeps its full
        // size, so the animation does not change what takes the tap.
        const ImRect plate = square_at(ImVec2(cx, r.Min.y + 32), 58 * m);
        dl->AddRectFilled(
            plate.Min, plate.Max,
            im_color(mix_colors(lerp_color(kCardDark, kCardLight), lerp_color(kPlateHoverDark, kPlateHoverLight), h)),
            18.0f);
        paint_image(dl, icons[i], square_at(plate.GetCenter(), 30 * m),
                    t.available ? kWhite : lerp_color(rgb(107, 101, 113), rgb(142, 134, 147)));
        paint_centred(dl, FontId{12}, ImVec2(cx, r.Min.y + 74), t.available ? text_color() : muted_text_color(),
                      t.label);
        if (!t.available) {
            const ImRect badge(cx - 17, r.Min.y + 90 - 7, cx + 17, r.Min.y + 90 + 7);
            dl->AddRectFilled(badge.Min, badge.Max, IM_COL32(217, 164, 65, 255), 7.0f);
            paint_centred(dl, medium_font(8.5f), badge.GetCenter(), rgb(18, 13, 22), "SOON");
            if (hovered) {
                Response resp;
                resp.id = id;
                resp.rect = r;
                resp.hovered = true;
                hover_tooltip(resp, "Planned for a later phase");
            }
        } else if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
        if (tap) out = t.value;
    }
    // Goes back to the start and reserves the whole row as one item, so the next content begins 96
    // lower however many tiles were drawn, even with none.
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(tile_width * float(n), 96));
    return out;
}

std::optional<ImageSource> create_sheet_photos(App& app, std::span<const ImageSource> row, float side) {
    std::optional<ImageSource> out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The first tile keeps the position the caller gave; the others follow on its line, with
        // the current item spacing between them.
        if (i > 0) ImGui::SameLine();
        ImGui::PushID(int(i));
        const Response r = picker_tile(tile_thumbnail(*app.sample_loader, row[i]), side, false, 0, 4);
        ImGui::PopID();
        // The source is copied into the result, which therefore outlives the list behind the row.
        if (tapped(r)) out = row[i];
    }
    return out;
}

std::string_view canvas_size_sheet(App& app, float width) {
    std::string_view action;
    std::optional<ImageSource> photo;
    std::optional<CanvasPreset> preset;
    std::optional<BackgroundChoice> background;
    switch (app.sheet_shown) {
        case Sheet::Drawing: action = drawing_page(app, width, preset); break;
        case Sheet::Background: action = background_page(app, width, background); break;
        // Any other value, Sheet::None included, draws the Create page.
        default: action = create_page(app, width, photo); break;
    }
    // What starts something acts once the page is drawn.
    if (preset) {
        new_drawing(app, preset->width, preset->height, Rgba{255, 255, 255, 255}, true);
        // One page was drawn, so at most one of the three choices is set. The empty action tells
        // the caller that nothing is left to do.
        return {};
    }
    if (background) {
        // The choice supplies both ends: its first colour starts the blend, and a solid one gives
        // a flat canvas of that colour.
        new_background(app, background->first, *background);
        return {};
    }
    if (photo) {
        open_create_sheet_photo(app, *photo);
        return {};
    }
    return action;
}

}  // namespace vx

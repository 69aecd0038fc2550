// The Home tab's feed: hero card, quick tools, sample photos and the "Try something new" cards.
#include "app/screens/home_feed.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/screens/home.hpp"
#include "app/screens/picker.hpp"
#include "app/screens/samples.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/theme.hpp"
#include "app/widgets/icons.hpp"
#include "app/widgets/panel_section.hpp"
#include "app/widgets/widgets.hpp"

namespace vx {

// ================================================================ geometry

std::array<float, 4> hero_crop_uv(float card_width, float card_height) {
    // The crop assumes a 3:2 picture. The lower bound of 1 on the height keeps a card of no height
    // from dividing by zero.
    const float r = card_width / std::max(card_height, 1.0f);
    // A card wider than 3:2 shows the full width and a centred band 1.5 / r high. For 840 by 168,
    // r = 5 and v runs from 0.35 to 0.65.
    if (r >= 1.5f) return {0.0f, 0.5f - 0.75f / r, 1.0f, 0.5f + 0.75f / r};
    // A narrower card shows the full height and a centred strip r / 1.5 wide; r = 1 gives u from
    // 1/6 to 5/6.
    return {0.5f - r / 3.0f, 0.0f, 0.5f + r / 3.0f, 1.0f};
}

TryNewGrid try_new_grid(float width) {
    TryNewGrid g;
    g.columns = width >= 1100.0f ? 3 : 2;
    const float c = float(g.columns);
    // The gaps between columns are taken off first. Rounding down keeps the row from growing wider
    // than the given width, and the lower bound stops a very narrow width from giving a negative
    // tile.
    g.tile_width = std::max(std::floor((width - kTryNewGap * (c - 1)) / c), 0.0f);
    return g;
}

std::size_t try_new_row_count(std::size_t count, std::size_t columns) {
    // Guards the division below, which rounds up: 7 entries in 3 columns need 3 rows, and no
    // entries need none.
    if (columns == 0) return 0;
    return (count + columns - 1) / columns;
}

TryNewTileLayout try_new_tile_layout(float x, float y, float w, float press, float hover) {
    TryNewTileLayout t;
    // The hit rectangle ignores press and hover, so the target stays put while the card moves. For
    // w = 300 it is 198 + 54 = 252 points high.
    t.hit = ImRect(x, y, x + w, y + 0.66f * w + 54.0f);
    // A full press shrinks the card to 98 percent around its centre, so a 300-point card becomes
    // 294 wide. Hover then raises it by up to 2 points.
    const float s = 1.0f - 0.02f * press;
    const ImVec2 c = t.hit.GetCenter();
    const float hw = t.hit.GetWidth() * 0.5f * s, hh = t.hit.GetHeight() * 0.5f * s;
    const float lift = 2.0f * hover;
    t.card = ImRect(c.x - hw, c.y - hh - lift, c.x + hw, c.y + hh - lift);
    // The picture's height follows the shrunken card's width, so its proportions hold during a
    // press. The text offsets below are fixed, so the text moves with the card but doesn't scale.
    t.picture = ImRect(t.card.Min, ImVec2(t.card.Max.x, t.card.Min.y + 0.66f * t.card.GetWidth()));
    t.label = ImVec2(t.card.Min.x + 12.0f, t.picture.Max.y + 10.0f);
    t.description = ImVec2(t.card.Min.x + 12.0f, t.picture.Max.y + 31.0f);
    return t;
}

QuickTileLayout quick_tile_layout(float x, float y, float press) {
    QuickTileLayout q;
    q.hit = ImRect(x, y, x + kQuickTileWidth, y + kQuickTileHeight);
    // A full press scales backing and icon to 96 percent: the backing goes from 60 to 57.6 points
    // and the icon from 28 to 26.88. The hit rectangle and the label keep their places.
    const float s = 1.0f - 0.04f * press;
    const ImVec2 c(x + kQuickTileWidth / 2, y + 32.0f);
    q.backing = ImRect(c.x - 30 * s, c.y - 30 * s, c.x + 30 * s, c.y + 30 * s);
    q.icon = ImRect(c.x - 14 * s, c.y - 14 * s, c.x + 14 * s, c.y + 14 * s);
    q.label_centre = ImVec2(c.x, y + kQuickTileHeight - 10.0f);
    return q;
}

float feed_group_opacity(double elapsed, float delay, bool reduced_motion) {
    if (reduced_motion) return 1.0f;
    // Before the delay has passed t is negative and clamps to 0, so the group is still invisible.
    // With a delay of 0.1, an elapsed time of 0.25 gives t = 0.5, which is then eased; from 0.4 on
    // the group is fully shown.
    const double t = (elapsed - double(delay)) / 0.3;
    return ease_out_quint(float(std::clamp(t, 0.0, 1.0)));
}

// ================================================================ actions

void open_home_sample(App& app, std::size_t number) { open_picked_photos(app, {sample_source(number & 7)}); }

// The one place where a feed tap changes the app. The drawing functions only report what was
// tapped, and home_feed passes the result here.
void apply_feed_action(App& app, const FeedAction& action) {
    switch (action.kind) {
        case FeedAction::Kind::None: break;
        case FeedAction::Kind::Create: app.sheet = Sheet::Create; break;
        case FeedAction::Kind::BrowsePhotos: open_picker(app, PickerMode::Open); break;
        case FeedAction::Kind::QuickTool:
            open_picker(app, PickerMode::Open);
            // Set after open_picker so that the tapped tool stands, whatever that call leaves in
            // the field.
            app.picker_then_tool = action.tool;
            break;
        case FeedAction::Kind::Sample:
            // A sample skips the picker, so the mode is set and the follow-up tool cleared by
            // hand; otherwise a tool from an earlier quick tool tap could still be pending. The
            // sample number is masked with 7 on opening, so 0 to 7 pass unchanged.
            app.picker_mode = PickerMode::Open;
            app.picker_then_tool.reset();
            open_home_sample(app, action.sample);
            break;
    }
}

// ================================================================ drawing

namespace {

// Fades everything one group painted into a draw list: the alpha of each vertex added since the
// group began is scaled, so text, pictures and shapes fade alike.
class GroupFade {
public:
    // Remembers the vertex count and not a pointer, because the buffer can be reallocated as it
    // grows. The draw list has to outlive this object, and the destructor does the fading, so the
    // scope decides what belongs to the group.
    GroupFade(ImDrawList* dl, float opacity) : dl_(dl), start_(dl->VtxBuffer.Size), opacity_(opacity) {}
    ~GroupFade() {
        if (opacity_ >= 1.0f) return;
        const float a = std::clamp(opacity_, 0.0f, 1.0f);
        for (int i = start_; i < dl_->VtxBuffer.Size; ++i) {
            ImU32& col = dl_->VtxBuffer[i].col;
            // Only the alpha bits are replaced, and the scaling multiplies what is there: alpha
            // 200 at opacity 0.5 becomes 100. Two fades over the same vertices would therefore add
            // up.
            const auto alpha = ImU32(std::lround(float((col >> IM_COL32_A_SHIFT) & 0xFF) * a));
            col = (col & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
        }
    }
    // A copy would run the destructor a second time and fade the same vertices twice.
    GroupFade(const GroupFade&) = delete;
    GroupFade& operator=(const GroupFade&) = delete;

private:
    ImDrawList* dl_;
    int start_;
    float opacity_;
};

Color strong_text() { return text_color(); }
Color card_fill() { return lerp_color(rgb(46, 41, 52), rgb(236, 230, 220)); }
Color tile_rest_fill() { return lerp_color(rgb(31, 25, 36), rgb(250, 248, 244)); }

struct Tap {
    Response r;
    float press = 0;  // 0..1
    float hover = 0;  // 0..1
};

// A clickable rectangle at the cursor with its press and hover feedback.
Tap tap_area(const char* id, ImVec2 size) {
    Tap t;
    // Read before the button is submitted, as that moves the cursor.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    t.r.clicked = ImGui::InvisibleButton(id, size);
    t.r.id = ImGui::GetItemID();
    t.r.rect = ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    t.r.hovered = ImGui::IsItemHovered();
    t.r.held = ImGui::IsItemActive();
    // Turns the scale back into a press amount, taking 0.96 as fully pressed: 1 gives 0, 0.98
    // gives 0.5 and 0.96 gives 1. Each caller then applies its own shrink factor.
    t.press = (1.0f - press_scale(t.r.id, t.r.held)) / 0.04f;
    t.hover = hover_amount(t.r.id, t.r.hovered);
    if (t.r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return t;
}

// Returns the tapped tool without acting on it, so home_feed can weigh it against the other taps
// of the frame. The gap between tiles is the item spacing that home_feed has pushed.
std::optional<Tool> quick_tool_tiles(App& app) {
    std::optional<Tool> out;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < kQuickTools.size(); ++i) {
        const Tool tool = kQuickTools[i];
        if (i > 0) ImGui::SameLine();
        // Each tile uses the name "quick", so the tool's value has to tell their ids apart.
        ImGui::PushID(int(tool));
        const Tap t = tap_area("quick", ImVec2(kQuickTileWidth, kQuickTileHeight));
        ImGui::PopID();
        // Laid out after the hit test, because the press amount is known only then.
        const QuickTileLayout q = quick_tile_layout(t.r.rect.Min.x, t.r.rect.Min.y, t.press);
        const Color backing = mix_colors(lerp_color(rgb(31, 25, 36), rgb(250, 248, 244)),
                                         lerp_color(rgb(57, 51, 63), rgb(224, 217, 205)), t.hover);
        dl->AddRectFilled(q.backing.Min, q.backing.Max, im_color(backing), 20.0f);
        paint_image(dl, icon_plain(app.icons, tool_icon(tool), 28, 28), q.icon, kWhite);
        const FontId f{12.0f};
        const std::string_view label = tool_label(tool);
        const ImVec2 ls = measure_text(f, label);
        paint_text(dl, f, ImVec2(std::round(q.label_centre.x - ls.x / 2), std::round(q.label_centre.y - ls.y / 2)),
                   mix_colors(muted_text_color(), strong_text(), t.hover), label);
        if (tapped(t.r)) out = tool;
    }
    return out;
}

std::optional<std::size_t> home_recent_row(App& app) {
    std::optional<std::size_t> out;
    for (std::size_t i = 0; i < kSampleCount; ++i) {
        if (i > 0) ImGui::SameLine();
        TileThumbnail thumb;
        // Without a loader the thumbnail stays at its default, and the tile still takes its place
        // in the row and can be tapped.
        if (app.sample_loader) thumb = tile_thumbnail(*app.sample_loader, sample_source(i));
        ImGui::PushID(int(i));
        const Response tile = picker_tile(thumb, 96.0f, false, 0, 14);
        ImGui::PopID();
        if (tapped(tile)) out = i;
    }
    return out;
}

// Advances by exactly h only because home_feed sets the vertical item spacing to 0.
void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

}  // namespace

bool home_hero_card(App& app, float width) {
    // The texture is made on the first draw that finds none and then kept in the app, so later
    // frames reuse it.
    if (!app.home_hero_texture)
        app.home_hero_texture = create_texture("home-hero", placeholder_image("hero", 1200, 800), AlphaMode::Straight);
    const Tap t = tap_area("home-hero", ImVec2(width, 168));
    const ImVec2 c = t.r.rect.GetCenter();
    // A full press shrinks the painted card to 98.4 percent, from 168 to about 165.3 points high,
    // while the clickable area keeps its size. Both sides scale alike, so the crop below stays the
    // same during a press.
    const float s = 1.0f - 0.016f * t.press;
    const ImRect R(c.x - width * 0.5f * s, c.y - 84 * s, c.x + width * 0.5f * s, c.y + 84 * s);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const auto uv = hero_crop_uv(R.GetWidth(), R.GetHeight());
    if (app.home_hero_texture)
        dl->AddImageRounded(app.home_hero_texture.id(), R.Min, R.Max, ImVec2(uv[0], uv[1]), ImVec2(uv[2], uv[3]),
                            IM_COL32_WHITE, 22.0f);
    // A dark veil between picture and text keeps the light title readable; it is weaker in the
    // light theme.
    dl->AddRectFilled(R.Min, R.Max, im_color(Color{0, 0, 0, std::uint8_t(is_light_theme() ? 90 : 120)}), 22.0f);
    paint_text(dl, display_font(22), ImVec2(R.Min.x + 20, R.Min.y + 22), rgb(247, 247, 247),
               "What will you\ncreate today?");
    // This button is only painted and has no item of its own: the whole card is the tap target,
    // and hovering anywhere on it brightens the button. It ends 16 points above the card's lower
    // edge.
    const ImRect B(R.Min.x + 20, R.Max.y - 50, R.Min.x + 20 + 136, R.Max.y - 50 + 34);
    dl->AddRectFilled(B.Min, B.Max, im_color(t.r.hovered ? rgb(58, 102, 234) : rgb(45, 91, 227)), 17.0f);
    const ImVec2 ls = measure_text(display_font(14.5f), "Edit a photo");
    paint_text(dl, display_font(14.5f),
               ImVec2(std::round(B.GetCenter().x - ls.x / 2), std::round(B.GetCenter().y - ls.y / 2)), kWhite,
               "Edit a photo");
    return tapped(t.r);
}

bool section_action_link(std::string_view text) {
    const FontId f = medium_font(13);
    const ImVec2 size = measure_text(f, text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The text itself is the id, so two links with the same text in one id scope would collide.
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool clicked = ImGui::InvisibleButton("link", size);
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    paint_text(ImGui::GetWindowDrawList(), f, pos, lerp_color(rgb(108, 151, 253), rgb(45, 91, 227)), text);
    // Refers to the last item, so no other item may be submitted between the button and this call.
    return tapped_last_item(clicked);
}

bool section_header(float width, std::string_view title, std::optional<std::string_view> action) {
    const FontId tf = display_font(16);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 ts = measure_text(tf, title);
    paint_text(ImGui::GetWindowDrawList(), tf, pos, strong_text(), title);
    bool tap = false;
    float row_h = ts.y;
    if (action) {
        // Has to measure with the same font as section_action_link, or the link's right end would
        // miss the header's right edge.
        const ImVec2 as = measure_text(medium_font(13), *action);
        row_h = std::max(row_h, as.y);
        // Centres the link on the title's height: a title 20 points high and a link of 16 put the
        // link 2 points lower.
        ImGui::SetCursorScreenPos(ImVec2(pos.x + width - as.x, std::round(pos.y + (ts.y - as.y) / 2)));
        tap = section_action_link(*action);
    }
    // Goes back to the start and covers the row with one item, so the layout advances by the row's
    // height wherever the link left the cursor.
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(width, row_h));
    return tap;
}

// Writes tapped_tool only on a tap, so the calls for successive rows can share one variable
// without a later row clearing it.
void try_new_tiles(App& app, std::span<const ToolPreview> entries, float tile_width, std::optional<Tool>& tapped_tool) {
    (void)app;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float row_h = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ToolPreview& e = entries[i];
        const float x = row.x + float(i) * (tile_width + kTryNewGap);
        ImGui::SetCursorScreenPos(ImVec2(x, row.y));
        ImGui::PushID(int(e.tool));
        // The resting layout supplies the hit size; the second layout further down uses the press
        // and hover that the hit test returned.
        const TryNewTileLayout base = try_new_tile_layout(x, row.y, tile_width, 0, 0);
        const Tap t = tap_area("try-new", base.hit.GetSize());
        ImGui::PopID();
        row_h = std::max(row_h, base.hit.GetHeight());
        const TryNewTileLayout L = try_new_tile_layout(x, row.y, tile_width, t.press, t.hover);
        if (t.hover > 0.01f) paint_glow_rings(dl, L.card, 14.0f, t.hover);
        dl->AddRectFilled(L.card.Min, L.card.Max, im_color(mix_colors(tile_rest_fill(), card_fill(), t.hover)), 14.0f);
        // Without a texture the card's fill simply shows through where the picture would be.
        if (e.texture)
            dl->AddImageRounded(e.texture.id(), L.picture.Min, L.picture.Max, ImVec2(0, 0), ImVec2(1, 1),
                                IM_COL32_WHITE, 14.0f, ImDrawFlags_RoundCornersTop);
        // Cuts long names and descriptions at the card's edge; true also keeps them inside the
        // clip already in force, such as the scroll area's.
        dl->PushClipRect(L.card.Min, L.card.Max, true);
        paint_text(dl, display_font(15), L.label, strong_text(), tool_label(e.tool));
        paint_text(dl, FontId{11.5f}, L.description, muted_text_color(), tool_description(e.tool));
        dl->PopClipRect();
        if (tapped(t.r)) tapped_tool = e.tool;
    }
    ImGui::SetCursorScreenPos(row);
    // Claims the whole row as one item: three tiles give three widths and two gaps. With no
    // entries the sum is negative, so the width is held at 1.
    ImGui::Dummy(ImVec2(std::max(float(entries.size()) * (tile_width + kTryNewGap) - kTryNewGap, 1.0f), row_h));
}

void home_feed(App& app, float width) {
    const double now = ImGui::GetTime();
    // The fade's clock starts on the first draw that finds this empty, and later frames measure
    // from the same moment, so the fade doesn't restart while the value is kept.
    if (!app.home_feed_shown_at) app.home_feed_shown_at = now;
    const bool reduced = reduced_motion_enabled();
    std::array<float, 4> opacity{};
    for (std::size_t g = 0; g < opacity.size(); ++g) {
        opacity[g] = feed_group_opacity(now - *app.home_feed_shown_at, kFeedGroupDelays[g], reduced);
        // A repaint is requested while a group is still fading, so the fade goes on without
        // waiting for input.
        if (opacity[g] < 1.0f) {
            mark_animating();
            request_repaint();
        }
    }
    // The 8 points separate tiles joined by SameLine; the 0 leaves vertical gaps to space() alone.
    // Popped before any action is applied.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float left = ImGui::GetCursorScreenPos().x;
    // After each item ImGui returns to the window's own line start and not to the inset column, so
    // x has to be restored before every block.
    auto at_left = [left] { ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y)); };
    FeedAction action;

    bool hero_tap = false;
    {
        // The block ends this fade before the next group paints, so each vertex belongs to one
        // group.
        GroupFade fade(dl, opacity[0]);
        hero_tap = home_hero_card(app, width);
    }

    std::optional<Tool> quick;
    {
        GroupFade fade(dl, opacity[1]);
        space(18);
        at_left();
        section_header(width, "Quick tools", std::nullopt);
        space(4);
        at_left();
        panel_section("quick", [&](std::string_view) {
            // The outer fade covers only vertices added to dl. This one takes the draw list that
            // is current inside the section, which is a different one if the section opens its own
            // window.
            GroupFade inner(ImGui::GetWindowDrawList(), opacity[1]);
            quick = quick_tool_tiles(app);
        });
        space(14);
    }

    std::optional<std::size_t> sample;
    {
        GroupFade fade(dl, opacity[2]);
        at_left();
        if (section_header(width, "Try a sample photo", "Browse photos")) {
            // Acted on at once; nothing else of the feed is acted on in this frame.
            apply_feed_action(app, FeedAction{FeedAction::Kind::BrowsePhotos});
            // Marks the tap as handled, which makes the check after drawing return before anything
            // else is applied.
            action.kind = FeedAction::Kind::BrowsePhotos;
        }
        space(4);
        at_left();
        panel_section("recent", [&](std::string_view) {
            GroupFade inner(ImGui::GetWindowDrawList(), opacity[2]);
            sample = home_recent_row(app);
        });
        space(16);
    }

    std::optional<Tool> try_new;
    {
        GroupFade fade(dl, opacity[3]);
        at_left();
        section_header(width, "Try something new", std::nullopt);
        space(4);
        const TryNewGrid grid = try_new_grid(width);
        const std::span<const ToolPreview> entries(app.tool_previews);
        for (std::size_t r = 0; r < try_new_row_count(entries.size(), grid.columns); ++r) {
            const std::size_t first = r * grid.columns;
            at_left();
            // The last row may be short: 7 entries in 3 columns start rows at 0, 3 and 6, and the
            // last holds one tile.
            try_new_tiles(app, entries.subspan(first, std::min(grid.columns, entries.size() - first)), grid.tile_width,
                          try_new);
            space(12);
        }
        space(16);
    }
    ImGui::PopStyleVar();

    if (action.kind != FeedAction::Kind::None) return;
    // Later lines overwrite earlier ones, so a sample wins over a new tool, that over a quick
    // tool, and that over the hero card. With no tap the kind stays None and nothing happens.
    if (hero_tap) action.kind = FeedAction::Kind::Create;
    if (quick) action = FeedAction{FeedAction::Kind::QuickTool, *quick};
    if (try_new) action = FeedAction{FeedAction::Kind::QuickTool, *try_new};
    if (sample) action = FeedAction{FeedAction::Kind::Sample, Tool::None, *sample};
    apply_feed_action(app, action);
}

}  // namespace vx

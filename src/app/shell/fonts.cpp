// Builds the interface's font atlas: every (family, size) pair is its own ImFont made of the
// family's fonts merged in fallback order (Dear ImGui keeps the first font that has a glyph, so
// merge order is fallback order), baked at points x pixel density and scaled back to points.
//
// Start-up bakes only what the first screens draw, with the characters the interface itself
// shows, because the window cannot show anything before that bake is done. Everything else
// (the scripts user text needs, sizes asked for later, a new pixel density) is baked into a
// second atlas on a worker thread and swapped in between two frames, so no frame waits for it.
#include "app/shell/fonts.hpp"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/theme.hpp"
#include "engine/core/assets.hpp"
#include "engine/text/emoji_font.hpp"

namespace vx {
namespace {

// What Home (top bar, tab bar, hero card, create sheet), its other tabs, the photo picker,
// About, the toast, the layers rail and the editor's and share screen's bars draw with, and the toolkit's text
// styles: a start on any of these screens needs no rebake. Other sizes are added on first use.
constexpr FontId kBakedAtStart[] = {
    {11.5f, FontFamily::Proportional}, {12.0f, FontFamily::Proportional}, {12.5f, FontFamily::Proportional},
    {13.0f, FontFamily::Proportional}, {14.0f, FontFamily::Proportional}, {8.5f, FontFamily::Medium},
    {10.5f, FontFamily::Medium},       {11.5f, FontFamily::Medium},       {12.0f, FontFamily::Medium},
    {12.5f, FontFamily::Medium},       {13.0f, FontFamily::Medium},       {13.5f, FontFamily::Medium},
    {14.0f, FontFamily::Medium},       {15.0f, FontFamily::Medium},       {16.0f, FontFamily::Medium},
    {18.0f, FontFamily::Medium},       {21.0f, FontFamily::Medium},       {12.0f, FontFamily::Display},
    {14.0f, FontFamily::Display},      {14.5f, FontFamily::Display},      {15.0f, FontFamily::Display},
    {16.0f, FontFamily::Display},      {18.0f, FontFamily::Display},      {20.0f, FontFamily::Display},
    {22.0f, FontFamily::Display},      {24.0f, FontFamily::Display},      {25.0f, FontFamily::Display},
    {26.0f, FontFamily::Display},      {30.0f, FontFamily::Display},      {13.0f, FontFamily::Monospace},
};

// A size that changes every frame (an animated heading) must not rebake the atlas every frame:
// sizes are baked in half-point steps, and past this many pairs the nearest baked one serves.
constexpr float kSizeStep = 0.5f;
constexpr std::size_t kMaxBakedFonts = 64;
constexpr float kMinSize = 4.0f;
constexpr float kMaxSize = 160.0f;

// Characters are 32-bit throughout (the toolkit is built with IMGUI_USE_WCHAR32), so text
// past U+FFFF is kept as typed.
static_assert(sizeof(ImWchar) == 4, "Dear ImGui must be built with IMGUI_USE_WCHAR32");

// Scripts user text (layer, file and font names) commonly needs, and the symbols the interface
// itself shows. Whole symbol blocks would triple the atlas for glyphs nobody sees, so only the
// symbols in use (and a few neighbours) are baked.
constexpr ImWchar kGlyphRanges[] = {
    0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x0590, 0x05FF,  // Hebrew
    0x0600, 0x06FF,  // Arabic
    0x0900, 0x097F,  // Devanagari
    0x0980, 0x09FF,  // Bengali
    0x0B80, 0x0BFF,  // Tamil
    0x0E00, 0x0E7F,  // Thai
    0x1E00, 0x1EFF,  // Latin Extended Additional (Vietnamese and others)
    0x200C, 0x200D,  // the joiners of Indic syllables and emoji sequences
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x2030, 0x203A,  // per mille, primes, angle quotes
    0x2070, 0x209C,  // superscripts and subscripts
    0x20AC, 0x20AC,  // euro
    0x2116, 0x2116,  // numero
    0x2122, 0x2122,  // trade mark
    0x2153, 0x215E,  // fractions
    0x2190, 0x2199,  // arrows
    0x2212, 0x2213,  // minus, minus-or-plus
    0x221A, 0x221A,  // square root
    0x221E, 0x221E,  // infinity
    0x2248, 0x2248,  // almost equal
    0x2260, 0x2260,  // not equal
    0x2264, 0x2265,  // less / greater or equal
    0x25A0, 0x25A1,  // squares
    0x25B2, 0x25C2,  // triangles
    0x25CB, 0x25CB,  // circle
    0x25CF, 0x25CF,  // black circle
    0x2713, 0x2714,  // check marks
    0x2921, 0x2921,  // the resize-handle arrow
    0x2B07, 0x2B07,  // download arrow
    0xA8E0, 0xA8FF,  // Devanagari Extended (cantillation marks, the canvas draws them as Devanagari)
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// What every family takes last from the canvas's last fallback, DejaVu Sans. A character no
// font has shows as a box, as on the canvas: the font's white vertical rectangle stands in for
// its missing-glyph box, which has no character of its own to bake. Past U+FFFF, the complete
// bake adds the emoji users type that the font draws: smileys, moon phases and a few animal
// faces (a glyph the font lacks is skipped, so the blocks cost only those few; no other
// interface font has any there).
constexpr std::string_view kLastFallbackKey = "dejavu";
constexpr ImWchar kMissingGlyphBox = 0x25AF;
constexpr ImWchar kStartLastFallbackRanges[] = {kMissingGlyphBox, kMissingGlyphBox, 0};
constexpr ImWchar kLastFallbackRanges[] = {kMissingGlyphBox, kMissingGlyphBox, 0x1F300, 0x1F64F, 0};
// With a colour emoji face, that face draws them in colour instead (in the family it serves).
constexpr ImWchar kLastFallbackRangesWithEmoji[] = {kMissingGlyphBox, kMissingGlyphBox, 0};

// What the colour emoji face adds to the proportional family: the characters shown as emoji by
// default (Emoji_Presentation) in the blocks the emoji face covers, the skin-tone modifiers and
// the flags' regional indicators. Characters shown as text by default (©, ☺, ✈) keep the text
// faces' glyphs, as on the canvas. The face lacks most of each block's other characters, and a
// character it lacks costs nothing.
constexpr ImWchar kEmojiRanges[] = {
    0x231A,  0x231B,   // watch, hourglass
    0x23E9,  0x23F3,   // media buttons, alarm clock
    0x25FD,  0x25FE,   // small squares
    0x2614,  0x2615,   // umbrella with rain, hot beverage
    0x2648,  0x2653,   // zodiac
    0x267F,  0x267F,   // wheelchair
    0x2693,  0x2693,   // anchor
    0x26A1,  0x26A1,   // high voltage
    0x26AA,  0x26AB,   // circles
    0x26BD,  0x26BE,   // football, baseball
    0x26C4,  0x26C5,   // snowman, sun behind cloud
    0x26D4,  0x26D4,   // no entry
    0x26EA,  0x26EA,   // church
    0x26F2,  0x26F5,   // fountain, golf, sailboat
    0x26FA,  0x26FA,   // tent
    0x26FD,  0x26FD,   // fuel pump
    0x2705,  0x2705,   // check mark button
    0x270A,  0x270B,   // raised fist and hand
    0x2728,  0x2728,   // sparkles
    0x274C,  0x274C,   // cross mark
    0x2753,  0x2757,   // question and exclamation marks
    0x2795,  0x2797,   // plus, minus, divide
    0x27B0,  0x27B0,   // curly loop
    0x2B1B,  0x2B1C,   // large squares
    0x2B50,  0x2B50,   // star
    0x2B55,  0x2B55,   // hollow red circle
    0x1F004, 0x1F004,  // mahjong red dragon
    0x1F0CF, 0x1F0CF,  // joker
    0x1F18E, 0x1F18E,  // AB button
    0x1F191, 0x1F19A,  // squared words
    0x1F1E6, 0x1F1FF,  // regional indicators (flags)
    0x1F201, 0x1F251,  // squared ideographs
    0x1F300, 0x1F64F,  // pictographs, emoticons, skin tones
    0x1F680, 0x1F6FF,  // transport and map
    0x1F7E0, 0x1F7F0,  // coloured circles and squares
    0x1F90C, 0x1F9FF,  // supplemental pictographs
    0x1FA70, 0x1FAFF,  // extended pictographs
    0,
};

// The characters the interface's own texts use: Latin-1 (names such as "Café", the × of sizes,
// the degree sign) and the symbols of the list above. Baked at start; the rest follows in the
// background bake.
constexpr ImWchar kStartGlyphRanges[] = {
    0x0020, 0x00FF,  // Basic Latin and Latin-1
    0x2013, 0x203A,  // dashes, quotes, bullet, ellipsis, angle quotes
    0x20AC, 0x20AC,  // euro
    0x2190, 0x2199,  // arrows
    0x2212, 0x2212,  // minus
    0x2264, 0x2265,  // less / greater or equal
    0x2713, 0x2714,  // check marks
    0x2921, 0x2921,  // the resize-handle arrow
    0x2B07, 0x2B07,  // download arrow
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// What the toolkit's symbol fallback contributes: only the supplemental arrows.
constexpr ImWchar kSymbolRanges[] = {0x2900, 0x297F, 0};

constexpr InterfaceMetrics kMetrics{
    .text_styles = {{
        {11.5f, FontFamily::Proportional},  // Small
        {14.0f, FontFamily::Proportional},  // Body
        {13.5f, FontFamily::Medium},        // Button
        {22.0f, FontFamily::Display},       // Heading
        {13.0f, FontFamily::Monospace},     // Monospace: the toolkit's own default
    }},
    .item_spacing_x = 8.0f,
    .item_spacing_y = 6.0f,
    .button_padding_x = 12.0f,
    .button_padding_y = 6.0f,
    .interact_height = 28.0f,
    .slider_width = 200.0f,
    .slider_rail_height = 4.0f,
    .tooltip_delay = 0.45f,
    .tooltip_grace = 0.6f,
    .tooltip_only_when_still = false,
    .animation_time = 0.16f,
};

constexpr std::string_view kFamilyNames[kFontFamilyCount] = {
    "proportional", "monospace", "display", "display-strong", "medium", "bold",
};

struct BakedFont {
    FontId id;
    ImFont* font = nullptr;
};

// An atlas built away from the context, ready to take the context atlas's place.
struct BakeResult {
    ImFontAtlas* atlas = nullptr;  // allocated with IM_NEW: the context frees it like its own
    std::vector<BakedFont> baked;
    float density = 1.0f;
    bool emoji = false;
    ~BakeResult() {
        if (atlas != nullptr) IM_DELETE(atlas);
    }
};

// Interface thread only; the worker sees nothing but its own atlas.
struct FontState {
    ImGuiContext* context = nullptr;  // the context whose atlas holds the fonts below
    ImFontAtlas* atlas = nullptr;
    float density = 1.0f;
    bool complete = false;  // the baked fonts have every script, not only the start characters
    // Colour emoji: asked for once one is typed or edited in a field, and then baked in.
    bool emoji_wanted = false;
    bool emoji_baked = false;
    // A field in the frame being built draws emoji that the atlas has no colour glyphs for yet:
    // the frame is not shown, and the frames after it wait for the colour atlas.
    bool frame_held = false;
    bool holding = false;  // since held_since, until the colour atlas is in
    std::chrono::steady_clock::time_point held_since{};
    bool first_frame_done = false;
    std::vector<BakedFont> baked;
    std::vector<FontId> pending;
    std::future<std::unique_ptr<BakeResult>> worker;
};

bool g_background = false;

FontState& state() {
    static FontState s;
    return s;
}

// The fonts die with their context's atlas; forget them then, so a later context (tests make
// many, possibly at the same address) never gets a dangling font.
void forget_fonts(ImGuiContext* ctx, ImGuiContextHook*) {
    FontState& s = state();
    if (s.context != ctx) return;
    // A bake still running finishes first, and its atlas goes with the context it was made for.
    if (s.worker.valid()) s.worker.wait();
    s = FontState{};
}

bool installed_in_current_context() {
    const FontState& s = state();
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    return ctx != nullptr && s.context == ctx && s.atlas == ImGui::GetIO().Fonts;
}

float quantize_size(float size) {
    if (!std::isfinite(size)) size = kMetrics.text_styles[1].size;
    size = std::clamp(size, kMinSize, kMaxSize);
    return std::round(size / kSizeStep) * kSizeStep;
}

float sane_density(float d) { return std::isfinite(d) && d > 0.25f ? std::min(d, 8.0f) : 1.0f; }

const InterfaceFont* find_font(std::string_view key) {
    for (const auto& f : kInterfaceFonts)
        if (f.key == key) return &f;
    return nullptr;
}

// How every font file is baked for a (family, size) at a pixel density.
ImFontConfig font_config(const FontId& id, float density) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    // Sub-pixel placement along the line; on dense screens the pixels are small enough
    // without it. Vertical oversampling gains nothing for horizontal text.
    cfg.OversampleH = density < 1.5f ? 2 : 1;
    cfg.OversampleV = 1;
    cfg.SizePixels = id.size * density;
    return cfg;
}

// Adds the glyphs of `ranges` of font bytes that outlive the atlas.
ImFont* add_font_bytes(ImFontAtlas& atlas, ImFontConfig& cfg, std::span<const std::uint8_t> bytes,
                       const ImWchar* ranges) {
    // The atlas only reads the data, which stays owned by the embedded asset table. Told it does
    // not own the data, the toolkit copies it for every font added (tens of megabytes for all
    // sizes, most of the bake on a fresh process); told it owns it, it keeps the pointer, and it
    // is disowned again below before anything could free it.
    cfg.FontDataOwnedByAtlas = true;
    ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                           cfg.SizePixels, &cfg, ranges);
    if (!atlas.ConfigData.empty()) atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return f;
}

// Adds the glyphs of `ranges` of one embedded font file; null when the file is missing.
ImFont* add_font_file(ImFontAtlas& atlas, ImFontConfig& cfg, std::string_view path, const ImWchar* ranges) {
    const auto bytes = asset(path);
    IM_ASSERT(!bytes.empty() && "interface font missing from the embedded assets");
    if (bytes.empty()) return nullptr;
    return add_font_bytes(atlas, cfg, bytes, ranges);
}

// The system's colour emoji font, kept for the life of the process (the atlas reads it in place).
std::span<const std::uint8_t> emoji_font_bytes() {
    const FontBytes& bytes = system_emoji_font();
    if (!bytes) return {};
    return {bytes->data(), bytes->size()};
}

// The fonts that serve one script of user text only: the start bake's characters (the
// interface's own texts) never come from them, so it leaves them out.
bool script_font(std::string_view key) {
    return key == "bengali" || key == "devanagari" || key == "thai" || key == "tamil";
}

ImFont* add_family(ImFontAtlas& atlas, const FontId& id, float density, const ImWchar* ranges) {
    ImFont* dst = nullptr;
    for (std::string_view key : family_font_keys(id.family)) {
        if (ranges != kGlyphRanges && script_font(key) && dst != nullptr) continue;
        ImFontConfig cfg = font_config(id, density);
        cfg.MergeMode = dst != nullptr;
        ImFont* f = nullptr;
        if (key == kToolkitFontKey) {
            cfg.GlyphRanges = atlas.GetGlyphRangesDefault();
            f = atlas.AddFontDefault(&cfg);
        } else if (key == kToolkitSymbolsKey) {
            f = add_font_file(atlas, cfg, kToolkitSymbolsAsset, kSymbolRanges);
        } else {
            const InterfaceFont* info = find_font(key);
            IM_ASSERT(info != nullptr);
            f = add_font_file(atlas, cfg, info->asset, ranges);
        }
        if (dst == nullptr) dst = f;
    }
    return dst;
}

// The fonts the colour emoji are baked into: the proportional ones from the body text's size up,
// which the text fields draw with (the body text, the Text tool's larger field). Colour glyphs
// make the whole atlas RGBA, four times the bytes of one channel, and each font they go into
// adds the face's glyphs at its size: the small print and every other family keep DejaVu
// Sans's monochrome emoji.
bool colour_emoji_font(const FontId& id) {
    const FontId body = kMetrics.text_styles[std::size_t(TextStyle::Body)];
    return id.family == body.family && id.size >= body.size;
}

// Fills an atlas with the fonts of `ids`; returns them in order (a family whose files are all
// missing is left out).
std::vector<BakedFont> build_atlas(ImFontAtlas& atlas, const std::vector<FontId>& ids, float density,
                                   const ImWchar* ranges, bool with_emoji) {
    atlas.Clear();
    // Modern GL takes any texture height; rounding up to a power of two could double it.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // Unhinted, as the toolkit's own rasteriser drew them: the fonts' hinting programs would
    // bend the glyphs to the pixel grid and take most of the bake's time.
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;
    std::vector<BakedFont> baked;
    for (const FontId& id : ids) {
        ImFont* f = add_family(atlas, id, density, ranges);
        if (f != nullptr) baked.push_back({id, f});
    }
    // The box and the emoji are merged in after every font's own glyphs: the atlas packs its
    // sources in order, so they take no place another glyph had and all other text draws as
    // without them.
    const bool complete = ranges == kGlyphRanges;
    const std::span<const std::uint8_t> emoji =
        complete && with_emoji ? emoji_font_bytes() : std::span<const std::uint8_t>();
    for (const BakedFont& b : baked) {
        const auto keys = family_font_keys(b.id.family);
        if (std::find(keys.begin(), keys.end(), kLastFallbackKey) == keys.end()) continue;
        ImFontConfig cfg = font_config(b.id, density);
        cfg.MergeMode = true;
        cfg.DstFont = b.font;
        add_font_file(atlas, cfg, find_font(kLastFallbackKey)->asset,
                      !complete                                   ? kStartLastFallbackRanges
                      : emoji.empty() || !colour_emoji_font(b.id) ? kLastFallbackRanges
                                                                  : kLastFallbackRangesWithEmoji);
        b.font->FallbackChar = kMissingGlyphBox;
    }
    // The colour emoji, into the text fields' font, after everything else.
    if (!emoji.empty())
        for (const BakedFont& b : baked) {
            if (!colour_emoji_font(b.id)) continue;
            ImFontConfig cfg = font_config(b.id, density);
            cfg.MergeMode = true;
            cfg.DstFont = b.font;
            cfg.FontBuilderFlags |= ImGuiFreeTypeBuilderFlags_LoadColor | ImGuiFreeTypeBuilderFlags_Bitmap;
            add_font_bytes(atlas, cfg, emoji, kEmojiRanges);
        }
    atlas.Build();
    // Glyphs are baked in pixels; drawing happens in points.
    for (BakedFont& b : baked) b.font->Scale = 1.0f / density;
    return baked;
}

// What the next bake holds: everything baked so far and everything asked for since.
std::vector<FontId> wanted_fonts() {
    FontState& s = state();
    std::vector<FontId> ids;
    for (const BakedFont& b : s.baked) ids.push_back(b.id);
    for (const FontId& id : s.pending)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

void adopt(ImFontAtlas* atlas, std::vector<BakedFont> baked, float density, bool complete, bool emoji) {
    FontState& s = state();
    s.emoji_baked = emoji;
    if (emoji) s.holding = false;
    s.baked = std::move(baked);
    s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(),
                                   [&](const FontId& id) {
                                       return std::any_of(s.baked.begin(), s.baked.end(),
                                                          [&](const BakedFont& b) { return b.id == id; });
                                   }),
                    s.pending.end());
    s.atlas = atlas;
    s.density = density;
    s.complete = complete;
    ImGui::GetIO().FontDefault = font(text_style_font(TextStyle::Body));
}

// Rebakes the context's own atlas in place, on this thread.
void bake_now(float density, const ImWchar* ranges) {
    FontState& s = state();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    std::vector<FontId> ids = wanted_fonts();
    s.pending.clear();
    const bool emoji = ranges == kGlyphRanges && s.emoji_wanted;
    adopt(&atlas, build_atlas(atlas, ids, density, ranges, emoji), density, ranges == kGlyphRanges, emoji);
}

void start_background_bake(float density) {
    FontState& s = state();
    s.worker = std::async(std::launch::async, [ids = wanted_fonts(), density, emoji = s.emoji_wanted] {
        auto r = std::make_unique<BakeResult>();
        r->atlas = IM_NEW(ImFontAtlas)();
        r->density = density;
        r->emoji = emoji;
        r->baked = build_atlas(*r->atlas, ids, density, kGlyphRanges, emoji);
        request_repaint_from_any_thread();
        return r;
    });
}

// Puts a finished background atlas in the context's place; false while none is ready.
bool take_background_bake() {
    FontState& s = state();
    if (!s.worker.valid() || s.worker.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    std::unique_ptr<BakeResult> r = s.worker.get();
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* old = io.Fonts;
    io.Fonts = r->atlas;
    r->atlas = nullptr;
    // The context owns its atlas and frees it at the end, so the new one takes over that role.
    if (old != nullptr) IM_DELETE(old);
    adopt(io.Fonts, std::move(r->baked), r->density, true, r->emoji);
    return true;
}

bool in_ranges(ImWchar c, const ImWchar* ranges) {
    for (; ranges[0] != 0; ranges += 2)
        if (c >= ranges[0] && c <= ranges[1]) return true;
    return false;
}

// Colour emoji make the atlas four times as large and its bake slower, so they are baked once
// the user has one in a field: typed (in this frame's characters) or in the field being edited
// (text opened from a project).
void note_emoji_in_use() {
    FontState& s = state();
    if (s.emoji_wanted) return;
    bool seen = false;
    for (ImWchar c : ImGui::GetIO().InputQueueCharacters) seen = seen || in_ranges(c, kEmojiRanges);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!seen && g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId)
        for (ImWchar c : g.InputTextState.TextW)
            if (c != 0 && in_ranges(c, kEmojiRanges)) {
                seen = true;
                break;
            }
    s.emoji_wanted = seen && fonts_have_color_emoji();
}

// How long frames may wait for the colour emoji: past it (a bake that never lands), the
// fields are shown as they are rather than the window standing still.
constexpr std::chrono::seconds kLongestHold{8};

// Whether a field drawn with this font (null: the one the toolkit draws with now) would show
// emoji in colour once they are baked.
bool takes_colour_emoji(const ImFont* field_font) {
    if (!installed_in_current_context()) return false;
    if (field_font == nullptr) field_font = ImGui::GetFont();
    for (const BakedFont& b : state().baked)
        if (b.font == field_font) return colour_emoji_font(b.id) && fonts_have_color_emoji();
    return false;
}

// A field shows emoji the atlas has no colour glyphs for: they are asked for, and the frame is
// held back, for at most kLongestHold from the first frame held.
void hold_for_colour_emoji() {
    FontState& s = state();
    s.emoji_wanted = true;
    const auto now = std::chrono::steady_clock::now();
    if (!s.holding) {
        s.holding = true;
        s.held_since = now;
    }
    if (now - s.held_since < kLongestHold) s.frame_held = true;
}

}  // namespace

std::string_view font_family_name(FontFamily family) { return kFamilyNames[static_cast<std::size_t>(family)]; }

std::vector<std::string_view> font_family_list(std::string_view primary) {
    return {primary, "inter", "dejavu", kToolkitFontKey, kToolkitSymbolsKey, "bengali", "devanagari", "thai", "tamil"};
}

std::vector<std::string_view> family_font_keys(FontFamily family) {
    switch (family) {
        case FontFamily::Proportional:
            return {"inter", kToolkitFontKey, kToolkitSymbolsKey, "dejavu", "bengali", "devanagari", "thai", "tamil"};
        case FontFamily::Monospace:
            return {kToolkitFontKey, kToolkitSymbolsKey, "dejavu", "bengali", "devanagari", "thai", "tamil"};
        case FontFamily::Display: return font_family_list("outfit");
        case FontFamily::DisplayStrong: return font_family_list("outfit-strong");
        case FontFamily::Medium: return font_family_list("inter-medium");
        case FontFamily::Bold: return font_family_list("outfit");
    }
    return {"inter", kToolkitFontKey, kToolkitSymbolsKey, "dejavu", "bengali", "devanagari", "thai", "tamil"};
}

const InterfaceMetrics& interface_metrics() { return kMetrics; }

FontId text_style_font(TextStyle style) { return kMetrics.text_styles[static_cast<std::size_t>(style)]; }

void theme_text_styles(ImGuiStyle& style) {
    style.ItemSpacing = ImVec2(kMetrics.item_spacing_x, kMetrics.item_spacing_y);
    style.FramePadding = ImVec2(kMetrics.button_padding_x, kMetrics.button_padding_y);
}

void install_fonts(float pixels_per_point) {
    // The system's emoji face is looked for and read on a worker while the program starts
    // (fontconfig's first call and the file take about 50 ms), so that neither the first text
    // layer drawn nor the first emoji typed waits for it.
    static std::future<void> emoji_lookup = std::async(std::launch::async, [] { (void)system_emoji_font(); });
    FontState& s = state();
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    IM_ASSERT(ctx != nullptr && "fonts need an ImGui context");
    if (s.context != ctx) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = &forget_fonts;
        ImGui::AddContextHook(ctx, &hook);
    } else if (s.worker.valid()) {
        s.worker.wait();
        s.worker = {};
    }
    s.context = ctx;
    s.baked.clear();
    s.first_frame_done = false;
    s.pending.assign(std::begin(kBakedAtStart), std::end(kBakedAtStart));
    bake_now(sane_density(pixels_per_point), kStartGlyphRanges);
    apply_theme_style();
    theme_text_styles(ImGui::GetStyle());
}

void fonts_bake_in_background(bool on) { g_background = on; }

bool fonts_prepare_frame(float pixels_per_point) {
    FontState& s = state();
    const float density = sane_density(pixels_per_point);
    if (!installed_in_current_context()) return false;
    const bool first = !s.first_frame_done;
    s.first_frame_done = true;
    s.frame_held = false;
    note_emoji_in_use();
    const bool emoji_missing = s.emoji_wanted && !s.emoji_baked;
    if (!g_background) {
        if (density == s.density && s.pending.empty() && !emoji_missing) return false;
        bake_now(density, kGlyphRanges);
        return true;
    }
    const bool swapped = take_background_bake();
    // The first frame draws with what start-up baked; the rest of the scripts follow at once.
    const bool stale = density != s.density || !s.pending.empty() || !s.complete || (s.emoji_wanted && !s.emoji_baked);
    if (stale && !s.worker.valid() && !first) start_background_bake(density);
    // Text drawn now may change once the new atlas is in, so the screenshot hook waits for it;
    // the worker's repaint brings the frame that swaps, and one more frame shows it settled.
    if (stale || swapped) mark_animating();
    if (swapped) request_repaint();
    return swapped;
}

void fonts_note_field_text(std::string_view utf8, const ImFont* field_font) {
    if (state().emoji_baked || !takes_colour_emoji(field_font)) return;
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0) break;
        p += n;
        if (in_ranges(ImWchar(c), kEmojiRanges)) {
            hold_for_colour_emoji();
            return;
        }
    }
}

void fonts_note_edited_field(const ImFont* field_font) {
    if (state().emoji_baked || !takes_colour_emoji(field_font)) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // The field being edited is the one the toolkit keeps the state of (only one is at a time).
    if (g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId) return;
    for (ImWchar c : g.InputTextState.TextW) {
        if (c == 0) break;
        if (in_ranges(c, kEmojiRanges)) {
            hold_for_colour_emoji();
            return;
        }
    }
}

bool fonts_frame_held() { return state().frame_held; }

void fonts_wait_for_bake() {
    FontState& s = state();
    if (s.worker.valid()) s.worker.wait();
}

std::vector<FontId> fonts_pending() { return state().pending; }

bool fonts_complete() { return state().complete; }

ImFont* font(FontFamily family, float size) {
    FontState& s = state();
    if (!installed_in_current_context()) {
        if (ImGui::GetCurrentContext() == nullptr) return nullptr;
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        return atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
    }
    const FontId want{quantize_size(size), family};
    const BakedFont* nearest = nullptr;
    float best = 0.0f;
    for (const BakedFont& b : s.baked) {
        if (b.id == want) return b.font;
        if (b.id.family != family) continue;
        const float d = std::fabs(b.id.size - want.size);
        if (nearest == nullptr || d < best) {
            nearest = &b;
            best = d;
        }
    }
    if (s.baked.size() + s.pending.size() < kMaxBakedFonts &&
        std::find(s.pending.begin(), s.pending.end(), want) == s.pending.end())
        s.pending.push_back(want);
    if (nearest != nullptr) return nearest->font;
    return s.baked.empty() ? nullptr : s.baked.front().font;
}

float fonts_pixel_density() { return state().density; }

std::span<const std::uint32_t> interface_glyph_ranges() { return kGlyphRanges; }

std::span<const std::uint32_t> interface_emoji_ranges() { return kEmojiRanges; }

bool fonts_have_color_emoji() { return !emoji_font_bytes().empty(); }

bool fonts_color_emoji_baked() { return state().emoji_baked; }

}  // namespace vx

// PixelLab text objects. All arithmetic in 32-bit floats.
#include "engine/io/pixellab_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx {

namespace {

constexpr Rgba kOpaqueBlack{0, 0, 0, 255};
constexpr std::string_view kFallbackFont = "Roboto";

std::uint64_t position(const JsonValue& interval, std::string_view key) {
    std::optional<double> v = json_f32(interval, key);
    if (!v || !(*v > 0.0)) return 0;
    if (*v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(*v);
}

// The interval with the longest span; among equal spans the later one.
const TextInterval* longest(const std::vector<TextInterval>& intervals) {
    const TextInterval* best = nullptr;
    std::uint64_t best_span = 0;
    for (const TextInterval& i : intervals) {
        const std::uint64_t span = i.end > i.start ? i.end - i.start : 0;
        if (!best || span >= best_span) {
            best = &i;
            best_span = span;
        }
    }
    return best;
}

std::string font_reference(const TextInterval& i) {
    const JsonValue* f = i.object->find("textsIntervalsFont");
    const std::string* s = f ? f->as_string() : nullptr;
    return s ? *s : std::string();
}

float member_or(const JsonValue& object, std::string_view key, float fallback) {
    std::optional<double> v = json_f32(object, key);
    return v ? float(*v) : fallback;
}

}  // namespace

std::vector<TextInterval> pixellab_text_runs(const JsonValue& object, std::string_view key) {
    std::vector<TextInterval> out;
    const JsonValue* set = object.find(key);
    const JsonObject* members = set ? set->as_object() : nullptr;
    if (!members) return out;
    for (const JsonMember& m : *members) {
        if (out.size() == kMaxPixellabIntervals) break;
        out.push_back({position(m.value, "textsIntervalsStart"), position(m.value, "textsIntervalsEnd"), &m.value});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TextInterval& a, const TextInterval& b) { return a.start < b.start; });
    return out;
}

TextSpec pixellab_text_spec(const PixellabFontResolver& resolve_font, const JsonValue& object, float s) {
    TextSpec spec;
    const JsonValue* string = object.find("textTextString");
    spec.text = string && string->as_string() ? *string->as_string() : std::string();
    const std::uint64_t n = count_code_points(spec.text);

    const std::vector<TextInterval> colours = pixellab_text_runs(object, "textTextColor");
    const std::vector<TextInterval> fonts = pixellab_text_runs(object, "textTextFont");
    const std::vector<TextInterval> bold = pixellab_text_runs(object, "textBold");
    const std::vector<TextInterval> under = pixellab_text_runs(object, "textUnder");

    const std::optional<double> align = json_f32(object, "textAlignment");
    switch ((align ? saturating_i64(*align) : 3) & 7) {
        case 1: spec.align = TextAlign::Center; break;
        case 5: spec.align = TextAlign::Right; break;
        default: spec.align = TextAlign::Left; break;
    }

    spec.color = kOpaqueBlack;
    if (const TextInterval* base = longest(colours))
        spec.color = json_argb(*base->object, "textsIntervalsColor").value_or(kOpaqueBlack);
    const TextInterval* base_font = longest(fonts);
    const std::string base_reference = base_font ? font_reference(*base_font) : std::string();
    spec.font_name = resolve_font(base_reference).value_or(std::string(kFallbackFont));
    spec.font = 0;

    auto add_run = [&](const TextInterval& i) -> TextRun& {
        TextRun& r = spec.runs.emplace_back();
        r.start = i.start;
        r.end = std::min(i.end, n);
        return r;
    };
    for (const TextInterval& i : colours) {
        std::optional<Rgba> c = json_argb(*i.object, "textsIntervalsColor");
        if (c && *c == spec.color) continue;
        add_run(i).color = c;
    }
    for (const TextInterval& i : fonts) {
        std::string reference = font_reference(i);
        if (reference == base_reference) continue;
        add_run(i).font_name = resolve_font(reference).value_or(std::string(kFallbackFont));
    }
    for (const TextInterval& i : bold) add_run(i).bold = true;
    for (const TextInterval& i : under) add_run(i).underline = true;

    spec.size = std::max(member_or(object, "textTextSize", 20.0f) * s * env_f32("VX_TK", 1.0f), 2.0f);
    spec.outline =
        json_bool(object, "textStrokeEnabled") ? member_or(object, "textStrokeWidth", 0.0f) * s * 0.5f : 0.0f;
    spec.outline_color = json_argb(object, "textStrokeColor").value_or(kOpaqueBlack);
    spec.letter_spacing = member_or(object, "textLetterSpacing", 0.0f) * env_f32("VX_LSK", 0.01f) * spec.size;
    spec.line_extra = member_or(object, "textLineSpacing", 0.0f) * env_f32("VX_LNK", 1.0f) * s;
    spec.line_height = 1.0f;
    const float max_width = member_or(object, "textMaxWidth", -1.0f);
    spec.max_width = max_width > 0.0f ? std::optional<float>(max_width * s) : std::nullopt;
    spec.curve = 0.0f;
    spec.shadow = false;
    spec.background = std::nullopt;
    spec.font_padding = true;
    return spec;
}

std::string printable_prefix(std::string_view text, std::size_t n) {
    std::string out;
    std::size_t taken = 0;
    for (std::size_t pos = 0; pos < text.size() && taken < n;) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
        out.append(text.substr(start, pos - start));
        ++taken;
    }
    return out;
}

}  // namespace vx

// JSON writers and readers of the document and project records. Member order in the field
// tables below is the order written and the order of the array form.
#include "engine/io/project_json.hpp"

#include <array>

namespace vx {

namespace {

using json::FieldSpec;
using json::Reader;
using json::Writer;

template <class E, int N, std::string_view (*NameOf)(E)>
const std::array<std::string_view, N>& variant_names() {
    static const std::array<std::string_view, N> names = [] {
        std::array<std::string_view, N> a{};
        for (int i = 0; i < N; ++i) a[std::size_t(i)] = NameOf(static_cast<E>(i));
        return a;
    }();
    return names;
}

const auto& kind_names() { return variant_names<LayerKind, kLayerKindCount, layer_kind_name>(); }
const auto& blend_names() { return variant_names<BlendMode, kBlendModeCount, blend_mode_name>(); }
const auto& shape_names() { return variant_names<ShapeKind, 6, shape_kind_name>(); }
const auto& align_names() { return variant_names<TextAlign, 3, text_align_name>(); }

void write_opt_color(Writer& w, const std::optional<Rgba>& c) {
    if (c) w.color(*c);
    else w.null();
}

void write_opt_string(Writer& w, const std::optional<std::string>& s) {
    if (s) w.string(*s);
    else w.null();
}

std::optional<Rgba> read_opt_color(Reader& r) {
    if (r.peek_null()) {
        r.read_null_or_fail("an array of length 4");
        return std::nullopt;
    }
    return r.read_color();
}

std::optional<std::string> read_opt_string(Reader& r) {
    if (r.peek_null()) {
        r.read_null_or_fail("a string");
        return std::nullopt;
    }
    return r.read_string();
}

constexpr FieldSpec kTextRunFields[] = {
    {"start", true}, {"end", true}, {"font_name", false}, {"color", false}, {"bold", false}, {"underline", false},
};

constexpr FieldSpec kTextSpecFields[] = {
    {"text", true},           {"font", true},           {"size", true},         {"color", true},
    {"align", true},          {"outline", true},        {"outline_color", true}, {"shadow", true},
    {"background", false, true}, {"letter_spacing", true}, {"line_height", true}, {"curve", false},
    {"font_name", false},     {"runs", false},          {"max_width", false},   {"font_padding", false},
    {"line_extra", false},
};

constexpr FieldSpec kShapeSpecFields[] = {
    {"kind", true}, {"color", true}, {"width", true}, {"fill", true}, {"a", true}, {"b", true},
};

constexpr FieldSpec kCanvasFields[] = {{"width", true}, {"height", true}, {"background", false}};

constexpr FieldSpec kVnpLayerFields[] = {
    {"name", true},     {"kind", true},   {"file", true},     {"x", true},      {"y", true},     {"sx", false},
    {"sy", false},      {"rotation", false}, {"opacity", false}, {"visible", false}, {"locked", false},
    {"blend", false},   {"text", false},  {"shape", false},   {"original", false}, {"edits", false},
    {"raw", false},
};

constexpr FieldSpec kVnpFontFields[] = {{"name", true}, {"file", true}};

constexpr FieldSpec kManifestFields[] = {
    {"app", true},        {"format", true}, {"version", true}, {"developer", false},
    {"saved_unix", false}, {"canvas", true}, {"layers", true},  {"fonts", false},
};

constexpr FieldSpec kProjFields[] = {
    {"app", true}, {"format", true}, {"developer", true}, {"width", true}, {"height", true}, {"layers", true},
};

constexpr FieldSpec kProjLayerFields[] = {
    {"name", true},  {"kind", true},    {"x", true},  {"y", true},   {"opacity", true},
    {"visible", true}, {"blend", true}, {"text", false, true}, {"png", true}, {"sx", false},
    {"sy", false},   {"rot", false},    {"locked", false}, {"shape", false},
};

std::optional<TextSpec> read_opt_text_spec(Reader& r) {
    if (r.peek_null()) {
        r.read_null_or_fail("struct TextSpec");
        return std::nullopt;
    }
    return read_text_spec(r);
}

std::optional<ShapeSpec> read_opt_shape_spec(Reader& r) {
    if (r.peek_null()) {
        r.read_null_or_fail("struct ShapeSpec");
        return std::nullopt;
    }
    return read_shape_spec(r);
}

void write_opt_text_spec(Writer& w, const std::optional<TextSpec>& t) {
    if (t) write_text_spec(w, *t);
    else w.null();
}

void write_opt_shape_spec(Writer& w, const std::optional<ShapeSpec>& s) {
    if (s) write_shape_spec(w, *s);
    else w.null();
}

Canvas read_canvas(Reader& r) {
    Canvas c;
    r.read_record("Canvas", kCanvasFields, [&](std::size_t i) {
        switch (i) {
            case 0: c.width = r.read_u32(); break;
            case 1: c.height = r.read_u32(); break;
            default: c.background = read_opt_color(r); break;
        }
    });
    return c;
}

VnpLayer read_vnp_layer(Reader& r) {
    VnpLayer l;
    r.read_record("VnpLayer", kVnpLayerFields, [&](std::size_t i) {
        switch (i) {
            case 0: l.name = r.read_string(); break;
            case 1: l.kind = read_layer_kind(r); break;
            case 2: l.file = r.read_string(); break;
            case 3: l.x = r.read_i32(); break;
            case 4: l.y = r.read_i32(); break;
            case 5: l.sx = r.read_f32(); break;
            case 6: l.sy = r.read_f32(); break;
            case 7: l.rotation = r.read_f32(); break;
            case 8: l.opacity = r.read_f32(); break;
            case 9: l.visible = r.read_bool(); break;
            case 10: l.locked = r.read_bool(); break;
            case 11: l.blend = read_blend_mode(r); break;
            case 12: l.text = read_opt_text_spec(r); break;
            case 13: l.shape = read_opt_shape_spec(r); break;
            case 14: l.original = read_opt_string(r); break;
            case 15: r.read_list([&](Reader& rr) { l.edits.push_back(rr.read_string()); }); break;
            default: l.raw = read_opt_string(r); break;
        }
    });
    return l;
}

VnpFont read_vnp_font(Reader& r) {
    VnpFont f;
    r.read_record("VnpFont", kVnpFontFields, [&](std::size_t i) {
        if (i == 0) f.name = r.read_string();
        else f.file = r.read_string();
    });
    return f;
}

ProjLayer read_proj_layer(Reader& r) {
    ProjLayer l;
    r.read_record("ProjLayer", kProjLayerFields, [&](std::size_t i) {
        switch (i) {
            case 0: l.name = r.read_string(); break;
            case 1: l.kind = read_layer_kind(r); break;
            case 2: l.x = r.read_i32(); break;
            case 3: l.y = r.read_i32(); break;
            case 4: l.opacity = r.read_f32(); break;
            case 5: l.visible = r.read_bool(); break;
            case 6: l.blend = read_blend_mode(r); break;
            case 7: l.text = read_opt_text_spec(r); break;
            case 8: l.png = r.read_string(); break;
            case 9: l.sx = r.read_f32(); break;
            case 10: l.sy = r.read_f32(); break;
            case 11: l.rot = r.read_f32(); break;
            case 12: l.locked = r.read_bool(); break;
            default: l.shape = read_opt_shape_spec(r); break;
        }
    });
    return l;
}

// Lists are read in full, so every record is checked, but at most this many records are kept:
// far more than any project may hold, so the readers still refuse the count, without holding
// millions of records from a hostile file.
constexpr std::size_t kKeptRecords = 4096;

template <class T>
void keep_bounded(std::vector<T>& list, T&& record) {
    if (list.size() < kKeptRecords) list.push_back(std::move(record));
}

}  // namespace

void write_layer_kind(Writer& w, LayerKind v) { w.string(layer_kind_name(v)); }
void write_blend_mode(Writer& w, BlendMode v) { w.string(blend_mode_name(v)); }
void write_shape_kind(Writer& w, ShapeKind v) { w.string(shape_kind_name(v)); }
void write_text_align(Writer& w, TextAlign v) { w.string(text_align_name(v)); }

LayerKind read_layer_kind(Reader& r) { return static_cast<LayerKind>(r.read_variant(kind_names())); }
BlendMode read_blend_mode(Reader& r) { return static_cast<BlendMode>(r.read_variant(blend_names())); }
ShapeKind read_shape_kind(Reader& r) { return static_cast<ShapeKind>(r.read_variant(shape_names())); }
TextAlign read_text_align(Reader& r) { return static_cast<TextAlign>(r.read_variant(align_names())); }

void write_text_run(Writer& w, const TextRun& run) {
    w.begin_object();
    w.key("start"); w.u64(run.start);
    w.key("end"); w.u64(run.end);
    w.key("font_name"); write_opt_string(w, run.font_name);
    w.key("color"); write_opt_color(w, run.color);
    w.key("bold"); w.boolean(run.bold);
    w.key("underline"); w.boolean(run.underline);
    w.end_object();
}

void write_text_spec(Writer& w, const TextSpec& t) {
    w.begin_object();
    w.key("text"); w.string(t.text);
    w.key("font"); w.u64(t.font);
    w.key("size"); w.f32(t.size);
    w.key("color"); w.color(t.color);
    w.key("align"); write_text_align(w, t.align);
    w.key("outline"); w.f32(t.outline);
    w.key("outline_color"); w.color(t.outline_color);
    w.key("shadow"); w.boolean(t.shadow);
    w.key("background"); write_opt_color(w, t.background);
    w.key("letter_spacing"); w.f32(t.letter_spacing);
    w.key("line_height"); w.f32(t.line_height);
    w.key("curve"); w.f32(t.curve);
    w.key("font_name"); write_opt_string(w, t.font_name);
    w.key("runs");
    w.begin_array();
    for (const TextRun& run : t.runs) write_text_run(w, run);
    w.end_array();
    w.key("max_width");
    if (t.max_width) w.f32(*t.max_width);
    else w.null();
    w.key("font_padding"); w.boolean(t.font_padding);
    w.key("line_extra"); w.f32(t.line_extra);
    w.end_object();
}

void write_shape_spec(Writer& w, const ShapeSpec& s) {
    w.begin_object();
    w.key("kind"); write_shape_kind(w, s.kind);
    w.key("color"); w.color(s.color);
    w.key("width"); w.f32(s.width);
    w.key("fill"); w.boolean(s.fill);
    w.key("a"); w.point(s.a);
    w.key("b"); w.point(s.b);
    w.end_object();
}

TextRun read_text_run(Reader& r) {
    TextRun run;
    r.read_record("TextRun", kTextRunFields, [&](std::size_t i) {
        switch (i) {
            case 0: run.start = r.read_u64(); break;
            case 1: run.end = r.read_u64(); break;
            case 2: run.font_name = read_opt_string(r); break;
            case 3: run.color = read_opt_color(r); break;
            case 4: run.bold = r.read_bool(); break;
            default: run.underline = r.read_bool(); break;
        }
    });
    return run;
}

TextSpec read_text_spec(Reader& r) {
    TextSpec t;
    // Only these members have defaults when missing; the others must be present.
    t.background.reset();
    t.curve = 0.0f;
    t.font_name.reset();
    t.runs.clear();
    t.max_width.reset();
    t.font_padding = false;
    t.line_extra = 0.0f;
    r.read_record("TextSpec", kTextSpecFields, [&](std::size_t i) {
        switch (i) {
            case 0: t.text = r.read_string(); break;
            case 1: t.font = r.read_u64(); break;
            case 2: t.size = r.read_f32(); break;
            case 3: t.color = r.read_color(); break;
            case 4: t.align = read_text_align(r); break;
            case 5: t.outline = r.read_f32(); break;
            case 6: t.outline_color = r.read_color(); break;
            case 7: t.shadow = r.read_bool(); break;
            case 8: t.background = read_opt_color(r); break;
            case 9: t.letter_spacing = r.read_f32(); break;
            case 10: t.line_height = r.read_f32(); break;
            case 11: t.curve = r.read_f32(); break;
            case 12: t.font_name = read_opt_string(r); break;
            case 13: r.read_list([&](Reader& rr) { t.runs.push_back(read_text_run(rr)); }); break;
            case 14:
                if (r.peek_null()) {
                    r.read_null_or_fail("f32");
                    t.max_width.reset();
                } else {
                    t.max_width = r.read_f32();
                }
                break;
            case 15: t.font_padding = r.read_bool(); break;
            default: t.line_extra = r.read_f32(); break;
        }
    });
    return t;
}

ShapeSpec read_shape_spec(Reader& r) {
    ShapeSpec s;
    r.read_record("ShapeSpec", kShapeSpecFields, [&](std::size_t i) {
        switch (i) {
            case 0: s.kind = read_shape_kind(r); break;
            case 1: s.color = r.read_color(); break;
            case 2: s.width = r.read_f32(); break;
            case 3: s.fill = r.read_bool(); break;
            case 4: s.a = r.read_point(); break;
            default: s.b = r.read_point(); break;
        }
    });
    return s;
}

std::string write_manifest(const Manifest& m) {
    Writer w(json::Layout::Pretty);
    w.begin_object();
    w.key("app"); w.string(m.app);
    w.key("format"); w.string(m.format);
    w.key("version"); w.u64(m.version);
    w.key("developer"); w.string(m.developer);
    w.key("saved_unix"); w.u64(m.saved_unix);
    w.key("canvas");
    w.begin_object();
    w.key("width"); w.u64(m.canvas.width);
    w.key("height"); w.u64(m.canvas.height);
    w.key("background"); write_opt_color(w, m.canvas.background);
    w.end_object();
    w.key("layers");
    w.begin_array();
    for (const VnpLayer& l : m.layers) {
        w.begin_object();
        w.key("name"); w.string(l.name);
        w.key("kind"); write_layer_kind(w, l.kind);
        w.key("file"); w.string(l.file);
        w.key("x"); w.i64(l.x);
        w.key("y"); w.i64(l.y);
        w.key("sx"); w.f32(l.sx);
        w.key("sy"); w.f32(l.sy);
        w.key("rotation"); w.f32(l.rotation);
        w.key("opacity"); w.f32(l.opacity);
        w.key("visible"); w.boolean(l.visible);
        w.key("locked"); w.boolean(l.locked);
        w.key("blend"); write_blend_mode(w, l.blend);
        w.key("text"); write_opt_text_spec(w, l.text);
        w.key("shape"); write_opt_shape_spec(w, l.shape);
        w.key("original"); write_opt_string(w, l.original);
        w.key("edits");
        w.begin_array();
        for (const std::string& e : l.edits) w.string(e);
        w.end_array();
        w.key("raw"); write_opt_string(w, l.raw);
        w.end_object();
    }
    w.end_array();
    w.key("fonts");
    w.begin_array();
    for (const VnpFont& f : m.fonts) {
        w.begin_object();
        w.key("name"); w.string(f.name);
        w.key("file"); w.string(f.file);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.take();
}

Result<Manifest> read_manifest(std::string_view text) {
    Manifest m;
    Status s = Reader::parse(text, [&](Reader& r) {
        r.read_record("Manifest", kManifestFields, [&](std::size_t i) {
            switch (i) {
                case 0: m.app = r.read_string(); break;
                case 1: m.format = r.read_string(); break;
                case 2: m.version = r.read_u32(); break;
                case 3: m.developer = r.read_string(); break;
                case 4: m.saved_unix = r.read_u64(); break;
                case 5: m.canvas = read_canvas(r); break;
                case 6: r.read_list([&](Reader& rr) { keep_bounded(m.layers, read_vnp_layer(rr)); }); break;
                default: r.read_list([&](Reader& rr) { keep_bounded(m.fonts, read_vnp_font(rr)); }); break;
            }
        });
    });
    VX_TRY(s);
    return m;
}

std::string write_proj(const Proj& p) {
    Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("app"); w.string(p.app);
    w.key("format"); w.u64(p.format);
    w.key("developer"); w.string(p.developer);
    w.key("width"); w.u64(p.width);
    w.key("height"); w.u64(p.height);
    w.key("layers");
    w.begin_array();
    for (const ProjLayer& l : p.layers) {
        w.begin_object();
        w.key("name"); w.string(l.name);
        w.key("kind"); write_layer_kind(w, l.kind);
        w.key("x"); w.i64(l.x);
        w.key("y"); w.i64(l.y);
        w.key("opacity"); w.f32(l.opacity);
        w.key("visible"); w.boolean(l.visible);
        w.key("blend"); write_blend_mode(w, l.blend);
        w.key("text"); write_opt_text_spec(w, l.text);
        w.key("png"); w.string(l.png);
        w.key("sx"); w.f32(l.sx);
        w.key("sy"); w.f32(l.sy);
        w.key("rot"); w.f32(l.rot);
        w.key("locked"); w.boolean(l.locked);
        w.key("shape"); write_opt_shape_spec(w, l.shape);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.take();
}

Result<Proj> read_proj(std::string_view text) {
    Proj p;
    Status s = Reader::parse(text, [&](Reader& r) {
        r.read_record("Proj", kProjFields, [&](std::size_t i) {
            switch (i) {
                case 0: p.app = r.read_string(); break;
                case 1: p.format = r.read_u32(); break;
                case 2: p.developer = r.read_string(); break;
                case 3: p.width = r.read_u32(); break;
                case 4: p.height = r.read_u32(); break;
                default: r.read_list([&](Reader& rr) { keep_bounded(p.layers, read_proj_layer(rr)); }); break;
            }
        });
    });
    VX_TRY(s);
    return p;
}

}  // namespace vx

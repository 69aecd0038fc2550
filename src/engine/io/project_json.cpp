// JSON writers and readers of the document and project records. Each record's members are
// rows of one field table below: the row order is the order written and the order of the
// array form, so rows are only ever appended.
#include "engine/io/project_json.hpp"

#include <array>

namespace vx {

namespace json {

// Maps the document and project records to JSON through constexpr tables that drive both
// directions, so a key is spelled once for writing and reading. Enums travel as names, and records
// nest through their Codec specializations. Each specialization has to stand before the table
// whose rows use it, which is why tables and codecs alternate from the inner records to the outer
// ones. The functions at the end turn a Layer into a stored record and back, for the archive and
// for the legacy project.
template <class E, int N, std::string_view (*NameOf)(E)>
struct EnumCodec {
    static constexpr std::string_view expected = "unit variant";
    // Built once, on first use. Place i holds the name of enum value i, so the enum must run from
    // 0 to N - 1 without gaps.
    static const std::array<std::string_view, N>& names() {
        static const std::array<std::string_view, N> a = [] {
            std::array<std::string_view, N> n{};
            for (int i = 0; i < N; ++i) n[std::size_t(i)] = NameOf(static_cast<E>(i));
            return n;
        }();
        return a;
    }
    // Files hold the name and not the number, so a renamed value makes older files unreadable
    // while a moved one does not.
    static void write(Writer& w, E v) { w.string(NameOf(v)); }
    // The position of the name in the list is the enum value, which makes the cast valid only
    // while the list follows the enum's order.
    static E read(Reader& r) { return static_cast<E>(r.read_variant(names())); }
};

// The count limits which names can be read back: a kind added to the enum beyond kLayerKindCount
// is missing from the list.
template <>
struct Codec<LayerKind> : EnumCodec<LayerKind, kLayerKindCount, layer_kind_name> {};
template <>
struct Codec<BlendMode> : EnumCodec<BlendMode, kBlendModeCount, blend_mode_name> {};
template <>
struct Codec<ShapeKind> : EnumCodec<ShapeKind, kShapeKindCount, shape_kind_name> {};
template <>
struct Codec<TextAlign> : EnumCodec<TextAlign, kTextAlignCount, text_align_name> {};

// A record written and read through its table.
template <class Rec, const auto& Table>
struct RecordCodec {
    // The table is a template argument by reference, so it must be an object with static storage,
    // as the constexpr tables here are.
    static void write(Writer& w, const Rec& v) { write_record(w, Table, v); }
    static Rec read(Reader& r) {
        // Reading starts from a default record, so an optional member whose key is missing keeps
        // its default.
        Rec v;
        read_record(r, Table, v);
        return v;
    }
};

}  // namespace json

namespace {

using json::field;
using json::Reader;
using json::Writer;

// Lists are read in full, so every record is checked, but at most this many records are kept:
// far more than any project may hold, so the readers still refuse the count, without holding
// millions of records from a hostile file.
constexpr std::size_t kKeptRecords = 4096;

// The first flag of a row says whether the key is required. A run must state its range, while its
// styling members may be absent.
constexpr auto kTextRunRecord = json::record("TextRun", std::array{
                                                            field<&TextRun::start>("start", true),
                                                            field<&TextRun::end>("end", true),
                                                            field<&TextRun::font_name>("font_name", false),
                                                            field<&TextRun::color>("color", false),
                                                            field<&TextRun::bold>("bold", false),
                                                            field<&TextRun::underline>("underline", false),
                                                        });

}  // namespace

// Has to be declared before the TextSpec table below, whose "runs" row reads and writes these
// records.
template <>
struct json::Codec<TextRun> : json::RecordCodec<TextRun, kTextRunRecord> {};

namespace {

// Only the members that are not required have a default when missing (see read_text_spec).
constexpr auto kTextSpecRecord = json::record("TextSpec", std::array{
                                                              field<&TextSpec::text>("text", true),
                                                              field<&TextSpec::font>("font", true),
                                                              field<&TextSpec::size>("size", true),
                                                              field<&TextSpec::color>("color", true),
                                                              field<&TextSpec::align>("align", true),
                                                              field<&TextSpec::outline>("outline", true),
                                                              field<&TextSpec::outline_color>("outline_color", true),
                                                              field<&TextSpec::shadow>("shadow", true),
                                                              field<&TextSpec::background>("background", false, true),
                                                              field<&TextSpec::letter_spacing>("letter_spacing", true),
                                                              field<&TextSpec::line_height>("line_height", true),
                                                              field<&TextSpec::curve>("curve", false),
                                                              field<&TextSpec::font_name>("font_name", false),
                                                              field<&TextSpec::runs>("runs", false),
                                                              field<&TextSpec::max_width>("max_width", false),
                                                              field<&TextSpec::font_padding>("font_padding", false),
                                                              field<&TextSpec::line_extra>("line_extra", false),
                                                          });

// All members are required, so a shape with a missing key is refused and not filled in with
// defaults.
constexpr auto kShapeSpecRecord = json::record("ShapeSpec", std::array{
                                                                field<&ShapeSpec::kind>("kind", true),
                                                                field<&ShapeSpec::color>("color", true),
                                                                field<&ShapeSpec::width>("width", true),
                                                                field<&ShapeSpec::fill>("fill", true),
                                                                field<&ShapeSpec::a>("a", true),
                                                                field<&ShapeSpec::b>("b", true),
                                                            });

}  // namespace

// Goes through the text spec functions and not through RecordCodec, because reading needs defaults
// set first. Nested and direct reads therefore treat missing keys alike.
template <>
struct json::Codec<TextSpec> {
    static constexpr std::string_view expected = "struct TextSpec";
    static void write(Writer& w, const TextSpec& v) { write_text_spec(w, v); }
    static TextSpec read(Reader& r) { return read_text_spec(r); }
};

// Reading and writing are inherited from RecordCodec; only the expected text is added.
template <>
struct json::Codec<ShapeSpec> : json::RecordCodec<ShapeSpec, kShapeSpecRecord> {
    static constexpr std::string_view expected = "struct ShapeSpec";
};

namespace {

// The background may be absent, as it is for a canvas whose bottom layer has no single colour to
// report.
constexpr auto kCanvasRecord = json::record("Canvas", std::array{
                                                          field<&Canvas::width>("width", true),
                                                          field<&Canvas::height>("height", true),
                                                          field<&Canvas::background>("background", false),
                                                      });

// The stored-field rows of a layer, the archive's pictures by their entries' names.
#define VX_VNP_VALUE_ROW(type, member, initial, key, required) field<&VnpLayer::member>(key, required),
// A picture's row uses the member that holds its zip entry name, while a value's row uses the
// member of the same name as in Layer.
#define VX_VNP_PICTURE_ROW(member, entry, key, required) field<&VnpLayer::entry>(key, required),
// The rows come from the field list that the conversions below also expand, so a new stored field
// reaches the table and both conversions at once. The list's order is the order of the array form
// too, so a new field belongs at its end.
constexpr auto kVnpLayerRecord =
    json::record("VnpLayer", std::array{VX_LAYER_STORED_FIELDS(VX_VNP_VALUE_ROW, VX_VNP_PICTURE_ROW)});
#undef VX_VNP_VALUE_ROW
#undef VX_VNP_PICTURE_ROW

constexpr auto kVnpFontRecord = json::record("VnpFont", std::array{
                                                            field<&VnpFont::name>("name", true),
                                                            field<&VnpFont::file>("file", true),
                                                        });

}  // namespace

// These three must be known before the manifest table, which holds a canvas and lists of layers
// and fonts.
template <>
struct json::Codec<Canvas> : json::RecordCodec<Canvas, kCanvasRecord> {};
template <>
struct json::Codec<VnpLayer> : json::RecordCodec<VnpLayer, kVnpLayerRecord> {};
template <>
struct json::Codec<VnpFont> : json::RecordCodec<VnpFont, kVnpFontRecord> {};

namespace {

// Developer, time and fonts may be missing; the other keys may not. The format is only read here,
// and the caller judges the application name and version.
constexpr auto kManifestRecord =
    json::record("Manifest", std::array{
                                 field<&Manifest::app>("app", true),
                                 field<&Manifest::format>("format", true),
                                 field<&Manifest::version>("version", true),
                                 field<&Manifest::developer>("developer", false),
                                 field<&Manifest::saved_unix>("saved_unix", false),
                                 field<&Manifest::canvas>("canvas", true),
                                 field<&Manifest::layers, json::ListCodec<VnpLayer, kKeptRecords>>("layers", true),
                                 field<&Manifest::fonts, json::ListCodec<VnpFont, kKeptRecords>>("fonts", false),
                             });

// The picture is held inside the record as text under "png", where an archive layer names a zip
// entry. The placement members from "sx" on, the lock and the shape are optional, so a file
// without them still opens.
constexpr auto kProjLayerRecord = json::record("ProjLayer", std::array{
                                                                field<&ProjLayer::name>("name", true),
                                                                field<&ProjLayer::kind>("kind", true),
                                                                field<&ProjLayer::x>("x", true),
                                                                field<&ProjLayer::y>("y", true),
                                                                field<&ProjLayer::opacity>("opacity", true),
                                                                field<&ProjLayer::visible>("visible", true),
                                                                field<&ProjLayer::blend>("blend", true),
                                                                field<&ProjLayer::text>("text", false, true),
                                                                field<&ProjLayer::png>("png", true),
                                                                field<&ProjLayer::sx>("sx", false),
                                                                field<&ProjLayer::sy>("sy", false),
                                                                field<&ProjLayer::rot>("rot", false),
                                                                field<&ProjLayer::locked>("locked", false),
                                                                field<&ProjLayer::shape>("shape", false),
                                                            });

}  // namespace

template <>
struct json::Codec<ProjLayer> : json::RecordCodec<ProjLayer, kProjLayerRecord> {};

namespace {

// There is no version key in this format, and all its keys are required.
constexpr auto kProjRecord =
    json::record("Proj", std::array{
                             field<&Proj::app>("app", true),
                             field<&Proj::format>("format", true),
                             field<&Proj::developer>("developer", true),
                             field<&Proj::width>("width", true),
                             field<&Proj::height>("height", true),
                             field<&Proj::layers, json::ListCodec<ProjLayer, kKeptRecords>>("layers", true),
                         });

// Every member of a record has its row.
static_assert(json::member_count<TextRun>() == kTextRunRecord.fields.size());
// A member added without a row stops the build here instead of being lost from saved files. Only
// the numbers are compared, so a row listed twice in place of another would not be noticed.
static_assert(json::member_count<TextSpec>() == kTextSpecRecord.fields.size());
static_assert(json::member_count<ShapeSpec>() == kShapeSpecRecord.fields.size());
static_assert(json::member_count<Canvas>() == kCanvasRecord.fields.size());
static_assert(json::member_count<VnpLayer>() == kVnpLayerRecord.fields.size());
static_assert(json::member_count<VnpFont>() == kVnpFontRecord.fields.size());
static_assert(json::member_count<Manifest>() == kManifestRecord.fields.size());
static_assert(json::member_count<ProjLayer>() == kProjLayerRecord.fields.size());
static_assert(json::member_count<Proj>() == kProjRecord.fields.size());

}  // namespace

// The tables are local to this file, and these specializations give other code a view of their
// rows. The spans stay valid for the whole run, as the tables are static.
template <>
std::span<const json::Field<TextRun>> record_fields<TextRun>() {
    return kTextRunRecord.fields;
}
template <>
std::span<const json::Field<TextSpec>> record_fields<TextSpec>() {
    return kTextSpecRecord.fields;
}
template <>
std::span<const json::Field<ShapeSpec>> record_fields<ShapeSpec>() {
    return kShapeSpecRecord.fields;
}
template <>
std::span<const json::Field<Canvas>> record_fields<Canvas>() {
    return kCanvasRecord.fields;
}
template <>
std::span<const json::Field<VnpLayer>> record_fields<VnpLayer>() {
    return kVnpLayerRecord.fields;
}
template <>
std::span<const json::Field<VnpFont>> record_fields<VnpFont>() {
    return kVnpFontRecord.fields;
}
template <>
std::span<const json::Field<Manifest>> record_fields<Manifest>() {
    return kManifestRecord.fields;
}
template <>
std::span<const json::Field<ProjLayer>> record_fields<ProjLayer>() {
    return kProjLayerRecord.fields;
}
template <>
std::span<const json::Field<Proj>> record_fields<Proj>() {
    return kProjRecord.fields;
}

// Plain functions over the codecs, so a value written alone has the same form as one inside a
// record.
void write_layer_kind(Writer& w, LayerKind v) { json::Codec<LayerKind>::write(w, v); }
void write_blend_mode(Writer& w, BlendMode v) { json::Codec<BlendMode>::write(w, v); }
void write_shape_kind(Writer& w, ShapeKind v) { json::Codec<ShapeKind>::write(w, v); }
void write_text_align(Writer& w, TextAlign v) { json::Codec<TextAlign>::write(w, v); }

// The readers accept exactly the names in the codec's list, the same names the writers above
// produce.
LayerKind read_layer_kind(Reader& r) { return json::Codec<LayerKind>::read(r); }
BlendMode read_blend_mode(Reader& r) { return json::Codec<BlendMode>::read(r); }
ShapeKind read_shape_kind(Reader& r) { return json::Codec<ShapeKind>::read(r); }
TextAlign read_text_align(Reader& r) { return json::Codec<TextAlign>::read(r); }

// Uses the same table as the nested form, so a run written by itself and one in a text spec's list
// are identical.
void write_text_run(Writer& w, const TextRun& run) { json::write_record(w, kTextRunRecord, run); }
void write_text_spec(Writer& w, const TextSpec& t) { json::write_record(w, kTextSpecRecord, t); }
void write_shape_spec(Writer& w, const ShapeSpec& s) { json::write_record(w, kShapeSpecRecord, s); }

TextRun read_text_run(Reader& r) { return json::Codec<TextRun>::read(r); }

// Sets each optional member before reading, because a missing key leaves its member as it stands.
// The seven members set here are the seven rows marked as not required.
TextSpec read_text_spec(Reader& r) {
    TextSpec t;
    // Only these members have defaults when missing; the others must be present.
    t.background.reset();
    // A new optional row in the table needs its default added to this group, or a missing key
    // would leave whatever a new TextSpec starts with.
    t.curve = 0.0f;
    t.font_name.reset();
    t.runs.clear();
    t.max_width.reset();
    t.font_padding = false;
    t.line_extra = 0.0f;
    // Must follow the defaults: run earlier, the values just read would be overwritten by them.
    json::read_record(r, kTextSpecRecord, t);
    return t;
}

ShapeSpec read_shape_spec(Reader& r) { return json::Codec<ShapeSpec>::read(r); }

// The archive's manifest is written in the indented layout, while the legacy project below is
// written without extra space.
std::string write_manifest(const Manifest& m) {
    Writer w(json::Layout::Pretty);
    json::write_record(w, kManifestRecord, m);
    return w.take();
}

// Checks form only: keys, types and names. Layer and font counts, canvas size and placements are
// left to read_manifest_path.
Result<Manifest> read_manifest(std::string_view text) {
    Manifest m;
    // The record is filled inside the callback, and a parse error returns before it is handed out,
    // so a half-read manifest never reaches the caller.
    VX_TRY(Reader::parse(text, [&](Reader& r) { json::read_record(r, kManifestRecord, m); }));
    return m;
}

// The pictures are part of this text, so its length grows with their encoded size.
std::string write_proj(const Proj& p) {
    Writer w(json::Layout::Compact);
    json::write_record(w, kProjRecord, p);
    return w.take();
}

// Works as read_manifest does: the record is returned only when the whole text has parsed.
Result<Proj> read_proj(std::string_view text) {
    Proj p;
    VX_TRY(Reader::parse(text, [&](Reader& r) { json::read_record(r, kProjRecord, p); }));
    return p;
}

// Every member of Layer is a stored-field row but the id, given fresh on open; of the rows, the
// two pictures are written by the archive beside the record, as `file` and `original_file`.
#define VX_COUNT_ROW(...) +1
// Expands to nothing, which lets a use of the field list pick the value rows or the picture rows
// alone.
#define VX_NO_ROW(...)
// Each row adds +1, and the leading 1 stands for the id. A Layer member that is in neither place
// breaks the build, so it cannot be forgotten on saving.
static_assert(json::member_count<Layer>() == 1 + VX_LAYER_STORED_FIELDS(VX_COUNT_ROW, VX_COUNT_ROW));
// Counts the picture rows alone. They are set by hand in the two conversions below, so a third one
// would need code there and is stopped here first.
static_assert(2 == 0 + VX_LAYER_STORED_FIELDS(VX_NO_ROW, VX_COUNT_ROW));

// Builds the manifest record of a layer that stays in use, so its values are copied. The pixels
// are not touched: the caller has stored them under the two names given.
VnpLayer vnp_layer_of(const Layer& l, std::string file, std::optional<std::string> original_file) {
    VnpLayer v;
// For the row of x this becomes v.x = l.x; so a stored value must have the same member name in
// both types.
#define VX_COPY_VALUE(type, member, initial, key, required) v.member = l.member;
    VX_LAYER_STORED_FIELDS(VX_COPY_VALUE, VX_NO_ROW)
#undef VX_COPY_VALUE
    v.file = std::move(file);
    // Stays empty for a layer without an original, which makes the reader skip the lookup.
    v.original = std::move(original_file);
    return v;
}

// The reverse of vnp_layer_of, given pictures that are already decoded. It empties the record, and
// the entry names in it are not carried into the layer.
Layer layer_from_vnp(VnpLayer&& v, RgbaBitmap pixels, SharedBitmap original) {
    // The name, kind and position are placeholders that the stored values below replace. What
    // remains from this call is the new id and the bitmap.
    Layer l = new_layer_from_image("", LayerKind::Photo, std::move(pixels), 0, 0);
#define VX_MOVE_VALUE(type, member, initial, key, required) l.member = std::move(v.member);
    // Picture rows expand to nothing here, so the bitmap set above is not overwritten.
    VX_LAYER_STORED_FIELDS(VX_MOVE_VALUE, VX_NO_ROW)
#undef VX_MOVE_VALUE
    l.original = std::move(original);
    return l;
}

#undef VX_COUNT_ROW
#undef VX_NO_ROW

// The legacy file keeps the fields it always kept, under its own keys.
ProjLayer proj_layer_of(const Layer& l, std::string png) {
    // The members are copied by hand and not through the field list, so a field newly added to
    // Layer does not enter the legacy file by itself.
    ProjLayer p;
    p.name = l.name;
    p.kind = l.kind;
    p.x = l.x;
    p.y = l.y;
    p.opacity = l.opacity;
    p.visible = l.visible;
    p.blend = l.blend;
    p.text = l.text;
    // The text of the picture can be large, so it is moved into the record and not copied.
    p.png = std::move(png);
    p.sx = l.sx;
    p.sy = l.sy;
    // The only member whose name differs between the two types: rotation is stored as rot.
    p.rot = l.rotation;
    p.locked = l.locked;
    p.shape = l.shape;
    return p;
}

// Name, kind and position go in through the constructor call, the rest is assigned after it. A
// legacy record has no original picture, so none is set.
Layer layer_from_proj(ProjLayer&& p, RgbaBitmap pixels) {
    Layer l = new_layer_from_image(std::move(p.name), p.kind, std::move(pixels), p.x, p.y);
    l.sx = p.sx;
    l.sy = p.sy;
    l.rotation = p.rot;
    l.opacity = p.opacity;
    l.visible = p.visible;
    l.locked = p.locked;
    l.blend = p.blend;
    // Text and shape are moved out of the record, which must not be used again after this.
    l.text = std::move(p.text);
    l.shape = std::move(p.shape);
    return l;
}

}  // namespace vx

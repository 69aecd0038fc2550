// The JSON forms of the document records (TextSpec, TextRun, ShapeSpec and the enumerations)
// and of the two project files' own records: the archive manifest (Manifest, Canvas, VnpLayer,
// VnpFont) and the legacy project (Proj, ProjLayer), with the one conversion each way between
// a Layer and its file record. Each record's members are rows of one field table
// (json_fields.hpp) that drives both its writer and its reader: every member is always written,
// in the table's order; readers accept the object and the array form and fill only the named
// defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/document/document.hpp"
#include "engine/io/json.hpp"
#include "engine/io/json_fields.hpp"

namespace vx {

// ---- document records (readers throw json::ReadError; the document readers catch it)
void write_layer_kind(json::Writer& w, LayerKind v);
void write_blend_mode(json::Writer& w, BlendMode v);
void write_shape_kind(json::Writer& w, ShapeKind v);
void write_text_align(json::Writer& w, TextAlign v);
void write_text_run(json::Writer& w, const TextRun& run);
void write_text_spec(json::Writer& w, const TextSpec& spec);
void write_shape_spec(json::Writer& w, const ShapeSpec& spec);

LayerKind read_layer_kind(json::Reader& r);
BlendMode read_blend_mode(json::Reader& r);
ShapeKind read_shape_kind(json::Reader& r);
TextAlign read_text_align(json::Reader& r);
TextRun read_text_run(json::Reader& r);
TextSpec read_text_spec(json::Reader& r);
ShapeSpec read_shape_spec(json::Reader& r);

// ---- archive manifest
struct Canvas {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<Rgba> background;
};

// The name of a picture's archive entry: always there for a required picture, else optional.
template <bool Required>
using EntryName = std::conditional_t<Required, std::string, std::optional<std::string>>;

// A layer as the manifest holds it: the layer's stored values, and for each of its pictures the
// name of the entry holding it. Its members and their order are the stored-field rows
// (document/layer_fields.hpp).
struct VnpLayer {
#define VX_VNP_VALUE_MEMBER(type, member, initial, key, required) type member = initial;
#define VX_VNP_PICTURE_MEMBER(member, entry, key, required) EntryName<required> entry;
    VX_LAYER_STORED_FIELDS(VX_VNP_VALUE_MEMBER, VX_VNP_PICTURE_MEMBER)
#undef VX_VNP_VALUE_MEMBER
#undef VX_VNP_PICTURE_MEMBER
};

struct VnpFont {
    std::string name;
    std::string file;
};

struct Manifest {
    std::string app;
    std::string format;
    std::uint32_t version = 0;
    std::string developer;
    std::uint64_t saved_unix = 0;
    Canvas canvas;
    std::vector<VnpLayer> layers;
    std::vector<VnpFont> fonts;
};

// Pretty JSON, no line end after the closing brace.
std::string write_manifest(const Manifest& m);
Result<Manifest> read_manifest(std::string_view text);

// ---- legacy project
struct ProjLayer {
    std::string name;
    LayerKind kind = LayerKind::Photo;
    std::int32_t x = 0;
    std::int32_t y = 0;
    float opacity = 1.0f;
    bool visible = true;
    BlendMode blend = BlendMode::Normal;
    std::optional<TextSpec> text;
    std::string png;  // Base64 of the layer's PNG
    float sx = 1.0f;
    float sy = 1.0f;
    float rot = 0.0f;
    bool locked = false;
    std::optional<ShapeSpec> shape;
};

struct Proj {
    std::string app;
    std::uint32_t format = 0;
    std::string developer;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<ProjLayer> layers;
};

// Compact JSON.
std::string write_proj(const Proj& p);
Result<Proj> read_proj(std::string_view text);

// ---- layers and their file records
// The file record of a layer whose pixels are stored as `file` (and whose original, when it has
// one, as `original_file`): every stored value of the layer.
VnpLayer vnp_layer_of(const Layer& layer, std::string file, std::optional<std::string> original_file);
// The layer of a file record with its decoded pixels (and original); it gets a fresh id.
Layer layer_from_vnp(VnpLayer&& record, RgbaBitmap pixels, SharedBitmap original);
// The legacy record of a layer whose pixels are the Base64 PNG `png`; originals, edit records
// and raw sources are not stored there.
ProjLayer proj_layer_of(const Layer& layer, std::string png);
Layer layer_from_proj(ProjLayer&& record, RgbaBitmap pixels);

// ---- field tables, one row per member in written order (for checks against the records)
template <class Rec>
std::span<const json::Field<Rec>> record_fields();
template <>
std::span<const json::Field<TextRun>> record_fields<TextRun>();
template <>
std::span<const json::Field<TextSpec>> record_fields<TextSpec>();
template <>
std::span<const json::Field<ShapeSpec>> record_fields<ShapeSpec>();
template <>
std::span<const json::Field<Canvas>> record_fields<Canvas>();
template <>
std::span<const json::Field<VnpLayer>> record_fields<VnpLayer>();
template <>
std::span<const json::Field<VnpFont>> record_fields<VnpFont>();
template <>
std::span<const json::Field<Manifest>> record_fields<Manifest>();
template <>
std::span<const json::Field<ProjLayer>> record_fields<ProjLayer>();
template <>
std::span<const json::Field<Proj>> record_fields<Proj>();

}  // namespace vx

// The stored fields of a layer: one row per member of Layer that a project file keeps, in the
// order the file writes them. Layer declares those members from these rows, and the project
// file's layer record (VnpLayer, io/project_json.hpp) declares its members, its JSON table and
// its conversions from and to a Layer from the same rows, so a stored field is one new row here.
//
//   VALUE(type, member, initial, key, required)
//       A member the file keeps as a value under `key`. `initial` is the member's initial value
//       and what a file without the key reads (an initial with a comma goes in parentheses);
//       a file without a required key is refused.
//   PICTURE(member, entry, key, required)
//       A picture (a SharedBitmap member) the file keeps as an entry of its own beside the
//       record; the record's member `entry` holds the entry's name, under `key`.
//
// The legacy project file keeps the fields it always kept, in its own table (project_json.cpp).
#pragma once

#define VX_LAYER_STORED_FIELDS(VALUE, PICTURE)                 \
    VALUE(std::string, name, {}, "name", true)                 \
    VALUE(LayerKind, kind, LayerKind::Photo, "kind", true)     \
    PICTURE(bitmap, file, "file", true)                        \
    VALUE(std::int32_t, x, 0, "x", true)                       \
    VALUE(std::int32_t, y, 0, "y", true)                       \
    VALUE(float, sx, 1.0f, "sx", false)                        \
    VALUE(float, sy, 1.0f, "sy", false)                        \
    VALUE(float, rotation, 0.0f, "rotation", false)            \
    VALUE(float, opacity, 1.0f, "opacity", false)              \
    VALUE(bool, visible, true, "visible", false)               \
    VALUE(bool, locked, false, "locked", false)                \
    VALUE(BlendMode, blend, BlendMode::Normal, "blend", false) \
    VALUE(std::optional<TextSpec>, text, {}, "text", false)    \
    VALUE(std::optional<ShapeSpec>, shape, {}, "shape", false) \
    PICTURE(original, original, "original", false)             \
    VALUE(std::vector<std::string>, edits, {}, "edits", false) \
    VALUE(std::optional<std::string>, raw, {}, "raw", false)

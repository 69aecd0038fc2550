// The three record forms of the colour tools. The adjustment object goes through the project
// JSON writer so its numbers match every other float the project files hold; the Effects form
// is formatted by hand because its two numbers use the plain decimal form.
#include "engine/io/edit_records.hpp"

#include "engine/io/json.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {
namespace {

void write_points(json::Writer& w, std::string_view key, const Curve& curve) {
    w.key(key);
    w.begin_array();
    for (const CurvePoint& p : curve) w.point(p);
    w.end_array();
}

void write_params(json::Writer& w, const AdjustParams& p) {
    w.begin_object();
    for (const AdjustSliderField& s : kAdjustSliderFields) {
        w.key(s.name);
        w.f32(p.*s.field);
    }
    w.key("curves");
    w.begin_object();
    write_points(w, "master", p.curves.master);
    write_points(w, "red", p.curves.red);
    write_points(w, "green", p.curves.green);
    write_points(w, "blue", p.curves.blue);
    w.end_object();
    w.end_object();
}

}  // namespace

std::string adjust_params_json(const AdjustParams& params) {
    json::Writer w(json::Layout::Compact);
    write_params(w, params);
    return w.take();
}

std::string adjust_edit_record(EditTool tool, const AdjustParams& params) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("tool");
    w.string(tool == EditTool::Curves ? "curves" : "adjust");
    w.key("params");
    write_params(w, params);
    w.end_object();
    return w.take();
}

std::string plain_f32(float v) { return json::format_f32_plain(v); }

std::string effect_edit_record(std::uint8_t effect_index, float strength, float setting) {
    std::string_view name = filter_variant_name(effect_index);
    if (name.empty()) name = filter_variant_name(0);
    std::string out = "{\"tool\":\"effects\",\"effect\":";
    json::append_escaped(out, name);
    out += ",\"strength\":";
    out += plain_f32(strength);
    out += ",\"setting\":";
    out += plain_f32(setting);
    out += '}';
    return out;
}

}  // namespace vx

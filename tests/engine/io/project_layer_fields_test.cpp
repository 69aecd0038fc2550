// A layer's stored fields, row by row from their table (document/layer_fields.hpp): each one set
// away from its initial value survives a save and an open, and a manifest without its key is
// refused when the row is required and reads the row's initial value when it is not. A row added
// to the table is checked here without a change to this file (a member of a new type needs its
// `changed` below).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/io/json_fields.hpp"
#include "engine/io/project.hpp"
#include "engine/io/project_json.hpp"
#include "tests/engine/io/records_fixture.hpp"

namespace vx {
namespace {

// A value of the member's type other than the one given.
std::string changed(const std::string& v) { return v + " changed"; }
LayerKind changed(LayerKind v) { return static_cast<LayerKind>((int(v) + 1) % kLayerKindCount); }
BlendMode changed(BlendMode v) { return static_cast<BlendMode>((int(v) + 1) % kBlendModeCount); }
std::int32_t changed(std::int32_t v) { return v + 7; }
float changed(float v) { return v * 0.5f + 0.125f; }
bool changed(bool v) { return !v; }
std::optional<TextSpec> changed(const std::optional<TextSpec>& v) {
    return v ? std::optional<TextSpec>() : std::optional<TextSpec>(records_fixture::full_text());
}
std::optional<ShapeSpec> changed(const std::optional<ShapeSpec>& v) {
    return v ? std::optional<ShapeSpec>()
             : std::optional<ShapeSpec>(
                   ShapeSpec{ShapeKind::Star, {1, 2, 3, 4}, 2.5f, true, {1.0f, 2.0f}, {30.0f, 4.0f}});
}
std::vector<std::string> changed(std::vector<std::string> v) {
    v.push_back("{\"tool\":\"blur\",\"n\":" + std::to_string(v.size()) + "}");
    return v;
}
std::optional<std::string> changed(const std::optional<std::string>& v) {
    return v ? *v + " changed" : std::string("{\"source\":1}");
}

RgbaBitmap pattern(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y, {std::uint8_t(x * 31 + seed), std::uint8_t(y * 17 + seed), seed, std::uint8_t(90 + x)});
    return b;
}

SharedBitmap changed(const SharedBitmap& v) {
    const std::uint8_t seed = v ? std::uint8_t(v->pixel(0, 0)[0] + 40) : 7;
    return share_bitmap(pattern(v ? v->width + 1 : 2, 3, seed));
}

Layer plain_layer() { return new_layer_from_image("Layer", LayerKind::Photo, pattern(3, 2, 1), 1, 2); }

bool same_picture(const SharedBitmap& a, const SharedBitmap& b) { return a && b ? *a == *b : !a && !b; }

// Every stored field of b as in a, each named on failure.
void expect_same_stored(const Layer& a, const Layer& b) {
#define VX_EXPECT_SAME_VALUE(type, member, initial, key, required) EXPECT_TRUE(a.member == b.member) << key;
#define VX_EXPECT_SAME_PICTURE(member, entry, key, required) EXPECT_TRUE(same_picture(a.member, b.member)) << key;
    VX_LAYER_STORED_FIELDS(VX_EXPECT_SAME_VALUE, VX_EXPECT_SAME_PICTURE)
#undef VX_EXPECT_SAME_VALUE
#undef VX_EXPECT_SAME_PICTURE
}

// The layer with one member changed, saved in a project and opened again.
template <class T>
void expect_survives_the_file(T Layer::*member, std::string_view key) {
    SCOPED_TRACE(key);
    Document doc;
    doc.width = 8;
    doc.height = 6;
    doc.layers.push_back(plain_layer());
    Layer& layer = doc.layers.back();
    layer.*member = changed(layer.*member);
    ASSERT_FALSE(layer.*member == plain_layer().*member);
    auto archive = write_project_archive(doc, FontLookup{});
    ASSERT_TRUE(archive.ok()) << archive.error();
    auto opened = read_project_archive(*archive);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_EQ(opened->document.layers.size(), 1u);
    expect_same_stored(layer, opened->document.layers[0]);
}

TEST(ProjectLayerFields, EveryStoredFieldSurvivesTheProjectFile) {
#define VX_ROUND_TRIP_VALUE(type, member, initial, key, required) expect_survives_the_file(&Layer::member, key);
#define VX_ROUND_TRIP_PICTURE(member, entry, key, required) expect_survives_the_file(&Layer::member, key);
    VX_LAYER_STORED_FIELDS(VX_ROUND_TRIP_VALUE, VX_ROUND_TRIP_PICTURE)
#undef VX_ROUND_TRIP_VALUE
#undef VX_ROUND_TRIP_PICTURE
}

// A manifest whose one layer has every stored field but the one keyed `key`.
std::string manifest_without(std::string_view key) {
    Layer layer = plain_layer();
#define VX_CHANGE_VALUE(type, member, initial, key, required) layer.member = changed(layer.member);
#define VX_CHANGE_PICTURE(member, entry, key, required)
    VX_LAYER_STORED_FIELDS(VX_CHANGE_VALUE, VX_CHANGE_PICTURE)
#undef VX_CHANGE_VALUE
#undef VX_CHANGE_PICTURE
    const VnpLayer record = vnp_layer_of(layer, "layers/0001.png", "originals/0001.png");
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    for (const json::Field<VnpLayer>& f : record_fields<VnpLayer>()) {
        if (f.spec.name == key) continue;
        w.key(f.spec.name);
        f.write(w, record);
    }
    w.end_object();
    return R"({"app":"Velunatrix","format":"vnp","version":1,"canvas":{"width":8,"height":6},"layers":[)" + w.take() +
           "]}";
}

template <class Check>
void expect_missing_key(std::string_view key, bool required, Check reads_initial) {
    SCOPED_TRACE(key);
    auto m = read_manifest(manifest_without(key));
    if (required) {
        ASSERT_FALSE(m.ok());
        const std::string refusal = "missing field `" + std::string(key) + "` at ";
        EXPECT_EQ(m.error().substr(0, refusal.size()), refusal);
    } else {
        ASSERT_TRUE(m.ok()) << m.error();
        ASSERT_EQ(m->layers.size(), 1u);
        EXPECT_TRUE(reads_initial(m->layers[0]));
    }
}

TEST(ProjectLayerFields, AMissingKeyIsRefusedOrReadsTheInitialValue) {
    // The manifest holds every key but one, each changed from its initial value first.
    ASSERT_TRUE(read_manifest(manifest_without("")).ok());
#define VX_MISSING_VALUE(type, member, initial, key, required) \
    expect_missing_key(key, required, [](const VnpLayer& v) {  \
        const type first = initial;                            \
        return v.member == first;                              \
    });
#define VX_MISSING_PICTURE(member, entry, key, required) \
    expect_missing_key(key, required, [](const VnpLayer& v) { return v.entry == EntryName<required>{}; });
    VX_LAYER_STORED_FIELDS(VX_MISSING_VALUE, VX_MISSING_PICTURE)
#undef VX_MISSING_VALUE
#undef VX_MISSING_PICTURE
}

}  // namespace
}  // namespace vx

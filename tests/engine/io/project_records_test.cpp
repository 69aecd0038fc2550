// The project records' field tables against the records they describe, the bytes the writers
// produce, and a layer of every kind with every member set surviving both project files.
#include <gtest/gtest.h>

#include <set>

#include "engine/io/json_fields.hpp"
#include "engine/io/project.hpp"
#include "engine/io/project_json.hpp"
#include "tests/engine/io/records_fixture.hpp"

namespace vx {
namespace {

using records_fixture::full_run;
using records_fixture::full_text;

// Each member differs from a blank ShapeSpec, which expect_rows_own_their_members requires.
// WritersKeepTheirBytes spells the same values out, so a change here changes both expected texts
// there. 3e13f pins the exponent form of a large number.
ShapeSpec full_shape() {
    return ShapeSpec{ShapeKind::Heart, {9, 19, 29, 200}, 3.5f, true, {-1.5f, 2.0f}, {40.25f, 3e13f}};
}

Canvas full_canvas() { return Canvas{1080, 720, Rgba{250, 240, 230, 255}}; }

VnpFont full_font() { return VnpFont{"Inter", "fonts/0001.ttf"}; }

// The quotes in the name and the JSON kept as text in edits and raw make the writer escape: `Title
// "one"` goes out as `Title \"one\"`. A member left at its blank value would stop the row check at
// its ASSERT_NE.
VnpLayer full_vnp_layer() {
    VnpLayer l;
    l.name = "Title \"one\"";
    l.kind = LayerKind::Text;
    l.file = "layers/0002.png";
    l.x = -12;
    l.y = 34;
    l.sx = 1.25f;
    l.sy = -0.5f;
    // 33.3 has no exact float. The expected text is the short form `33.3`, not the longer digits
    // the float shows once widened to a double.
    l.rotation = 33.3f;
    l.opacity = 0.75f;
    l.visible = false;
    l.locked = true;
    l.blend = BlendMode::SoftLight;
    l.text = full_text();
    l.shape = full_shape();
    l.original = "originals/0002.png";
    l.edits = {"{\"tool\":\"adjust\",\"params\":{\"brightness\":0.5}}", "{\"tool\":\"blur\"}"};
    l.raw = "{\"source\":\"x\"}";
    return l;
}

// saved_unix is a constant here, not the clock, so the manifest's text is the same on each run and
// can be compared byte for byte.
Manifest full_manifest() {
    Manifest m;
    m.app = "Velunatrix";
    m.format = "vnp";
    m.version = 1;
    m.developer = "Velunatrix photo editor";
    m.saved_unix = 1781234567;
    m.canvas = full_canvas();
    m.layers = {full_vnp_layer()};
    m.fonts = {full_font()};
    return m;
}

// The legacy record has no file, original, edits or raw: its picture sits in the record itself, as
// the text in png.
ProjLayer full_proj_layer() {
    ProjLayer l;
    l.name = "Star";
    l.kind = LayerKind::Shape;
    l.x = 5;
    l.y = -6;
    l.opacity = 0.5f;
    l.visible = false;
    l.blend = BlendMode::Multiply;
    l.text = full_text();
    l.png = "iVBORw0KGgo=";
    l.sx = 2.0f;
    l.sy = 0.25f;
    l.rot = -90.0f;
    l.locked = true;
    l.shape = full_shape();
    return l;
}

Proj full_proj() {
    Proj p;
    p.app = "Velunatrix";
    p.format = 2;
    p.developer = "Velunatrix photo editor";
    p.width = 64;
    p.height = 48;
    p.layers = {full_proj_layer()};
    return p;
}

// The text without the whitespace between tokens.
std::string minified(const std::string& text) {
    std::string out;
    // `escaped` lasts for one character. In `\"one\"` the backslash sets it and the quote after it
    // clears it, so that quote does not end the string; a doubled backslash is passed over the
    // same way.
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            out += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
            out += c;
        } else if (c != ' ' && c != '\n') {
            // Only spaces and newlines are dropped. A tab or carriage return between tokens would
            // stay in the result and fail the comparison.
            out += c;
        }
    }
    return out;
}

template <class Rec>
std::string written(const json::Field<Rec>& f, const Rec& rec) {
    // The row writes its value alone, with no key and no object round it, so the text can be
    // handed straight back to the same row's read.
    json::Writer w(json::Layout::Compact);
    f.write(w, rec);
    return w.take();
}

// Every row has its own key and its own member: reading one row's value into a blank record
// changes what that row writes and nothing any other row writes.
template <class Rec>
void expect_rows_own_their_members(const Rec& full, const char* record) {
    SCOPED_TRACE(record);
    const auto fields = record_fields<Rec>();
    std::set<std::string_view> keys;
    // insert gives false in `second` for a key already in the set, so two rows sharing a key fail
    // here under that key's name.
    for (const auto& f : fields) EXPECT_TRUE(keys.insert(f.spec.name).second) << f.spec.name;
    const Rec blank{};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.spec.name);
        const std::string value = written(f, full);
        // If both records wrote the same text, reading the row would change nothing, and the loop
        // below could not tell a row that fills the wrong member from a right one.
        ASSERT_NE(value, written(f, blank)) << "the full record must differ from the blank one here";
        // A fresh blank for each row, so that what an earlier row read cannot hide a mistake in
        // this one.
        Rec one = blank;
        json::Reader r(value);
        f.read(r, one);
        // Rows are told apart by address. After the x row of a VnpLayer is read, x must write -12
        // and the y row must still write the blank y, not 34.
        for (const auto& g : fields) EXPECT_EQ(written(g, one), written(g, &g == &f ? full : blank)) << g.spec.name;
    }
}

// The helper walks rows, so it cannot see a member that has none. The size comparisons at the end
// cover that for VnpLayer, TextSpec, Manifest and ProjLayer.
TEST(ProjectRecords, EachTableRowReadsAndWritesItsOwnMember) {
    expect_rows_own_their_members(full_run(), "TextRun");
    expect_rows_own_their_members(full_text(), "TextSpec");
    expect_rows_own_their_members(full_shape(), "ShapeSpec");
    expect_rows_own_their_members(full_canvas(), "Canvas");
    expect_rows_own_their_members(full_vnp_layer(), "VnpLayer");
    expect_rows_own_their_members(full_font(), "VnpFont");
    expect_rows_own_their_members(full_manifest(), "Manifest");
    expect_rows_own_their_members(full_proj_layer(), "ProjLayer");
    expect_rows_own_their_members(full_proj(), "Proj");
    // And no member is left without a row.
    EXPECT_EQ(record_fields<VnpLayer>().size(), json::member_count<VnpLayer>());
    EXPECT_EQ(record_fields<TextSpec>().size(), json::member_count<TextSpec>());
    EXPECT_EQ(record_fields<Manifest>().size(), json::member_count<Manifest>());
    EXPECT_EQ(record_fields<ProjLayer>().size(), json::member_count<ProjLayer>());
}

// Saved files must read the same in every version: member order and number forms are fixed.
TEST(ProjectRecords, WritersKeepTheirBytes) {
    const std::string manifest = write_manifest(full_manifest());
    EXPECT_EQ(
        minified(manifest),
        R"({"app":"Velunatrix","format":"vnp","version":1,"developer":"Velunatrix photo editor","saved_unix":1781234567,)"
        R"("canvas":{"width":1080,"height":720,"background":[250,240,230,255]},"layers":[{"name":"Title \"one\"",)"
        R"("kind":"Text","file":"layers/0002.png","x":-12,"y":34,"sx":1.25,"sy":-0.5,"rotation":33.3,"opacity":0.75,)"
        R"("visible":false,"locked":true,"blend":"SoftLight","text":{"text":"Line one\nTab\t\"quoted\" )"
        "\u09ac\u09be"
        R"(","font":4,"size":72.5,"color":[1,2,3,4],"align":"Right","outline":2.25,"outline_color":[9,8,7,6],)"
        R"("shadow":false,"background":[10,20,30,40],"letter_spacing":0.1,"line_height":1.5,"curve":-0.35,)"
        R"("font_name":"Outfit Bold","runs":[{"start":2,"end":7,"font_name":"Inter","color":[255,0,10,128],)"
        R"("bold":true,"underline":true},{"start":8,"end":9,"font_name":null,"color":[0,0,0,255],"bold":false,)"
        R"("underline":true}],"max_width":640.0,"font_padding":true,"line_extra":1e-7},"shape":{"kind":"Heart",)"
        R"("color":[9,19,29,200],"width":3.5,"fill":true,"a":[-1.5,2.0],"b":[40.25,3e13]},)"
        R"("original":"originals/0002.png","edits":["{\"tool\":\"adjust\",\"params\":{\"brightness\":0.5}}",)"
        R"("{\"tool\":\"blur\"}"],"raw":"{\"source\":\"x\"}"}],"fonts":[{"name":"Inter","file":"fonts/0001.ttf"}]})");
    // This is the length before minifying. The comparison above ignores whitespace between tokens,
    // so a changed indent would show up only here.
    EXPECT_EQ(manifest.size(), 2356u);
    // The legacy text is compared without minifying, so it must come out with no whitespace
    // between tokens. Whole floats keep their `.0` (640.0) and exponents carry no plus sign
    // (3e13).
    EXPECT_EQ(
        write_proj(full_proj()),
        R"({"app":"Velunatrix","format":2,"developer":"Velunatrix photo editor","width":64,"height":48,"layers":[)"
        R"({"name":"Star","kind":"Shape","x":5,"y":-6,"opacity":0.5,"visible":false,"blend":"Multiply","text":{)"
        R"("text":"Line one\nTab\t\"quoted\" )"
        "\u09ac\u09be"
        R"(","font":4,"size":72.5,"color":[1,2,3,4],"align":"Right","outline":2.25,"outline_color":[9,8,7,6],)"
        R"("shadow":false,"background":[10,20,30,40],"letter_spacing":0.1,"line_height":1.5,"curve":-0.35,)"
        R"("font_name":"Outfit Bold","runs":[{"start":2,"end":7,"font_name":"Inter","color":[255,0,10,128],)"
        R"("bold":true,"underline":true},{"start":8,"end":9,"font_name":null,"color":[0,0,0,255],"bold":false,)"
        R"("underline":true}],"max_width":640.0,"font_padding":true,"line_extra":1e-7},"png":"iVBORw0KGgo=",)"
        R"("sx":2.0,"sy":0.25,"rot":-90.0,"locked":true,"shape":{"kind":"Heart","color":[9,19,29,200],)"
        R"("width":3.5,"fill":true,"a":[-1.5,2.0],"b":[40.25,3e13]}}]})");
}

// Channels depend on x, on y and on the seed, so shifted, swapped or mixed-up pictures compare
// unequal. With seed 1, pixel (2, 1) is 27, 30, 3, 103.
RgbaBitmap pattern(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y,
                        {std::uint8_t(x * 13 + seed), std::uint8_t(y * 29 + seed), std::uint8_t(seed * 3),
                         std::uint8_t(100 + x + seed)});
    return b;
}

// A layer of this kind with every member away from its default.
Layer full_layer(LayerKind kind, int i) {
    static_assert(json::member_count<Layer>() == 18, "a new Layer member belongs in full_layer and the checks below");
    const auto n = std::uint8_t(i);
    // Size and position follow i, so layers that changed places would not match: i = 2 gives a 5 x
    // 4 picture at (-5, 6).
    Layer l = new_layer_from_image("Layer " + std::to_string(i), kind, pattern(3 + n, 2 + n, n), -3 - i, 4 + i);
    l.sx = 1.5f + float(i);
    l.sy = -0.25f;
    l.rotation = 12.5f * float(i + 1);
    // Steps of 1/16 are exact in a float, so the EXPECT_EQ on opacity needs no tolerance.
    l.opacity = 0.5f + 0.0625f * float(i);
    l.visible = false;
    l.locked = true;
    // Starts at 1 to skip the mode whose value is 0. 1 + i must still be a valid BlendMode for the
    // highest layer kind.
    l.blend = static_cast<BlendMode>(1 + i);
    l.text = full_text();
    l.text->text += std::to_string(i);
    l.shape = full_shape();
    l.shape->width += float(i);
    // One pixel narrower than the layer's own picture and made from another seed, so the two
    // cannot be taken for each other after opening.
    l.original = share_bitmap(pattern(2 + n, 3, std::uint8_t(n + 50)));
    l.edits = {"{\"tool\":\"blur\",\"n\":" + std::to_string(i) + "}", "{\"tool\":\"adjust\"}"};
    l.raw = "{\"source\":" + std::to_string(i) + "}";
    return l;
}

// a is the layer that was saved and b the one read back. with_extras is true for the archive; the
// legacy file drops original, edits and raw, and they must then come back empty.
void expect_same_layer(const Layer& a, const Layer& b, bool with_extras) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.kind, a.kind);
    // Fatal, because the next line dereferences the picture. It leaves this helper only; the
    // calling test goes on to the next layer.
    ASSERT_TRUE(b.bitmap);
    EXPECT_EQ(*b.bitmap, *a.bitmap);
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.y, a.y);
    EXPECT_EQ(b.sx, a.sx);
    EXPECT_EQ(b.sy, a.sy);
    EXPECT_EQ(b.rotation, a.rotation);
    EXPECT_EQ(b.opacity, a.opacity);
    EXPECT_EQ(b.visible, a.visible);
    EXPECT_EQ(b.locked, a.locked);
    EXPECT_EQ(b.blend, a.blend);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.shape, a.shape);
    // The id is not kept by a file: an opened layer gets a new one.
    EXPECT_NE(b.id, a.id);
    if (with_extras) {
        ASSERT_TRUE(b.original);
        EXPECT_EQ(*b.original, *a.original);
        EXPECT_EQ(b.edits, a.edits);
        EXPECT_EQ(b.raw, a.raw);
    } else {
        EXPECT_FALSE(b.original);
        EXPECT_TRUE(b.edits.empty());
        EXPECT_FALSE(b.raw);
    }
}

TEST(ProjectRecords, LayersOfEveryKindKeepEveryMember) {
    Document doc;
    doc.width = 40;
    doc.height = 30;
    for (int k = 0; k < kLayerKindCount; ++k) doc.layers.push_back(full_layer(static_cast<LayerKind>(k), k));

    // No fonts are supplied although the text layers name some; the save has to succeed all the
    // same.
    auto archive = write_project_archive(doc, FontLookup{});
    ASSERT_TRUE(archive.ok()) << archive.error();
    auto opened = read_project_archive(*archive);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_EQ(opened->document.layers.size(), doc.layers.size());
    EXPECT_EQ(opened->document.width, doc.width);
    EXPECT_EQ(opened->document.height, doc.height);
    for (std::size_t i = 0; i < doc.layers.size(); ++i)
        expect_same_layer(doc.layers[i], opened->document.layers[i], true);

    // Written from the same doc and not from the opened one, so a loss in the archive cannot carry
    // over into this half.
    auto legacy = write_legacy_project(doc);
    ASSERT_TRUE(legacy.ok()) << legacy.error();
    auto back = read_legacy_project(*legacy);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->layers.size(), doc.layers.size());
    for (std::size_t i = 0; i < doc.layers.size(); ++i) expect_same_layer(doc.layers[i], back->layers[i], false);
}

}  // namespace
}  // namespace vx

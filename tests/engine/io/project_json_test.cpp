// JSON forms of the document and project records: every member written in order, the object
// and array forms read back, the named defaults, and the messages of a refused read.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/io/project_json.hpp"
#include "tests/engine/io/records_fixture.hpp"

namespace vx {
namespace {

using records_fixture::full_text;

// Records are written to JSON text, read back and compared, and texts with gaps or errors are read
// to check defaults and messages. parse_as joins the record readers to the parser: the reader
// fills a value inside a callback, and a failed parse returns the error and drops whatever was
// filled so far. write_spec does the opposite step for text records. Manifests and the older
// project form have whole-text functions of their own, so their tests call those directly.
// Messages are compared by their beginning, because a position is added after them.
template <class T, class Read>
Result<T> parse_as(const std::string& text, Read read) {
    T value{};
    Status s = json::Reader::parse(text, [&](json::Reader& r) { value = read(r); });
    if (!s.ok()) return make_error(s.error());
    return value;
}

// Compact is the default since the tests search for pieces of text such as a name, colon and value
// with no blanks between.
std::string write_spec(const TextSpec& t, json::Layout layout = json::Layout::Compact) {
    json::Writer w(layout);
    write_text_spec(w, t);
    return w.take();
}

TEST(ProjectJsonText, RoundTripsInBothLayouts) {
    TextSpec t = full_text();
    t.text = "Tab\there \"quoted\" \x1b \u09ac\u09be";  // a control character among the escapes
    t.runs[1].color.reset();                            // and a run without its colour
    // The layout may change the blanks between tokens but not the value read back.
    for (json::Layout layout : {json::Layout::Compact, json::Layout::Pretty}) {
        auto back = parse_as<TextSpec>(write_spec(t, layout), read_text_spec);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, t);
    }
    std::string compact = write_spec(t);
    EXPECT_NE(compact.find("\"text\":\"Tab\\there \\\"quoted\\\" \\u001b \u09ac\u09be\""), std::string::npos);
    EXPECT_NE(compact.find("\"size\":72.5"), std::string::npos);
}

TEST(ProjectJsonText, AbsentValuesAreWrittenAsNullAndDefaultsFillIn) {
    TextSpec t = full_text();
    t.background.reset();
    t.font_name.reset();
    t.max_width.reset();
    t.runs.clear();
    // JSON has no NaN, so this number is written as null.
    t.outline = std::nanf("");
    std::string s = write_spec(t);
    EXPECT_NE(s.find("\"background\":null"), std::string::npos);
    EXPECT_NE(s.find("\"outline\":null"), std::string::npos);
    EXPECT_NE(s.find("\"runs\":[]"), std::string::npos);
    // The closing brace in the search text fixes line_extra as the last member. The small number
    // is written in exponent form.
    EXPECT_NE(s.find("\"max_width\":null,\"font_padding\":true,\"line_extra\":1e-7}"), std::string::npos);

    // Ten of the 17 members, the ones that must be present. The other seven are background, curve,
    // font_name, runs, max_width, font_padding and line_extra, and they take defaults.
    const std::string required =
        "{\"text\":\"hi\",\"font\":1,\"size\":96,\"color\":[1,2,3,4],\"align\":\"Center\",\"outline\":0,"
        "\"outline_color\":[0,0,0,255],\"shadow\":true,\"letter_spacing\":0,\"line_height\":1.2}";
    auto min = parse_as<TextSpec>(required, read_text_spec);
    ASSERT_TRUE(min.ok()) << min.error();
    EXPECT_FALSE(min->background);
    EXPECT_EQ(min->curve, 0.0f);
    EXPECT_FALSE(min->font_name);
    EXPECT_TRUE(min->runs.empty());
    EXPECT_FALSE(min->max_width);
    // Absent padding reads as false, so a text that needs it must say so.
    EXPECT_FALSE(min->font_padding);
    EXPECT_EQ(min->size, 96.0f);
    // The size was read from the integer 96 but is written as 96.0, because the field is a float.
    EXPECT_EQ(write_spec(*min).find("\"size\":96.0") != std::string::npos, true);

    // A run needs its start and end; font and colour stay unset and both flags are off.
    auto run = parse_as<TextRun>("{\"start\":2,\"end\":5}", read_text_run);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(*run, (TextRun{2, 5, {}, {}, false, false}));
}

TEST(ProjectJsonText, RefusedReadsGiveTheirMessages) {
    struct Case {
        std::string text;
        std::string message;  // the start of the message; the position follows
    };
    // The last five required members, shared by the cases that must get past the earlier ones
    // before they fail or that fail for one reason in the middle.
    const std::string tail =
        ",\"outline\":0,\"outline_color\":[0,0,0,255],\"shadow\":true,\"letter_spacing\":0,\"line_height\":1}";
    // The first case lacks both text and size, and the message names text, the earlier member. A
    // repeated member is refused at once, before missing ones are looked for. Variant names are
    // compared with case, and a colour channel of 256 is refused, not wrapped or cut.
    std::vector<Case> cases = {
        {"{\"font\":1,\"color\":[1,2,3,4],\"align\":\"Left\"" + tail, "missing field `text`"},
        {"{\"text\":\"a\",\"text\":\"b\"}", "duplicate field `text`"},
        {"{\"text\":\"a\",\"font\":1,\"size\":1,\"color\":[1,2,3,4],\"align\":\"center\"" + tail,
         "unknown variant `center`, expected one of `Left`, `Center`, `Right`"},
        {"{\"text\":\"a\",\"font\":1,\"size\":1,\"color\":[1,2,3],\"align\":\"Left\"" + tail,
         "invalid length 3, expected an array of length 4"},
        {"{\"text\":\"a\",\"font\":1,\"size\":1,\"color\":[1,2,3,256],\"align\":\"Left\"" + tail,
         "invalid value: integer `256`, expected u8"},
        {"{\"text\":\"a\",\"font\":-1}", "invalid value: integer `-1`, expected u64"},
        {"[\"a\",1,2,[1,2,3,4],\"Left\",0,[0,0,0,0],true]",
         "invalid length 8, expected struct TextSpec with 17 elements"},
        {"5", "invalid type: integer `5`, expected struct TextSpec"},
        {"null", "invalid type: null, expected struct TextSpec"},
    };
    for (const Case& c : cases) {
        auto r = parse_as<TextSpec>(c.text, read_text_spec);
        ASSERT_FALSE(r.ok()) << c.text;
        // Cutting the error to the length of the expected text leaves out the position, which is
        // checked on its own in the next line.
        EXPECT_EQ(r.error().substr(0, c.message.size()), c.message) << c.text;
        EXPECT_NE(r.error().find(" at line 1 column "), std::string::npos) << r.error();
    }
    // In the array form the ninth element must be there, and null means no background.
    auto arr = parse_as<TextSpec>("[\"a\",1,2,[1,2,3,4],{\"Right\":null},0,[0,0,0,0],true,null,0,1]", read_text_spec);
    ASSERT_TRUE(arr.ok()) << arr.error();
    // An enum is also accepted as an object with the variant as its name and null as its value.
    // The array has 11 elements, so the last six members take their defaults.
    EXPECT_EQ(arr->align, TextAlign::Right);
    EXPECT_FALSE(arr->background);
}

TEST(ProjectJsonShape, RoundTripAndArrayLength) {
    // The numbers try the float forms: a fraction, a large value written as 1e13, a negative whole
    // number written as -3.0, and zero.
    ShapeSpec s{ShapeKind::Heart, {1, 2, 3, 4}, 2.5f, true, {0.25f, 1e13f}, {-3.0f, 0.0f}};
    json::Writer w(json::Layout::Pretty);
    write_shape_spec(w, s);
    // The pretty form is compared in full: two blanks for each level, one array element per line
    // and no newline at the end.
    EXPECT_EQ(w.str(),
              "{\n  \"kind\": \"Heart\",\n  \"color\": [\n    1,\n    2,\n    3,\n    4\n  ],\n  \"width\": 2.5,\n"
              "  \"fill\": true,\n  \"a\": [\n    0.25,\n    1e13\n  ],\n  \"b\": [\n    -3.0,\n    0.0\n  ]\n}");
    auto back = parse_as<ShapeSpec>(w.str(), read_shape_spec);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, s);
    // The sixth element, point b, is missing and has no default, so the array is refused.
    auto five = parse_as<ShapeSpec>("[\"Rect\",[1,2,3,4],1,true,[0,0]]", read_shape_spec);
    ASSERT_FALSE(five.ok());
    // 59 is the length of the expected message without the position after it.
    EXPECT_EQ(five.error().substr(0, 59), "invalid length 5, expected struct ShapeSpec with 6 elements");
}

TEST(ProjectJsonManifest, RecordsAndTheirDefaults) {
    Manifest m;
    m.app = "Velunatrix";
    m.format = "vnp";
    m.version = 1;
    m.developer = "dev";
    m.saved_unix = 1700000000;
    m.canvas = {1080, 720, Rgba{255, 255, 255, 255}};
    VnpLayer l;
    l.name = "Text";
    l.kind = LayerKind::Text;
    l.file = "layers/0001.png";
    l.x = -5;
    l.text = full_text();
    l.original = "originals/0001.png";
    // An edit is itself JSON text but is stored as a string, so it must come back unchanged to the
    // character and is not parsed here.
    l.edits = {"{\"tool\":\"adjust\",\"params\":{}}"};
    l.raw = "{\"k\":1}";
    m.layers = {l};
    m.fonts = {{"Inter", "fonts/0001.ttf"}};
    std::string text = write_manifest(m);
    // The first 44 characters hold the opening brace and the first two members, which fixes their
    // order and indentation.
    EXPECT_EQ(text.substr(0, 44), "{\n  \"app\": \"Velunatrix\",\n  \"format\": \"vnp\",\n");
    EXPECT_EQ(text.back(), '}');
    // The inner quotes are escaped, which shows that the edit is written as a string and not as a
    // nested object.
    EXPECT_NE(text.find("\"edits\": [\n        \"{\\\"tool\\\":\\\"adjust\\\",\\\"params\\\":{}}\"\n      ]"),
              std::string::npos);
    auto back = read_manifest(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->layers[0].text, l.text);
    EXPECT_EQ(back->layers[0].edits, l.edits);
    EXPECT_EQ(back->layers[0].raw, l.raw);
    EXPECT_EQ(back->canvas.background, m.canvas.background);
    EXPECT_EQ(back->fonts[0].file, "fonts/0001.ttf");

    // The unknown member extra is skipped, nested values included. Developer, save time and fonts
    // are absent and must not cause an error.
    auto minimal = read_manifest(
        "{\"app\":\"Velunatrix\",\"format\":\"vnp\",\"version\":1,\"extra\":[1,{}],\"canvas\":{\"width\":2,\"height\":3},"
        "\"layers\":[{\"name\":\"a\",\"kind\":\"Photo\",\"file\":\"f\",\"x\":1,\"y\":2}]}");
    ASSERT_TRUE(minimal.ok()) << minimal.error();
    const VnpLayer& ml = minimal->layers[0];
    // Scale and opacity default to 1 and visible to true. Defaults of zero would make layers that
    // leave these members out disappear.
    EXPECT_EQ(ml.sx, 1.0f);
    EXPECT_EQ(ml.opacity, 1.0f);
    EXPECT_TRUE(ml.visible);
    EXPECT_EQ(ml.blend, BlendMode::Normal);
    EXPECT_FALSE(minimal->canvas.background);
    EXPECT_TRUE(minimal->fonts.empty());
    EXPECT_EQ(minimal->developer, "");

    struct Case {
        std::string text;
        std::string start;
    };
    // The first case has three elements but reports length 5: developer and save time, the fourth
    // and fifth, may be absent, and the canvas after them may not. The null cases show that a
    // default covers an absent member, not one written as null. Text after the closing brace is
    // refused as well.
    std::vector<Case> refused = {
        {"[\"Velunatrix\",\"vnp\",1]", "invalid length 5, expected struct Manifest with 8 elements"},
        {"{\"app\":\"Velunatrix\",\"format\":\"vnp\",\"version\":1,\"canvas\":{\"width\":2,\"height\":3},"
         "\"layers\":[{\"name\":\"a\",\"kind\":\"Photo\",\"file\":\"f\",\"x\":1,\"y\":2,\"sx\":null}]}",
         "invalid type: null, expected f32"},
        {"{\"app\":\"Velunatrix\",\"format\":\"vnp\",\"version\":1,\"canvas\":{\"width\":2,\"height\":3},"
         "\"layers\":[{\"name\":\"a\",\"kind\":\"Photo\",\"file\":\"f\",\"x\":1}]}",
         "missing field `y`"},
        {"{\"app\":\"Velunatrix\",\"format\":\"vnp\",\"version\":1,\"canvas\":{\"width\":2,\"height\":3},\"layers\":{}}",
         "invalid type: map, expected a sequence"},
        {"{\"app\":\"Velunatrix\",\"format\":\"vnp\",\"version\":1,\"canvas\":{\"width\":2,\"height\":3},\"layers\":[],"
         "\"fonts\":null}",
         "invalid type: null, expected a sequence"},
        {"{\"app\":\"Velunatrix\",\"format\":\"vnp\",\"version\":1,\"canvas\":{\"width\":2,\"height\":3},\"layers\":[]} x",
         "trailing characters"},
    };
    // ASSERT stops at the first text that is wrongly accepted, since r.error() would have nothing
    // to give.
    for (const Case& c : refused) {
        auto r = read_manifest(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().substr(0, c.start.size()), c.start) << r.error();
    }
}

TEST(ProjectJsonLegacy, ProjRoundTripAndLayerDefaults) {
    Proj p;
    p.app = "Velunatrix";
    p.format = 2;
    p.developer = "d";
    p.width = 10;
    p.height = 20;
    ProjLayer l;
    l.name = "L";
    l.kind = LayerKind::Shape;
    l.png = "AAAA";
    l.shape = ShapeSpec{};
    l.rot = 45.0f;
    p.layers = {l};
    std::string text = write_proj(p);
    // This form is written compactly. The check works because none of the strings put into p
    // contains a blank.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    auto back = read_proj(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->layers[0].rot, 45.0f);
    EXPECT_TRUE(back->layers[0].shape);

    // The layer has eight members and the remaining six take defaults. Format 7 is read without
    // complaint, so this function does not judge the number.
    auto eight = read_proj(
        "{\"app\":\"Velunatrix\",\"format\":7,\"developer\":\"\",\"width\":1,\"height\":1,\"layers\":[{\"name\":\"a\","
        "\"kind\":\"Photo\",\"x\":0,\"y\":0,\"opacity\":1,\"visible\":true,\"blend\":\"Normal\",\"png\":\"\"}]}");
    ASSERT_TRUE(eight.ok()) << eight.error();
    EXPECT_EQ(eight->layers[0].sx, 1.0f);
    EXPECT_FALSE(eight->layers[0].locked);
    EXPECT_FALSE(eight->layers[0].text);

    // In the array form the layer's eight elements are accepted, the null among them, but the
    // ninth has no default and its absence refuses the whole text.
    auto short_layer = read_proj(
        "{\"app\":\"Velunatrix\",\"format\":7,\"developer\":\"\",\"width\":1,\"height\":1,"
        "\"layers\":[[\"a\",\"Photo\",0,0,1,true,\"Normal\",null]]}");
    ASSERT_FALSE(short_layer.ok());
    // The number in the message is the position where reading stopped, counted from 0, and 60 is
    // the length of the message without the line and column.
    EXPECT_EQ(short_layer.error().substr(0, 60), "invalid length 8, expected struct ProjLayer with 14 elements");
}

}  // namespace
}  // namespace vx

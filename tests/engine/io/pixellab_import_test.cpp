// The PixelLab import on synthetic archives: layers, raw JSON, warnings and status, canvas
// sizes, object lists and every failure, and the archive reader's hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "engine/core/assets.hpp"
#include "engine/io/pixellab_import.hpp"
#include "engine/io/pixellab_picture.hpp"
#include "engine/text/rich_text.hpp"
#include "tests/engine/io/pixellab_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::plab_json;
using test::PlabArchive;

// The import helpers chain read_pixellab_archive and import_pixellab, which leaves the font
// registry alone. Tests that call read_project_archive instead check what that adds: registered
// fonts, the status text, the lines on stderr and the best-effort opening.
class PixellabImport : public testing::Test {
protected:
    void SetUp() override {
        // No user fonts folder: the app font of the sample stays missing.
        setenv("APPDATA", (fs::temp_directory_path() / "vx-plab-import-none").string().c_str(), 1);
    }
    void TearDown() override { unsetenv("APPDATA"); }

    // Errors of the archive reader get the prefix "read: ", so they can't pass for an import error
    // in the tests that compare whole messages.
    static Result<PixelLabImportResult> import(const PlabArchive& a) {
        auto entries = read_pixellab_archive(a.zip());
        if (!entries.ok()) return make_error("read: " + entries.error());
        return import_pixellab(*entries);
    }
    // The archive holds nothing but the manifest, so a picture or embedded font the JSON refers to
    // is missing by construction.
    static Result<PixelLabImportResult> import_json(const std::string& data_plab) {
        PlabArchive a;
        a.add("data.plab", data_plab);
        return import(a);
    }
    // Gives a fixed word for success, so one string comparison covers both outcomes and prints the
    // error text when an import fails unexpectedly.
    static std::string failure(const std::string& data_plab) {
        auto r = import_json(data_plab);
        return r.ok() ? "(imported)" : r.error();
    }
};

TEST_F(PixellabImport, SampleBecomesLayersInOrder) {
    auto r = import(test::sample_plab_archive());
    ASSERT_TRUE(r.ok()) << r.error();
    const Document& d = r->document;
    EXPECT_EQ(d.width, 1600u);
    EXPECT_EQ(d.height, 1600u);
    // A width of 0 marks the text layers: their box depends on the font's measurements and is
    // checked against a fresh rendering further down.
    const struct {
        const char* name;
        LayerKind kind;
        std::int32_t x, y;
        std::uint32_t w, h;
        float rotation, opacity;
        bool visible, locked;
    } expected[] = {
        {"Background photo", LayerKind::Background, 0, 0, 1600, 1600, 0.0f, 1.0f, true, false},
        {"Image 1", LayerKind::Photo, 20, 40, 60, 40, 15.0f, 0.8f, true, false},
        {"Sticker 2", LayerKind::Sticker, 194, 94, 44, 44, 0.0f, 1.0f, true, true},
        {"Shape 3", LayerKind::Shape, 400, 600, 80, 40, 0.0f, 1.0f, false, false},
        {"Helloworld", LayerKind::Text, 0, 0, 0, 0, -10.0f, 0.5f, true, false},
        {"Tilt", LayerKind::Text, 0, 0, 0, 0, 0.0f, 1.0f, true, false},
    };
    // Has to stop the test on a mismatch, because the loop below indexes the table with the
    // document's layer count.
    ASSERT_EQ(d.layers.size(), std::size(expected));
    for (std::size_t i = 0; i < d.layers.size(); ++i) {
        const Layer& l = d.layers[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(l.name, e.name);
        EXPECT_EQ(l.kind, e.kind);
        if (e.w) {
            EXPECT_EQ(l.x, e.x);
            EXPECT_EQ(l.y, e.y);
            EXPECT_EQ(l.width(), e.w);
            EXPECT_EQ(l.height(), e.h);
        }
        EXPECT_EQ(l.rotation, e.rotation);
        EXPECT_FLOAT_EQ(l.opacity, e.opacity);
        EXPECT_EQ(l.visible, e.visible);
        EXPECT_EQ(l.locked, e.locked);
        EXPECT_EQ(l.sx, 1.0f);
        EXPECT_TRUE(l.edits.empty());
        EXPECT_FALSE(l.original);
        ASSERT_TRUE(l.raw.has_value());
    }

    // The key colour is gone from the picture's first column, the overlay reddened the rest.
    const RgbaBitmap& image = *d.layers[1].bitmap;
    EXPECT_EQ(image.pixel(0, 20)[3], 0);
    EXPECT_GT(image.pixel(40, 20)[0], 120);
    // The stand-in oval is green with transparent corners; the outline is blue.
    EXPECT_EQ(d.layers[3].bitmap->pixel(40, 20), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(d.layers[3].bitmap->pixel(0, 0)[3], 0);
    EXPECT_EQ(d.layers[2].bitmap->pixel(22, 3), (Rgba{0, 0, 255, 255}));

    const TextSpec& title = *d.layers[4].text;
    EXPECT_EQ(title.text, "Hello\nworld");
    // PixelLab's 40 is the em of DejaVu Sans Bold; a layer's size is that font's
    // ascender-to-descender height, 2384/2048 of its em.
    EXPECT_FLOAT_EQ(title.size, 40.0f * 2384.0f / 2048.0f);
    EXPECT_EQ(title.align, TextAlign::Center);
    EXPECT_EQ(title.color, (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(title.font_name, "pixellab:DejaVu Sans Bold");
    EXPECT_EQ(title.outline, 4.0f);
    // Offsets start at 0 and the end is exclusive: the first word is 0 to 5, the line break sits
    // at 5 and the second word is 6 to 11. Colour, font and the two flags come as separate runs,
    // so two runs cover each word here.
    EXPECT_EQ(title.runs, (std::vector<TextRun>{
                              TextRun{0, 5, std::nullopt, Rgba{255, 0, 0, 255}, false, false},
                              TextRun{6, 11, std::string("Roboto"), std::nullopt, false, false},
                              TextRun{0, 5, std::nullopt, std::nullopt, true, false},
                              TextRun{6, 11, std::nullopt, std::nullopt, false, true},
                          }));
    ASSERT_EQ(r->fonts.size(), 1u);
    EXPECT_EQ(r->fonts[0].name, "pixellab:DejaVu Sans Bold");
    // Texts are drawn with the import's own fonts; the text block's corner lands on the object.
    const RichTextImage drawn = render_text(title, r->fonts);
    EXPECT_EQ(*d.layers[4].bitmap, drawn.bitmap);
    // Without the import's fonts the name has to be unknown to the renderer. The registry lasts as
    // long as the process, and the round-trip and hand-over tests below register this very name,
    // so this check depends on running before them.
    EXPECT_NE(drawn.bitmap, render_text(title).bitmap) << "the embedded font is not registered yet";
    // The block starts some way inside the bitmap. Subtracting that offset puts the text itself,
    // not the bitmap's edge, at the object's position of 100, 800.
    EXPECT_EQ(d.layers[4].x, std::lround(100.0f - drawn.block_left));
    EXPECT_EQ(d.layers[4].y, std::lround(800.0f - drawn.block_top));
    const TextSpec& tilt = *d.layers[5].text;
    const RichTextImage flat = render_text(tilt, r->fonts);
    EXPECT_EQ(d.layers[5].x, std::lround(600.0f - flat.block_left)) << "left and right edges stay upright";
    // The tilt is drawn into the pixels: the height differs from the flat rendering, while the
    // layer's rotation stays 0 in the table above.
    EXPECT_NE(d.layers[5].height(), flat.bitmap.height);
    EXPECT_TRUE(r->thumbnail.has_value());

    const std::string folder = (fs::temp_directory_path() / "vx-plab-import-none" / "Velunatrix" / "fonts").string();
    // The order is part of the contract. Warnings about single objects come first, in layer order,
    // then listed objects that aren't stored, then stored ones that aren't listed. Settings that
    // aren't rendered are gathered into one last line, sorted by their text.
    EXPECT_EQ(r->warnings,
              (std::vector<std::string>{
                  "shape3: picture  missing \u2014 redrawn as a plain oval",
                  "font \"Kalpurush\" is a PixelLab app font that isn't stored in the project \u2014 using a "
                  "fallback (put Kalpurush.ttf in " +
                      folder + " to use it)",
                  "object ghost listed but not stored",
                  "object spare stored but not listed \u2014 left out",
                  "not rendered yet (kept in the layer data): root.effectBrightnessEnabled, "
                  "root.effectNoiseEnabled, shape3.shapeRotationX, shape3.zzUnknown (unknown key), "
                  "text1.textItalic",
              }));
    // Five objects are the six layers without the background; ghost and spare became no layer and
    // aren't counted.
    EXPECT_EQ(pixellab_import_status(*r),
              "Imported PixelLab project: 5 object(s) as editable layers. 1 PixelLab app font(s) aren't stored in the "
              "file \u2014 using fallbacks (add them to " +
                  folder + "). Some effects aren't rendered yet; their settings are kept.");
}

TEST_F(PixellabImport, RawJsonKeepsTheSourceWithSortedKeys) {
    // The input has its keys out of order and holds numbers that are easy to lose: 1e2 comes back
    // as 100.0, -0.0 keeps its sign, and whole numbers such as 1 and -3 gain no decimal point. The
    // control character and the quote have to come back escaped.
    const std::string plab =
        R"({"z":[1,2.5,-3,1e2,"\u0001"],"bgWidth":1080,"objectsIds":["shape9"],"a":{"y":null,"b":true},)"
        R"("objectsBundle":{"shape9":{"shapeY":0.0,"shapeX":-0.0,"k":"q\"uote"}}})";
    auto r = import_json(plab);
    ASSERT_TRUE(r.ok()) << r.error();
    // The root text leaves out objectsBundle, since each object's JSON goes into its own layer
    // below; objectsIds stays.
    EXPECT_EQ(r->root_json,
              R"({"a":{"b":true,"y":null},"bgWidth":1080,"objectsIds":["shape9"],"z":[1,2.5,-3,100.0,"\u0001"]})");
    // The background layer carries the root text unchanged inside a wrapper, so the two have to
    // match byte for byte.
    EXPECT_EQ(*r->document.layers[0].raw, "{\"pixellab_root\":" + r->root_json + "}");
    EXPECT_EQ(*r->document.layers[1].raw,
              R"({"object":{"k":"q\"uote","shapeX":-0.0,"shapeY":0.0},"pixellab_id":"shape9"})");
    EXPECT_EQ(r->document.layers[1].name, "Image 9");
    // Only the last warning is compared, as the gathered line about unrendered settings comes
    // after the others.
    EXPECT_EQ(r->warnings.back(), "not rendered yet (kept in the layer data): shape9.k (unknown key)");
}

TEST_F(PixellabImport, CanvasSizeScalesTheLongerSideIntoRange) {
    // Both sides share one factor that brings the longer one into 1600 to 4096. 1200 x 5000
    // shrinks by 4096/5000 to 983.04 x 4096, rounded to 983; 100 x 50 grows by 16 to 1600 x 800;
    // 4096 x 2000 already fits. A width of 0 or -7 ends as 1, and a root that isn't an object gets
    // the default square.
    const struct {
        const char* root;
        std::uint32_t w, h;
    } cases[] = {
        {R"({})", 1600, 1600},
        {R"({"bgWidth":1080,"bgHeight":1080})", 1600, 1600},
        {R"({"bgWidth":1200,"bgHeight":5000})", 983, 4096},
        {R"({"bgWidth":4096,"bgHeight":2000})", 4096, 2000},
        {R"({"bgWidth":100,"bgHeight":50})", 1600, 800},
        {R"({"bgWidth":0})", 1, 1600},
        {R"({"bgWidth":-7,"bgHeight":"1080"})", 1, 1600},
        {R"([1,2])", 1600, 1600},
        {R"(42)", 1600, 1600},
    };
    for (const auto& c : cases) {
        auto r = import_json(c.root);
        ASSERT_TRUE(r.ok()) << c.root << ": " << r.error();
        EXPECT_EQ(r->document.width, c.w) << c.root;
        EXPECT_EQ(r->document.height, c.h) << c.root;
        ASSERT_EQ(r->document.layers.size(), 1u);
    }
    // A root that is an array is no error: it imports without warnings as a white background, and
    // its JSON is still kept in that layer.
    auto arr = import_json("[1,2]");
    EXPECT_TRUE(arr->warnings.empty());
    EXPECT_EQ(*arr->document.layers[0].raw, R"({"pixellab_root":[1,2]})");
    EXPECT_EQ(arr->document.layers[0].bitmap->pixel(7, 7), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(arr->document.layers[0].name, "Background colour");
}

TEST_F(PixellabImport, BackgroundsFallBackToTheirColourWithAWarning) {
    auto g = import(test::gradient_plab_archive());
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->document.layers[0].name, "Background gradient");
    EXPECT_EQ(g->document.layers[0].bitmap->pixel(0, 0), (Rgba{255, 0, 0, 255}));
    // As 32 bits, -16776961 is 0xFF0000FF, alpha first, which gives the opaque blue expected
    // below. The type may be a string and loses its fraction, so "7.9" is reported as 7. Type 2
    // with a gradient text that can't be read gets the same message as an unknown type.
    const struct {
        const char* root;
        const char* warning;
    } cases[] = {
        {R"({"bgType":4,"bgColor":-16776961,"bgPhotoSrc":{"imgSrcPath":"res/none.png"}})",
         "background photo missing from the file \u2014 using the background colour"},
        {R"({"bgType":"7.9","bgColor":-16776961})", "background type 7 not understood \u2014 using the colour"},
        {R"({"bgType":2,"bgColor":-16776961,"bgGradientV2":"a;b;c"})",
         "background type 2 not understood \u2014 using the colour"},
    };
    for (const auto& c : cases) {
        auto r = import_json(c.root);
        ASSERT_TRUE(r.ok()) << c.root;
        EXPECT_EQ(r->document.layers[0].name, "Background colour");
        EXPECT_EQ(r->document.layers[0].bitmap->pixel(0, 0), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(r->warnings, std::vector<std::string>{c.warning});
    }
}

TEST_F(PixellabImport, ObjectListsDecideWhatIsImportedAndInWhichOrder) {
    // No id list is given here, so the objects go by their ids as text, not as numbers: shape10
    // comes before shape2 because 1 sorts before 2.
    const std::string two = R"("shape10":{"shapeX":1},"shape2":{"shapeX":2})";
    auto sorted = import_json(plab_json("", two, ""));
    ASSERT_TRUE(sorted.ok());
    ASSERT_EQ(sorted->document.layers.size(), 3u);
    EXPECT_EQ(sorted->document.layers[1].name, "Image 10");
    EXPECT_EQ(sorted->document.layers[2].name, "Image 2");

    // With a list, the list decides. The number 1 in it is passed over without a warning, the
    // repeated shape2 becomes two layers with a warning each, and shape10 is left out because
    // nothing lists it.
    auto listed = import_json(plab_json("", two, R"("shape2",1,"shape2","nope")"));
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->document.layers.size(), 3u);
    EXPECT_EQ(listed->document.layers[1].name, "Image 2");
    EXPECT_EQ(listed->document.layers[2].name, "Image 2");
    EXPECT_EQ(listed->warnings, (std::vector<std::string>{"shape2: picture  missing \u2014 redrawn as a plain rect",
                                                          "shape2: picture  missing \u2014 redrawn as a plain rect",
                                                          "object nope listed but not stored",
                                                          "object shape10 stored but not listed \u2014 left out"}));

    auto ids_only = import_json(R"({"objectsIds":["a"]})");
    ASSERT_TRUE(ids_only.ok());
    EXPECT_EQ(ids_only->warnings, std::vector<std::string>{"object a listed but not stored"});

    // Sorted by id the objects are shape, shapes7, shapeshape and x, although they are stored in
    // another order. The layer name drops each "shape" from the id, so shapeshape leaves nothing
    // after "Image " and shapes7 leaves s7. The array stored under shape still becomes a layer.
    auto names =
        import_json(plab_json("", R"("shapeshape":{},"shape":[],"x":{}, "shapes7":{"shapeImageShapeType":3})", ""));
    ASSERT_TRUE(names.ok());
    std::vector<std::string> got;
    for (const Layer& l : names->document.layers) got.push_back(l.name);
    EXPECT_EQ(got, (std::vector<std::string>{"Background colour", "Image ", "Sticker s7", "Image ", "Image x"}));
}

TEST_F(PixellabImport, TooManyObjectsFailEitherWay) {
    // Builds a list of n distinct ids, o0 onwards, with no objects stored for them; bundle below
    // does the reverse and stores n objects without listing them.
    auto ids = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + "\"o" + std::to_string(i) + "\"";
        return s;
    };
    auto bundle = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(i ? "," : "") + "\"o" + std::to_string(i) + "\":{\"shapeWidth\":1}";
        return s;
    };
    // The limit lies between 511 and 512 and holds for listed and stored objects separately. The
    // last case lists a single id but stores 512 objects, so the stored count fails the import
    // even where nearly all of them would be left out.
    EXPECT_EQ(failure(plab_json("", "", ids(511))), "(imported)");
    EXPECT_EQ(failure(plab_json("", "", ids(512))), "PixelLab project contains too many objects");
    EXPECT_EQ(failure(plab_json("", bundle(511), "")), "(imported)");
    EXPECT_EQ(failure(plab_json("", bundle(512), "\"o1\"")), "PixelLab project contains too many objects");
}

TEST_F(PixellabImport, FailuresNameTheirCause) {
    // In the two budget cases, an 800 container doubles each size, so 16384 x 500 becomes 32768 x
    // 1000, or 32,768,000 pixels; the seven pictures a to g come to 229,376,000. The JSON
    // positions count from 1: the first broken manifest ends at its 11th character, and the nested
    // arrays stop at the 128th bracket of 200.
    const struct {
        std::string plab;
        const char* message;
    } cases[] = {
        {plab_json("", R"("s":{"shapeRotation":2000000})", ""),
         "A layer position or transform exceeds the supported import range"},
        {plab_json("", R"("s":{"shapeX":600000})", ""),
         "A layer position or transform exceeds the supported import range"},
        // Six pictures of 32768 x 1000 pass the dimension rule but not the layer budget.
        {plab_json(
             "",
             R"("a":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},"b":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},)"
             R"("c":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},"d":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},)"
             R"("e":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},"f":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},)"
             R"("g":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500})",
             ""),
         "Total PixelLab layers exceed the supported import size"},
        // Over the budget and out of range: the range message comes first, as the layer's own checks give it.
        {plab_json(
             "",
             R"("a":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},"b":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},)"
             R"("c":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},"d":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},)"
             R"("e":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},"f":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500},)"
             R"("g":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16384,"shapeHeight":500,"shapeRotation":1e7})",
             ""),
         "A layer position or transform exceeds the supported import range"},
        {"{\"bgWidth\":", "data.plab isn't valid JSON: EOF while parsing a value at line 1 column 11"},
        {std::string(200, '[') + std::string(200, ']'),
         "data.plab isn't valid JSON: recursion limit exceeded at line 1 column 128"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.plab), c.message) << c.plab.substr(0, 120);

    PlabArchive none;
    // The file name has to match as a whole, so data.plab.bak isn't taken for the manifest.
    none.add("data.plab.bak", "{}").add("res/x.png", "x");
    EXPECT_EQ(import(none).error(), "no data.plab in this file");
    PlabArchive big;
    // 16,777,216 spaces are at the size limit but hold no JSON value. An error from the parser
    // therefore proves that the member was read and not refused for its size.
    big.add("data.plab", Bytes((16u << 20), ' '));
    EXPECT_EQ(import(big).error().rfind("data.plab isn't valid JSON: ", 0), 0u) << "16 MiB exactly is read";
}

TEST_F(PixellabImport, TheFirstManifestInDirectoryOrderIsTaken) {
    PlabArchive a;
    // The heights tell which manifest was used: b gives 1600 and a would give 800. Since b wins,
    // the order of adding counts and not the alphabet.
    a.add("b/data.plab", R"({"bgWidth":100,"bgHeight":100})").add("a/data.plab", R"({"bgWidth":100,"bgHeight":50})");
    for (int run = 0; run < 3; ++run) {
        auto r = import(a);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->document.height, 1600u);
    }
    // A manifest at the top level goes before those in folders even when it was added last: 100 x
    // 25 grows by 16, which gives the height 400.
    a.add("data.plab", R"({"bgWidth":100,"bgHeight":25})");
    EXPECT_EQ(import(a)->document.height, 400u);
}

TEST_F(PixellabImport, PicturesAndTextsBeyondTheLimitsAreSkippedWithAWarning) {
    // The ids sort in the order written here. Edge doubles to 32760, just under the 32768 that
    // passes the dimension rule in the failure test, so only its outline goes over. Grey carries a
    // huge crop value that must have no effect on a shape, and kept holds "0", which counts as no
    // strokes, unlike the value in erased.
    const std::string objects =
        R"("big":{"shapeWidth":40000,"shapeImageSrc":{"imgSrcPath":"res/p.png"}},)"
        R"("edge":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":16380,"shapeHeight":10,"shapeStrokeEnabled":true,"shapeStrokeWidth":5},)"
        R"("grey":{"shapeOldContainerWidth":800,"shapeOldContainerHeight":800,"shapeWidth":10,"shapeHeight":10,"shapeImageShapeType":"5","shapeImageCropInfo":{"cropInfoPorLeft":50000}},)"
        R"("huge":{"textTextString":"wide text","textTextSize":5000},)"
        R"("flat":{"textTextString":"x","textPerEn":true},)"
        R"("erased":{"shapeBmpErMa":"strokes"},"kept":{"shapeBmpErMa":"0"})";
    auto r = import_json(plab_json("", objects, ""));
    ASSERT_TRUE(r.ok()) << r.error();
    std::vector<std::string> names;
    for (const Layer& l : r->document.layers) names.push_back(l.name);
    // Big and huge leave no layer at all, while their neighbours keep their order; an object
    // beyond the limits doesn't fail the import.
    EXPECT_EQ(names, (std::vector<std::string>{"Background colour", "Image edge", "Image erased", "x", "Shape grey",
                                               "Image kept"}));
    const Layer& edge = r->document.layers[1];
    EXPECT_EQ(edge.width(), 32760u) << "outline skipped, the picture kept";
    const Layer& flat = r->document.layers[3];
    // The text stays a layer although its drawing comes down to a blank 1 x 1 bitmap, and it
    // causes no warning.
    EXPECT_EQ(*flat.bitmap, RgbaBitmap(1, 1));
    EXPECT_EQ(r->document.layers[4].width(), 20u) << "a shape ignores the crop record";
    EXPECT_EQ(r->document.layers[4].bitmap->pixel(0, 0), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(r->warnings, (std::vector<std::string>{
                               "big: shape exceeds the supported import size and was skipped",
                               "edge: picture  missing \u2014 redrawn as a plain rect",
                               "edge: outline exceeds the supported import size and was skipped",
                               "erased: picture  missing \u2014 redrawn as a plain rect",
                               "grey: picture  missing \u2014 redrawn as a plain rect",
                               "huge: text exceeds the supported import size and was skipped",
                               "kept: picture  missing \u2014 redrawn as a plain rect",
                               "not rendered yet (kept in the layer data): erased.shapeBmpErMa (eraser strokes)",
                           }));
}

TEST_F(PixellabImport, FontsReachTheRegistryOnlyFromASuccessfulOpenAndNeverReplaceOne) {
    auto font = [](std::string_view path) {
        auto a = asset(path);
        return Bytes(a.begin(), a.end());
    };
    // One object serves all three parts of this test. Each part stores another font file behind
    // the same path, so what one part leaves in the registry can't decide the next.
    const std::string text = R"("t":{"textTextString":"A","textTextFont":{"a":{"textsIntervalsFont":"res/f.ttf"}}})";
    // The text's font is found, then a later object fails the import.
    PlabArchive failing;
    // The list puts t before u, so the font has been resolved by the time u's rotation of
    // 2,000,000 breaks the range rule. Swapped, the import would stop before it reached the font.
    failing.add("data.plab", plab_json("", text + R"(,"u":{"shapeRotation":2e6})", R"("t","u")"))
        .add("res/f.ttf", font("fonts/Outfit-Bold.ttf"));
    auto entries = read_pixellab_archive(failing.zip());
    ASSERT_TRUE(entries.ok());
    EXPECT_FALSE(import_pixellab(*entries).ok());
    EXPECT_FALSE(read_project_archive(failing.zip()).ok());
    EXPECT_FALSE(find_font("pixellab:Outfit Bold"));

    PlabArchive thumbnail;
    thumbnail.add("data.plab", plab_json("", text, "")).add("res/f.ttf", font("fonts/DejaVuSerif.ttf"));
    // Keeps the import's warning lines out of the test output. GoogleTest allows one stderr
    // capture at a time, so each has to be ended before the next starts, and before an ASSERT that
    // could leave the test early.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(read_project_archive(thumbnail.zip(), OpenPurpose::Thumbnail).ok());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(find_font("pixellab:DejaVu Serif")) << "a thumbnail open registers no fonts";

    const Bytes first = font("fonts/Roboto-Regular.ttf");
    // Roboto's bytes go in under the name that the embedded Inter Medium will get, so a
    // replacement would show in the bytes. The document still refers to the name, and the registry
    // keeps what it had first.
    ASSERT_TRUE(register_font("pixellab:Inter Medium", first));
    PlabArchive taken;
    taken.add("data.plab", plab_json("", text, "")).add("res/f.ttf", font("fonts/Inter-Medium.ttf"));
    testing::internal::CaptureStderr();
    auto opened = read_project_archive(taken.zip());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->document.layers[1].text->font_name, "pixellab:Inter Medium");
    EXPECT_EQ(*find_font("pixellab:Inter Medium"), first);
}

TEST_F(PixellabImport, SavedAsAProjectAndReopenedNothingChanges) {
    testing::internal::CaptureStderr();
    auto imported = read_project_archive(test::sample_plab_archive().zip());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(imported.ok());
    auto saved = write_project_archive(imported->document);
    ASSERT_TRUE(saved.ok()) << saved.error();
    auto reopened = read_project_archive(*saved);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    // Only an import sets a status, so none here shows that the saved file was read as an ordinary
    // project and not imported again.
    EXPECT_FALSE(reopened->status);
    const Document& a = imported->document;
    const Document& b = reopened->document;
    EXPECT_EQ(std::tie(a.width, a.height), std::tie(b.width, b.height));
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        const Layer& x = a.layers[i];
        const Layer& y = b.layers[i];
        SCOPED_TRACE(x.name);
        // The floats are compared exactly, so saving must not round positions, scale, rotation or
        // opacity.
        EXPECT_EQ(std::tie(x.name, x.kind, x.x, x.y, x.sx, x.sy, x.rotation, x.opacity, x.visible, x.locked, x.blend),
                  std::tie(y.name, y.kind, y.x, y.y, y.sx, y.sy, y.rotation, y.opacity, y.visible, y.locked, y.blend));
        EXPECT_EQ(*x.bitmap, *y.bitmap);
        EXPECT_EQ(x.text, y.text);
        // The raw text has to survive byte for byte, as it is where settings that aren't rendered
        // are kept.
        EXPECT_EQ(x.raw, y.raw);
    }
}

TEST_F(PixellabImport, WarningLinesEscapeControlCharacters) {
    // An escape sequence or a line break inside an object id must not reach the terminal as such.
    // Each becomes its code point in hex, 1b and a here, so one warning stays one line, closed by
    // the single newline at the end.
    EXPECT_EQ(pixellab_warning_line("object a\x1b[2Jb\n listed"),
              "PixelLab import: object a\\u{1b}[2Jb\\u{a} listed\n");
    // Escaping goes by code point, not by byte: the two bytes c2 9b are the control character
    // U+009B and are replaced, while the dash keeps its bytes 80 and 94, which would look like
    // control codes if taken alone.
    EXPECT_EQ(pixellab_warning_line("x\xc2\x9b"
                                    "y \xe2\x80\x94"),
              "PixelLab import: x\\u{9b}y \xe2\x80\x94\n");
}

TEST_F(PixellabImport, ArchiveReaderHandsPixellabArchivesToTheImport) {
    const Bytes zip = test::sample_plab_archive().zip();
    // The same archive yields one font when opened for editing; for a thumbnail the result carries
    // none.
    auto thumb = read_project_archive(zip, OpenPurpose::Thumbnail);
    ASSERT_TRUE(thumb.ok());
    EXPECT_TRUE(thumb->fonts.empty());
    testing::internal::CaptureStderr();
    auto opened = read_project_archive(zip, OpenPurpose::Edit);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->document.layers.size(), 6u);
    ASSERT_TRUE(opened->status);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the text holds a folder path that depends on the machine.
    EXPECT_EQ(
        opened->status->rfind("Imported PixelLab project: 5 object(s) as editable layers. 1 PixelLab app font(s)", 0),
        0u);
    EXPECT_EQ(
        err.rfind("PixelLab import: shape3: picture  missing \u2014 redrawn as a plain oval\nPixelLab import: font ",
                  0),
        0u)
        << err;
    EXPECT_EQ(opened->fonts.size(), 1u);
    EXPECT_TRUE(find_font("pixellab:DejaVu Sans Bold"));

    PlabArchive broken;
    // The manifest can't be parsed, but the archive has a picture to show. The open then succeeds,
    // and the status gives the parser's reason.
    broken.add("data.plab", "{nope").picture("res/a.png", test::plab_pattern(3, 3, 1));
    auto fallback = read_project_archive(broken.zip());
    ASSERT_TRUE(fallback.ok());
    EXPECT_EQ(fallback->status->rfind(
                  "Opened PixelLab .vnp best-effort (data.plab isn't valid JSON: key must be a string", 0),
              0u)
        << *fallback->status;
}

}  // namespace
}  // namespace vx

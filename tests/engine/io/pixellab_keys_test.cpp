// The PixelLab key scan: which members become findings, in which form and order.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/io/pixellab_keys.hpp"

namespace vx {
namespace {

// Runs one scan in a fresh context, so findings don't add up between calls, and returns them in
// the order the context keeps them. The flag chooses which list of supported keys applies.
std::vector<std::string> scan(std::string_view object_json, bool text, std::string_view id = "o") {
    auto v = parse_json_value(object_json);
    EXPECT_TRUE(v.ok()) << object_json;
    PixelLabImportContext ctx;
    scan_pixellab_keys(ctx, id, *v, text ? pixellab_text_keys() : pixellab_shape_keys());
    return {ctx.not_rendered.begin(), ctx.not_rendered.end()};
}

TEST(PixellabKeys, KnownKeyTableIsOneSortedText) {
    // 170 single spaces separate 171 keys. The counts catch an accidental edit of the long text.
    EXPECT_EQ(kPixellabKnownKeys.size(), 2925u);
    EXPECT_EQ(std::count(kPixellabKnownKeys.begin(), kPixellabKnownKeys.end(), ' '), 170);
    std::vector<std::string_view> keys;
    // A find that fails gives npos, which min brings down to the text's length for the last key;
    // start then passes the length and the loop ends. The <= lets a trailing space show up as an
    // empty key, which the checks below would refuse.
    for (std::size_t start = 0; start <= kPixellabKnownKeys.size();) {
        std::size_t end = std::min(kPixellabKnownKeys.find(' ', start), kPixellabKnownKeys.size());
        keys.push_back(kPixellabKnownKeys.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (std::string_view k : keys) EXPECT_TRUE(is_known_pixellab_key(k)) << k;
    // A key has to match as a whole and in its exact case. With its trailing space, "shapeX "
    // guards against a plain search through the text.
    for (std::string_view k : {"", "textitalic", "5cAU", "wYdWdLnzz", "shapeX "})
        EXPECT_FALSE(is_known_pixellab_key(k)) << k;
    EXPECT_EQ(pixellab_shape_keys().size(), 21u);
    EXPECT_EQ(pixellab_text_keys().size(), 35u);
}

TEST(PixellabKeys, FindingsFollowTheValueAndTheKey) {
    using V = std::vector<std::string>;
    // Zero, "0", "0.0", null and empty values count as unset even for unknown keys, but " 0" is
    // not trimmed and does count. Known Enabled keys are reported only for a JSON true. The 3D
    // shadow and lighting keys also need their 3D switch on, and that switch accepts 1 or " 2 " as
    // well. Fill type 1 is the supported one. The colour overlay is handled for shapes, so only a
    // text reports it.
    const struct {
        const char* object;
        bool text;
        V findings;
    } cases[] = {
        {R"({"textItalic":true})", true, {"o.textItalic"}},
        {R"({"textItalic":false})", true, {}},
        {R"({"zzz":5})", false, {"o.zzz (unknown key)"}},
        {R"({"a":0,"b":"0","c":"","d":[],"e":null,"f":{},"g":-0.0,"h":"0.0"})", false, {}},
        {R"({"zzz":" 0"})", false, {"o.zzz (unknown key)"}},
        {R"({"textThreeDShadowEnabled":true})", true, {}},
        {R"({"textThreeDShadowEnabled":true,"textThreeDEnabled":" 2 "})", true, {"o.textThreeDShadowEnabled"}},
        {R"({"textThreeDEnabled":true})", true, {"o.textThreeDEnabled"}},
        {R"({"shapeThreeDLightingEnabled":true,"shapeThreeDEnabled":1})", false, {"o.shapeThreeDLightingEnabled"}},
        {R"({"textThreeDShadowEnabled":1,"textThreeDEnabled":true})", true, {"o.textThreeDEnabled"}},
        {R"({"textTextFillType":1})", true, {}},
        {R"({"textTextFillType":" 1 "})", true, {}},
        {R"({"textTextFillType":2})", true, {"o.textTextFillType (gradient/texture fill)"}},
        {R"({"textTextFillType":"x"})", true, {"o.textTextFillType (gradient/texture fill)"}},
        {R"({"shapeColorOverlayEnabled":true})", false, {}},
        {R"({"shapeColorOverlayEnabled":true})", true, {"o.shapeColorOverlayEnabled"}},
        {R"({"shapeShadowEnabled":"true","shapeWidth":3,"textReference":7})", true, {}},
        {R"({"shapeRotationY":-3,"textJustify":"x","textTextCurve":[1]})",
         true,
         {"o.shapeRotationY", "o.textJustify", "o.textTextCurve"}},
        {R"([1,2])", false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.object, c.text), c.findings) << c.object;
}

TEST(PixellabKeys, FindingsOfAllObjectsSortByTheirWholeText) {
    PixelLabImportContext ctx;
    auto italic = parse_json_value(R"({"textItalic":true,"textJustify":true,"Zed":1})");
    // The second pass over id 3 adds nothing, as equal findings are kept once. Order goes by
    // character: 12 comes before 3, and the capital Z before the small t.
    for (const char* id : {"3", "12", "3"}) scan_pixellab_keys(ctx, id, *italic, pixellab_text_keys());
    EXPECT_EQ(std::vector<std::string>(ctx.not_rendered.begin(), ctx.not_rendered.end()),
              (std::vector<std::string>{"12.Zed (unknown key)", "12.textItalic", "12.textJustify",
                                        "3.Zed (unknown key)", "3.textItalic", "3.textJustify"}));
}

TEST(PixellabKeys, FetchGivesNothingForMissingOrRefusedPictures) {
    PixellabEntries entries;
    // Three bytes that are no picture: the member exists but can't be decoded, which gives the
    // same empty result as a missing one.
    entries.bytes["res/bad.png"] = {1, 2, 3};
    PixelLabImportContext ctx;
    ctx.entries = &entries;
    EXPECT_FALSE(fetch_pixellab_resource(ctx, "x/res/none.png"));
    EXPECT_FALSE(fetch_pixellab_resource(ctx, "bad.png"));
    EXPECT_FALSE(fetch_pixellab_resource(ctx, "res/bad.png"));
    // The fetch stays silent, so the caller has to word the warning, as the import does for a
    // missing background photo.
    EXPECT_TRUE(ctx.warnings.empty());
}

}  // namespace
}  // namespace vx

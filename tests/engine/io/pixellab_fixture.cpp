/*
 * Builds project archives in memory, so that no binary samples are needed. Entries gather in a
 * PlabArchive in the order they are added, and zip() packs them when a test wants the bytes. The
 * manifest is put together from JSON fragments: object() wraps the members of one object, and
 * plab_json() sets the finished objects and their ids into the root. The two sample functions join
 * such a manifest with its pictures and font. A failed encode or zip step aborts the process, as
 * these helpers have no status to return.
 */
#include "tests/engine/io/pixellab_fixture.hpp"

#include <cstdlib>

#include "engine/core/assets.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/zip_archive.hpp"

namespace vx::test {

PlabArchive& PlabArchive::add(std::string name, std::string_view text) {
    return add(std::move(name), Bytes(text.begin(), text.end()));
}

// Names are not checked for duplicates, folder endings or slashes, because tests add such entries
// on purpose. Returning *this allows calls to be chained.
PlabArchive& PlabArchive::add(std::string name, Bytes bytes) {
    entries.emplace_back(std::move(name), std::move(bytes));
    return *this;
}

PlabArchive& PlabArchive::picture(std::string name, const RgbaBitmap& p) {
    auto png = encode_png(p);
    if (!png.ok()) std::abort();
    return add(std::move(name), std::move(*png));
}

// Leaves the entries untouched, so an archive can be zipped, extended and zipped again.
Bytes PlabArchive::zip() const {
    ZipWriter w;
    for (const auto& [name, bytes] : entries)
        if (!w.add(name, bytes, ZipMethod::Deflated).ok()) std::abort();
    auto out = w.finish();
    if (!out.ok()) std::abort();
    return std::move(*out);
}

// The channels wrap at 256: x = 37 with seed 3 gives 262, stored as 6. As 7 and 11 are odd, red
// differs between any 256 neighbouring columns and green between any 256 neighbouring rows.
RgbaBitmap plab_pattern(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y, {std::uint8_t(x * 7 + seed), std::uint8_t(y * 11 + seed), std::uint8_t(seed * 5), 255});
    return b;
}

// The fragments are pasted in unchecked and bring no outer commas of their own. Empty ids leave
// out the objectsIds key altogether, while objectsBundle is written even when empty.
std::string plab_json(std::string_view root_members, std::string_view objects, std::string_view ids) {
    std::string out = "{\"bgWidth\":1080,\"bgHeight\":1080";
    if (!root_members.empty()) out += "," + std::string(root_members);
    out += ",\"objectsBundle\":{" + std::string(objects) + "}";
    if (!ids.empty()) out += ",\"objectsIds\":[" + std::string(ids) + "]";
    return out + "}";
}

namespace {

constexpr std::string_view kSpace = R"("shapeOldContainerWidth":800,"shapeOldContainerHeight":800)";

// The container size comes first and a comma follows it, so members must not be empty or the JSON
// would be invalid.
std::string object(std::string_view members) { return "{" + std::string(kSpace) + "," + std::string(members) + "}"; }

}  // namespace

PlabArchive sample_plab_archive() {
    // White key colour (ARGB -1), overlay half-transparent red, stroke on the sticker.
    const std::string picture = object(
        R"("shapeX":10,"shapeY":20,"shapeWidth":30,"shapeHeight":20,"shapeRotation":15,)"
        R"("shapeOpacity":80,"shapeImageShapeType":2,)"
        R"("shapeImageSrc":{"imgSrcPath":"/storage/emulated/0/PixelLab/res/pic.png"},)"
        R"("shapeImageCropInfo":{"cropInfoPorLeft":0,"cropInfoPorTop":0,"cropInfoPorRight":50000,"cropInfoPorBottom":100000},)"
        R"("shapeRemoveColorEnabled":true,"shapeRemoveColorCT":[-1,50],)"
        R"("shapeColorOverlayEnabled":true,"shapeColorOverlayColor":2164195328)");
    // This picture path begins at res/, while the previous object uses a full device path; both
    // must lead to an entry stored under res/.
    const std::string sticker =
        object(R"("shapeX":100,"shapeY":50,"shapeWidth":16,"shapeHeight":16,"shapeImageShapeType":3,)"
               R"("shapeImageSrc":{"imgSrcPath":"res/sticker.png"},"objectLocked":true,)"
               R"("shapeStrokeEnabled":true,"shapeStrokeWidth":2,"shapeStrokeColor":-16776961)");
    // The crop names its left edge alone, so a reader has to supply the other three. This object
    // also has no picture source.
    const std::string shape =
        object(R"("shapeX":200,"shapeY":300,"shapeWidth":40,"shapeHeight":20,"shapeImageShapeType":5,)"
               R"("shapeImageCropInfo":{"cropInfoPorLeft":50000},"objectHidden":true,)"
               R"("qUDmYrz":{"mfp2JbFB":"oval","mrdCt2Pon":{"9vwh":-16711936}},"zzUnknown":5,"shapeRotationX":30)");
    // In the raw string \n stays a JSON escape and reads as one character, so the text is 5 + 1 +
    // 5 = 11 long. The colour runs meet at 5, the font runs overlap from 6 to 11, and the
    // underline run ends at 99, well past the text.
    const std::string title = object(
        R"("shapeX":50,"shapeY":400,"textTextString":"Hello\nworld","textTextSize":20,)"
        R"("textAlignment":17,"textRotation":-10,"textOpacity":50,"textItalic":true,)"
        R"("textTextColor":{"a":{"textsIntervalsStart":0,"textsIntervalsEnd":5,"textsIntervalsColor":-65536},)"
        R"("b":{"textsIntervalsStart":5,"textsIntervalsEnd":11,"textsIntervalsColor":-16776961}},)"
        R"("textTextFont":{"a":{"textsIntervalsStart":0,"textsIntervalsEnd":11,"textsIntervalsFont":"/x/res/fonts/bold.ttf"},)"
        R"("b":{"textsIntervalsStart":6,"textsIntervalsEnd":11,"textsIntervalsFont":"fonts/Kalpurush.ttf"}},)"
        R"("textBold":{"a":{"textsIntervalsStart":0,"textsIntervalsEnd":5}},)"
        R"("textUnder":{"a":{"textsIntervalsStart":6,"textsIntervalsEnd":99}},)"
        R"("textStrokeEnabled":true,"textStrokeWidth":4,"textStrokeColor":-1)");
    // The four points make a left side 1000 tall and a right side of 600 (200 to 800), so the
    // shape cannot be had by moving, turning or scaling a rectangle.
    const std::string warped = object(R"("shapeX":300,"shapeY":600,"textTextString":"Tilt","textPerEn":true,)"
                                      R"("textPerP1X":0,"textPerP1Y":0,"textPerP2X":1000,"textPerP2Y":200,)"
                                      R"("textPerP3X":1000,"textPerP3Y":800,"textPerP4X":0,"textPerP4Y":1000)");
    const std::string objects = "\"shape1\":" + picture + ",\"shape2\":" + sticker + ",\"shape3\":" + shape +
                                ",\"text1\":" + title + ",\"text2\":" + warped +
                                ",\"spare\":" + object(R"("shapeX":1)");
    // One effect flag is true and the other is the number 1, so both ways of writing a flag occur.
    const std::string root =
        R"("bgType":4,"bgColor":-16777216,"bgRotation":90,"bgPhotoSrc":{"imgSrcPath":"content://x/res/bg.png"},)"
        R"("bgPhotoCrop":{"cropInfoPorLeft":25000,"cropInfoPorTop":0,"cropInfoPorRight":100000,"cropInfoPorBottom":100000,"cropInfRot":90},)"
        R"("effectNoiseEnabled":true,"effectBrightnessEnabled":1)";
    PlabArchive a;
    // The id list ends in a number among strings, which a reader must cope with as well as with
    // the unknown "ghost".
    a.add("data.plab", plab_json(root, objects, R"("shape1","shape2","shape3","text1","text2","ghost",7)"));
    RgbaBitmap pic = plab_pattern(20, 10, 3);
    // The pattern's blue is 3 * 5 = 15 throughout, so this column holds the only exact matches for
    // the white key. It has to be painted before the picture is encoded.
    for (std::uint32_t y = 0; y < 10; ++y) pic.set_pixel(0, y, {255, 255, 255, 255});  // the key colour
    a.picture("res/pic.png", pic);
    a.picture("res/sticker.png", RgbaBitmap::filled(8, 8, {0, 0, 255, 255}));
    a.picture("res/bg.png", plab_pattern(40, 30, 9));
    a.add("res/fonts/bold.ttf",
          Bytes(asset("fonts/DejaVuSans-Bold.ttf").begin(), asset("fonts/DejaVuSans-Bold.ttf").end()));
    a.picture("thumb", plab_pattern(4, 4, 1));
    // An empty folder entry, which the archive reader is expected to drop.
    a.add("res/", Bytes{});
    return a;
}

// With no objects and no ids, the manifest has an empty objectsBundle and no objectsIds key, so a
// reader must accept both.
PlabArchive gradient_plab_archive() {
    PlabArchive a;
    a.add("data.plab", plab_json(R"("bgType":2,"bgGradientV2":"x;y;0/0/100/0;-65536/-16776961;0/1")", "", ""));
    return a;
}

}  // namespace vx::test

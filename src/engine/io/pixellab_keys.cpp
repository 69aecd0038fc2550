// The PixelLab key scan and resource fetch.
#include "engine/io/pixellab_keys.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/io/image_io.hpp"

namespace vx {

// Finds the settings of a project object that will not be drawn, and fetches pictures from the
// archive. scan_pixellab_keys walks an object's members, passes over those the caller handles and
// those left unset, and puts the rest that matter into the context's not_rendered set, using this
// list to tell recognised keys from unknown ones. fetch_pixellab_resource uses the same context
// for its archive entries and decode budget. Both work on one import's state, so that context must
// be passed to every call belonging to the import.
const std::string_view kPixellabKnownKeys =
    "5cAUm B8aw DL4VOEC DtF6Vu Erasi J4lv1 M3XGT ShpThObAng ZpG28v deNYb4 gnnMUtYI objectHidden "
    "objectLocked qUDmYrz sBmE43 sCOG sCOfT sDFkd3 shapeBmpErMa shapeColorOverlayColor "
    "shapeColorOverlayEnabled shapeEmbossAmbient shapeEmbossBevel shapeEmbossEnabled "
    "shapeEmbossHardness shapeEmbossIntensity shapeEmbossLightAngle shapeHeight "
    "shapeImageCropInfo shapeImageShapeType shapeImageSrc shapeImageSrcV2 shapeInnerColor "
    "shapeInnerDx shapeInnerDy shapeInnerEnabled shapeInnerRadius shapeOldContainerHeight "
    "shapeOldContainerWidth shapeOpacity shapeOpacityShadowInclude shapePerspectiveEnabled "
    "shapePerspectiveP1X shapePerspectiveP1Y shapePerspectiveP2X shapePerspectiveP2Y "
    "shapePerspectiveP3X shapePerspectiveP3Y shapePerspectiveP4X shapePerspectiveP4Y "
    "shapeReference shapeRemoveColorBlur shapeRemoveColorCT shapeRemoveColorEnabled "
    "shapeRotation shapeRotationX shapeRotationY shapeShadowColor shapeShadowDx shapeShadowDy "
    "shapeShadowEnabled shapeShadowRadius shapeStrokeColor shapeStrokeEnabled shapeStrokeWidth "
    "shapeThreeDDepth shapeThreeDDepthColorAutomatic shapeThreeDDepthColorFill "
    "shapeThreeDDepthDarken shapeThreeDDepthFillType shapeThreeDDepthGradientFillV2 "
    "shapeThreeDEnabled shapeThreeDLightingEnabled shapeThreeDLightingIntensity "
    "shapeThreeDLightingShadow shapeThreeDLightingSpecularHardness shapeThreeDStokeInclude "
    "shapeThreeDViewType shapeWidth shapeX shapeY tLSWrds textAlignment textBgBorderRadius "
    "textBgColor textBgEnabled textBgFillType textBgGradientV2 textBgPaddingBottom "
    "textBgPaddingLeft textBgPaddingRight textBgPaddingTop textBold textEmbossAmbient "
    "textEmbossBevel textEmbossEnabled textEmbossHardness textEmbossIncludeStroke "
    "textEmbossIntensity textEmbossLightAngle textInnerColor textInnerDx textInnerDy "
    "textInnerEnabled textInnerRadius textItalic textJustify textLetterSpacing textLineSpacing "
    "textMaxWidth textOpacity textOpacityShadowInclude textOuterColor textOuterDx textOuterDy "
    "textOuterEnabled textOuterGlowEnabled textOuterRadius textPerEn textPerP1X textPerP1Y "
    "textPerP2X textPerP2Y textPerP3X textPerP3Y textPerP4X textPerP4Y textReference "
    "textReflectionEnabled textReflectionOffset textRotation textRotationX textRotationY "
    "textStrokeColor textStrokeEnabled textStrokeFillType textStrokeGradientV2 textStrokeWidth "
    "textTextColor textTextCurve textTextFillType textTextFont textTextGradientV2 textTextSize "
    "textTextString textTextureImageCropInfo textTextureImageSrc textTextureImageSrcV2 "
    "textTextureMaintainAspect textTextureScale textThreeDDepth textThreeDDepthColorAutomatic "
    "textThreeDDepthColorFill textThreeDDepthDarken textThreeDDepthFillType "
    "textThreeDDepthGradientFillV2 textThreeDEnabled textThreeDLightingEnabled "
    "textThreeDLightingIntensity textThreeDLightingShadow textThreeDLightingSpecularHardness "
    "textThreeDObAn textThreeDShadowBlur textThreeDShadowColor textThreeDShadowEnabled "
    "textThreeDShadowExpand textThreeDShadowTransparency textThreeDStokeInclude "
    "textThreeDViewType textUnder wYdWdLnz";

namespace {

// Passed as handled_keys, this list silences findings for its members, so a key belongs here only
// once its effect is dealt with. The array size is explicit: an added key needs a larger count,
// and a count that is too large leaves empty names at the end.
constexpr std::array<std::string_view, 21> kShapeKeys = {
    "shapeX",
    "shapeY",
    "shapeWidth",
    "shapeHeight",
    "shapeRotation",
    "shapeOpacity",
    "objectHidden",
    "objectLocked",
    "shapeImageSrc",
    "shapeImageShapeType",
    "shapeImageCropInfo",
    "shapeColorOverlayEnabled",
    "shapeColorOverlayColor",
    "shapeRemoveColorEnabled",
    "shapeRemoveColorCT",
    "shapeOldContainerWidth",
    "shapeOldContainerHeight",
    "qUDmYrz",
    "shapeStrokeEnabled",
    "shapeStrokeColor",
    "shapeStrokeWidth",
};

// Besides the text keys this holds the shape-prefixed position and old container size, which would
// otherwise count as unhandled on a text object.
constexpr std::array<std::string_view, 35> kTextKeys = {
    "shapeX",
    "shapeY",
    "textTextString",
    "textTextSize",
    "textAlignment",
    "textMaxWidth",
    "textLetterSpacing",
    "textLineSpacing",
    "textOpacity",
    "textRotation",
    "textTextColor",
    "textTextFont",
    "textBold",
    "textUnder",
    "textPerEn",
    "textPerP1X",
    "textPerP1Y",
    "textPerP2X",
    "textPerP2Y",
    "textPerP3X",
    "textPerP3Y",
    "textPerP4X",
    "textPerP4Y",
    "shapeOldContainerWidth",
    "shapeOldContainerHeight",
    "objectHidden",
    "objectLocked",
    "textStrokeEnabled",
    "textStrokeColor",
    "textStrokeWidth",
    "textShadowEnabled",
    "textShadowColor",
    "textShadowDx",
    "textShadowDy",
    "textShadowRadius",
};

// Recognised keys that are findings whenever they are set.
constexpr std::array<std::string_view, 7> kUnrenderedWhenSet = {
    "textItalic", "textJustify", "textTextCurve", "textRotationX", "textRotationY", "shapeRotationX", "shapeRotationY",
};

// Null, false, zero, an empty or zero string, an empty array or object.
bool is_unset(const JsonValue& v) {
    if (v.is_null()) return true;
    if (const bool* b = v.as_bool()) return !*b;
    if (const auto* n = v.as_number()) return n->value() == 0.0;
    if (const std::string* s = v.as_string()) {
        if (s->empty()) return true;
        // Without trimming, "0" and "0.0" count as unset but " 0 " counts as set, as does a string
        // that is no number.
        std::optional<double> d = parse_decimal(*s);
        return d && *d == 0.0;
    }
    if (const JsonArray* a = v.as_array()) return a->empty();
    if (const JsonObject* o = v.as_object()) return o->empty();
    return true;
}

}  // namespace

bool is_known_pixellab_key(std::string_view key) {
    // Built once, on the first call. The views point into the literal behind kPixellabKnownKeys,
    // which lives as long as the program, so nothing is copied.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> out;
        for (std::size_t start = 0; start <= kPixellabKnownKeys.size();) {
            // The min turns "not found" into the end of the text for the last key. With "a bc" the
            // pieces are 0 to 1 and 2 to 4; start then becomes 5, past the size of 4, and the loop
            // ends.
            std::size_t end = std::min(kPixellabKnownKeys.find(' ', start), kPixellabKnownKeys.size());
            out.push_back(kPixellabKnownKeys.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }();
    // Needs the list in byte order, capitals before small letters, with single spaces between
    // keys. A key inserted out of order, or an empty one from a double space, can make lookups
    // miss.
    return std::binary_search(keys.begin(), keys.end(), key);
}

// The spans returned here and below refer to constant arrays, so callers may keep them.
std::span<const std::string_view> pixellab_shape_keys() { return kShapeKeys; }
std::span<const std::string_view> pixellab_text_keys() { return kTextKeys; }

void scan_pixellab_keys(PixelLabImportContext& context, std::string_view id, const JsonValue& object,
                        std::span<const std::string_view> handled_keys) {
    const JsonObject* members = object.as_object();
    if (!members) return;
    auto finding = [&](std::string_view key, std::string_view suffix) {
        std::string text;
        text.reserve(id.size() + key.size() + suffix.size() + 1);
        text.append(id).append(".").append(key).append(suffix);
        // The set merges repeats: the same id and key with the same suffix is kept once, as in
        // "t1.textItalic", however often the object is scanned.
        context.not_rendered.insert(std::move(text));
    };
    for (const JsonMember& m : *members) {
        const std::string_view key = m.key;
        // Must come before the test for unknown keys: textShadowColor, for one, is in kTextKeys
        // but not among the known keys, and would be reported as unknown on a text whose shadow is
        // handled.
        if (std::find(handled_keys.begin(), handled_keys.end(), key) != handled_keys.end()) continue;
        // A feature that is present but off or zero changes nothing in the picture, so even an
        // unknown key is passed over while unset.
        if (is_unset(m.value)) continue;
        if (!is_known_pixellab_key(key)) {
            finding(key, " (unknown key)");
            continue;
        }
        const bool* b = m.value.as_bool();
        // Only a JSON boolean counts as a switch here; a number 1 does not. Known keys that match
        // none of the branches, such as shapeInnerColor, give no finding of their own, while
        // shapeInnerEnabled does when true.
        const bool is_switch = (key.ends_with("Enabled") || key.ends_with("En")) && b && *b;
        if (is_switch) {
            // Lighting and 3D shadow have an effect only with the 3D switch of the same object.
            // With shapeThreeDLightingEnabled true and shapeThreeDEnabled false there is no
            // finding; with both true each gives one.
            const bool sub_feature = key.find("ThreeDLighting") != std::string_view::npos ||
                                     key.find("ThreeDShadow") != std::string_view::npos;
            // Read through json_bool, so the main switch may also be a number or a numeric string,
            // and a missing one counts as off.
            const bool three_d_on =
                json_bool(object, key.starts_with("text") ? "textThreeDEnabled" : "shapeThreeDEnabled");
            if (!sub_feature || three_d_on) finding(key, "");
        } else if (std::find(kUnrenderedWhenSet.begin(), kUnrenderedWhenSet.end(), key) != kUnrenderedWhenSet.end()) {
            finding(key, "");
        } else if (key == "textTextFillType" && json_number(m.value) != std::optional<double>(1.0)) {
            // Fill type 1 passes silently, also as the string "1". A value that does not read as a
            // number compares unequal to 1 and is reported too.
            finding(key, " (gradient/texture fill)");
        }
    }
}

// A reference without a path, a context without entries, a missing entry and a failed decode all
// give none, and no warning is added here, so a caller that wants to report the loss must do so
// itself.
std::optional<RgbaBitmap> fetch_pixellab_resource(PixelLabImportContext& context, std::string_view reference) {
    std::optional<std::string> name = pixellab_resource_path(reference);
    if (!name || !context.entries) return std::nullopt;
    // The bytes still belong to the archive entries, which must outlive this call; only the
    // decoded picture is handed to the caller.
    const std::vector<std::uint8_t>* bytes = context.entries->find(*name);
    if (!bytes) return std::nullopt;
    // Uses the budget kept in the context instead of a fresh one, so that limits can apply to the
    // pictures of an import together.
    auto picture = decode_archive_image(*bytes, context.decode_budget);
    if (!picture.ok()) return std::nullopt;
    return std::move(*picture);
}

}  // namespace vx

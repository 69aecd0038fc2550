// The PixelLab import: canvas and background, then one layer per stored object.
#include "engine/io/pixellab_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/io/image_io.hpp"
#include "engine/io/pixellab_fonts.hpp"
#include "engine/io/pixellab_json.hpp"
#include "engine/io/pixellab_keys.hpp"
#include "engine/io/pixellab_picture.hpp"
#include "engine/io/pixellab_text.hpp"
#include "engine/pixel/raster.hpp"
#include "engine/text/rich_text.hpp"

namespace vx {

namespace {

// The canvas is scaled so that its longer side falls within these two limits; a size already
// between them is kept.
constexpr std::uint64_t kCanvasLongSideMin = 1600;
constexpr std::uint64_t kCanvasLongSideMax = 4096;
constexpr const char* kTransformMessage = "A layer position or transform exceeds the supported import range";
constexpr const char* kLayerBudgetMessage = "Total PixelLab layers exceed the supported import size";

// Flags of the project root that have no rendering here. run() lists the enabled ones in the "not
// rendered yet" warning.
constexpr std::string_view kRootEffects[] = {
    "effectBrightnessEnabled", "effectContrastEnabled", "effectSaturationEnabled", "effectHueEnabled",
    "effectVignetteEnabled",   "effectNoiseEnabled",    "effectStripesEnabled",
};

// A view without a copy; the vector must outlive it.
std::string_view as_text(const std::vector<std::uint8_t>& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

const std::string* string_member(const JsonValue& v, std::string_view key) {
    const JsonValue* m = v.find(key);
    return m ? m->as_string() : nullptr;
}

// The string imgSrcPath inside the object member `key`, or empty.
std::string image_reference(const JsonValue& v, std::string_view key) {
    const JsonValue* src = v.find(key);
    const std::string* path = src ? string_member(*src, "imgSrcPath") : nullptr;
    return path ? *path : std::string();
}

float f32_or(const JsonValue& v, std::string_view key, float fallback) {
    std::optional<double> d = json_f32(v, key);
    return d ? float(*d) : fallback;
}

// Halves round away from zero, so 2.5 becomes 3. The saturating conversion keeps huge values from
// overflowing the integer.
std::uint32_t rounded_u32(float v) { return saturating_u32(std::round(double(v))); }

std::int32_t saturating_sub(std::int32_t a, std::int32_t b) {
    // Computed in 64 bits, then clamped: INT32_MIN minus 1 stays INT32_MIN instead of overflowing.
    const std::int64_t r = std::int64_t(a) - b;
    return std::int32_t(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
}

// The object id without its leading repetitions of "shape".
std::string_view short_id(std::string_view id) {
    while (id.starts_with("shape")) id.remove_prefix(5);
    // "shape12" and "shapeshape12" both give "12". The view points into the id that was passed in.
    return id;
}

// Builds the layer's raw record, {"object":...,"pixellab_id":"..."}, which keeps the settings that
// aren't rendered. The id comes from the project and must be escaped.
std::string object_record(const JsonValue& object, std::string_view id) {
    std::string out = "{\"object\":" + write_json_compact(object) + ",\"pixellab_id\":";
    json::append_escaped(out, id);
    return out + "}";
}

// Anything but false, zero, an empty or zero string, an empty array or object, or null.
bool eraser_strokes_present(const JsonValue* v) {
    if (!v) return false;
    if (const bool* b = v->as_bool()) return *b;
    if (const auto* n = v->as_number()) return n->value() != 0.0;
    if (const std::string* s = v->as_string()) {
        if (s->empty()) return false;
        // A string holding a number is judged by its value, so "0.0" means no strokes, while text
        // that isn't a number counts as strokes.
        std::optional<double> d = parse_decimal(*s);
        return !d || *d != 0.0;
    }
    if (const JsonArray* a = v->as_array()) return !a->empty();
    if (const JsonObject* o = v->as_object()) return !o->empty();
    return false;
}

// Carries the state of one import: run() sets the canvas and budgets, the import methods add
// layers, warnings and fonts, and run() moves the result out at the end. An instance is therefore
// good for a single run.
class Importer {
public:
    explicit Importer(const PixellabEntries& entries) : entries_(entries) {}

    Result<PixelLabImportResult> run();

private:
    // Factors from the container an object was laid out in to canvas pixels, worked out per
    // object.
    struct ObjectSpace {
        float sx = 1.0f;
        float sy = 1.0f;
    };

    Status import_object(const std::string& id, const JsonValue& object);
    Status import_picture(const std::string& id, const JsonValue& object, ObjectSpace space);
    Status import_text(const std::string& id, const JsonValue& object, ObjectSpace space);
    // What the last steps of every object layer would say for a layer of `pixels` pixels at
    // (x, y) turned by rotation, asked before the layer's pictures are allocated: the
    // transform message first, as the finished layer would give it, then the budget's.
    Status precheck(std::uint64_t pixels, std::int32_t x, std::int32_t y, float rotation) const;
    Status finish_layer(Layer layer, const std::string& id, const JsonValue& object);
    void background(const JsonValue& root);

    const PixellabEntries& entries_;
    PixelLabImportContext ctx_;
    PixelLabImportResult out_;
    // The project's size before scaling to the canvas, used for the proportions of objects that
    // store no container height.
    float project_w_ = 1080.0f;
    float project_h_ = 1080.0f;
    // Pixels still available to layers. run() takes off the canvas first, then finish_layer takes
    // off each finished layer.
    std::uint64_t layer_budget_ = kPixellabLayerPixels;
};

Status Importer::precheck(std::uint64_t pixels, std::int32_t x, std::int32_t y, float rotation) const {
    // Only compares and spends nothing; finish_layer does the spending. A layer that fits returns
    // here without a transform check, which finish_layer makes anyway.
    if (pixels <= layer_budget_) return ok_status();
    VX_TRY(check_layer_transform(x, y, 1.0f, 1.0f, rotation));
    return make_error(kLayerBudgetMessage);
}

// The last step of every object layer. All checks and the spending come before the push, so a
// refused layer never reaches the document, and its error ends the whole import.
Status Importer::finish_layer(Layer layer, const std::string& id, const JsonValue& object) {
    Status t = check_layer_transform(layer.x, layer.y, layer.sx, layer.sy, layer.rotation);
    if (!t.ok()) return make_error(kTransformMessage);
    auto dims = check_import_dimensions(layer.width(), layer.height());
    VX_TRY(dims);
    VX_TRY(spend_budget(layer_budget_, *dims, kLayerBudgetMessage));
    layer.visible = !json_bool(object, "objectHidden");
    layer.locked = json_bool(object, "objectLocked");
    layer.raw = object_record(object, id);
    out_.document.layers.push_back(std::move(layer));
    return ok_status();
}

// Adds exactly one layer whatever the settings hold: a photo for type 4, a plain colour for type 1
// and a gradient for other types. A missing type counts as 1, and a photo or gradient that can't
// be made falls back to the colour with a warning.
void Importer::background(const JsonValue& root) {
    const std::uint32_t w = out_.document.width, h = out_.document.height;
    const std::optional<double> type_value = json_f32(root, "bgType");
    const std::int64_t type = type_value ? saturating_i64(*type_value) : 1;
    const Rgba colour = json_argb(root, "bgColor").value_or(Rgba{255, 255, 255, 255});
    std::optional<RgbaBitmap> picture;
    std::string name = "Background colour";
    if (type == 4) {
        std::optional<RgbaBitmap> photo = fetch_pixellab_resource(ctx_, image_reference(root, "bgPhotoSrc"));
        if (!photo) {
            ctx_.warnings.push_back("background photo missing from the file \u2014 using the background colour");
        } else {
            const JsonValue* crop = root.find("bgPhotoCrop");
            // The crop is applied before the turn, so the crop refers to the unrotated photo.
            if (crop) *photo = pixellab_crop_image(*photo, *crop);
            // The rotation stored with the crop is taken off the background's: 180 with a crop
            // rotation of 90 leaves a turn of 90.
            const double turn =
                json_f32(root, "bgRotation").value_or(0.0) - (crop ? json_f32(*crop, "cropInfRot").value_or(0.0) : 0.0);
            // Adding four full turns changes no direction but makes ordinary negative angles
            // positive: -90 becomes 1350, which is 15 quarter turns and ends like 270.
            if (std::fabs(turn) > 0.5) *photo = rotate_quarter_turns(*photo, turn + 1440.0);
            picture = fit_picture_to_size(*photo, w, h);
            name = "Background photo";
        }
    } else if (type != 1) {
        const std::string* gradient = string_member(root, "bgGradientV2");
        if (gradient) picture = render_pixellab_gradient(*gradient, w, h);
        if (picture) name = "Background gradient";
        else
            ctx_.warnings.push_back("background type " + std::to_string(type) +
                                    " not understood \u2014 using the colour");
    }
    Layer layer = new_layer_from_image(std::move(name), LayerKind::Background,
                                       picture ? std::move(*picture) : RgbaBitmap::filled(w, h, colour), 0, 0);
    // Uses root_json, so run() must have filled it before calling this method.
    layer.raw = "{\"pixellab_root\":" + out_.root_json + "}";
    // Pushed directly and not through finish_layer, because run() has already taken the canvas
    // pixels off the layer budget.
    out_.document.layers.push_back(std::move(layer));
}

Status Importer::import_object(const std::string& id, const JsonValue& object) {
    ObjectSpace space;
    // The lower limit of 1 keeps the divisions below from dividing by zero or by a negative size.
    const float cw = std::max(f32_or(object, "shapeOldContainerWidth", 708.0f), 1.0f);
    const std::optional<double> stored_ch = json_f32(object, "shapeOldContainerHeight");
    // Without a stored height the container takes the project's proportions: width 708 in a 1080
    // by 1920 project gives 1920 * 708 / 1080, about 1258.7.
    const float ch = std::max(stored_ch ? float(*stored_ch) : project_h_ * cw / project_w_, 1.0f);
    // A container 800 wide on a canvas 1600 wide gives sx = 2, so positions and sizes in x double.
    space.sx = ctx_.canvas_width / cw;
    space.sy = ctx_.canvas_height / ch;
    // The mere presence of the key makes the object a text, whatever its value is.
    if (object.find("textTextString")) return import_text(id, object, space);
    return import_picture(id, object, space);
}

// Works out the final size and position first, then fetches the picture, edits it, fits it and
// outlines it. An oversized shape is skipped with a warning and the import goes on, while a failed
// precheck or finish_layer ends it.
Status Importer::import_picture(const std::string& id, const JsonValue& object, ObjectSpace space) {
    scan_pixellab_keys(ctx_, id, object, pixellab_shape_keys());
    const std::string reference = image_reference(object, "shapeImageSrc");
    const float fw = std::max(f32_or(object, "shapeWidth", 100.0f) * space.sx, 1.0f);
    const float fh = std::max(f32_or(object, "shapeHeight", 100.0f) * space.sy, 1.0f);
    const std::uint32_t pw = rounded_u32(fw), ph = rounded_u32(fh);
    const float px = f32_or(object, "shapeX", 0.0f), py = f32_or(object, "shapeY", 0.0f);
    if (!check_import_dimensions(pw, ph).ok()) {
        ctx_.warnings.push_back(id + ": shape exceeds the supported import size and was skipped");
        return ok_status();
    }
    const std::optional<double> type_value = json_f32(object, "shapeImageShapeType");
    const std::int64_t type = type_value ? saturating_i64(*type_value) : 2;
    const float rotation = f32_or(object, "shapeRotation", 0.0f);

    // The outline's size is known from the fitted size, so the layer's checks can run before
    // any picture of this object is made.
    const bool stroke = json_bool(object, "shapeStrokeEnabled");
    // The stroke width scales with sx alone, even when sx and sy differ. The upper limit also
    // keeps the size sums below small.
    const float stroke_width = std::clamp(f32_or(object, "shapeStrokeWidth", 0.0f) * space.sx, 0.0f, 1024.0f);
    const auto k = std::uint32_t(std::ceil(stroke_width));
    // Tests the size with room for the outline: a width of 2.3 gives k = 3, so each side grows by
    // 2 * 3 + 4 = 10 pixels.
    const bool outline_fits = check_import_dimensions(pw + 2 * k + 4, ph + 2 * k + 4).ok();
    // A stroke thinner than half a pixel is left out without a warning; one too large is reported
    // further down.
    const bool outlined = stroke && outline_fits && stroke_width >= 0.5f;
    // Stands in for the shift that is measured once the outline is drawn, so that precheck judges
    // the position with the outline included.
    const std::int32_t pad = outlined ? std::int32_t(outline_padding(stroke_width) + 2) : 0;
    const std::int32_t x = saturating_sub(rounded_i32(double(px * space.sx)), pad);
    const std::int32_t y = saturating_sub(rounded_i32(double(py * space.sy)), pad);
    const std::uint64_t fitted = std::uint64_t(pw) * ph;
    VX_TRY(precheck(outlined ? std::uint64_t(pw + 2 * pad) * (ph + 2 * pad) : fitted, x, y, rotation));

    std::optional<RgbaBitmap> picture = fetch_pixellab_resource(ctx_, reference);
    if (!picture) {
        // Every step down to the stored colour and shape name may be missing; what remains is a
        // mid-grey "rect" of the fitted size, so the object still gets a layer.
        const JsonValue* fallback = object.find("qUDmYrz");
        const JsonValue* inner = fallback ? fallback->find("mrdCt2Pon") : nullptr;
        const Rgba colour =
            inner ? json_argb(*inner, "9vwh").value_or(Rgba{128, 128, 128, 255}) : Rgba{128, 128, 128, 255};
        const std::string* shape = fallback ? string_member(*fallback, "mfp2JbFB") : nullptr;
        const std::string shape_name = shape ? *shape : "rect";
        ctx_.warnings.push_back(id + ": picture " + reference + " missing \u2014 redrawn as a plain " + shape_name);
        picture = draw_plain_shape(pw, ph, colour, shape_name);
    }
    // The order of the edits matters: crop data refers to the source picture, and the key colour
    // has to be removed before the overlay changes the colours it is matched against. Type 5
    // ignores crop data.
    if (type != 5)
        if (const JsonValue* crop = object.find("shapeImageCropInfo")) *picture = pixellab_crop_image(*picture, *crop);
    if (json_bool(object, "shapeRemoveColorEnabled"))
        if (const JsonValue* ct = object.find("shapeRemoveColorCT"); ct && ct->as_array())
            remove_key_colour(*picture, *ct->as_array());
    if (json_bool(object, "shapeColorOverlayEnabled"))
        if (std::optional<Rgba> c = json_argb(object, "shapeColorOverlayColor")) overlay_colour(*picture, *c);
    // Eraser strokes aren't applied, only reported; their data stays in the layer's raw record.
    if (eraser_strokes_present(object.find("shapeBmpErMa")))
        ctx_.not_rendered.insert(id + ".shapeBmpErMa (eraser strokes)");
    // Fitting comes before the outline, so the stroke keeps its width in canvas pixels instead of
    // being stretched along with the picture.
    if (picture->width != pw || picture->height != ph) *picture = fit_picture_to_size(*picture, pw, ph);

    std::int32_t shift = 0;
    if (stroke) {
        if (!outline_fits) {
            ctx_.warnings.push_back(id + ": outline exceeds the supported import size and was skipped");
        } else if (stroke_width >= 0.5f) {
            const Rgba colour = json_argb(object, "shapeStrokeColor").value_or(Rgba{0, 0, 0, 255});
            // Read before the picture is replaced. Half the growth is the margin on one side: from
            // 100 to 110 pixels wide gives a shift of 5.
            const std::uint32_t old_width = picture->width;
            *picture = outline_image(*picture, stroke_width, colour);
            shift = std::max<std::int32_t>(std::int32_t((picture->width - old_width) / 2), 0);
        }
    }

    // Types other than 3 and 5 become photos. Object "shape12" of type 3 is named "Sticker 12".
    LayerKind kind = LayerKind::Photo;
    std::string_view prefix = "Image";
    if (type == 3) kind = LayerKind::Sticker, prefix = "Sticker";
    else if (type == 5) kind = LayerKind::Shape, prefix = "Shape";
    // Moving the layer back by the outline's margin leaves the picture itself where the object
    // stood.
    Layer layer = new_layer_from_image(std::string(prefix) + " " + std::string(short_id(id)), kind, std::move(*picture),
                                       saturating_sub(rounded_i32(double(px * space.sx)), shift),
                                       saturating_sub(rounded_i32(double(py * space.sy)), shift));
    layer.rotation = rotation;
    // Opacity is stored in percent: 50 becomes 0.5, and values outside 0 to 100 are clamped.
    layer.opacity = std::clamp(f32_or(object, "shapeOpacity", 100.0f) / 100.0f, 0.0f, 1.0f);
    return finish_layer(std::move(layer), id, object);
}

// Builds the text settings, refuses oversized blocks by estimate, renders, optionally warps, and
// places the layer so that the text block, not the edge of its bitmap, lands on the object's
// position.
Status Importer::import_text(const std::string& id, const JsonValue& object, ObjectSpace space) {
    scan_pixellab_keys(ctx_, id, object, pixellab_text_keys());
    // Resolving a reference may add fonts to ctx_.fonts. The spec must therefore be built before
    // size_of_em and render_text, which look fonts up there.
    const PixellabFontResolver resolve = [this](std::string_view ref) { return resolve_pixellab_font(ctx_, ref); };
    TextSpec spec = pixellab_text_spec(resolve, object, space.sx);
    // PixelLab's text size is the font's em; ours is its ascender-to-descender height. Letter
    // spacing stays as computed from the em, in pixels.
    spec.size = std::max(size_of_em(spec, ctx_.fonts, spec.size), 2.0f);

    // A cheap estimate of the rendered block refuses texts beyond the limits before rendering.
    float lines = 1.0f, longest = 0.0f, current = 0.0f, longest_word = 0.0f, word = 0.0f, count = 0.0f;
    for (std::size_t pos = 0; pos < spec.text.size();) {
        const char32_t c = next_code_point(spec.text, pos);
        count += 1.0f;
        if (c == U'\n') {
            lines += 1.0f;
            current = 0.0f;
        } else {
            longest = std::max(longest, current += 1.0f);
        }
        word = is_white_space(c) ? 0.0f : word + 1.0f;
        longest_word = std::max(longest_word, word);
    }
    // Two font sizes per character is a deliberately wide guess: size 50 without letter spacing
    // gives 100 pixels each.
    const float advance = 2.0f * spec.size + std::fabs(spec.letter_spacing);
    const float pad = 0.5f * spec.size + 2.0f * std::fabs(spec.outline) + 6.0f;
    float width = longest * advance;
    if (spec.max_width) {
        const float mw = *spec.max_width;
        // Extra lines for wrapping: 10 characters of 100 pixels in a width of 300 add ceil(1000 /
        // 300) = 4. The negated comparison also takes this path when width is NaN.
        if (!(width <= mw)) lines += std::ceil(count * advance / std::max(mw, 1.0f));
        // A single word may be wider than the wrapping width, so the longest word sets the lower
        // limit of the estimate.
        width = std::max(mw, longest_word > 0.0f ? longest_word * advance : advance);
    }
    const float est_w = width + pad, est_h = (4.0f * spec.size + std::fabs(spec.line_extra)) * lines + pad;
    // NaN and infinity are caught before the conversion to integers. For size 50 without outline
    // or extra spacing, 5 lines give 200 * 5 + 31 = 1031 pixels in height.
    if (!std::isfinite(est_w) || !std::isfinite(est_h) ||
        !check_import_dimensions(saturating_u32(std::ceil(est_w)), saturating_u32(std::ceil(est_h))).ok()) {
        ctx_.warnings.push_back(id + ": text exceeds the supported import size and was skipped");
        return ok_status();
    }

    RichTextImage rendered = render_text(spec, ctx_.fonts);
    RgbaBitmap picture = std::move(rendered.bitmap);
    // The place of the text block's top left corner inside the bitmap, which can reach beyond the
    // block.
    float ox = rendered.block_left, oy = rendered.block_top;
    // At least 1, because the warp below divides by the block's size.
    const float bw = std::max(rendered.block_width, 1.0f), bh = std::max(rendered.block_height, 1.0f);
    const float shape_x = f32_or(object, "shapeX", 0.0f), shape_y = f32_or(object, "shapeY", 0.0f);
    const float rotation = f32_or(object, "textRotation", 0.0f);
    if (json_bool(object, "textPerEn")) {
        // Corners are stored in thousandths of the block's size and run top left, top right,
        // bottom right, bottom left; map relies on that order.
        WarpPoint p[4];
        static constexpr std::string_view kCorner[4][2] = {{"textPerP1X", "textPerP1Y"},
                                                           {"textPerP2X", "textPerP2Y"},
                                                           {"textPerP3X", "textPerP3Y"},
                                                           {"textPerP4X", "textPerP4Y"}};
        for (int i = 0; i < 4; ++i)
            p[i] = {f32_or(object, kCorner[i][0], 0.0f) / 1000.0f, f32_or(object, kCorner[i][1], 0.0f) / 1000.0f};
        // Interpolates along the top edge (p[0] to p[1]) and the bottom edge (p[3] to p[2]) by u,
        // then between the two by v. The result is in pixels relative to the unwarped block's
        // corner.
        auto map = [&](float u, float v) {
            const float tx = p[0].x + (p[1].x - p[0].x) * u, ty = p[0].y + (p[1].y - p[0].y) * u;
            const float bx = p[3].x + (p[2].x - p[3].x) * u, by = p[3].y + (p[2].y - p[3].y) * u;
            return WarpPoint{(tx + (bx - tx) * v) * bw, (ty + (by - ty) * v) * bh};
        };
        // The bitmap's edges in block units, which may lie outside 0 to 1: ox = 10, bw = 100 and a
        // bitmap 120 wide give u0 = -0.1 and u1 = 1.1. This way whatever overhangs the block is
        // warped with it.
        const float u0 = -ox / bw, u1 = (float(picture.width) - ox) / bw;
        const float v0 = -oy / bh, v1 = (float(picture.height) - oy) / bh;
        const std::array<WarpPoint, 4> corners = {map(u0, v0), map(u1, v0), map(u1, v1), map(u0, v1)};
        // The warped size is known from the corners alone, so the budget can refuse it before the
        // warped picture is allocated. Without a box this check is left to finish_layer.
        if (auto box = warp_box_size(corners)) {
            const float mx = std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
            const float my = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
            VX_TRY(precheck(std::uint64_t((*box)[0]) * (*box)[1],
                            rounded_i32(double(shape_x * space.sx - (bw * p[0].x - mx))),
                            rounded_i32(double(shape_y * space.sy - (bh * p[0].y - my))), rotation));
        }
        WarpedPicture warped = warp_text_quad(picture, corners);
        picture = std::move(warped.picture);
        // The offset now has to refer to the warped bitmap: the place of the first corner, less
        // that bitmap's origin.
        ox = bw * p[0].x - warped.origin_x;
        oy = bh * p[0].y - warped.origin_y;
    }
    const std::int32_t x = rounded_i32(double(shape_x * space.sx - ox));
    const std::int32_t y = rounded_i32(double(shape_y * space.sy - oy));
    // The name is taken from spec.text, so this must come before spec is moved into the layer.
    // Text that leaves nothing after trimming gives the name "Text".
    std::string name(trim_unicode_white_space(printable_prefix(spec.text, 24)));
    if (name.empty()) name = "Text";
    Layer layer = new_layer_from_image(std::move(name), LayerKind::Text, std::move(picture), x, y);
    layer.rotation = rotation;
    layer.opacity = std::clamp(f32_or(object, "textOpacity", 100.0f) / 100.0f, 0.0f, 1.0f);
    layer.text = std::move(spec);
    return finish_layer(std::move(layer), id, object);
}

// The order is fixed by what later steps read: canvas size, budgets, ctx_ and root_json are set
// before background(), and the background is pushed before the objects, so it is the first layer.
Result<PixelLabImportResult> Importer::run() {
    // The manifest: data.plab itself, else the first key in directory order that ends so.
    const std::vector<std::uint8_t>* manifest = entries_.find("data.plab");
    for (std::size_t i = 0; !manifest && i < entries_.order.size(); ++i)
        if (entries_.order[i].ends_with("data.plab")) manifest = entries_.find(entries_.order[i]);
    if (!manifest) return make_error("no data.plab in this file");
    // The archive reader has a limit for this too, but import_pixellab takes any PixellabEntries,
    // so the limit is checked again before parsing.
    if (manifest->size() > kMaxPixellabManifestBytes)
        return make_error("PixelLab manifest exceeds the supported import size");
    auto parsed = parse_json_value(as_text(*manifest));
    if (!parsed.ok()) return make_error("data.plab isn't valid JSON: " + parsed.error());
    const JsonValue& root = *parsed;

    ImportBudget decode_budget;
    // The thumbnail is optional: if it is missing or can't be decoded, the import goes on without
    // a warning.
    if (const std::vector<std::uint8_t>* thumb = entries_.find("thumb")) {
        auto picture = decode_archive_image(*thumb, decode_budget);
        if (picture.ok()) out_.thumbnail = std::move(*picture);
    }

    project_w_ = std::max(f32_or(root, "bgWidth", 1080.0f), 1.0f);
    project_h_ = std::max(f32_or(root, "bgHeight", 1080.0f), 1.0f);
    const float longer = std::max(project_w_, project_h_);
    // A 1080 by 1080 project is enlarged to 1600 by 1600, and one of 8192 by 4096 is halved to
    // 4096 by 2048.
    const float scale = longer < float(kCanvasLongSideMin)   ? float(kCanvasLongSideMin) / longer
                        : longer > float(kCanvasLongSideMax) ? float(kCanvasLongSideMax) / longer
                                                             : 1.0f;
    // A very thin project could round to zero on its short side: 100000 by 1 scales by 0.04096,
    // and the height is then raised to 1.
    const std::uint32_t cw = std::max(rounded_u32(project_w_ * scale), 1u);
    const std::uint32_t ch = std::max(rounded_u32(project_h_ * scale), 1u);
    auto canvas = check_import_dimensions(cw, ch);
    VX_TRY(canvas);
    // The background layer fills the canvas, so its pixels are taken off before any object is
    // imported.
    layer_budget_ = kPixellabLayerPixels - *canvas;
    out_.document.width = cw;
    out_.document.height = ch;
    ctx_.entries = &entries_;
    ctx_.canvas_width = float(cw);
    ctx_.canvas_height = float(ch);
    // Copied after the thumbnail was decoded, so the project's pictures go on from the budget as
    // that step left it.
    ctx_.decode_budget = decode_budget;

    out_.root_json = write_json_compact(root, root.as_object() ? "objectsBundle" : "");
    background(root);
    for (std::string_view effect : kRootEffects)
        if (json_bool(root, effect)) ctx_.not_rendered.insert("root." + std::string(effect));

    // A root that is valid JSON but not an object still gives a document, holding just the
    // background.
    if (root.as_object()) {
        const JsonValue* bundle_value = root.find("objectsBundle");
        const JsonObject* bundle = bundle_value ? bundle_value->as_object() : nullptr;
        const JsonValue* ids_value = root.find("objectsIds");
        const JsonArray* listed = ids_value ? ids_value->as_array() : nullptr;
        // The stored bundle and the list are limited separately and before any object is imported.
        if ((bundle && bundle->size() > kMaxPixellabObjects) || (listed && listed->size() > kMaxPixellabObjects))
            return make_error("PixelLab project contains too many objects");
        // The order of ids becomes the order of the layers. The list wins whenever it is an array,
        // even an empty one; otherwise the bundle's own order counts. An id listed twice makes two
        // layers.
        std::vector<std::string> ids;
        if (listed) {
            for (const JsonValue& v : *listed)
                if (const std::string* s = v.as_string()) ids.push_back(*s);
        } else if (bundle) {
            for (const JsonMember& m : *bundle) ids.push_back(m.key);
        }
        for (const std::string& id : ids) {
            const JsonValue* object = bundle_value ? bundle_value->find(id) : nullptr;
            if (!object) {
                ctx_.warnings.push_back("object " + id + " listed but not stored");
                continue;
            }
            // An error here ends the import. Objects that are merely too large report a warning
            // and return success.
            VX_TRY(import_object(id, *object));
        }
        // Stored objects the list leaves out make no layer; say so rather than drop them silently.
        if (listed && bundle)
            for (const JsonMember& m : *bundle)
                if (std::find(ids.begin(), ids.end(), m.key) == ids.end())
                    ctx_.warnings.push_back("object " + m.key + " stored but not listed \u2014 left out");
    }

    // ctx_.warnings is given up here, so later warnings have to go straight to out_.warnings.
    out_.warnings = std::move(ctx_.warnings);
    if (!ctx_.not_rendered.empty()) {
        std::string joined;
        for (const std::string& s : ctx_.not_rendered) {
            if (!joined.empty()) joined += ", ";
            joined += s;
        }
        // One warning for all unrendered settings; pixellab_import_status recognises it by its
        // opening words.
        out_.warnings.push_back("not rendered yet (kept in the layer data): " + joined);
    }
    out_.fonts = std::move(ctx_.fonts);
    return std::move(out_);
}

}  // namespace

// The importer only refers to the entries, and they have to last just for this call, as everything
// in the result is moved out of the importer.
Result<PixelLabImportResult> import_pixellab(const PixellabEntries& entries) { return Importer(entries).run(); }

std::string pixellab_import_status(const PixelLabImportResult& result) {
    // The background is always the first layer and isn't an object: 4 layers are reported as 3
    // objects. The test keeps an empty document from wrapping below zero.
    const std::size_t layers = result.document.layers.size();
    std::string status =
        "Imported PixelLab project: " + std::to_string(layers > 0 ? layers - 1 : 0) + " object(s) as editable layers.";
    // Counts by the opening words of the resolver's warning for fonts that aren't stored. Warnings
    // about embedded fonts start differently and aren't counted.
    const auto fonts = std::count_if(result.warnings.begin(), result.warnings.end(),
                                     [](const std::string& w) { return w.starts_with("font "); });
    if (fonts > 0)
        status += " " + std::to_string(fonts) +
                  " PixelLab app font(s) aren't stored in the file \u2014 using fallbacks (add them to " +
                  user_fonts_dir() + ").";
    if (std::any_of(result.warnings.begin(), result.warnings.end(),
                    [](const std::string& w) { return w.starts_with("not rendered yet"); }))
        status += " Some effects aren't rendered yet; their settings are kept.";
    return status;
}

std::string pixellab_warning_line(std::string_view warning) {
    std::string line = "PixelLab import: ";
    for (std::size_t pos = 0; pos < warning.size();) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(warning, pos);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(c));
            line += buf;
        } else {
            // Copies the bytes the character came from instead of encoding it again.
            line.append(warning.substr(start, pos - start));
        }
    }
    return line + "\n";
}

}  // namespace vx

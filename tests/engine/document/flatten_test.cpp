// The reduced flattened picture made from the top layer where it shows as it is: the same bytes
// as resizing the flattened canvas, on documents with scaled, rotated, faded and blended layers
// below, and no shortcut for any top layer whose pixels would not all come through unchanged.
#include "engine/document/flatten.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/cpu.hpp"
#include "engine/document/composite.hpp"
#include "engine/pixel/resample.hpp"

namespace vx {
namespace {

// Every byte value in every channel, opaque.
RgbaBitmap every_value(std::uint32_t w, std::uint32_t h) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(x, y, {std::uint8_t(x), std::uint8_t(x * 7 + y), std::uint8_t(y * 3 + x / 256), 255});
    return b;
}

RgbaBitmap noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            b.set_pixel(
                x, y,
                {std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8), std::uint8_t(seed >> 4)});
        }
    return b;
}

// 1030 x 700 (not a whole number of pixel groups or row segments): noise with every alpha, a
// rotated, shrunk, faded Multiply layer, and an opaque layer of every value on top.
Document layered() {
    Document d = Document::from_image(noise(1030, 700, 5), "under");
    const std::uint64_t mid = d.add_image_layer("mid", LayerKind::Photo, noise(400, 300, 9), 1.0f);
    Layer& m = *d.layer_by_id(mid);
    m.x = 100;
    m.y = 50;
    m.rotation = 20.0f;
    m.sx = 0.7f;
    m.opacity = 0.6f;
    m.blend = BlendMode::Multiply;
    d.layers.push_back(new_layer_from_image("top", LayerKind::Photo, every_value(1030, 700), 0, 0));
    return d;
}

TEST(FlattenReduced, TopLayerShownAsItIsGivesTheFlattenedBytes) {
    struct Case {
        std::string name;
        bool shortcut;
        std::function<void(Document&)> change;
    };
    auto top = [](Document& d) -> Layer& { return d.layers.back(); };
    auto above = [](Document& d, RgbaBitmap b, std::function<void(Layer&)> set) {
        d.layers.push_back(new_layer_from_image("above", LayerKind::Photo, std::move(b), 0, 0));
        set(d.layers.back());
    };
    const std::vector<Case> cases = {
        {"opaque top", true, [](Document&) {}},
        {"one alpha 254", false,
         [&](Document& d) {
             RgbaBitmap b = *top(d).bitmap;
             b.set_pixel(1029, 699, {1, 2, 3, 254});
             top(d).bitmap = share_bitmap(std::move(b));
         }},
        {"opacity 0.99", false, [&](Document& d) { top(d).opacity = 0.99f; }},
        {"moved one pixel", false, [&](Document& d) { top(d).x = 1; }},
        {"scaled", false, [&](Document& d) { top(d).sx = 1.5f; }},
        {"rotated", false, [&](Document& d) { top(d).rotation = 0.5f; }},
        {"screen", false, [&](Document& d) { top(d).blend = BlendMode::Screen; }},
        {"smaller than the canvas", false, [&](Document& d) { top(d).bitmap = share_bitmap(every_value(1029, 700)); }},
        {"top hidden", false, [&](Document& d) { top(d).visible = false; }},
        {"hidden layer above", true,
         [&](Document& d) { above(d, noise(1030, 700, 1), [](Layer& l) { l.visible = false; }); }},
        {"clear layer above", true,
         [&](Document& d) { above(d, noise(1030, 700, 2), [](Layer& l) { l.opacity = 0.0f; }); }},
        {"faded layer above", false,
         [&](Document& d) { above(d, noise(30, 20, 3), [](Layer& l) { l.opacity = 0.5f; }); }},
        {"small canvas", true,
         [&](Document& d) {
             d.width = d.height = 300;
             for (Layer& l : d.layers) l.bitmap = share_bitmap(every_value(300, 300));
         }},
    };
    for (const Case& c : cases) {
        Document d = layered();
        c.change(d);
        const SharedBitmap shown = flattened_as_layer(d);
        EXPECT_EQ(shown != nullptr, c.shortcut) << c.name;
        const RgbaBitmap flat = flatten_document(d);
        if (shown) {
            EXPECT_EQ(flat, *shown) << c.name;
        }
        for (auto [w, h] : {std::pair{512u, 348u}, std::pair{d.width, d.height}, std::pair{97u, 511u}}) {
            const RgbaBitmap want = w == flat.width && h == flat.height ? flat : resize_area(flat, w, h);
            EXPECT_EQ(flatten_reduced(d, w, h), want) << c.name << " " << w << "x" << h;
        }
    }
    // The layer's bytes come through at every vector width of the kernels.
    const Document d = layered();
    for (CpuLevel level : kCpuLevels) {
        CpuLevelLimit limit(level);
        EXPECT_EQ(flatten_document(d), *d.layers.back().bitmap) << cpu_level_name(level);
    }
}

}  // namespace
}  // namespace vx

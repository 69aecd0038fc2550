#include "engine/text/embedded_fonts.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/core/assets.hpp"

namespace vx {

namespace {

struct FaceFile {
    std::string_view label;
    std::string_view path;
};

constexpr FaceFile kFaceFiles[kEmbeddedFontCount] = {
    {"Sans", "fonts/DejaVuSans.ttf"},       {"Sans Bold", "fonts/DejaVuSans-Bold.ttf"},
    {"Serif", "fonts/DejaVuSerif.ttf"},     {"Mono", "fonts/DejaVuSansMono.ttf"},
    {"Outfit", "fonts/Outfit-Bold.ttf"},    {"Inter", "fonts/Inter-Medium.ttf"},
};

}  // namespace

void bundled_font_fault() {
    std::fputs("bundled font\n", stderr);
    std::abort();
}

const std::array<EmbeddedFace, kEmbeddedFontCount>& embedded_fonts() {
    static const std::array<EmbeddedFace, kEmbeddedFontCount> faces = [] {
        std::array<EmbeddedFace, kEmbeddedFontCount> out;
        for (std::size_t i = 0; i < kEmbeddedFontCount; ++i) {
            out[i] = {kFaceFiles[i].label, asset(kFaceFiles[i].path)};
            if (out[i].bytes.empty()) bundled_font_fault();
        }
        return out;
    }();
    return faces;
}

const EmbeddedFace& embedded_face(std::uint64_t index) {
    return embedded_fonts()[index < kEmbeddedFontCount ? index : kEmbeddedFontCount - 1];
}

}  // namespace vx

/*
 * Pairs each bundled font's bytes with its label in a table built on first use, and looks faces up
 * there by index.
 */
#include "engine/text/embedded_fonts.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/core/assets.hpp"

namespace vx {

namespace {

// The files of faces 0..5, in the order of kEmbeddedFontLabels.
constexpr std::string_view kFaceFiles[kEmbeddedFontCount] = {
    "fonts/DejaVuSans.ttf",     "fonts/DejaVuSans-Bold.ttf", "fonts/DejaVuSerif.ttf",
    "fonts/DejaVuSansMono.ttf", "fonts/Outfit-Bold.ttf",     "fonts/Inter-Medium.ttf",
};

}  // namespace

void bundled_font_fault() {
    std::fputs("bundled font\n", stderr);
    std::abort();
}

const std::array<EmbeddedFace, kEmbeddedFontCount>& embedded_fonts() {
    // Initialised once, even when several threads arrive together; later calls only return the
    // reference.
    static const std::array<EmbeddedFace, kEmbeddedFontCount> faces = [] {
        std::array<EmbeddedFace, kEmbeddedFontCount> out;
        for (std::size_t i = 0; i < kEmbeddedFontCount; ++i) {
            // Labels and files are matched by position alone, so both lists must keep the same
            // order.
            out[i] = {kEmbeddedFontLabels[i], asset(kFaceFiles[i])};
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

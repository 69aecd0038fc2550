// Text rows of build/peer_table: the 2,000-character rich paragraph at a 48 px em, wrapped at
// 1,200 px, with its bold, coloured and underlined runs, drawn by render_text beside Pango +
// Cairo laying out and drawing the same text with the same Roboto file and the same runs as
// attributes (weight, foreground, underline) into a surface of the same size made once (glyph
// caches warm on both sides after the warm-up call); then the same paragraph with TextSpec's
// default drop shadow, beside Pango without one.
#include "bench/engine/peer_table.hpp"
#include "bench/engine/text/paragraph_fixture.hpp"

namespace {

void add_paragraph_row(const char* operation, bool shadow) {
    struct Peer {
        cairo_surface_t* surface = nullptr;
        float left = 0.0f, top = 0.0f;
    };
    static Peer peers[2];
    Peer& peer = peers[shadow ? 1 : 0];
    bench::add_peer_row({operation, "Pango+Cairo, same attributes, no shadow",
                         [&peer, shadow] {
                             const vx::RichTextImage ref = vx::render_text(bench::paragraph_spec(shadow));
                             peer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(ref.bitmap.width),
                                                                       int(ref.bitmap.height));
                             peer.left = ref.block_left;
                             peer.top = ref.block_top;
                             if (!bench::pango_has_roboto())
                                 std::fprintf(stderr, "Roboto could not be added to fontconfig\n");
                         },
                         [shadow] {
                             vx::RichTextImage img = vx::render_text(bench::paragraph_spec(shadow));
                             if (img.bitmap.empty()) std::abort();
                         },
                         [&peer] { bench::pango_paragraph(peer.surface, peer.left, peer.top); }, 0.0, true});
}

const int registered = (add_paragraph_row("2,000-character rich paragraph with runs, 48 px", false),
                        add_paragraph_row("the same paragraph with runs and TextSpec's default drop shadow", true), 0);

}  // namespace

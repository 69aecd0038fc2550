// The legacy single-JSON project (.vxproj): compact JSON with each layer's PNG as strict
// RFC 4648 Base64, and its reader under the import limits.
#include <cmath>

#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"
#include "engine/io/project_json.hpp"

namespace vx {

namespace {
// Turns a Document into one JSON text whose layer pictures are PNG bytes spelled in Base64, and
// back. On the way out each bitmap passes through PNG encoding, Base64 and a ProjLayer before the
// finished Proj becomes text. On the way in the steps run in reverse, with the marker, canvas size
// and layer count checked before a picture is decoded, and one ImportBudget carried across the
// layers. The first failing step ends the conversion, so no partial document or file comes out.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kB64: the symbol's index, 0 to 63, or -1 for other bytes. '=' also gives -1, so the
// decoder has to deal with padding before it calls this.
int b64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> b) {
    std::string out;
    // Four symbols for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((b.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        // Three bytes become 24 bits, cut into four 6-bit indices: "Man" is 0x4D616E, indices 19,
        // 22, 5 and 46, written "TWFu".
        std::uint32_t v = std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8 | b[i + 2];
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (b.size() - i == 1) {
        std::uint32_t v = std::uint32_t(b[i]) << 16;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (b.size() - i == 2) {
        std::uint32_t v = std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view t) {
    if (t.size() % 4 != 0) return make_error("Invalid input length");
    std::vector<std::uint8_t> out;
    out.reserve(t.size() / 4 * 3);
    for (std::size_t i = 0; i < t.size(); i += 4) {
        bool last = i + 4 == t.size();
        int pad = 0;
        if (last) {
            // Padding counts in the last group alone; an '=' elsewhere reaches b64_value and is
            // refused.
            if (t[i + 3] == '=') pad = t[i + 2] == '=' ? 2 : 1;
        }
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(t[i + std::size_t(k)]);
            int d;
            if (k >= 4 - pad) {
                d = 0;
            } else {
                d = b64_value(c);
                if (d < 0) {
                    if (c == '=') return make_error("Invalid padding");
                    return make_error("Invalid symbol " + std::to_string(c) + ", offset " +
                                      std::to_string(i + std::size_t(k)) + ".");
                }
            }
            v = v << 6 | std::uint32_t(d);
        }
        // The bits that padding drops must be zero, so each byte string has one accepted spelling:
        // "TQ==" gives 0x4D0000 and decodes to "M", while "TR==" leaves 0x1000 in the low 16 bits
        // and fails.
        if (pad == 2 && (v & 0xffff) != 0)
            return make_error("Invalid last symbol " + std::to_string((unsigned char)t[i + 1]) + ", offset " +
                              std::to_string(i + 1) + ".");
        if (pad == 1 && (v & 0xff) != 0)
            return make_error("Invalid last symbol " + std::to_string((unsigned char)t[i + 2]) + ", offset " +
                              std::to_string(i + 2) + ".");
        out.push_back(std::uint8_t(v >> 16));
        if (pad < 2) out.push_back(std::uint8_t(v >> 8));
        if (pad < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

Result<std::vector<std::uint8_t>> write_legacy_project(const Document& doc) {
    Proj p;
    p.app = "Velunatrix";
    p.format = 2;
    p.developer = std::string(kDeveloperCredit);
    p.width = doc.width;
    p.height = doc.height;
    p.layers.reserve(doc.layers.size());
    for (const Layer& l : doc.layers) {
        static const RgbaBitmap kEmpty;
        // A layer without a bitmap is encoded from the empty picture, so a null pointer is not
        // dereferenced.
        auto png = encode_png(l.bitmap ? *l.bitmap : kEmpty);
        VX_TRY(png);
        p.layers.push_back(proj_layer_of(l, base64_encode(*png)));
    }
    std::string text = write_proj(p);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

Result<Document> read_legacy_project(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto proj = read_proj(text);
    if (!proj.ok()) return make_error("Not a Velunatrix project: " + proj.error());
    if (proj->app != "Velunatrix") return make_error("Not a Velunatrix project");
    auto dims = check_import_dimensions(proj->width, proj->height);
    VX_TRY(dims);
    if (proj->layers.size() > kMaxProjectLayers) return make_error("Project contains too many layers");

    ImportBudget budget;
    Document doc;
    doc.width = proj->width;
    doc.height = proj->height;
    doc.layers.reserve(proj->layers.size());
    for (ProjLayer& pl : proj->layers) {
        VX_TRY(check_layer_transform(pl.x, pl.y, pl.sx, pl.sy, pl.rot));
        auto png = base64_decode(pl.png);
        VX_TRY(png);
        // Swapping with a temporary frees the Base64 text before the picture is decoded; clear()
        // would keep its capacity. layer_from_proj therefore receives a record with an empty png.
        std::string().swap(pl.png);
        auto picture = decode_archive_image(*png, budget);
        VX_TRY(picture);
        doc.layers.push_back(layer_from_proj(std::move(pl), std::move(*picture)));
    }
    return doc;
}

}  // namespace vx

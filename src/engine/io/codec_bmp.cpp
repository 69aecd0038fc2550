// BMP decoding: uncompressed Windows bitmaps (1, 4, 8, 16, 24 and 32 bits a pixel, palette or
// bit-field masks, bottom-up or top-down). No library is involved, so every offset is checked
// against the data before it is read.
#include <bit>
#include <cstring>

#include "engine/io/codec.hpp"

namespace vx::codec {

namespace {

// Turns the bytes of a bitmap file into RGBA rows. The header gives size, depth and row order,
// which the gate sees before any bitmap is allocated. Depths up to 8 bits go through a palette, 24
// bits is copied with red and blue swapped, and 16 and 32 bits go through one Field per channel.
// The pixel data's extent is checked once before the row loop, so the loop reads without further
// checks.
std::uint32_t rd16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t rd32(const std::uint8_t* p) { return rd16(p) | rd16(p + 2) << 16; }

// One channel's bit mask, reduced to a shift and a maximum. Only the lowest unbroken run of set
// bits counts, at most 16, so v * 255 fits 32 bits. Mask 0x03e0 gives shift 5 and max 31.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    explicit Field(std::uint32_t m = 0) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        std::uint32_t v = m >> shift;
        int bits = std::min(std::countr_one(v), 16);
        max = (1u << bits) - 1;
    }
    std::uint8_t get(std::uint32_t px, std::uint8_t absent) const {
        if (!mask) return absent;
        std::uint32_t v = ((px & mask) >> shift) & max;
        // Scales to 0..255 with rounding: 16 out of 31 gives (4080 + 15) / 31 = 132.
        return std::uint8_t((v * 255 + max / 2) / max);
    }
};

Error bmp_error(const char* why) { return make_error(std::string("Could not decode BMP: ") + why); }

}  // namespace

Result<Decoded> decode_bmp(std::span<const std::uint8_t> b, const HeaderGate& gate) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return bmp_error("not a BMP file");
    std::uint32_t data_off = rd32(b.data() + 10);
    std::uint32_t hsize = rd32(b.data() + 14);
    // The subtraction cannot wrap, because at least 26 bytes are known to be there.
    if (hsize < 12 || hsize > b.size() - 14) return bmp_error("the header is truncated");
    const std::uint8_t* h = b.data() + 14;

    std::int64_t w = 0, hgt = 0;
    std::uint32_t bpp = 0, compression = 0, colors_used = 0;
    bool core = hsize < 40;
    if (core) {
        w = rd16(h + 4);
        hgt = rd16(h + 6);
        bpp = rd16(h + 10);
    } else {
        w = std::int32_t(rd32(h + 4));
        hgt = std::int32_t(rd32(h + 8));
        bpp = rd16(h + 14);
        compression = rd32(h + 16);
        colors_used = rd32(h + 32);
    }
    bool top_down = hgt < 0;
    // The height is held in 64 bits, so even -2147483648 can be negated.
    if (top_down) hgt = -hgt;
    if (w < 0) return bmp_error("the width is negative");
    std::uint32_t width = std::uint32_t(std::min<std::int64_t>(w, 0xffffffff));
    std::uint32_t height = std::uint32_t(std::min<std::int64_t>(hgt, 0xffffffff));
    VX_TRY(gate({width, height, (std::uint64_t(width) * height * std::max<std::uint32_t>(bpp, 8) + 7) / 8}));

    if (compression != 0 && compression != 3 && compression != 6)
        return bmp_error("compressed pictures are not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return bmp_error("unsupported bit depth");

    Field fr, fg, fb, fa;
    bool use_alpha = false;
    if (compression == 3 || compression == 6) {
        if (bpp != 16 && bpp != 32) return bmp_error("bit-field masks need 16 or 32 bits a pixel");
        const std::uint8_t* m = h + 40;
        std::size_t need = compression == 6 ? 16 : 12;
        // A header long enough to hold the masks was already checked as a whole; with a shorter
        // one they run past its end and need their own check.
        if (hsize < 40 + need && 14 + hsize + need > b.size()) return bmp_error("the masks are truncated");
        fr = Field(rd32(m));
        fg = Field(rd32(m + 4));
        fb = Field(rd32(m + 8));
        // With compression 3 and a header under 56 bytes, the four bytes after the blue mask are
        // not an alpha mask.
        if (compression == 6 || hsize >= 56) {
            fa = Field(rd32(m + 12));
            use_alpha = fa.mask != 0;
        }
    } else if (bpp == 16) {
        fr = Field(0x7c00);
        fg = Field(0x03e0);
        fb = Field(0x001f);
    } else if (bpp == 32) {
        fr = Field(0x00ff0000);
        fg = Field(0x0000ff00);
        fb = Field(0x000000ff);
    }

    std::vector<Rgba> palette;
    if (bpp <= 8) {
        std::uint32_t entries = colors_used ? colors_used : (1u << bpp);
        // An index has at most 8 bits, so entries past 256 could never be used.
        entries = std::min<std::uint32_t>(entries, 256);
        std::size_t esize = core ? 3 : 4;
        std::size_t pal_off = 14 + std::size_t(hsize);
        if (pal_off + entries * esize > b.size()) return bmp_error("the colour table is truncated");
        palette.resize(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint8_t* p = b.data() + pal_off + i * esize;
            palette[i] = {p[2], p[1], p[0], 255};
        }
    }

    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, so 16 bytes.
    std::uint64_t stride = (std::uint64_t(width) * bpp + 31) / 32 * 4;
    // The offset is tested first so that the subtraction after it cannot wrap.
    if (data_off > b.size() || stride * height > b.size() - data_off) return bmp_error("the pixel data is truncated");

    Decoded out;
    out.bitmap = RgbaBitmap::uninitialized(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = b.data() + data_off + stride * (top_down ? y : height - 1 - y);
        std::uint8_t* dst = out.bitmap.row(y);
        for (std::uint32_t x = 0; x < width; ++x, dst += 4) {
            Rgba c;
            switch (bpp) {
                case 1:
                case 4:
                case 8: {
                    std::uint32_t bit = x * bpp;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12:
                    // byte 1, shift 0, the low half.
                    std::uint32_t idx = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                    // The palette may be shorter than the depth allows, so an index past its end
                    // becomes opaque black.
                    c = idx < palette.size() ? palette[idx] : Rgba{0, 0, 0, 255};
                    break;
                }
                case 24: c = {src[x * 3 + 2], src[x * 3 + 1], src[x * 3], 255}; break;
                default: {
                    std::uint32_t px = bpp == 16 ? rd16(src + x * 2) : rd32(src + x * 4);
                    c = {fr.get(px, 0), fg.get(px, 0), fb.get(px, 0), use_alpha ? fa.get(px, 255) : std::uint8_t(255)};
                    break;
                }
            }
            std::memcpy(dst, c.data(), 4);
        }
    }
    return out;
}

}  // namespace vx::codec

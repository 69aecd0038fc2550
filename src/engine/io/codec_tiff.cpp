// TIFF decoding over libtiff: the first page only, through libtiff's RGBA conversion, which
// covers every photometric interpretation and compression the library knows. libtiff hands
// back premultiplied alpha; it is turned back into straight alpha here.
#include <tiffio.h>

#include <cstring>

#include "engine/io/codec.hpp"

namespace vx::codec {

namespace {

// The state behind libtiff's client handle: the callbacks below read `bytes` at `pos`, and the
// error handler leaves its text in `error`. The span is only borrowed, so the caller's buffer must
// outlive the open TIFF.
struct TiffSource {
    std::span<const std::uint8_t> bytes;
    toff_t pos = 0;
    std::string error;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t size) {
    auto* s = static_cast<TiffSource*>(h);
    // A seek may leave `pos` past the end, so this test must come before the subtraction below,
    // which would wrap. With 10 bytes, `pos` 8 and a request for 4, the read is short and returns
    // 2.
    if (size <= 0 || s->pos >= s->bytes.size()) return 0;
    std::size_t n = std::min<std::size_t>(std::size_t(size), s->bytes.size() - std::size_t(s->pos));
    std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    return tmsize_t(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->bytes.size();
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return toff_t(-1);
    // `toff_t` is unsigned, so a backward step arrives as a huge value and the sum wraps to the
    // right place: 100 plus -8 gives 92.
    s->pos = base + off;
    return s->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
int tiff_map(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<TiffSource*>(h);
    *base = const_cast<std::uint8_t*>(s->bytes.data());
    *size = s->bytes.size();
    return 1;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

// Keeps only the first message, cut to 511 characters. The nonzero return tells libtiff the error
// is dealt with, so its global handler does not run as well.
int tiff_error_handler(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* s = static_cast<TiffSource*>(user);
    if (s && s->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        s->error = buf;
    }
    return 1;
}
int tiff_warning_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::string tiff_message(const TiffSource& s, const char* fallback) {
    return std::string("Could not decode TIFF: ") + (s.error.empty() ? fallback : s.error);
}

}  // namespace

Result<Decoded> decode_tiff(std::span<const std::uint8_t> bytes, const HeaderGate& gate) {
    TiffSource src;
    src.bytes = bytes;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kDecoderMemory));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_error_handler, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_warning_handler, &src);
    // The "m" in the mode turns file mapping off, so libtiff fetches its data through tiff_read
    // and tiff_seek.
    TIFF* tif = TIFFClientOpenExt("picture", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                  tiff_map, tiff_unmap, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) return make_error(tiff_message(src, "not a readable TIFF file"));
    // Closes the TIFF on every return below. It is declared after `src` and so destroyed before
    // it, while the callbacks' state is still alive.
    struct Closer {
        TIFF* t;
        ~Closer() { TIFFClose(t); }
    } closer{tif};

    std::uint32_t w = 0, h = 0;
    std::uint16_t spp = 1, bps = 1, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // Bits are summed in 64 bits and rounded up to bytes: 3 by 5 pixels of one 1-bit sample are 15
    // bits, so 2 bytes.
    Header hdr{w, h, (std::uint64_t(w) * h * spp * bps + 7) / 8};
    // The gate must pass before the bitmap is allocated, since the size comes straight from the
    // file.
    VX_TRY(gate(hdr));

    char emsg[1024] = {};
    if (!TIFFRGBAImageOK(tif, emsg)) return make_error(std::string("Could not decode TIFF: ") + emsg);
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 0, emsg)) return make_error(std::string("Could not decode TIFF: ") + emsg);
    // Keep the stored row order; the orientation is applied by the caller like EXIF's.
    img.req_orientation = img.orientation;
    Decoded out;
    out.orientation = (orientation >= 1 && orientation <= 8) ? orientation : 1;
    out.bitmap = RgbaBitmap::uninitialized(w, h);
    int ok = TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(out.bitmap.pixels.data()), w, h);
    bool has_alpha = img.alpha != 0;
    // Ended before `ok` is tested, so a failed read frees the image state too.
    TIFFRGBAImageEnd(&img);
    if (!ok) return make_error(tiff_message(src, "the picture data is damaged"));

    // TIFFRGBAImage packs A<<24|B<<16|G<<8|R, which on little-endian machines is R, G, B, A bytes.
    if (has_alpha) {
        std::uint8_t* p = out.bitmap.pixels.data();
        for (std::size_t i = 0, n = out.bitmap.pixel_count(); i < n; ++i, p += 4) {
            unsigned a = p[3];
            // Zero alpha would divide by zero, and full alpha changes nothing.
            if (a == 0 || a == 255) continue;
            // Divides by alpha, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128 =
            // 128. A colour above its alpha would exceed a byte, hence the cap: 200 at alpha 128
            // gives 398, stored as 255.
            for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
    }
    return out;
}

}  // namespace vx::codec

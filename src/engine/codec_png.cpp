// PNG decoding and encoding over libpng. libpng reports faults by longjmp, so every call into
// it happens inside one function whose C++ state lives in a record made before the setjmp.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/codec.hpp"

namespace vx::codec {

namespace {

// Everything with a destructor that decoding touches is kept here, in decode_png's frame, and the
// libpng callbacks reach it through the error and I/O pointers.
struct PngRead {
    std::span<const std::uint8_t> bytes;
    // Never passes bytes.size(), so the subtraction in png_read_fn cannot wrap.
    std::size_t pos = 0;
    const HeaderGate* gate = nullptr;
    std::string error;
    Status gate_status = ok_status();
    bool gate_failed = false;
    // Set once the gate has been asked, so that run_png_read does not ask it a second time.
    bool gated = false;
    Decoded out;
    std::vector<png_bytep> rows;
};

// Must not return to libpng. The jump lands in run_png_read, which then returns false, and the
// first message is the one kept.
void png_error_fn(png_structp png, png_const_charp msg) {
    auto* st = static_cast<PngRead*>(png_get_error_ptr(png));
    if (st && st->error.empty()) st->error = msg ? msg : "unknown error";
    png_longjmp(png, 1);
}

// Warnings are dropped. The record is never looked at, so reading and writing can share this
// handler.
void png_warning_fn(png_structp, png_const_charp) {}

void png_read_fn(png_structp png, png_bytep data, png_size_t len) {
    auto* st = static_cast<PngRead*>(png_get_io_ptr(png));
    // Compares against the bytes left instead of adding to pos, which could overflow. With 100
    // bytes and pos 90, a request for 20 fails because only 10 remain.
    if (len > st->bytes.size() - st->pos) png_error(png, "Read Error: file is truncated");
    std::memcpy(data, st->bytes.data() + st->pos, len);
    st->pos += len;
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The IHDR is read by hand so that its size reaches the gate even when nothing follows it.
bool gate_from_ihdr(PngRead& st) {
    const std::span<const std::uint8_t> b = st.bytes;
    // 29 bytes cover the signature, the chunk length and type, and the IHDR data. Returning true
    // on a mismatch accepts nothing: gated stays false, and libpng judges the file itself.
    if (b.size() < 8 + 8 + 13 || be32(b.data() + 8) != 13 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return true;
    const std::uint8_t* h = b.data() + 16;
    std::uint32_t w = be32(h), ht = be32(h + 4);
    int depth = h[8], color = h[9];
    std::uint64_t channels = color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
    // Size of the samples as stored, with depths below 8 counted as a byte: 100 x 50 RGB at 16
    // bits gives 100 * 50 * 3 * 2 = 30000.
    st.gate_status = (*st.gate)(Header{w, ht, std::uint64_t(w) * ht * channels * (depth == 16 ? 2 : 1)});
    st.gated = true;
    st.gate_failed = !st.gate_status.ok();
    return !st.gate_failed;
}

bool run_png_read(PngRead& st, png_structp png, png_infop info) {
    // A libpng error in any call below resumes here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    if (!gate_from_ihdr(st)) return false;
    png_set_read_fn(png, &st, png_read_fn);
    // Our own dimension check gives the fixed message, so libpng's side limit stays out of
    // its way; its chunk allocations are capped at the decoder memory limit.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(kDecoderMemory));
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    std::uint64_t channels = png_get_channels(png, info);
    Header hdr{w, h, std::uint64_t(w) * h * channels * (depth == 16 ? 2 : 1)};
    // Asked here only if the hand parse did not recognise the header, and still before any pixel
    // memory is allocated.
    if (!st.gated) {
        st.gate_status = (*st.gate)(hdr);
        if (!st.gate_status.ok()) {
            st.gate_failed = true;
            return false;
        }
    }

    png_uint_32 exif_len = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exif_len, &exif) && exif && exif_len)
        st.out.orientation = exif_orientation({exif, exif_len});

    // The transforms from here on turn each colour type and depth into 8-bit RGBA. The tests use
    // the file's own color and depth, read before any transform.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (has_trns) png_set_tRNS_to_alpha(png);
    // Scales rather than dropping the low byte: 0x00ff becomes 1, not 0.
    if (depth == 16) png_set_scale_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha is added only when neither an alpha channel nor tRNS supplies one.
    if (!(color & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // libpng writes this many bytes through each row pointer, so a longer row would run past the
    // bitmap's w * 4.
    if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row layout");

    // May start uninitialized: a successful read fills every row, and decode_png discards the
    // bitmap after a failure.
    st.out.bitmap = RgbaBitmap::uninitialized(w, h);
    st.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = st.out.bitmap.row(y);
    png_read_image(png, st.rows.data());
    return true;
}

struct PngWrite {
    ByteSink* sink = nullptr;
    std::string error;
    bool sink_failed = false;
    std::vector<png_bytep> rows;
};

void png_write_error_fn(png_structp png, png_const_charp msg) {
    auto* st = static_cast<PngWrite*>(png_get_error_ptr(png));
    if (st && st->error.empty()) st->error = msg ? msg : "unknown error";
    png_longjmp(png, 1);
}

void png_write_fn(png_structp png, png_bytep data, png_size_t len) {
    auto* st = static_cast<PngWrite*>(png_get_io_ptr(png));
    if (!st->sink->write(data, len)) {
        // Set before png_error, which does not return.
        st->sink_failed = true;
        png_error(png, "write failed");
    }
}

// Has to exist even though it is empty: given a null flush function, libpng would fall back to
// treating the I/O pointer as a FILE.
void png_flush_fn(png_structp) {}

bool run_png_write(PngWrite& st, png_structp png, png_infop info, const RgbaBitmap& bmp) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &st, png_write_fn, png_flush_fn);
    // Larger IDAT chunks: fewer CRC passes and sink calls, same pixels.
    png_set_compression_buffer_size(png, 256 * 1024);
    png_set_IHDR(png, info, bmp.width, bmp.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    st.rows.resize(bmp.height);
    // libpng takes non-const rows but copies each one before filtering, so the bitmap is not
    // changed.
    for (std::uint32_t y = 0; y < bmp.height; ++y)
        st.rows[y] = const_cast<png_bytep>(bmp.row(y));
    png_write_image(png, st.rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Result<Decoded> decode_png(std::span<const std::uint8_t> bytes, const HeaderGate& gate) {
    PngRead st;
    st.bytes = bytes;
    st.gate = &gate;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, png_error_fn, png_warning_fn);
    if (!png) return make_error("Could not decode PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return make_error("Could not decode PNG: out of memory");
    }
    bool ok = run_png_read(st, png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    // Checked before ok, because a refusal by the gate also returns false but leaves st.error
    // empty.
    if (st.gate_failed) return make_error(st.gate_status.error());
    if (!ok) return make_error("Could not decode PNG: " + st.error);
    return std::move(st.out);
}

Status encode_png(const RgbaBitmap& bitmap, ByteSink& sink) {
    if (bitmap.empty()) return make_error("PNG encoding failed: the picture has no pixels");
    PngWrite st;
    st.sink = &sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, png_write_error_fn, png_warning_fn);
    if (!png) return make_error("PNG encoding failed: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return make_error("PNG encoding failed: out of memory");
    }
    bool ok = run_png_write(st, png, info, bitmap);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        // st.error only says "write failed" by now, so the sink's own message is returned.
        if (st.sink_failed) return make_error(sink.error());
        return make_error("PNG encoding failed: " + st.error);
    }
    return ok_status();
}

}  // namespace vx::codec

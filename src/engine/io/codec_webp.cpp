// WebP decoding (still pictures, EXIF chunk for the orientation) and lossless encoding over
// libwebp.
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "engine/io/codec.hpp"

namespace vx::codec {

namespace {

// Moves pictures between WebP bytes and RGBA bitmaps through libwebp. Decoding reads the picture's
// features first and hands its size to the caller's gate; once that agrees, the bitmap is
// allocated and libwebp writes straight into it. Encoding copies the bitmap into a libwebp
// picture, and webp_writer passes the output on to the ByteSink as it is produced. The callback
// can only return a number, so WriterCtx carries the news of a sink failure back to
// encode_webp_lossless. libwebp's own codes become messages in the two text functions.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The EXIF chunk of an extended-format file, or an empty span.
std::span<const std::uint8_t> find_exif_chunk(std::span<const std::uint8_t> b) {
    // The 12-byte minimum also keeps the first b.size() - pos below from wrapping.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WEBP", 4) != 0) return {};
    std::size_t pos = 12;
    while (b.size() - pos >= 8) {
        std::uint32_t len = le32(b.data() + pos + 4);
        const std::uint8_t* tag = b.data() + pos;
        pos += 8;
        // Comparing with the bytes that remain, not adding len to pos first, keeps a huge length
        // from overflowing where size_t has 32 bits.
        if (len > b.size() - pos) return {};
        if (std::memcmp(tag, "EXIF", 4) == 0) return b.subspan(pos, len);
        // RIFF pads odd payloads to an even length without counting the pad in len: a 5-byte chunk
        // advances pos by 6.
        pos += len + (len & 1);
        // An odd last chunk without its pad byte leaves pos one past the end, where the unsigned
        // subtraction in the loop condition would wrap.
        if (pos > b.size()) return {};
    }
    return {};
}

const char* vp8_status_text(VP8StatusCode s) {
    switch (s) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "the data is damaged";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_SUSPENDED: return "decoding suspended";
        case VP8_STATUS_USER_ABORT: return "decoding aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the file is truncated";
        default: return "unknown error";
    }
}

const char* encode_error_text(WebPEncodingError e) {
    switch (e) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "the picture is larger than WebP allows (16383 pixels a side)";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would be larger than WebP allows";
        case VP8_ENC_ERROR_BAD_WRITE: return "write failed";
        default: return "encoder error";
    }
}

// Lives on the encoder's stack for the length of one WebPEncode call; the sink is borrowed.
struct WriterCtx {
    ByteSink* sink;
    bool failed = false;
};

int webp_writer(const std::uint8_t* data, std::size_t size, const WebPPicture* pic) {
    auto* ctx = static_cast<WriterCtx*>(pic->custom_ptr);
    if (!ctx->sink->write(data, size)) {
        ctx->failed = true;
        // Zero makes WebPEncode stop and fail with a generic write error; the flag set above tells
        // this case from libwebp's own failures.
        return 0;
    }
    return 1;
}

}  // namespace

Result<Decoded> decode_webp(std::span<const std::uint8_t> bytes, const HeaderGate& gate) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return make_error("Could not decode WebP: library mismatch");
    VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
    if (s != VP8_STATUS_OK) return make_error(std::string("Could not decode WebP: ") + vp8_status_text(s));
    const WebPBitstreamFeatures& f = config.input;
    if (f.width <= 0 || f.height <= 0) return make_error("Could not decode WebP: the data is damaged");
    // Both factors are widened before the multiplication. A 100 by 50 picture without alpha counts
    // as 15000 bytes, with alpha as 20000.
    Header hdr{std::uint32_t(f.width), std::uint32_t(f.height),
               std::uint64_t(f.width) * std::uint64_t(f.height) * (f.has_alpha ? 4 : 3)};
    // Must stay ahead of the bitmap's allocation, so that a refused size commits no pixel memory.
    VX_TRY(gate(hdr));
    if (f.has_animation) return make_error("Could not decode WebP: animated pictures are not supported");

    Decoded out;
    out.orientation = exif_orientation(find_exif_chunk(bytes));
    out.bitmap = RgbaBitmap::uninitialized(hdr.width, hdr.height);
    config.output.colorspace = MODE_RGBA;
    // The bitmap keeps ownership of the pixels, so WebPFreeDecBuffer below does not release them.
    // The size given lets libwebp refuse a buffer too small for the picture.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.bitmap.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(out.bitmap.stride());
    config.output.u.RGBA.size = out.bitmap.byte_size();
    config.options.use_threads = 1;
    s = WebPDecode(bytes.data(), bytes.size(), &config);
    // Comes before the status check so that success and failure both pass through it.
    WebPFreeDecBuffer(&config.output);
    if (s != VP8_STATUS_OK) return make_error(std::string("Could not decode WebP: ") + vp8_status_text(s));
    return out;
}

Status encode_webp_lossless(const RgbaBitmap& bitmap, ByteSink& sink) {
    if (bitmap.empty()) return make_error("WebP encoding failed: the picture has no pixels");
    // Done before the casts to int below, which therefore cannot overflow.
    if (bitmap.width > WEBP_MAX_DIMENSION || bitmap.height > WEBP_MAX_DIMENSION)
        return make_error(std::string("WebP encoding failed: ") + encode_error_text(VP8_ENC_ERROR_BAD_DIMENSION));
    WebPConfig config;
    if (!WebPConfigInit(&config)) return make_error("WebP encoding failed: library mismatch");
    config.lossless = 1;  // quality 75 and method 4 stay: the encoder's default effort
    config.thread_level = 1;
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) return make_error("WebP encoding failed: library mismatch");
    // Lossless coding works from ARGB samples; without this flag the import would convert to YUV
    // and lose colour detail.
    pic.use_argb = 1;
    pic.width = static_cast<int>(bitmap.width);
    pic.height = static_cast<int>(bitmap.height);
    if (!WebPPictureImportRGBA(&pic, bitmap.pixels.data(), static_cast<int>(bitmap.stride()))) {
        WebPPictureFree(&pic);
        return make_error("WebP encoding failed: out of memory");
    }
    WriterCtx ctx{&sink};
    pic.writer = webp_writer;
    pic.custom_ptr = &ctx;
    int ok = WebPEncode(&config, &pic);
    WebPEncodingError e = pic.error_code;
    WebPPictureFree(&pic);
    // Tested before ok, because a sink failure also makes WebPEncode fail and the sink's own
    // message says more than "write failed".
    if (ctx.failed) return make_error(sink.error());
    if (!ok) return make_error(std::string("WebP encoding failed: ") + encode_error_text(e));
    return ok_status();
}

}  // namespace vx::codec

// JPEG decoding and encoding over libjpeg-turbo: decoding straight into RGBA rows, CMYK
// pictures converted by the Adobe (inverted) convention, and the EXIF block kept for the
// orientation. Faults come back by longjmp into the one function that calls the library.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "engine/io/codec.hpp"

namespace vx::codec {

namespace {

struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool ended_early = false;
};

void jpeg_error_exit_fn(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
    if (!err->message[0]) cinfo->err->format_message(cinfo, err->message);
    longjmp(err->jump, 1);
}

void jpeg_output_message_fn(j_common_ptr) {}

// Warnings are not shown; the one for data that ends early is remembered.
void jpeg_emit_message_fn(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
    if (level < 0) {
        ++err->mgr.num_warnings;
        if (err->mgr.msg_code == JWRN_JPEG_EOF) err->ended_early = true;
    }
}

// A hostile progressive file can hold thousands of tiny scans; real pictures use about ten.
constexpr int kMaxScans = 1000;

void jpeg_progress_fn(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) {
            auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "too many scans in a progressive picture");
            longjmp(err->jump, 1);
        }
    }
}

struct JpegRead {
    std::span<const std::uint8_t> bytes;
    const HeaderGate* gate = nullptr;
    Status gate_status = ok_status();
    bool gate_failed = false;
    Decoded out;
    std::vector<std::uint8_t> cmyk_row;
};

bool run_jpeg_read(JpegRead& st, jpeg_decompress_struct& cinfo, JpegErr& err) {
    if (setjmp(err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(kDecoderMemory);
    jpeg_mem_src(&cinfo, st.bytes.data(), static_cast<unsigned long>(st.bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&cinfo, TRUE);

    Header hdr{cinfo.image_width, cinfo.image_height,
               std::uint64_t(cinfo.image_width) * cinfo.image_height * std::uint64_t(cinfo.num_components)};
    st.gate_status = (*st.gate)(hdr);
    if (!st.gate_status.ok()) {
        st.gate_failed = true;
        return false;
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            st.out.orientation = exif_orientation({m->data, m->data_length});
            break;
        }
    }

    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != hdr.width || cinfo.output_height != hdr.height)
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);

    st.out.bitmap = RgbaBitmap::uninitialized(cinfo.output_width, cinfo.output_height);
    RgbaBitmap& bmp = st.out.bitmap;
    if (!cmyk) {
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            JDIMENSION n = 0;
            for (; n < 16 && cinfo.output_scanline + n < cinfo.output_height; ++n)
                rows[n] = bmp.row(cinfo.output_scanline + n);
            jpeg_read_scanlines(&cinfo, rows, n);
        }
    } else {
        st.cmyk_row.resize(std::size_t(bmp.width) * 4);
        bool adobe_inverted = cinfo.saw_Adobe_marker;
        while (cinfo.output_scanline < cinfo.output_height) {
            std::uint32_t y = cinfo.output_scanline;
            JSAMPROW row = st.cmyk_row.data();
            jpeg_read_scanlines(&cinfo, &row, 1);
            std::uint8_t* dst = bmp.row(y);
            for (std::uint32_t x = 0; x < bmp.width; ++x) {
                int c = row[x * 4], m = row[x * 4 + 1], yy = row[x * 4 + 2], k = row[x * 4 + 3];
                if (!adobe_inverted) { c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k; }
                dst[x * 4] = std::uint8_t((c * k + 127) / 255);
                dst[x * 4 + 1] = std::uint8_t((m * k + 127) / 255);
                dst[x * 4 + 2] = std::uint8_t((yy * k + 127) / 255);
                dst[x * 4 + 3] = 255;
            }
        }
    }
    // Pixels decoded after the data ran out are filler; a missing end marker alone loses nothing.
    st.out.partial = err.ended_early;
    jpeg_finish_decompress(&cinfo);
    return true;
}

// libjpeg destination manager that forwards full buffers to a ByteSink.
struct SinkDest {
    jpeg_destination_mgr pub;
    ByteSink* sink;
    bool failed = false;
    std::vector<JOCTET> buffer;
};

void dest_init(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<SinkDest*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer.data();
    d->pub.free_in_buffer = d->buffer.size();
}

boolean dest_empty(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<SinkDest*>(cinfo->dest);
    if (!d->sink->write(d->buffer.data(), d->buffer.size())) {
        d->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    d->pub.next_output_byte = d->buffer.data();
    d->pub.free_in_buffer = d->buffer.size();
    return TRUE;
}

void dest_term(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<SinkDest*>(cinfo->dest);
    std::size_t n = d->buffer.size() - d->pub.free_in_buffer;
    if (n && !d->sink->write(d->buffer.data(), n)) {
        d->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

bool run_jpeg_write(jpeg_compress_struct& cinfo, JpegErr& err, SinkDest& dest, const RgbaBitmap& bmp, int quality) {
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = bmp.width;
    cinfo.image_height = bmp.height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;  // the alpha byte is skipped by the colour converter
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        JDIMENSION n = 0;
        for (; n < 16 && cinfo.next_scanline + n < cinfo.image_height; ++n)
            rows[n] = const_cast<JSAMPROW>(bmp.row(cinfo.next_scanline + n));
        jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

Result<Decoded> decode_jpeg(std::span<const std::uint8_t> bytes, const HeaderGate& gate) {
    JpegRead st;
    st.bytes = bytes;
    st.gate = &gate;
    jpeg_decompress_struct cinfo{};
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_error_exit_fn;
    err.mgr.output_message = jpeg_output_message_fn;
    err.mgr.emit_message = jpeg_emit_message_fn;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpeg_progress_fn;
    cinfo.progress = &progress;
    bool ok = run_jpeg_read(st, cinfo, err);
    jpeg_destroy_decompress(&cinfo);
    if (st.gate_failed) return make_error(st.gate_status.error());
    if (!ok) return make_error(std::string("Could not decode JPEG: ") + err.message);
    return std::move(st.out);
}

Status encode_jpeg(const RgbaBitmap& bitmap, int quality, ByteSink& sink) {
    if (bitmap.empty()) return make_error("JPEG encoding failed: the picture has no pixels");
    if (bitmap.width > 65500 || bitmap.height > 65500)
        return make_error("JPEG encoding failed: the picture is too large for JPEG");
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    jpeg_compress_struct cinfo{};
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_error_exit_fn;
    err.mgr.output_message = jpeg_output_message_fn;
    SinkDest dest;
    dest.sink = &sink;
    dest.buffer.resize(256 * 1024);
    dest.pub.init_destination = dest_init;
    dest.pub.empty_output_buffer = dest_empty;
    dest.pub.term_destination = dest_term;
    bool ok = run_jpeg_write(cinfo, err, dest, bitmap, quality);
    jpeg_destroy_compress(&cinfo);
    if (!ok) {
        if (dest.failed) return make_error(sink.error());
        return make_error(std::string("JPEG encoding failed: ") + err.message);
    }
    return ok_status();
}

}  // namespace vx::codec

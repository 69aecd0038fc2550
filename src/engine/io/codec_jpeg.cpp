// JPEG decoding and encoding over libjpeg-turbo: decoding straight into RGBA rows, CMYK
// pictures converted by the Adobe (inverted) convention, and the EXIF block kept for the
// orientation. Faults come back by longjmp into the one function that calls the library.
//
// A picture taller than one band of 128 rows is encoded band by band on the pool: each band is
// one restart interval of the scan (the header's restart interval is a band's MCUs), so each
// band's entropy-coded data can be made on its own, by its own compressor with the same tables,
// and the bands are joined with RST0..RST7 markers in turn. Restart intervals start their DC
// prediction afresh and end byte-aligned, which is exactly how a lone picture starts and ends,
// so the joined file is the baseline JPEG the serial encoder makes with that restart interval.
// Bands are encoded a bounded batch at a time and written in order as soon as every band before
// them is written, so no encoded copy of the whole file is held.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <mutex>

#include "engine/core/parallel.hpp"
#include "engine/io/codec.hpp"

namespace vx::codec {

namespace {

struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool data_lost = false;  // some picture data was missing or corrupt
    bool ran_out = false;    // the file ended before its end marker
};

void jpeg_error_exit_fn(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
    if (!err->message[0]) cinfo->err->format_message(cinfo, err->message);
    longjmp(err->jump, 1);
}

void jpeg_output_message_fn(j_common_ptr) {}

// Whether a warning says picture data the decoder needed was missing or corrupt, so some pixels
// are its filler: a scan cut short (by the end of the file or a marker), codes that do not
// decode, a broken progression. Stray bytes just before the end marker lose nothing (some
// cameras write them) and do not count. The end of the file alone is told apart below.
bool lost_data(const jpeg_error_mgr& mgr) {
    switch (mgr.msg_code) {
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION: return true;
        case JWRN_EXTRANEOUS_DATA: return mgr.msg_parm.i[1] != JPEG_EOI;
        default: return false;
    }
}

// Warnings are not shown; those about lost data, and the end of the file, are remembered.
void jpeg_emit_message_fn(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
    if (level < 0) {
        ++err->mgr.num_warnings;
        if (lost_data(err->mgr)) err->data_lost = true;
        if (err->mgr.msg_code == JWRN_JPEG_EOF) err->ran_out = true;
    }
}

// Whether the data after the first scan's header is too short to hold the picture its frame
// claims. Every block of every component codes its DC difference with a Huffman code of at
// least one bit, so a Huffman-coded picture needs at least a bit per block; arithmetic coding
// has no such floor. A file below it can hold only a sliver of the picture, the rest filler.
bool too_short_for_frame(const jpeg_decompress_struct& cinfo) {
    if (cinfo.arith_code) return false;
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += std::uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return std::uint64_t(cinfo.src->bytes_in_buffer) * 8 < blocks;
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
    std::uint32_t min_side = 0;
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
    if (too_short_for_frame(cinfo)) {
        std::snprintf(err.message, sizeof err.message,
                      "the file is damaged: its data is too short for the picture size it claims");
        return false;
    }

    Header hdr{cinfo.image_width, cinfo.image_height,
               std::uint64_t(cinfo.image_width) * cinfo.image_height * std::uint64_t(cinfo.num_components)};
    if (st.min_side > 0) {
        const std::uint32_t shorter = std::min(cinfo.image_width, cinfo.image_height);
        unsigned denom = 8;
        while (denom > 1 && (shorter + denom - 1) / denom < st.min_side) denom /= 2;
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
    }
    jpeg_calc_output_dimensions(&cinfo);
    const std::uint32_t out_w = cinfo.output_width, out_h = cinfo.output_height;
    // A progressive picture keeps every coefficient of the full picture until its last scan.
    hdr.working_bytes = std::uint64_t(out_w) * out_h * 4 + (cinfo.progressive_mode ? hdr.decoded_bytes * 2 : 0);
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
    if (cinfo.output_width != out_w || cinfo.output_height != out_h) ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);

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
                if (!adobe_inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                dst[x * 4] = std::uint8_t((c * k + 127) / 255);
                dst[x * 4 + 1] = std::uint8_t((m * k + 127) / 255);
                dst[x * 4 + 2] = std::uint8_t((yy * k + 127) / 255);
                dst[x * 4 + 3] = 255;
            }
        }
    }
    // Pixels decoded where data was missing or corrupt are filler. In a picture of one scan the
    // decoder says so itself when the file ends inside the scan (it hits the end marker put in
    // its place), so a file that lacks only its end marker loses nothing; in one of several
    // scans the end of the file may have taken whole scans.
    st.out.partial = err.data_lost || (err.ran_out && jpeg_has_multiple_scans(&cinfo));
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

void setup_compress(jpeg_compress_struct& cinfo, std::uint32_t width, std::uint32_t height, int quality) {
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;  // the alpha byte is skipped by the colour converter
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
}

void write_rows(jpeg_compress_struct& cinfo, const RgbaBitmap& bmp, std::uint32_t y0) {
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        JDIMENSION n = 0;
        for (; n < 16 && cinfo.next_scanline + n < cinfo.image_height; ++n)
            rows[n] = const_cast<JSAMPROW>(bmp.row(y0 + cinfo.next_scanline + n));
        jpeg_write_scanlines(&cinfo, rows, n);
    }
}

bool run_jpeg_write(jpeg_compress_struct& cinfo, JpegErr& err, SinkDest& dest, const RgbaBitmap& bmp, int quality) {
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    setup_compress(cinfo, bmp.width, bmp.height, quality);
    jpeg_start_compress(&cinfo, TRUE);
    write_rows(cinfo, bmp, 0);
    jpeg_finish_compress(&cinfo);
    return true;
}

// Rows of one band (one restart interval): eight MCU rows of the 4:2:0 encoder.
constexpr std::uint32_t kBandMcuRows = 8;
constexpr std::uint32_t kBandRows = kBandMcuRows * 16;

// libjpeg destination manager that grows a vector.
struct VectorDest {
    jpeg_destination_mgr pub;
    std::vector<JOCTET>* out;
};

void vector_dest_init(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDest*>(cinfo->dest);
    if (d->out->size() < 4096) d->out->resize(4096);
    d->pub.next_output_byte = d->out->data();
    d->pub.free_in_buffer = d->out->size();
}

boolean vector_dest_empty(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDest*>(cinfo->dest);
    const std::size_t used = d->out->size();
    d->out->resize(used * 2);
    d->pub.next_output_byte = d->out->data() + used;
    d->pub.free_in_buffer = d->out->size() - used;
    return TRUE;
}

void vector_dest_term(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDest*>(cinfo->dest);
    d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

// One band as a picture of its own: its file, and where its entropy-coded data starts.
struct Band {
    std::vector<JOCTET> bytes;
    std::size_t data_start = 0;
    bool ok = false;
    char message[JMSG_LENGTH_MAX] = {};
};

bool run_band_write(jpeg_compress_struct& cinfo, JpegErr& err, VectorDest& dest, const RgbaBitmap& bmp,
                    std::uint32_t y0, std::uint32_t rows, int quality) {
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    setup_compress(cinfo, bmp.width, rows, quality);
    cinfo.restart_in_rows = int(kBandMcuRows);
    jpeg_start_compress(&cinfo, TRUE);
    write_rows(cinfo, bmp, y0);
    jpeg_finish_compress(&cinfo);
    return true;
}

// Offset just past the start-of-scan segment of a file libjpeg wrote, or 0.
std::size_t scan_data_start(const std::vector<JOCTET>& b) {
    std::size_t i = 2;
    while (i + 4 <= b.size() && b[i] == 0xFF) {
        const std::uint8_t marker = b[i + 1];
        const std::size_t len = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (marker == 0xDA) return i + 2 + len <= b.size() ? i + 2 + len : 0;
        i += 2 + len;
    }
    return 0;
}

void encode_band(Band& band, const RgbaBitmap& bmp, std::uint32_t y0, std::uint32_t rows, int quality) {
    jpeg_compress_struct cinfo{};
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_error_exit_fn;
    err.mgr.output_message = jpeg_output_message_fn;
    // Photographs at usual qualities take well under a byte per pixel.
    band.bytes.resize(std::max<std::size_t>(std::size_t(bmp.width) * rows, 4096));
    VectorDest dest{{}, &band.bytes};
    dest.pub.init_destination = vector_dest_init;
    dest.pub.empty_output_buffer = vector_dest_empty;
    dest.pub.term_destination = vector_dest_term;
    band.ok = run_band_write(cinfo, err, dest, bmp, y0, rows, quality);
    jpeg_destroy_compress(&cinfo);
    if (!band.ok) {
        std::memcpy(band.message, err.message, sizeof band.message);
        return;
    }
    band.data_start = scan_data_start(band.bytes);
    const std::size_t n = band.bytes.size();
    if (band.data_start == 0 || n < band.data_start + 2 || band.bytes[n - 2] != 0xFF || band.bytes[n - 1] != 0xD9) {
        band.ok = false;
        std::snprintf(band.message, sizeof band.message, "unexpected encoder output");
    }
}

// The bands of a picture taller than one band, joined into one file (see the top of the file).
Status encode_jpeg_bands(const RgbaBitmap& bmp, int quality, ByteSink& sink) {
    const std::uint32_t bands = (bmp.height + kBandRows - 1) / kBandRows;
    // A batch keeps every worker busy while holding only a few bands' bytes.
    const std::uint32_t batch = std::uint32_t(std::max(2, current_thread_count()) * 2);
    std::vector<Band> slots(std::min(batch, bands));
    std::mutex write_lock;
    Status status = ok_status();
    for (std::uint32_t b0 = 0; b0 < bands && status.ok(); b0 += batch) {
        const std::uint32_t b1 = std::min(bands, b0 + batch);
        std::vector<char> ready(b1 - b0, 0);
        std::uint32_t next = b0;  // the first band not yet written
        parallel_rows(b1 - b0, [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) {
                const std::uint32_t b = b0 + std::uint32_t(i);
                const std::uint32_t y0 = b * kBandRows;
                Band& band = slots[i];
                encode_band(band, bmp, y0, std::min(kBandRows, bmp.height - y0), quality);
                std::lock_guard<std::mutex> lock(write_lock);
                ready[i] = 1;
                while (next < b1 && ready[next - b0] && status.ok()) {
                    Band& w = slots[next - b0];
                    if (!w.ok) {
                        status = make_error(std::string("JPEG encoding failed: ") + w.message);
                        break;
                    }
                    bool written = true;
                    if (next == 0) {
                        // The first band's header, with the whole picture's height in its frame.
                        std::vector<JOCTET> head(w.bytes.begin(), w.bytes.begin() + std::ptrdiff_t(w.data_start));
                        for (std::size_t k = 2; k + 8 < head.size();) {
                            const std::uint8_t m = head[k + 1];
                            if (m == 0xC0) {
                                head[k + 5] = JOCTET(bmp.height >> 8);
                                head[k + 6] = JOCTET(bmp.height & 0xFF);
                                break;
                            }
                            k += 2 + ((std::size_t(head[k + 2]) << 8) | head[k + 3]);
                        }
                        written = sink.write(head.data(), head.size());
                    }
                    const std::size_t end = w.bytes.size() - 2;
                    written = written && sink.write(w.bytes.data() + w.data_start, end - w.data_start);
                    const JOCTET marker[2] = {0xFF, JOCTET(next + 1 == bands ? 0xD9 : 0xD0 + (next & 7))};
                    written = written && sink.write(marker, 2);
                    if (!written) status = make_error(sink.error());
                    w.bytes.clear();
                    ++next;
                }
            }
        });
        if (status.ok() && next != b1) status = make_error("JPEG encoding failed: a band was not written");
    }
    return status;
}

}  // namespace

Result<Decoded> decode_jpeg(std::span<const std::uint8_t> bytes, const HeaderGate& gate, std::uint32_t min_side) {
    JpegRead st;
    st.bytes = bytes;
    st.gate = &gate;
    st.min_side = min_side;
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
    if (bitmap.height > kBandRows) return encode_jpeg_bands(bitmap, quality, sink);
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
